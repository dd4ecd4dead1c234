// "Creator" as a script uses it: made with or without a "Context", subscribed with "add" so
// that a compile event builds the model's context, asked for its contexts and for the
// components of a compiled system in sorted order, and told to update.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/simulator.h"
#include "ir/qor.h"
#include "objects/om.h"
#include "scripting_fixture.h"

namespace {

using namespace scripting_test;
using krharness::Builder;
using krharness::SubsystemKind;

constexpr const char* kCreatorClass = "Korvel.KRQOR.Creator";
constexpr std::uint32_t kPostCompBlock = 3, kTGCreated = 2;

/// u -> g1 -> A (atomic: x -> ga -> z) -> g2 -> y, and a virtual subsystem V that holds a
/// Terminator fed by g1. With `pass`, a Gain "pass" stands between g1 and A.
KRRootBD* plant(const std::string& name, bool pass = false) {
  Builder b(name);
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g1");
  auto a = top.subsystem("A", SubsystemKind::Atomic);
  a.add("Inport", "x");
  a.add("Gain", "ga");
  a.add("Outport", "z");
  a.connect({"x -> ga", "ga -> z"});
  auto v = top.subsystem("V", SubsystemKind::Virtual);
  v.add("Inport", "vi");
  v.add("Terminator", "t");
  v.connect("vi -> t");
  top.add("Gain", "g2");
  top.add("Outport", "y");
  top.connect({"u -> g1", "g1 -> V", "A -> g2", "g2 -> y"});
  if (pass) {
    top.add("Gain", "pass");
    top.connect({"g1 -> pass", "pass -> A"});
  } else {
    top.connect("g1 -> A");
  }
  return b.diagram();
}

/// The names of the components of a network, in order.
std::vector<std::string> componentNames(const qor::Network& network) {
  std::vector<std::string> names;
  for (auto it = network.comps_begin(); it != network.comps_end(); ++it)
    names.push_back((*it)->getName());
  return names;
}

/// The names in the cells of a cell array; "<none>" for an empty cell.
std::vector<std::string> cellNames(const nxArray_tag* cells) {
  std::vector<std::string> names;
  for (nxSize i = 0; i < nxGetNumberOfElements(cells); ++i) {
    const nxArray_tag* cell = nxGetCell(cells, i);
    names.push_back(cell == nullptr ? "<none>" : nameIn(cell));
  }
  return names;
}

qor::Ctx* registered(const std::string& name) {
  return qor::QorIxtDriver::getQorGlobalCtx()->findCtx(name);
}

using CreatorClass = ScriptingTest;
using Names = std::vector<std::string>;

TEST_F(CreatorClass, AnAddedCreatorBuildsItsModelAtTheCompileEventWithItsOptions) {
  // Compiled sources leave out a post-compile virtual block and look through the virtual
  // subsystem; graphical sources, the default, keep both.
  const struct {
    const char* sourceApi;
    Names top;
  } cases[] = {
      {"ActualSrc", {"g1", "A", "t", "g2"}},
      {"GraphicalSrc", {"g1", "A", "V", "g2", "pass"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sourceApi);
    const std::string name = std::string("m_") + c.sourceApi;
    KRRootBD* diagram = plant(name, true);

    nx::ArrayPtr options = make("Korvel.KRQOR.Context");
    ASSERT_EQ(kt::setObjectProperty(options.get(), "sourceApi", c.sourceApi), nullptr);
    nx::ArrayPtr creator = make(kCreatorClass, {options, kPostCompBlock});
    nx::ArrayPtr idle = make(kCreatorClass, {kTGCreated});
    run(creator.get(), "add");
    run(idle.get(), "add");
    EXPECT_EQ(shapeOf(ask(creator.get(), "getCurrentCtx").get()), "0x0 double");

    kt::compile(diagram,
                [&](KRCompBD*) { kt::setCompiledPostCompileVirtual(kt::findBlock(name + "/pass"), 1); });
    EXPECT_EQ(nameIn(ask(creator.get(), "getCurrentCtx").get()), name);
    EXPECT_EQ(nameIn(ask(idle.get(), "getCurrentCtx").get()), "<empty>");
    const qor::Ctx* ctx = registered(name);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(componentNames(*ctx->getTopNetwork()), c.top);

    // Any creator finds a context by name; no name, or no text, finds none.
    EXPECT_EQ(nameIn(ask(idle.get(), "getNamedCtx", {name.c_str()}).get()), name);
    EXPECT_EQ(nameIn(ask(creator.get(), "getNamedCtx", {"nothing"}).get()), "<empty>");
    EXPECT_EQ(shapeOf(ask(creator.get(), "getNamedCtx", {42}).get()), "0x0 double");

    // The context that the event built can be updated.
    run(creator.get(), "update", {diagram->getHandle()});
  }
}

TEST_F(CreatorClass, TheSortedComponentListFollowsTheSortedOrderOfACompiledSystem) {
  KRRootBD* diagram = plant("m");
  kt::compile(diagram);
  nx::ArrayPtr creator = make(kCreatorClass, {0});
  run(creator.get(), "invoke", {diagram->getHandle()});

  // Port blocks stand for the ports of their network, whose components have no name; the
  // Terminator inside the virtual subsystem belongs to the root system.
  const double root = diagram->getHandle();
  const double atomic = kt::findBlock("m/A")->getHandle();
  EXPECT_EQ(cellNames(ask(creator.get(), "getSortedComponentList", {root}).get()),
            (Names{"", "g1", "A", "t", "g2", ""}));
  EXPECT_EQ(cellNames(ask(creator.get(), "getSortedComponentList", {atomic}).get()), (Names{"", "ga", ""}));

  // With the map emptied the first sorted block has no component: the call fails.
  run(creator.get(), "clearComponentMap");
  const kt::CallResult failed = kt::callMethod(creator.get(), "getSortedComponentList", {root}, 1);
  EXPECT_EQ(failureKey(failed), "NoSuchBlockFound");
}

TEST_F(CreatorClass, TheSortedComponentListIsEmptyForWhatNamesNoCompiledSystem) {
  KRRootBD* diagram = plant("m");
  KRRootBD* idle = plant("idle");
  kt::compile(diagram);
  nx::ArrayPtr creator = make(kCreatorClass, {0});
  run(creator.get(), "invoke", {diagram->getHandle()});
  const nx::ArrayPtr emptyCell(nxCreateCellMatrix(0, 0));
  const nx::ArrayPtr emptyNumbers(nxCreateDoubleMatrix(0, 0, nxREAL));

  const struct {
    const char* what;
    kt::Arg handle;
  } cases[] = {
      {"no handle", nullptr},
      // Without an element to read, the host would refuse the read: the method does not try it.
      {"an empty double array", emptyNumbers.get()},
      {"an empty cell array", emptyCell.get()},
      {"a block that is no subsystem", kt::findBlock("m/g1")->getHandle()},
      {"a virtual subsystem", kt::findBlock("m/V")->getHandle()},
      {"an uncompiled diagram", idle->getHandle()},
      {"a handle that names nothing", 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shapeOf(ask(creator.get(), "getSortedComponentList", {c.handle}).get()), "0x0 cell");
  }
}

TEST_F(CreatorClass, UpdateRefreshesTheContextOfABuiltDiagramAndRefusesAnyOther) {
  KRRootBD* diagram = plant("m");
  KRRootBD* other = plant("other");
  kt::compile(diagram);
  kt::compile(other);
  nx::ArrayPtr creator = make(kCreatorClass, {0});
  EXPECT_EQ(failureKey(kt::callMethod(creator.get(), "update", {diagram->getHandle()})), "FaileToUpdateQOR");

  run(creator.get(), "invoke", {diagram->getHandle()});
  qor::Ctx* ctx = registered("m");
  ASSERT_NE(ctx, nullptr);
  const qor::Component* g2 = nullptr;
  for (auto it = ctx->getTopNetwork()->comps_begin(); it != ctx->getTopNetwork()->comps_end(); ++it)
    if ((*it)->getName() == "g2") g2 = *it;
  ASSERT_NE(g2, nullptr);
  kt::setCompiledOutput(kt::findBlock("m/g1"), 0, "single", {1});
  kt::setCompiledOutput(kt::findBlock("m/A"), 0, "single", {1});
  run(creator.get(), "update", {diagram->getHandle()});
  EXPECT_EQ(g2->getInSignal(0)->getType(), ctx->getTypeManager()->getSingleType());

  EXPECT_EQ(failureKey(kt::callMethod(creator.get(), "update", {other->getHandle()})), "FaileToUpdateQOR");
}

TEST_F(CreatorClass, GenerateModelEndsWithALineThatSaysWhatFailed) {
  KRRootBD* diagram = plant("m");
  kt::compile(diagram);
  nx::ArrayPtr creator = make(kCreatorClass, {0});
  // Without a current context, then without its diagram, then drawn whole.
  ::testing::internal::CaptureStdout();
  run(creator.get(), "generateModel");
  run(creator.get(), "invoke", {diagram->getHandle()});
  run(creator.get(), "generateModel");
  kt::newDiagram("gen_m");
  run(creator.get(), "generateModel");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            ".....Model Generation Failed: no context\n"
            ".....Model Generation Failed: no diagram gen_m\n"
            ".....Model Generation Complete!\n");
  EXPECT_NE(kt::findBlock("gen_m/A/ga"), nullptr);
}

TEST_F(CreatorClass, KillingBuffersReachesTheCreatorsContextsAndPassesOnItsFailure) {
  KRRootBD* diagram = plant("m");
  kt::compile(diagram);
  nx::ArrayPtr creator = make(kCreatorClass, {0});
  run(creator.get(), "invoke", {diagram->getHandle()});
  qor::Ctx* ctx = registered("m");
  ASSERT_NE(ctx, nullptr);

  // A work network: a -> buffer -> b, the buffer's signal also driven by k when `twoDrivers`.
  const auto wire = [&](const std::string& name, bool twoDrivers) {
    qor::Network* net = ctx->createNetwork(0, 0, name);
    qor::Component* a = net->newComp(qor::BlockComp::Factory(1, 1, 0, 1, "Constant"), "a");
    qor::Component* b = net->newComp(qor::BlockComp::Factory(1, 1, 1, 0, "Terminator"), "b");
    qor::Component* buffer = net->newComp(qor::CompFactory<qor::BufferComp>(), "buffer");
    const qor::Type* type = ctx->getTypeManager()->getDoubleType();
    net->createSignal(type, "", "")->addDriver(a->getOutPort(0));
    a->getOutPort(0)->getSignal()->addReceiver(buffer->getInPort(0));
    qor::Signal* out = net->createSignal(type, "", "");
    out->addDriver(buffer->getOutPort(0));
    out->addReceiver(b->getInPort(0));
    if (twoDrivers)
      out->addDriver(net->newComp(qor::BlockComp::Factory(1, 1, 0, 1, "Constant"), "k")->getOutPort(0));
    return net;
  };
  const qor::Network* work = wire("work", false);
  run(creator.get(), "killRedundantBufferComps");
  EXPECT_EQ(componentNames(*work), (Names{"a", "b"}));

  wire("bad", true);
  EXPECT_EQ(failureKey(kt::callMethod(creator.get(), "killRedundantBufferComps")),
            "SignalWithMultipleDrivers");
}

TEST_F(CreatorClass, GenerateModelDrawsTheCurrentContextIntoItsGenDiagram) {
  KRRootBD* diagram = plant("m");
  const krharness::Stimulus inputs{{"u", {1.0, -2.0, 0.5}}};
  const krharness::Trace expected = krharness::simulate(diagram, krharness::View::Edited, 3, inputs);
  kt::compile(diagram);
  KRRootBD* drawn = kt::newDiagram("gen_m");

  // Without a current context nothing is drawn, and the call does not fail.
  nx::ArrayPtr creator = make(kCreatorClass, {0});
  run(creator.get(), "generateModel");
  EXPECT_TRUE(drawn->getRootGraph()->getBlocks().empty());

  run(creator.get(), "invoke", {diagram->getHandle()});
  run(creator.get(), "generateModel");
  EXPECT_FALSE(drawn->getRootGraph()->getBlocks().empty());
  const krharness::Trace trace = krharness::simulate(drawn, krharness::View::Edited, 3, inputs);
  EXPECT_EQ(krharness::compareTraces(expected, trace), "");
}

TEST_F(CreatorClass, MethodsNeverReachThroughAMissingObject) {
  KRRootBD* diagram = plant("m");
  kt::compile(diagram);
  const nx::ArrayPtr empty(omCreateNHOSMatrix(1, 1, kCreatorClass));
  const double handle = diagram->getHandle();

  // Methods without a result do nothing at all.
  for (const char* method : {"killRedundantBufferComps", "generateModel", "clearComponentMap", "add"})
    run(empty.get(), method);
  run(empty.get(), "invoke", {handle});
  run(empty.get(), "update", {handle});
  EXPECT_EQ(registered("m"), nullptr);
  EXPECT_EQ(kr_qor::handlerRegistryIfExists(), nullptr);

  // The context queries report no result; the component list an empty cell array.
  EXPECT_EQ(failureKey(kt::callMethod(empty.get(), "getCurrentCtx", {}, 1)), "TooFewOutputs");
  EXPECT_EQ(failureKey(kt::callMethod(empty.get(), "getNamedCtx", {"m"}, 1)), "TooFewOutputs");
  EXPECT_EQ(shapeOf(ask(empty.get(), "getSortedComponentList", {handle}).get()), "0x0 cell");
}

}  // namespace

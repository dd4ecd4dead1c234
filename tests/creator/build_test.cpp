// Building contexts from one diagram that holds every kind of block the creator treats apart,
// under each of the three traversal strategies.
#include <gtest/gtest.h>

#include "creator/creator_impl.h"
#include "creator/qor_creator.h"
#include "creator/util.h"
#include "creator_fixture.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/check.h"
#include "testing/engine.h"

namespace {

using creator_test::CreatorTest;
using kr_qor::Context;
using krharness::Builder;
using krharness::SubsystemKind;
namespace kt = krhost::testing;

/// The referenced model: u -> gain -> y.
void buildLeaf() {
  // The diagram is looked up by name, or reached through a model reference, after `leaf` has gone
  // out of scope, so it has to outlive its builder.
  Builder leaf("leaf");
  leaf.root().add("Inport", "li");
  leaf.root().add("Gain", "lg");
  leaf.root().add("Outport", "lo");
  leaf.root().connect({"li -> lg", "lg -> lo"});
  leaf.compile();
}

/// Virtual and atomic subsystems, enable, trigger and action ports, a model reference, a bus
/// and, through a Goto/From pair, a connection across networks.
KRRootBD* buildPlant() {
  // The reference `ref` names the diagram `leaf`, so both builders of a referencing diagram come
  // after `buildLeaf` in their test. The pointer returned at the end is used once `b` is gone.
  Builder b("plant");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Inport", "en");
  top.add("Inport", "tr");
  top.add("Gain", "pre");
  // No line joins this Goto to the From inside A; the shared tag T is the one link between them.
  // Graphical sources therefore leave the From undriven, while compiled sources trace `gf` in A
  // back to the output of `pre`.
  top.add("Goto", "goto", {{"GotoTag", "T"}});

  auto v = top.subsystem("V", SubsystemKind::Virtual);
  v.add("Inport", "a");
  v.add("Gain", "g");
  v.add("Outport", "b");
  v.connect({"a -> g", "g -> b"});

  auto a = top.subsystem("A", SubsystemKind::Atomic);
  a.add("Inport", "x1");
  a.add("Inport", "x2");
  // Port numbers, not the order of adding, decide the order of the network's inputs: the listings
  // give `<in x2>, <in x1>`. So the line from V to A/1 reaches x2 and goes on to the second input
  // of the sum, while u, drawn to A/2, reaches x1 and the Gain `ga`.
  krhost::testing::setParam(a["x1"], "Port", "2");  // listed first, numbered second
  a.add("Gain", "ga");
  a.add("Sum", "s");
  a.add("Outport", "y");
  a.add("From", "from", {{"GotoTag", "T"}});
  a.add("Gain", "gf");
  a.add("Outport", "y2");
  a.connect({"x1 -> ga", "ga -> s/1", "x2 -> s/2", "s -> y", "from -> gf", "gf -> y2"});

  auto et = top.subsystem("ET", SubsystemKind::Triggered);
  // On the instance the enable input comes before the trigger input whatever the order of the
  // blocks: ET/1 is p, ET/2 the enable and ET/3 the trigger. Inside, the expected network has a
  // port for the trigger alone, and Enable appears as a block component without ports.
  et.add("EnablePort", "Enable");  // listed after the trigger port
  et.add("Inport", "p");
  et.add("Gain", "ge");
  et.add("Outport", "q");
  et.connect({"p -> ge", "ge -> q"});

  top.add("If", "if");
  // The contents are one bare wire, so the inner network has a signal that runs straight from an
  // input port to an output port with no component between. The action port is fed from outside as
  // the second input of the instance, Act:i1.
  auto act = top.subsystem("Act", SubsystemKind::Action);
  act.add("Inport", "ai");
  act.add("Outport", "ao");
  act.connect("ai -> ao");

  top.add("ModelReference", "ref", {{"ModelName", "leaf"}});
  top.add("BusCreator", "bc");
  top.add("Outport", "r");
  top.add("Outport", "bus");

  // Ports are counted from 1 in these strings and from 0 in the listings, and a name without a
  // number means the first port. For example, "A/2 -> bc/1" is listed as A:o1 -> bc:i0, and "u ->
  // pre, A/2, if" becomes one signal with the receivers pre:i0, A:i1 and if:i0.
  top.connect({"u -> pre, A/2, if", "pre -> V, goto, Act", "V -> A/1", "A -> ET/1", "en -> ET/2",
               "tr -> ET/3", "if -> Act/Ifaction", "ET -> ref", "ref -> r", "A/2 -> bc/1", "Act -> bc/2",
               "bc -> bus"});
  b.compile();
  return b.diagram();
}

// The context is the same under both graphical strategies: the virtual subsystem keeps a
// network of its own and the From inside A is a block fed by nothing.
constexpr const char* kGraphical = R"(network plant [<in u>, <in en>, <in tr>, <out r>, <out bus>]
  block_comp pre (1 in, 1 out)
  block_comp goto (1 in, 0 out)
  network_inst_comp V (1 in, 1 out)
  network_inst_comp A (2 in, 2 out)
  network_inst_comp ET (3 in, 1 out)
  block_comp if (1 in, 2 out)
  network_inst_comp Act (2 in, 1 out)
  ctx_ref_comp ref (1 in, 1 out)
  block_comp bc (2 in, 1 out)
  signal u: <in u> -> pre:i0 A:i1 if:i0
  signal : pre:o0 -> goto:i0 V:i0 Act:i0
  signal b: V:o0 -> A:i0
  signal y: A:o0 -> ET:i0
  signal en: <in en> -> ET:i1(enable)
  signal tr: <in tr> -> ET:i2(trigger-rising)
  signal : if:o0 -> Act:i1(action)
  signal q: ET:o0 -> ref:i0
  signal y2: A:o1 -> bc:i0
  signal ao: Act:o0 -> bc:i1
  signal : ref:o0 -> <out r>
  signal : bc:o0 -> <out bus>
network plant_SLASH_V [<in a>, <out b>]
  block_comp g (1 in, 1 out)
  signal a: <in a> -> g:i0
  signal : g:o0 -> <out b>
network plant_SLASH_A [<in x2>, <in x1>, <out y>, <out y2>]
  block_comp ga (1 in, 1 out)
  block_comp s (2 in, 1 out)
  block_comp from (0 in, 1 out)
  block_comp gf (1 in, 1 out)
  signal x1: <in x1> -> ga:i0
  signal : ga:o0 -> s:i0
  signal x2: <in x2> -> s:i1
  signal : s:o0 -> <out y>
  signal : from:o0 -> gf:i0
  signal : gf:o0 -> <out y2>
network plant_SLASH_ET [<in p>, <trigger-rising Trigger>, <out q>]
  block_comp Enable (0 in, 0 out)
  block_comp ge (1 in, 1 out)
  block_comp Trigger (0 in, 0 out)
  signal Trigger: <trigger-rising Trigger> ->
  signal p: <in p> -> ge:i0
  signal : ge:o0 -> <out q>
network plant_SLASH_Act [<in ai>, <action Action Port>, <out ao>]
  signal ai: <in ai> -> <out ao>
)";

// Compiled sources flatten V into the top network and follow the Goto/From pair into A, where
// the creator's own pair carries the signal across.
constexpr const char* kActual = R"(network plant [<in u>, <in en>, <in tr>, <out r>, <out bus>]
  block_comp pre (1 in, 1 out)
  block_comp goto (1 in, 0 out)
  block_comp g (1 in, 1 out)
  network_inst_comp A (2 in, 2 out)
  network_inst_comp ET (3 in, 1 out)
  block_comp if (1 in, 2 out)
  network_inst_comp Act (2 in, 1 out)
  ctx_ref_comp ref (1 in, 1 out)
  block_comp bc (2 in, 1 out)
  goto_comp CreatorInsertedGoto0 (1 in, 0 out)
  signal u: <in u> -> pre:i0 A:i1 if:i0
  signal : pre:o0 -> goto:i0 Act:i0 CreatorInsertedGoto0:i0 g:i0
  signal : g:o0 -> A:i0
  signal y: A:o0 -> ET:i0
  signal en: <in en> -> ET:i1(enable)
  signal tr: <in tr> -> ET:i2(trigger-rising)
  signal : if:o0 -> Act:i1(action)
  signal q: ET:o0 -> ref:i0
  signal y2: A:o1 -> bc:i0
  signal ao: Act:o0 -> bc:i1
  signal : ref:o0 -> <out r>
  signal : bc:o0 -> <out bus>
network plant_SLASH_A [<in x2>, <in x1>, <out y>, <out y2>]
  block_comp ga (1 in, 1 out)
  block_comp s (2 in, 1 out)
  block_comp from (0 in, 1 out)
  block_comp gf (1 in, 1 out)
  from_comp CreatorInsertedGoto0 (0 in, 1 out)
  signal x1: <in x1> -> ga:i0
  signal : ga:o0 -> s:i0
  signal x2: <in x2> -> s:i1
  signal : s:o0 -> <out y>
  signal : CreatorInsertedGoto0:o0 -> gf:i0
  signal : gf:o0 -> <out y2>
network plant_SLASH_ET [<in p>, <trigger-rising Trigger>, <out q>]
  block_comp Enable (0 in, 0 out)
  block_comp ge (1 in, 1 out)
  block_comp Trigger (0 in, 0 out)
  signal Trigger: <trigger-rising Trigger> ->
  signal p: <in p> -> ge:i0
  signal : ge:o0 -> <out q>
network plant_SLASH_Act [<in ai>, <action Action Port>, <out ao>]
  signal ai: <in ai> -> <out ao>
)";

class PlantTest : public CreatorTest {};

// Runs the same diagram through each strategy and compares the whole context as text, so a changed
// order of components, ports or receivers fails as surely as a missing one. After that it checks
// what the text does not show: the target of the model reference and the creator's maps from
// blocks to elements.
TEST_F(PlantTest, EachStrategyGivesTheExpectedSoundContext) {
  const struct {
    Context::SourceApi api;
    const char* expected;
  } cases[] = {{Context::GraphicalSrc, kGraphical},
               {Context::ActualSrc, kActual},
               {Context::GraphicalContextSrc, kGraphical}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "source API " << c.api);
    // Each round builds diagrams named leaf and plant again, so the host is reset before they are
    // built. Pointers and handles from an earlier round must not be carried over; this is why the
    // diagrams are looked up or built anew inside the loop.
    krhost::testing::resetHost();
    buildLeaf();
    KRRootBD* plant = buildPlant();
    kr_qor::qor_creator creator;
    const Context o = creator_test::options(c.api);
    creator.init(&o);
    // The order matters to the checks below: the last diagram created is the current context, so
    // plant has to come second, and leaf is then fetched by name from the same creator.
    creator.create(krhost::testing::findDiagram("leaf")->getHandle());
    creator.create(plant->getHandle());

    const qor::Ctx* ctx = creator.getCurrentCtx();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->getName(), "plant");
    EXPECT_EQ(creator_test::listing(*ctx), c.expected);
    // The listing shows the expected shape; this second check asks for complaints about the
    // context itself. Comparing with an empty vector rather than testing for emptiness makes a
    // failure print the complaints.
    EXPECT_EQ(kr::harness::checkContext(*ctx), std::vector<std::string>{});

    // The model reference names the referenced model's context, which the creator built first.
    qor::Ctx* leaf = creator.getNamedCtx("leaf");
    // The cast is part of the test: a component named ref of another kind gives null and stops at
    // the assertion, before the pointer is followed.
    const auto* ref =
        dynamic_cast<const qor::CtxRefComp*>(creator_test::findComp(*ctx->getTopNetwork(), "ref"));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->getReferenceCtx(), leaf);
    EXPECT_EQ(leaf->getModelName(), "gen_leaf");

    // Every block has its element, the flattened subsystem excepted.
    const kr_qor::qor_creator::Impl& impl = creator.impl();
    // With compiled sources V gets no instance, so the map has no entry for its handle, yet the
    // Gain inside it is still expected in the list below, as a component of the top network.
    EXPECT_EQ(impl.blockMap().count(krhost::testing::findBlock("plant/V")->getHandle()),
              c.api == Context::ActualSrc ? 0u : 1u);
    // One path for each way a block is represented: a plain component, a block within a virtual
    // subsystem, an Inport that became a network port, an enable port kept as a component, and an
    // action port that is listed as a network port and not as a component.
    for (const char* path :
         {"plant/pre", "plant/V/g", "plant/A/x1", "plant/ET/Enable", "plant/Act/Action Port"})
      EXPECT_EQ(impl.observerMap().count(krhost::testing::findBlock(path)->getHandle()), 1u) << path;
    // Both maps are filled for the same blocks, so an entry added to or dropped from one of them
    // alone shows up here even for blocks that the paths above do not name.
    EXPECT_EQ(impl.observerMap().size(), impl.blockMap().size());
  }
}

}  // namespace

namespace {

// `init` hands the options over before `create` uses them. The options may be a temporary, as in
// most calls, since it lives until this function has returned. The caller owns the creator and
// keeps it in scope for as long as it uses the returned context.
qor::Ctx& buildWith(kr_qor::qor_creator& creator, KRRootBD* diagram, const Context& o) {
  creator.init(&o);
  creator.create(diagram->getHandle());
  return *creator.getCurrentCtx();
}

class BuildCases : public CreatorTest {};

/// u feeds an enabled subsystem A (both inputs), a virtual subsystem V and a model reference.
KRRootBD* buildShallow() {
  buildLeaf();
  Builder b("d");
  auto& top = b.root();
  top.add("Inport", "u");
  auto a = top.subsystem("A", SubsystemKind::Enabled);
  a.add("Inport", "x");
  a.add("Gain", "g");
  a.add("Outport", "y");
  a.connect({"x -> g", "g -> y"});
  auto v = top.subsystem("V", SubsystemKind::Virtual);
  v.add("Inport", "vi");
  v.add("Gain", "vg");
  v.add("Outport", "vo");
  v.connect({"vi -> vg", "vg -> vo"});
  top.add("ModelReference", "ref", {{"ModelName", "leaf"}});
  top.add("Outport", "o");
  // A/2 is the enable input of A. As A is not entered in the test that uses this diagram, the
  // listing shows it as a plain A:i1, without the "(enable)" mark that ET:i1 carries in the plant.
  top.connect({"u -> A/1, A/2, V", "A -> ref", "V -> o"});
  b.compile();
  return b.diagram();
}

// With `false` as the second option, nonvirtual subsystems are not entered: A keeps its instance
// ports, but its network has neither ports nor components. V shows the difference between the
// strategies: an instance with an empty network under graphical sources, and its Gain `vg` in the
// top network under compiled ones.
TEST_F(BuildCases, WithoutDescendingSubsystemsKeepEmptyNetworks) {
  const struct {
    Context::SourceApi api;
    const char* expected;
  } cases[] = {
      {Context::GraphicalSrc, R"(network d [<in u>, <out o>]
  network_inst_comp A (2 in, 1 out)
  network_inst_comp V (1 in, 1 out)
  ctx_ref_comp ref (1 in, 1 out)
  signal u: <in u> -> A:i0 A:i1 V:i0
  signal y: A:o0 -> ref:i0
  signal vo: V:o0 -> <out o>
network d_SLASH_A
network d_SLASH_V
)"},
      // A flattened subsystem's contents are in this network, so they are connected here even
      // though nonvirtual subsystems are not entered.
      {Context::ActualSrc, R"(network d [<in u>, <out o>]
  network_inst_comp A (2 in, 1 out)
  block_comp vg (1 in, 1 out)
  ctx_ref_comp ref (1 in, 1 out)
  signal u: <in u> -> A:i0 A:i1 vg:i0
  signal y: A:o0 -> ref:i0
  signal : vg:o0 -> <out o>
network d_SLASH_A
)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.api);
    kt::resetHost();
    KRRootBD* d = buildShallow();
    // A context of the name that the model reference takes is replaced.
    qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
    // The model name "old" is a marker. It has to be registered before the build, and the check
    // for the name "d_SLASH_ref" afterwards would fail if the earlier context were taken over as
    // it stood.
    registry->createCtx("d_SLASH_ref", 0, 1)->setModelName("old");

    kr_qor::qor_creator creator;
    qor::Ctx& ctx = buildWith(creator, d, creator_test::options(c.api, false));
    EXPECT_EQ(creator_test::listing(ctx), c.expected);
    EXPECT_EQ(kr::harness::checkContext(ctx), std::vector<std::string>{});

    qor::Ctx* fresh = registry->findCtx("d_SLASH_ref");
    ASSERT_NE(fresh, nullptr);
    // Here leaf is not passed to `create`, and the reference gets a context named after its own
    // place in the diagram, with a top network. In the plant test the same kind of block refers to
    // the context leaf, whose model name is "gen_leaf".
    EXPECT_EQ(fresh->getModelName(), "d_SLASH_ref");
    ASSERT_NE(fresh->getTopNetwork(), nullptr);
    const auto* ref =
        dynamic_cast<const qor::CtxRefComp*>(creator_test::findComp(*ctx.getTopNetwork(), "ref"));
    EXPECT_EQ(ref->getReferenceCtx(), fresh);
    EXPECT_EQ(creator.impl().contextList().size(), 1u);  // the fresh context is not listed
  }
}

TEST_F(BuildCases, ConnectionsAcrossNetworksShareGotosAndFroms) {
  Builder b("g");
  auto& top = b.root();
  top.add("Constant", "k");
  top.add("Constant", "k2");
  top.add("Gain", "local");
  top.add("Goto", "gt", {{"GotoTag", "T"}});
  top.add("Goto", "gu", {{"GotoTag", "U"}});
  // Two sources with different tags make the numbering visible: k goes out under T and k2 under U.
  // The expected text gives U the number 0 and T the number 1, the reverse of the order in which
  // the Gotos were added.
  top.connect({"k -> local, gt", "k2 -> gu"});
  auto a = top.subsystem("A", SubsystemKind::Atomic);
  a.add("From", "f", {{"GotoTag", "T"}});
  for (const char* n : {"a1", "a2", "a3"})
    a.add("Gain", n);
  a.connect("f -> a1, a2, a3");
  auto bb = top.subsystem("B", SubsystemKind::Atomic);
  bb.add("From", "f", {{"GotoTag", "T"}});
  bb.add("Gain", "b1");
  bb.connect("f -> b1");
  auto c = top.subsystem("C", SubsystemKind::Atomic);
  c.add("From", "f", {{"GotoTag", "U"}});
  c.add("Gain", "c1");
  // Post-compile virtual inside a nonvirtual subsystem: taken like any block; the compiled
  // source of c2 looks through it.
  c.add("SignalSpecification", "spec");
  c.add("Gain", "c2");
  // The drawn line from `spec` to `c2` leaves no signal in the expected text: `c1` drives both
  // spec:i0 and c2:i0, and the output of `spec` stays without one.
  c.connect({"f -> c1", "c1 -> spec", "spec -> c2"});
  b.compile();

  kr_qor::qor_creator creator;
  qor::Ctx& ctx = buildWith(creator, b.diagram(), creator_test::options(Context::ActualSrc));
  // C's graph is connected first (the last one pushed), so U's pair takes the first tag. k
  // already feeds its own network when the Goto joins its signal; A's three gains share one
  // From, and B has a From of its own.
  EXPECT_EQ(creator_test::listing(ctx), R"(network g
  block_comp k (0 in, 1 out)
  block_comp k2 (0 in, 1 out)
  block_comp local (1 in, 1 out)
  block_comp gt (1 in, 0 out)
  block_comp gu (1 in, 0 out)
  network_inst_comp A (0 in, 0 out)
  network_inst_comp B (0 in, 0 out)
  network_inst_comp C (0 in, 0 out)
  goto_comp CreatorInsertedGoto0 (1 in, 0 out)
  goto_comp CreatorInsertedGoto1 (1 in, 0 out)
  signal : k:o0 -> local:i0 gt:i0 CreatorInsertedGoto1:i0
  signal : k2:o0 -> gu:i0 CreatorInsertedGoto0:i0
network g_SLASH_A
  block_comp f (0 in, 1 out)
  block_comp a1 (1 in, 1 out)
  block_comp a2 (1 in, 1 out)
  block_comp a3 (1 in, 1 out)
  from_comp CreatorInsertedGoto1 (0 in, 1 out)
  signal : CreatorInsertedGoto1:o0 -> a1:i0 a2:i0 a3:i0
network g_SLASH_B
  block_comp f (0 in, 1 out)
  block_comp b1 (1 in, 1 out)
  from_comp CreatorInsertedGoto1 (0 in, 1 out)
  signal : CreatorInsertedGoto1:o0 -> b1:i0
network g_SLASH_C
  block_comp f (0 in, 1 out)
  block_comp c1 (1 in, 1 out)
  block_comp spec (1 in, 1 out)
  block_comp c2 (1 in, 1 out)
  from_comp CreatorInsertedGoto0 (0 in, 1 out)
  signal : CreatorInsertedGoto0:o0 -> c1:i0
  signal : c1:o0 -> spec:i0 c2:i0
)");
  EXPECT_EQ(kr::harness::checkContext(ctx), std::vector<std::string>{});
  const auto* from = dynamic_cast<const qor::FromComp*>(
      creator_test::findComp(*creator_test::findNetwork(ctx, "g_SLASH_B"), "CreatorInsertedGoto1"));
  // The checks below follow the pointer, so the test has to stop here when the network B lacks the
  // component or holds one of another kind under that name.
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(from->getTag(), "CreatorInsertedGoto1");
  EXPECT_TRUE(from->getNvtcgDraw());
  // The property "Name" is the fixed text "From", not the component's name; the pair is told apart
  // by "GotoTag", which equals the tag and the name of the Goto in the top network.
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"Name", "From"},
                                                        {"Type", "From"},
                                                        {"GotoTag", "CreatorInsertedGoto1"},
                                                        {"TagVisibility", "global"},
                                                        {"BackgroundColor", "green"},
                                                        {"BlockType", "From"}})
    EXPECT_EQ(from->getPropertyValueString(name), value) << name;
}

// Follows a slash inside a name through its different forms. The name "a/b" is a//b as a component
// and a_SLASH_b as a block type, the network of "s/t" is n_SLASH_s_SLASH_t, and the signal of
// "in/put" keeps the single slash.
TEST_F(BuildCases, NamesTriggersAndSubsystemContexts) {
  Builder b("n");
  auto& top = b.root();
  top.add("Inport", "in/put");
  top.add("Gain", "a/b");
  auto s = top.subsystem("s/t", SubsystemKind::Triggered);
  // In a path a single slash separates levels and a doubled one stands for a slash within a name,
  // so this is the block Trigger in the subsystem "s/t" of n. The type is set before compiling and
  // appears in the listing as trigger-call.
  kt::setParam(kt::findBlock("n/s//t/Trigger"), "TriggerType", "function-call");
  s.add("Inport", "x");
  s.add("Gain", "g");
  s.connect("x -> g");
  top.add("Sum", "open");  // both inputs undriven
  KRBlock* in = top["in/put"];
  KRBlock* ab = top["a/b"];
  KRBlock* st = top["s/t"];
  // The strings given to `connect` use a slash to set off a port number, which would clash with
  // these names, so the lines are drawn between block pointers with ports counted from 0. Port 1
  // of the subsystem is its trigger, after the data input x.
  kt::addLine(top.graph(), in, 0, ab, 0);
  kt::addLine(top.graph(), ab, 0, st, 0);
  kt::addLine(top.graph(), in, 0, st, 1);
  b.compile();

  kr_qor::qor_creator creator;
  qor::Ctx& ctx = buildWith(creator, b.diagram(), creator_test::options(Context::GraphicalSrc));
  EXPECT_EQ(creator_test::listing(ctx), R"(network n [<in in//put>]
  block_comp a//b (1 in, 1 out)
  network_inst_comp s//t (2 in, 0 out)
  block_comp open (2 in, 1 out)
  signal in/put: <in in//put> -> a//b:i0 s//t:i1(trigger-call)
  signal : a//b:o0 -> s//t:i0
network n_SLASH_s_SLASH_t [<in x>, <trigger-call Trigger>]
  block_comp Trigger (0 in, 0 out)
  block_comp g (1 in, 1 out)
  signal Trigger: <trigger-call Trigger> ->
  signal x: <in x> -> g:i0
)");
  EXPECT_EQ(static_cast<const qor::BlockComp*>(creator_test::findComp(*ctx.getTopNetwork(), "a//b"))
                ->getBlockType(),
            "a_SLASH_b");
  // Port 0 is x and port 1 the trigger. Its signal has no receiver inside the subsystem, but it
  // must still have a type, and that type is double.
  EXPECT_EQ(creator_test::findNetwork(ctx, "n_SLASH_s_SLASH_t")->getInPort(1)->getSignal()->getType(),
            ctx.getTypeManager()->getDoubleType());

  // A subsystem's own context is named by its full path, its top network by its name.
  kr_qor::qor_creator other;
  // There is no call of `init` here, so the subsystem is built with the options the creator starts
  // with. The handle is that of a block, not of a diagram, and the same handle is expected as the
  // source of the top network.
  other.create(kt::findBlock("n/s//t")->getHandle());
  qor::Ctx* sub = other.getCurrentCtx();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->getName(), "n/s//t");
  EXPECT_EQ(sub->getTopNetwork()->getName(), "s//t");
  EXPECT_EQ(sub->getTopNetwork()->getSource(), kt::findBlock("n/s//t")->getHandle());
}

TEST_F(BuildCases, ASourceWithoutOutputIndexLeavesTheInputFree) {
  Builder b("free");
  b.root().add("Constant", "k");
  b.root().add("Gain", "g");
  b.root().add("Gain", "h");
  b.root().connect({"k -> g", "k -> h"});
  b.compile();
  auto script = std::make_shared<creator_test::ScriptedStrategy::Script>();
  // The entry is keyed by block and input index: input 0 of `g` is said to come from `k`, but with
  // output index -1. Input 0 of `h` has no entry and is expected to be connected as usual, which
  // shows that the bad index affects one input and not the whole source.
  script->sources[{b.root()["g"], 0}] = {b.root()["k"], -1};
  kr_qor::qor_creator creator;
  // The strategy has to be in place before `create`, which asks it for the sources.
  creator.impl().setStrategy(std::make_unique<creator_test::ScriptedStrategy>(script));
  creator.create(b.diagram()->getHandle());
  const qor::Network& top = *creator.getCurrentCtx()->getTopNetwork();
  EXPECT_EQ(creator_test::findComp(top, "g")->getInSignal(0), nullptr);
  EXPECT_NE(creator_test::findComp(top, "h")->getInSignal(0), nullptr);
}

}  // namespace

TEST_F(BuildCases, BothPassesTakeThePostCompileVirtualBlocksOfANonvirtualSubsystem) {
  // Under graphical sources a signal specification is what drives the Gain behind it. The
  // system's own level leaves such blocks out; the insertion of a nonvirtual subsystem's
  // contents takes them all, and so does the connect pass.
  Builder b("pcv");
  auto& top = b.root();
  top.add("Constant", "k");
  top.add("SignalSpecification", "spec");
  // Since `spec` is left out at this level and is the one receiver of `k`, the expected top
  // network has `k` as a component but no signal at all.
  top.connect({"k -> spec"});
  auto a = top.subsystem("A", SubsystemKind::Atomic);
  a.add("Constant", "ka");
  a.add("SignalSpecification", "spec");
  a.add("Gain", "ga");
  a.connect({"ka -> spec", "spec -> ga"});
  b.compile();
  // A guard on the test's own premise: if the block did not count as post-compile virtual, the
  // flag set below would not concern it, and finding it in A's network would prove nothing.
  ASSERT_TRUE(kr_qor::util::isPostCompileVirtualBlock(a["spec"]));

  Context o = creator_test::options(Context::GraphicalSrc);
  o.setFlag(Context::SkipPostCompileVirtual);
  kr_qor::qor_creator creator;
  qor::Ctx& ctx = buildWith(creator, b.diagram(), o);
  EXPECT_EQ(creator_test::listing(ctx), R"(network pcv
  block_comp k (0 in, 1 out)
  network_inst_comp A (0 in, 0 out)
network pcv_SLASH_A
  block_comp ka (0 in, 1 out)
  block_comp spec (1 in, 1 out)
  block_comp ga (1 in, 1 out)
  signal : ka:o0 -> spec:i0
  signal : spec:o0 -> ga:i0
)");
  EXPECT_EQ(kr::harness::checkContext(ctx), std::vector<std::string>{});
}

// Component queries where a mistake changes what a refactoring may do: block types, drivers
// through subsystem boundaries, where the source search may climb, sample rates, compiled
// flags and the random name ending.
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "testing/engine.h"
#include "testing/services.h"
#include "xform/queries.h"
#include "xform_fixture.h"

namespace {

using krharness::Builder;
using krharness::SubsystemKind;
using ::testing::IsEmpty;
using xform_test::HandCtx;
using xform_test::XformTest;

qor::Component* findComp(const qor::Network* network, const std::string& name) {
  for (auto it = network->comps_begin(); it != network->comps_end(); ++it)
    if ((*it)->getName() == name) return *it;
  return nullptr;
}

qor::Network* inside(const qor::Component* instance) {
  return static_cast<const qor::NetworkInstComp*>(instance)->getReferenceNetwork();
}

TEST_F(XformTest, TypesReceiversAndFloatingOutputs) {
  Builder b("m");
  KRBlock* gain = b.root().add("Gain", "g");
  HandCtx h("m");
  qor::Component* none = h.block(h.top, "none");
  qor::Component* stale = h.block(h.top, "stale", 1, 2, -2.0);
  qor::Component* real = h.block(h.top, "g", 1, 1, gain->getHandle());
  EXPECT_EQ(kr_qor::getCompType(none), 0);
  EXPECT_EQ(kr_qor::getCompType(stale), 0);
  EXPECT_EQ(kr_qor::getCompType(real), KRBLK_Gain);

  qor::Component* first = h.block(h.top, "first");
  qor::Component* second = h.block(h.top, "second");
  h.wire(stale->getOutPort(0), first->getInPort(0));
  h.wire(stale->getOutPort(0), second->getInPort(0));
  EXPECT_EQ(kr_qor::getCompReceiver(stale, 0), first->getInPort(0));
  EXPECT_EQ(kr_qor::getCompDriver(second, 0), stale->getOutPort(0));
  EXPECT_EQ(kr_qor::getCompReceiver(stale, 1), nullptr);
  EXPECT_TRUE(kr_qor::isOutputFloating(stale, 1));
  EXPECT_FALSE(kr_qor::isOutputFloating(stale, 0));
  stale->getOutSignal(0)->releaseReceivers();
  EXPECT_TRUE(kr_qor::isOutputFloating(stale, 0));

  // Names compare byte by byte: capitals first, a proper prefix before its extensions.
  qor::Component* capital = h.block(h.top, "Zed");
  qor::Component* longer = h.block(h.top, "firstly");
  EXPECT_TRUE(kr_qor::minorBlkName(capital->getInPort(0), first->getInPort(0)));
  EXPECT_TRUE(kr_qor::minorBlkName(first->getInPort(0), longer->getInPort(0)));
  EXPECT_FALSE(kr_qor::minorBlkName(longer->getInPort(0), first->getInPort(0)));
  EXPECT_FALSE(kr_qor::minorBlkName(first->getInPort(0), first->getInPort(0)));
}

/// Each kind of subsystem X holds "in -> inner -> out" and feeds the Gain "t" + X; V2 is
/// virtual and holds only "a2 -> gin".
struct Boundaries {
  Builder b{"m"};
  explicit Boundaries(bool compile = true) {
    auto& top = b.root();
    top.add("Inport", "u");
    top.add("Inport", "en");
    const std::pair<const char*, SubsystemKind> kinds[] = {
        {"V", SubsystemKind::Virtual}, {"A", SubsystemKind::Atomic},  {"F", SubsystemKind::ForEach},
        {"E", SubsystemKind::Enabled}, {"L", SubsystemKind::Virtual}, {"Act", SubsystemKind::Action},
    };
    for (const auto& [name, kind] : kinds) {
      auto s = top.subsystem(name, kind);
      s.add("Inport", "in");
      s.add("Gain", "inner");
      s.add("Outport", "out");
      s.connect({"in -> inner", "inner -> out"});
      top.add("Gain", std::string("t") + name);
      top.connect(std::string("u -> ") + name + "/1");
      top.connect(std::string(name) + " -> t" + name);
    }
    b.root().connect("en -> E/2");
    auto v2 = top.subsystem("V2");
    v2.add("Inport", "a2");
    v2.add("Gain", "gin");
    v2.add("Outport", "o2");
    v2.connect({"a2 -> gin", "gin -> o2"});
    top.connect("u -> V2");
    top.add("If", "if", {{"IfExpression", "u1 > 0"}});
    top.connect({"u -> if", "if -> Act/Ifaction"});
    krhost::testing::setLinked(b.block("L"), "lib/L");
    if (compile) b.compile();
  }
};

TEST_F(XformTest, TheDriverWalkCrossesOnlyVirtualSubsystemsWithContents) {
  // Compiled for the engine form, as edited for the text form: the same answers.
  for (const bool compiled : {true, false}) {
    krhost::testing::resetHost();
    Boundaries d(compiled);
    auto built = xform_test::buildCtx(
        d.b.diagram(), compiled ? kr_qor::Context::GraphicalSrc : kr_qor::Context::GraphicalContextSrc);
    qor::Network* top = built.ctx->getTopNetwork();
    struct Case {
      const char* subsystem;
      bool crossed;  ///< the driver walk enters it
      bool climbed;  ///< the source search may enter it through its output
      bool left;     ///< the source search may leave it through its input
    };
    // Only the virtual one is walked into; the source search also enters an atomic one, and
    // neither enters a linked, conditional or for-each one. Out of a subsystem the search goes
    // only from one that runs every step: a conditional one may latch what it reads, and a
    // for-each one cuts it into pieces.
    const Case cases[] = {{"V", true, true, true},    {"A", false, true, true},
                          {"F", false, false, false}, {"E", false, false, false},
                          {"L", false, false, false}, {"Act", false, false, false}};
    for (const Case& c : cases) {
      qor::Component* target = findComp(top, std::string("t") + c.subsystem);
      qor::Component* instance = findComp(top, c.subsystem);
      ASSERT_TRUE(target != nullptr && instance != nullptr) << c.subsystem;
      qor::Port* driver = kr_qor::getDriverThroughVirtualBoundary(target->getInPort(0));
      qor::Port* expected =
          c.crossed ? findComp(inside(instance), "inner")->getOutPort(0) : instance->getOutPort(0);
      EXPECT_EQ(driver, expected) << c.subsystem << compiled;
      EXPECT_EQ(kr_qor::keepWalkingThroughBoundary(instance->getOutPort(0)), c.crossed)
          << c.subsystem << compiled;
      EXPECT_EQ(kr_qor::shouldKeepSearchingForSrc(instance->getOutPort(0)), c.climbed)
          << c.subsystem << compiled;
      if (qor::Network* network = inside(instance); network->getNumIn() > 0)
        EXPECT_EQ(kr_qor::shouldKeepSearchingForSrc(network->getInPort(0)), c.left)
            << c.subsystem << compiled;
      else
        ADD_FAILURE() << c.subsystem << " has no network input";
    }
  }
  krhost::testing::resetHost();
  Boundaries d;
  auto built = xform_test::buildCtx(d.b.diagram(), kr_qor::Context::GraphicalSrc);
  qor::Network* top = built.ctx->getTopNetwork();
  // Out of a virtual subsystem through its input, to the root Inport.
  qor::Component* gin = findComp(inside(findComp(top, "V2")), "gin");
  EXPECT_EQ(kr_qor::getDriverThroughVirtualBoundary(gin->getInPort(0)), top->getInPort(0));
  EXPECT_FALSE(kr_qor::shouldKeepSearchingForSrc(top->getInPort(0)));

  // The atomic subsystem that a port belongs to.
  qor::Component* atomic = findComp(top, "A");
  EXPECT_EQ(kr_qor::getAtomicSSofSrc(atomic->getOutPort(0)), atomic->getSource());
  EXPECT_EQ(kr_qor::getAtomicSSofSrc(inside(atomic)->getInPort(0)), atomic->getSource());
  EXPECT_EQ(kr_qor::getAtomicSSofSrc(findComp(top, "tA")->getOutPort(0)), 0.0);
  EXPECT_EQ(kr_qor::getAtomicSSofSrc(findComp(top, "V")->getOutPort(0)), 0.0);
}

TEST_F(XformTest, AnInstanceWithoutContentsStopsTheWalk) {
  // The subsystem's network was left empty, as a context of one level leaves it.
  Boundaries d;
  HandCtx h("m");
  qor::NetworkInstComp* v = h.instance(h.top, "V");
  v->setSource(d.b.block("V")->getHandle());
  h.outPort(v, "out");
  qor::Component* t = h.block(h.top, "tV");
  h.wire(v->getOutPort(0), t->getInPort(0));
  EXPECT_EQ(kr_qor::getDriverThroughVirtualBoundary(t->getInPort(0)), v->getOutPort(0));
  EXPECT_FALSE(kr_qor::shouldKeepSearchingForSrc(v->getOutPort(0)));
  // A network without components that passes its input straight on is no contents either.
  qor::Port* in = h.inPort(v, "in");
  h.wire(in, v->getReferenceNetwork()->getOutPort(0));
  qor::Component* before = h.block(h.top, "before");
  h.wire(before->getOutPort(0), v->getInPort(0));
  EXPECT_EQ(kr_qor::getDriverThroughVirtualBoundary(t->getInPort(0)), v->getOutPort(0));
  // With contents the walk goes through, out of the network input to what drives it outside.
  h.block(v->getReferenceNetwork(), "inner");
  EXPECT_EQ(kr_qor::getDriverThroughVirtualBoundary(t->getInPort(0)), before->getOutPort(0));
  EXPECT_EQ(kr_qor::getDriverThroughVirtualBoundary(v->getReferenceNetwork()->getOutPort(0)),
            before->getOutPort(0));
}

TEST_F(XformTest, SampleRatesAgreeUnlessTheyDifferOnAnInputTheOwnOutputOrADestination) {
  Builder b("m");
  auto& top = b.root();
  top.add("Constant", "c1");
  top.add("Constant", "c2");
  KRBlock* sum = top.add("Sum", "s", {{"Inputs", "++"}});
  KRBlock* g = top.add("Gain", "g");
  top.add("Terminator", "end");
  top.connect({"c1 -> s/1", "c2 -> s/2", "s -> g", "g -> end"});
  b.compile();
  auto built = xform_test::buildCtx(b.diagram(), kr_qor::Context::GraphicalSrc);
  qor::Component* s = findComp(built.ctx->getTopNetwork(), "s");
  using krhost::testing::setCompiledInputSampleTime;
  using krhost::testing::setCompiledOutputSampleTime;
  auto rates = [&](std::uint8_t kind1, double p1, std::uint8_t kind2, double p2, double own,
                   double destination) {
    setCompiledOutputSampleTime(b.block("c1"), 0, kind1, p1);
    setCompiledOutputSampleTime(b.block("c2"), 0, kind2, p2);
    setCompiledOutputSampleTime(sum, 0, KrSampleTime::KIND_DISCRETE, own);
    setCompiledInputSampleTime(g, 0, KrSampleTime::KIND_DISCRETE, destination);
  };
  krhost::testing::setTestingHook("GenEngineCommandDebug", 1);
  struct Case {
    std::uint8_t kind1;
    double p1;
    std::uint8_t kind2;
    double p2;
    double own;  ///< the rate of s's own output
    double destination;
    bool outputs;
    bool same;
    const char* line;
  };
  const std::uint8_t D = KrSampleTime::KIND_DISCRETE, C = KrSampleTime::KIND_CONSTANT;
  const Case cases[] = {
      {D, 0.1, D, 0.1, 0.1, 0.1, true, true, ""},
      {D, 0.1, D, 0.2, 0.1, 0.1, false, false, "AnalysisInfo: s inputs have different rates\n"},
      {C, INFINITY, D, 0.2, 0.2, 0.2, true, true, ""},  // a constant first input hands the reference on
      {D, 0.2, C, INFINITY, 0.2, 0.2, true, true, ""},
      {D, 0.1, D, 0.1, 0.1, 0.2, true, false, "AnalysisInfo: s outputs have different rates\n"},
      {D, 0.1, D, 0.1, 0.1, 0.2, false, true, ""},  // outputs not examined
      // A rate of its own tells in either form.
      {D, 0.1, D, 0.1, 0.2, 0.2, false, false, "AnalysisInfo: s runs at a rate other than its inputs'\n"},
      {D, 0.1, D, 0.1, 0.2, 0.2, true, false, "AnalysisInfo: s runs at a rate other than its inputs'\n"},
  };
  for (const Case& c : cases) {
    rates(c.kind1, c.p1, c.kind2, c.p2, c.own, c.destination);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kr_qor::doPortsHaveSameSampleRate(s, c.outputs), c.same) << c.p1 << " " << c.p2;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }

  // An unconnected input is named, and only under the hook.
  s->getInSignal(1)->disconnectReceiver(s->getInPort(1));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(kr_qor::doPortsHaveSameSampleRate(s, true));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "AnalysisInfo: s has unconnected inport 1\n");
  krhost::testing::setTestingHook("GenEngineCommandDebug", 0);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(kr_qor::doPortsHaveSameSampleRate(s, true));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
}

TEST_F(XformTest, CompiledFlagsAndRateTransitionsTheEngineMade) {
  Builder b("m");
  auto& top = b.root();
  top.add("Inport", "u");
  KRBlock* g = top.add("Gain", "g");
  top.add("Outport", "y");
  top.connect({"u -> g", "g -> y"});
  HandCtx h("m");
  qor::Component* c = h.block(h.top, "g", 1, 1, g->getHandle());
  EXPECT_TRUE(kr_qor::isInactiveComp(c));  // not compiled
  KRCompBD* compiled = b.compile();
  EXPECT_FALSE(kr_qor::isInactiveComp(c));
  EXPECT_FALSE(kr_qor::isAnyInputOfFrameBased(c));
  krhost::testing::setCompiledInactive(g, true);
  krhost::testing::setCompiledSamplingMode(g, 0, 1);
  EXPECT_TRUE(kr_qor::isInactiveComp(c));
  EXPECT_TRUE(kr_qor::isAnyInputOfFrameBased(c));

  EXPECT_FALSE(kr_qor::isDrivenBySynthesizedRT(c));
  using namespace krQorToEngine;
  EngineCommandVisitor visitor(compiled);
  LabelCommand u(0, "m/u", -1.0), gain(1, "", g->getHandle());
  InsertBlock rt(2, "rt", "RateTransition", "", -1.0, false, 0);
  DisconnectPorts cut(0, 0, 1, 0);
  ConnectPorts in(0, 0, 2, 0), out(2, 0, 1, 0);
  ApplyChanges apply;
  for (Command* command : std::initializer_list<Command*>{&u, &gain, &rt, &cut, &in, &out})
    command->accept(visitor);
  visitor.visit(apply);
  EXPECT_TRUE(kr_qor::isDrivenBySynthesizedRT(c));
}

TEST(RandomNumberTest, DrawsDecimalsFromOneToAHundred) {
  std::set<int> seen;
  for (int i = 0; i < 300; ++i) {
    const std::string text = kr_qor::getRandomNumberInString();
    ASSERT_FALSE(text.empty());
    ASSERT_NE(text.front(), '0');
    ASSERT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    const int value = std::stoi(text);
    ASSERT_TRUE(value >= 1 && value <= 100) << text;
    seen.insert(value);
  }
  EXPECT_GT(seen.size(), 20u);  // independent draws, not one value
}

}  // namespace

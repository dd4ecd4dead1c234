// What a new signal takes from the diagram port that drives it: its name, its type (built-in,
// array, record for a bus) and its rate.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/creator_impl.h"
#include "creator/qor_creator.h"
#include "creator_fixture.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/check.h"
#include "testing/engine.h"

namespace {

using creator_test::CreatorTest;
using kr_qor::Context;
using kr_qor::qor_creator;
using krharness::Builder;
using krharness::SubsystemKind;
namespace kt = krhost::testing;

/// The signal that reaches input `input` of the component named `comp` in `network`.
const qor::Signal* signalInto(const qor::Network& network, const std::string& comp, int input = 0) {
  const qor::Component* c = creator_test::findComp(network, comp);
  return c == nullptr ? nullptr : c->getInSignal(input);
}

qor::Ctx& build(qor_creator& creator, KRRootBD* diagram, Context::SourceApi api = Context::GraphicalSrc) {
  const Context o = creator_test::options(api);
  creator.init(&o);
  creator.create(diagram->getHandle());
  return *creator.getCurrentCtx();
}

class CreatorSignals : public CreatorTest {};

TEST_F(CreatorSignals, NamesComeFromTheFirstSourceThatHasOne) {
  Builder b("n");
  auto& top = b.root();
  top.add("Inport", "speed");
  top.add("Inport", "plain");
  for (const char* name : {"id", "named", "blank", "follows", "unnamed"})
    top.add("Gain", name);
  top.add("If", "if");
  top.add("Terminator", "t0");
  top.add("Terminator", "t1");
  top.add("Terminator", "t2");
  auto s = top.subsystem("S", SubsystemKind::Atomic);
  s.add("Inport", "x");
  s.add("Outport", "out");
  s.connect("x -> out");
  top.add("Gain", "afterS");
  top.connect({"speed -> id, if", "plain -> named, blank, unnamed", "id -> follows", "named -> S",
               "S -> afterS", "if/1 -> t0", "if/2 -> t1", "blank -> t2"});
  kt::setSignalName(top["speed"], 0, "speed");
  kt::setSignalName(top["named"], 0, "rpm");
  kt::setSignalName(top["blank"], 0, "");
  b.compile();
  kt::setCompiledSignalIdentifier(top["id"], 0, "sig_id");

  qor_creator creator;
  const qor::Network& net = *build(creator, b.diagram()).getTopNetwork();
  const struct {
    const char* into;
    int input;
    const char* name;
  } cases[] = {
      {"follows", 0, "sig_id"},                        // the compiled identifier
      {"S", 0, "rpm"},                                 // the name recorded with the port
      {"t0", 0, "speed_out0"},                         // the hierarchy's name and the output index
      {"t1", 0, "speed_out1"},  {"afterS", 0, "out"},  // a subsystem port's label
      {"named", 0, "plain"},                           // a network port: its block's name
      {"id", 0, "speed"},
  };
  for (const auto& c : cases) {
    const qor::Signal* signal = signalInto(net, c.into, c.input);
    ASSERT_NE(signal, nullptr) << c.into;
    EXPECT_EQ(signal->getName(), c.name) << c.into;
  }
  // A recorded empty name stays empty, and so does a signal that nothing names.
  const qor::Component* blank = creator_test::findComp(net, "blank");
  ASSERT_NE(blank->getOutSignal(0), nullptr);
  EXPECT_EQ(blank->getOutSignal(0)->getName(), "");
}

TEST_F(CreatorSignals, TypesFollowTheCompiledDataTypeAndDimensions) {
  struct Case {
    const char* dataType;
    std::vector<std::int64_t> dims;
    std::function<const qor::Type*(qor::TypeManager&)> expected;
  };
  const auto array = [](std::vector<int> dims, int orientation) {
    return [dims, orientation](qor::TypeManager& t) {
      qor::ArrayTypeFactory a(t.getDoubleType());
      if (orientation != 0) a.setVectorOrientation(orientation);
      for (const int d : dims)
        a.addDim(d);
      return t.getArrayType(a);
    };
  };
  const Case cases[] = {
      {"double", {1}, [](qor::TypeManager& t) { return t.getDoubleType(); }},
      {"single", {1}, [](qor::TypeManager& t) { return t.getSingleType(); }},
      {"boolean", {1}, [](qor::TypeManager& t) { return t.getBooleanType(); }},
      {"int8", {1}, [](qor::TypeManager& t) { return t.getFixedPtType(true, 8, 0, true); }},
      {"uint16", {1}, [](qor::TypeManager& t) { return t.getFixedPtType(false, 16, 0, true); }},
      {"int32", {1}, [](qor::TypeManager& t) { return t.getFixedPtType(true, 32, 0, true); }},
      {"uint32", {1}, [](qor::TypeManager& t) { return t.getFixedPtType(false, 32, 0, true); }},
      {"speed_t", {1}, [](qor::TypeManager& t) { return t.getSingleType(); }},  // an alias of single
      {"double", {4}, array({4}, 1)},
      {"double", {2, 3}, array({2, 3}, 0)},
      {"double", {std::numeric_limits<std::int64_t>::max()}, array({2147483646}, 1)},
      {"MyBus",
       {1},
       [](qor::TypeManager& t) {
         qor::RecordTypeFactory r;
         r.setRecordName("MyBus");
         return t.getRecordType(r);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dataType) + " of " + std::to_string(c.dims.size()) + " dimensions");
    kt::resetHost();
    Builder b("t");
    b.root().add("Constant", "k");
    b.root().add("Gain", "g");
    b.root().connect("k -> g");
    kt::defineAliasType(b.diagram(), "speed_t", "single");
    b.compile();
    kt::setCompiledOutput(b.root()["k"], 0, c.dataType, c.dims);
    qor_creator creator;
    qor::Ctx& ctx = build(creator, b.diagram());
    const qor::Signal* signal = signalInto(*ctx.getTopNetwork(), "g");
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->getType(), c.expected(*ctx.getTypeManager()));
  }
}

TEST_F(CreatorSignals, InContextTheSignalNameIsTheTypeName) {
  Builder b("c");
  auto& top = b.root();
  top.add("Constant", "k");
  for (const char* name : {"a", "b", "c"})
    top.add("Gain", name);
  top.connect({"k -> a", "a -> b", "b -> c"});
  kt::setSignalName(top["k"], 0, "int8");
  kt::setSignalName(top["a"], 0, "speed");
  qor_creator creator;  // nothing compiled
  qor::Ctx& ctx = build(creator, b.diagram(), Context::GraphicalContextSrc);
  qor::TypeManager& types = *ctx.getTypeManager();
  const qor::Network& net = *ctx.getTopNetwork();
  qor::RecordTypeFactory speed;
  speed.setRecordName("speed");
  EXPECT_EQ(signalInto(net, "a")->getType(), types.getFixedPtType(true, 8, 0, true));
  EXPECT_EQ(signalInto(net, "b")->getType(), types.getRecordType(speed));
  // An unnamed signal carries the default type instead of failing the build.
  EXPECT_EQ(signalInto(net, "c")->getType(), types.getDoubleType());
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(signalInto(net, name)->getRate(), -1.0);
}

TEST_F(CreatorSignals, RatesAreThoseOfTheDrivingDiagramPort) {
  Builder b("r");
  auto& top = b.root();
  for (const char* name : {"i1", "i2", "i3"})
    top.add("Inport", name);
  for (const char* name : {"g1", "g2", "g3", "gn"})
    top.add("Gain", name);
  auto a = top.subsystem("A", SubsystemKind::Atomic);
  a.add("Inport", "x");
  a.add("Gain", "slow");
  a.add("Gain", "fast");
  a.add("Outport", "o1");
  a.add("Outport", "o2");
  a.connect({"x -> slow, fast", "slow -> o1", "fast -> o2"});
  top.add("Goto", "goto", {{"GotoTag", "F"}});
  auto c = top.subsystem("C", SubsystemKind::Atomic);
  c.add("From", "from", {{"GotoTag", "F"}});
  c.add("Gain", "gc");
  c.connect("from -> gc");
  top.connect({"i1 -> g1", "i2 -> g2", "i3 -> g3, A", "A/2 -> goto", "g1 -> gn"});
  b.compile();
  kt::setCompiledOutputSampleTime(top["i3"], 0, KrSampleTime::KIND_DISCRETE, 0.25);
  kt::setCompiledOutputSampleTime(top["A"], 0, KrSampleTime::KIND_DISCRETE, 1.0);
  kt::setCompiledOutputSampleTime(top["A"], 1, KrSampleTime::KIND_DISCRETE, 0.1);
  kt::setCompiledOutputSampleTime(top["g1"], 0, KrSampleTime::KIND_TRIGGERED, std::nan(""));

  qor_creator creator;
  qor::Ctx& ctx = build(creator, b.diagram(), Context::ActualSrc);
  // The third Inport is network input 2 but drives from its block's output 0.
  EXPECT_EQ(signalInto(*ctx.getTopNetwork(), "g3")->getRate(), 0.25);
  // The signal leaving the creator's From has the rate of A's second output.
  const qor::Network* inC = creator_test::findNetwork(ctx, "r_SLASH_C");
  ASSERT_NE(inC, nullptr);
  EXPECT_EQ(signalInto(*inC, "gc")->getRate(), 0.1);
  // An undefined period is no rate.
  EXPECT_EQ(signalInto(*ctx.getTopNetwork(), "gn")->getRate(), -1.0);
  EXPECT_EQ(kr::harness::checkContext(ctx), std::vector<std::string>{});
}

/// A record with double members named a and b.
const qor::Type* twoDoubles(qor::TypeManager& types) {
  qor::RecordTypeFactory r;
  r.addMember("a", types.getDoubleType());
  r.addMember("b", types.getDoubleType());
  return types.getRecordType(r);
}

/// k1 ("a") and k2 ("b") -> bc -> y.
void addNamedBus(krharness::SystemBuilder& top) {
  top.add("Constant", "k1");
  top.add("Constant", "k2");
  top.add("BusCreator", "bc");
  top.add("Outport", "y");
  top.connect({"k1 -> bc/1", "k2 -> bc/2", "bc -> y"});
  kt::setSignalName(top["k1"], 0, "a");
  kt::setSignalName(top["k2"], 0, "b");
}

TEST_F(CreatorSignals, ABusIsARecordOfTheSignalsThatFormIt) {
  Builder b("bus");
  addNamedBus(b.root());

  // The same bus made inside one subsystem and used inside another.
  creator_test::addBusThroughSubsystems(b);
  b.compile();

  qor_creator creator;
  qor::Ctx& ctx = build(creator, b.diagram());
  qor::TypeManager& types = *ctx.getTypeManager();
  EXPECT_EQ(ctx.getTopNetwork()->getOutPort(0)->getSignal()->getType(), twoDoubles(types));
  // Across the subsystem boundary the walk enters S1 again and finds its bus creator.
  EXPECT_EQ(signalInto(*ctx.getTopNetwork(), "S2")->getType(), twoDoubles(types));
  const qor::Network* inS2 = creator_test::findNetwork(ctx, "bus_SLASH_S2");
  ASSERT_NE(inS2, nullptr);
  EXPECT_EQ(signalInto(*inS2, "sc")->getType(), twoDoubles(types));
  EXPECT_EQ(signalInto(*inS2, "t")->getType(), twoDoubles(types));
}

TEST_F(CreatorSignals, ABusOfCompiledKindThreeTakesThePlainRule) {
  // The same bus creator, but the engine marks its output as bus kind 3: the signal is typed
  // by its compiled data type, not as a record of what forms it.
  Builder b("flat");
  auto& top = b.root();
  addNamedBus(top);
  b.compile();
  kt::setCompiledOutput(top["bc"], 0, "single", {1});
  kt::setCompiledBusKind(top["bc"], 0, KR_BUS_AS_VECTOR);

  qor_creator creator;
  qor::Ctx& ctx = build(creator, b.diagram());
  EXPECT_EQ(ctx.getTopNetwork()->getOutPort(0)->getSignal()->getType(),
            ctx.getTypeManager()->getSingleType());
}

TEST_F(CreatorSignals, ABusThatEntersAtARootInportIsOneMember) {
  // The bus that reaches the signal conversion comes, as the strategy says, from the root
  // Inport u: the walk back ends there instead of failing for want of a subsystem around it.
  Builder b("entry");
  KRBlock* u = b.root().add("Inport", "u");
  kt::setSignalName(u, 0, "raw");
  creator_test::addBusThroughSubsystems(b);
  b.compile();

  auto script = std::make_shared<creator_test::ScriptedStrategy::Script>();
  script->sources[{kt::findBlock("entry/S2/sc"), 0}] = {u, 0};
  qor_creator creator;
  creator.impl().setStrategy(std::make_unique<creator_test::ScriptedStrategy>(script));
  creator.create(b.diagram()->getHandle());
  qor::Ctx& ctx = *creator.getCurrentCtx();
  qor::TypeManager& types = *ctx.getTypeManager();
  qor::RecordTypeFactory raw;
  raw.addMember("raw", types.getDoubleType());
  EXPECT_EQ(signalInto(*creator_test::findNetwork(ctx, "entry_SLASH_S2"), "t")->getType(),
            types.getRecordType(raw));
}

TEST_F(CreatorSignals, APortMetAgainWhileItsBusIsTypedTakesThePlainRule) {
  // The strategy feeds the bus creator's second input from its own output: typing the bus
  // meets the port being typed, which then counts by its compiled data type.
  Builder b("loop");
  auto& top = b.root();
  addNamedBus(top);
  b.compile();
  kt::setCompiledOutput(top["bc"], 0, "single", {1});
  auto script = std::make_shared<creator_test::ScriptedStrategy::Script>();
  script->sources[{top["bc"], 1}] = {top["bc"], 0};
  qor_creator creator;
  creator.impl().setStrategy(std::make_unique<creator_test::ScriptedStrategy>(script));
  creator.create(b.diagram()->getHandle());

  qor::Ctx& ctx = *creator.getCurrentCtx();
  qor::TypeManager& types = *ctx.getTypeManager();
  qor::RecordTypeFactory expected;
  expected.addMember("a", types.getDoubleType());
  expected.addMember("", types.getSingleType());
  EXPECT_EQ(ctx.getTopNetwork()->getOutPort(0)->getSignal()->getType(), types.getRecordType(expected));
}

}  // namespace

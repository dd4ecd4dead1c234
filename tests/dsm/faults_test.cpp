// The faults that the elimination must not have, each on the smallest diagram that shows it:
// simulated before, eliminated, replayed and simulated after.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>

#include "dsm_fixture.h"
#include "engine/engine.h"
#include "harness/replay.h"
#include "harness/view.h"
#include "testing/engine.h"

namespace dsm_test {
namespace {

using krharness::Builder;
using krharness::SubsystemKind;

/// The position of the first line that starts with `start`; the line count when none does.
std::size_t lineIndex(const kr_qor::ResultInfo& result, const std::string& start) {
  const auto& lines = result.commands;
  return static_cast<std::size_t>(
      std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }) -
      lines.begin());
}

// if a { write 1; if b { write 2 } } else { write 3 }; read
TEST_F(DsmTest, ALaterWriteNestedInABranchReachesTheRead) {
  Builder b("nested");
  auto& top = b.root();
  top.add("Inport", "a");
  top.add("Inport", "b");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "0"}});
  top.add("If", "ifa", {{"IfExpression", "u1 > 0"}});
  auto then = top.subsystem("then", SubsystemKind::Action);
  then.add("Inport", "b");
  then.add("Constant", "one", {{"Value", "1"}});
  then.add("DataStoreWrite", "w1", {{"DataStoreName", "X"}});
  then.add("If", "ifb", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto inner = then.subsystem("inner", SubsystemKind::Action);
  inner.add("Constant", "two", {{"Value", "2"}});
  inner.add("DataStoreWrite", "w2", {{"DataStoreName", "X"}});
  inner.connect("two -> w2");
  then.connect({"one -> w1", "b -> ifb", "ifb/1 -> inner/Ifaction"});
  auto otherwise = top.subsystem("otherwise", SubsystemKind::Action);
  otherwise.add("Constant", "three", {{"Value", "3"}});
  otherwise.add("DataStoreWrite", "w3", {{"DataStoreName", "X"}});
  otherwise.connect("three -> w3");
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect({"a -> ifa", "b -> then/1", "ifa/1 -> then/Ifaction", "ifa/2 -> otherwise/Ifaction", "r -> y"});

  const auto outcome =
      eliminateAndReplay(b, oneStore(b, {"mem", "then/w1", "then/inner/w2", "otherwise/w3", "r"}), 5,
                         {{"a", {1, 1, 0, 1, -1}}, {"b", {1, 0, 1, 1, 1}}});
  EXPECT_EQ(outcome.before.scalars("y"), (std::vector<double>{2, 1, 3, 2, 3}));
  expectClean(outcome);
}

/// A control block on "u" and what each of its outputs drives: an action subsystem that
/// writes u times a gain, a Terminator, or nothing. A read after it goes to "y", and then the
/// store is written 100 u.
struct BranchCase {
  const char* what;
  const char* type;
  krharness::Params params;
  /// "w<gain>", "terminator" or "none", one per output.
  std::vector<std::string> outputs;
  std::vector<double> u;
};

class BranchCompletion : public DsmTest, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(BranchCompletion, EveryOutputWithoutAnActionSubsystemHoldsTheStoresValue) {
  const BranchCase& c = GetParam();
  Builder b("outputs");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "-7"}});
  KRBlock* control = top.add(c.type, "ctl", c.params);
  top.connect("u -> ctl");
  std::vector<std::string> group{"mem"};
  for (std::size_t i = 0; i < c.outputs.size(); ++i) {
    const std::string out = "ctl/" + std::to_string(i + 1);
    const std::string& what = c.outputs[i];
    if (what == "terminator") {
      top.add("Terminator", "t" + std::to_string(i));
      top.connect(out + " -> t" + std::to_string(i));
    } else if (what[0] == 'w') {
      const std::string name = "b" + std::to_string(i);
      auto branch = top.subsystem(name, SubsystemKind::Action);
      branch.add("Inport", "in");
      branch.add("Gain", "k", {{"Gain", what.substr(1)}});
      branch.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
      branch.connect({"in -> k", "k -> w"});
      top.connect(fmt::format("u -> {}/1", name));
      top.connect(fmt::format("{} -> {}/Ifaction", out, name));
      group.push_back(name + "/w");
    }
  }
  // A write after the read: a branch that is not there must not bring back an older value.
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.add("Gain", "hundred", {{"Gain", "100"}});
  top.add("DataStoreWrite", "late", {{"DataStoreName", "X"}});
  top.connect({"r -> y", "u -> hundred", "hundred -> late"});
  group.push_back("r");
  group.push_back("late");
  const int outputs = control->getNumOutputPorts();

  const auto outcome = eliminateAndReplay(b, oneStore(b, group), static_cast<int>(c.u.size()), {{"u", c.u}});
  expectClean(outcome);
  EXPECT_EQ(control->getNumOutputPorts(), outputs) << "an output that was shown is not added again";
  EXPECT_EQ(countBlocks(b.diagram(), "Terminator"), 0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, BranchCompletion,
                         ::testing::Values(BranchCase{"an elseif output without subsystem",
                                                      "If",
                                                      {{"IfExpression", "u1 > 0"},
                                                       {"ElseIfExpressions", "u1 < -5"},
                                                       {"ShowElse", "on"}},
                                                      {"w2", "none", "w-1"},
                                                      {1, -6, -1, 3, -9, -2}},
                                           BranchCase{"a shown but unconnected else",
                                                      "If",
                                                      {{"IfExpression", "u1 > 0"}, {"ShowElse", "on"}},
                                                      {"w3", "none"},
                                                      {-1, 2, -2, 5}},
                                           BranchCase{"a Terminator on the else output",
                                                      "If",
                                                      {{"IfExpression", "u1 > 0"}, {"ShowElse", "on"}},
                                                      {"w3", "terminator"},
                                                      {-1, 2, -2, 5}},
                                           BranchCase{
                                               "a case output without subsystem",
                                               "SwitchCase",
                                               {{"CaseConditions", "{1,2}"}, {"ShowDefaultCase", "on"}},
                                               {"w10", "none", "w-1"},
                                               {1, 2, 3, 2, 1}}),
                         caseName<BranchCase>);

/// An If whose if and elseif outputs are open and whose else branch writes: each new branch
/// stands in line with the nearest branch of the diagram, two heights a step away from it.
TEST_F(DsmTest, ANewBranchStandsInLineWithTheNearestBranchThatExists) {
  Builder b("pos");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "4"}});
  top.add("If", "ctl", {{"IfExpression", "u1 > 0"}, {"ElseIfExpressions", "u1 < -5"}, {"ShowElse", "on"}});
  auto otherwise = top.subsystem("otherwise", SubsystemKind::Action);
  otherwise.add("Inport", "in");
  otherwise.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  otherwise.connect("in -> w");
  krhost::testing::setParam(b.block("otherwise"), "Position", "[100 250 200 280]");
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect({"u -> ctl, otherwise/1", "ctl/3 -> otherwise/Ifaction", "r -> y"});

  const auto outcome =
      eliminateAndReplay(b, oneStore(b, {"mem", "otherwise/w", "r"}), 4, {{"u", {1, -1, -6, -2}}});
  expectClean(outcome);
  std::vector<std::string> positions;
  for (const std::string& line : outcome.result.commands)
    if (line.rfind("set_param(", 0) == 0 && line.find("'Position', [") != std::string::npos)
      positions.push_back(line.substr(line.find('[')));
  EXPECT_THAT(positions, ::testing::ElementsAre("[100.000000 130.000000 200.000000 160.000000]);",
                                                "[100.000000 190.000000 200.000000 220.000000]);"));
}

/// A read inside a virtual subsystem that sees a write fed by that subsystem's own output:
/// the route runs from the subsystem's output back into it.
TEST_F(DsmTest, AReadInsideASubsystemTakesTheValueOfThatSubsystemsOutput) {
  Builder b("loop");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "0"}});
  auto sub = top.subsystem("sub");
  sub.add("Inport", "in");
  sub.add("Gain", "g", {{"Gain", "2"}});
  sub.add("Outport", "o1");
  sub.connect({"in -> g", "g -> o1"});
  top.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  sub.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  sub.add("Outport", "o2");
  sub.connect("r -> o2");
  top.add("Outport", "y");
  top.connect({"u -> sub/1", "sub/1 -> w", "sub/2 -> y"});

  const auto outcome = eliminateAndReplay(b, oneStore(b, {"mem", "w", "sub/r"}), 3, {{"u", {1, 2, 3}}});
  EXPECT_EQ(outcome.before.scalars("y"), (std::vector<double>{2, 4, 6}));
  expectClean(outcome);
}

/// Store A is only read, and its read feeds the write of store B, which is read to "y".
TEST_F(DsmTest, AConstantKeepsTheReadsNameAndLines) {
  Builder b("kept");
  auto& top = b.root();
  top.add("DataStoreMemory", "memA", {{"DataStoreName", "A"}, {"InitialValue", "4"}});
  top.add("DataStoreMemory", "memB", {{"DataStoreName", "B"}, {"InitialValue", "0"}});
  top.add("DataStoreRead", "ra", {{"DataStoreName", "A"}});
  top.add("DataStoreWrite", "wb", {{"DataStoreName", "B"}});
  top.add("DataStoreRead", "rb", {{"DataStoreName", "B"}});
  top.add("Outport", "y");
  top.connect({"ra -> wb", "rb -> y"});
  kr_qor::DSMElimArguments args;
  args.groups = {handles(b, {"memA", "ra"}), handles(b, {"memB", "wb", "rb"})};
  args.modes = {2, 2};
  args.elementNames = {{}, {}};

  const auto outcome = eliminateAndReplay(b, args, 2);
  expectClean(outcome);
  EXPECT_THAT(outcome.result.commands,
              ::testing::Contains("this.addLine('kept', 'ra/1', 'y/1', 'nonSubsys', 'nonSubsys');"));
  const std::size_t replaced = lineIndex(outcome.result, "this.replaceByConstant('kept/ra'");
  ASSERT_LT(replaced, outcome.result.commands.size());
  EXPECT_NE(outcome.result.commands[replaced + 1].rfind("this.addLine", 0), 0u)
      << "the Constant keeps the read's lines";
}

/// A bus store that is only read, element "a" to "y", with the initial value given.
void buildReadOnlyPair(Builder& b, const std::string& initial) {
  b.busType("Pair", {{"a", "double"}, {"b", "double"}});
  auto& top = b.root();
  top.add("DataStoreMemory", "mem",
          {{"DataStoreName", "P"}, {"InitialValue", initial}, {"OutDataTypeStr", "Bus: Pair"}});
  top.add("DataStoreRead", "ra", {{"DataStoreName", "P"}, {"DataStoreElements", "a"}});
  top.add("Outport", "y");
  top.connect("ra -> y");
}

kr_qor::DSMElimArguments pairStore(const Builder& b) {
  kr_qor::DSMElimArguments args;
  args.groups = {handles(b, {"mem", "ra"})};
  args.modes = {0};
  args.elementNames = {{"a", "b"}};
  return args;
}

/// A number stands for every element: the Constant gives the element itself.
TEST_F(DsmTest, AnElementReadOfAStoreNeverWrittenTakesItsInitialNumber) {
  Builder b("number");
  buildReadOnlyPair(b, "7");
  const auto outcome = eliminateAndReplay(b, pairStore(b), 2);
  expectClean(outcome);
  EXPECT_EQ(krharness::typeName(b.block("ra")), "Constant");
  EXPECT_EQ(countBlocks(b.diagram(), "BusSelector"), 0);
}

/// A whole read of a bus store that is never written: the number spreads over the bus.
TEST_F(DsmTest, AWholeReadOfABusStoreNeverWrittenTakesABusOfItsInitialNumber) {
  Builder b("whole");
  b.busType("Pair", {{"a", "double"}, {"b", "double"}});
  auto& top = b.root();
  top.add("DataStoreMemory", "mem",
          {{"DataStoreName", "P"}, {"InitialValue", "3"}, {"OutDataTypeStr", "Bus: Pair"}});
  top.add("DataStoreRead", "r", {{"DataStoreName", "P"}});
  top.add("Outport", "y");
  top.connect("r -> y");
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "r"});
  args.modes = {0};
  args.elementNames = {{"a", "b"}};
  const auto outcome = eliminateAndReplay(b, args, 2);
  EXPECT_EQ(outcome.before.at("y").steps[0], (std::vector<double>{3, 3}));
  expectClean(outcome);
}

/// Two reads inside an atomic subsystem, the store written later in a branch: the whole
/// write that the root needs follows the first read inside the subsystem, so that the
/// second read is not fed from the subsystem's own output.
TEST_F(DsmTest, TheWholeWriteARootNeedsStandsBesideTheReadItFollows) {
  Builder b("atomic");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "1"}});
  auto sub = top.subsystem("sub", SubsystemKind::Atomic);
  sub.add("DataStoreRead", "r1", {{"DataStoreName", "X"}});
  sub.add("Outport", "o1");
  sub.add("DataStoreRead", "r2", {{"DataStoreName", "X"}});
  sub.add("Gain", "g", {{"Gain", "2"}});
  sub.add("Outport", "o2");
  sub.connect({"r1 -> o1", "r2 -> g", "g -> o2"});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto then = top.subsystem("then", SubsystemKind::Action);
  then.add("Inport", "in");
  then.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  then.connect("in -> w");
  top.add("Outport", "y1");
  top.add("Outport", "y2");
  top.connect({"u -> if, then/1", "if/1 -> then/Ifaction", "sub/1 -> y1", "sub/2 -> y2"});

  expectClean(
      eliminateAndReplay(b, oneStore(b, {"mem", "sub/r1", "sub/r2", "then/w"}), 4, {{"u", {2, -1, 3, 0}}}));
}

/// A structure's name: the element is selected from it, once the read is a Constant. Whole
/// values (mode 2), as a structure is not taken element by element.
TEST_F(DsmTest, AnElementReadOfAStructureIsReplacedBeforeItsBusSelectorIsPlaced) {
  Builder b("element");
  buildReadOnlyPair(b, "initialPair");
  Built built = buildCtx(b.diagram());
  kr_qor::DSMElimArguments args = pairStore(b);
  args.modes = {2};
  args.contextName = built.ctx->getName();
  const kr_qor::ResultInfo result = kr_qor::eliminateDataStores(args);

  const std::size_t replaced = lineIndex(result, "this.replaceByConstant(");
  const std::size_t selector = lineIndex(result, "this.addBusSelector(");
  const std::size_t line = lineIndex(result, "this.addLine(");
  EXPECT_LT(replaced, selector);
  EXPECT_LT(selector, line);
  EXPECT_NO_THROW(krharness::replay(b.diagram(), result.commands));
  EXPECT_EQ(krharness::typeName(b.block("ra")), "Constant");
  EXPECT_EQ(countBlocks(b.diagram(), "BusSelector"), 1);
  EXPECT_TRUE(storeBlocks(b.diagram()).empty());
}

/// Names that the elimination wants are taken, and names hold quotes.
TEST_F(DsmTest, NewBlocksAndPortsTakeTheNextFreeNameAndQuotesAreDoubled) {
  Builder b("names");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "it's"}, {"InitialValue", "1"}});
  top.add("Ground", "Data Store Write_it's");
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto then = top.subsystem("then", SubsystemKind::Action);
  then.add("Inport", "in");
  then.add("Gain", "g", {{"Gain", "3"}});
  then.add("DataStoreWrite", "w'1", {{"DataStoreName", "it's"}});
  then.add("Ground", "Out1");
  then.connect({"in -> g", "g -> w'1"});
  top.add("DataStoreRead", "r", {{"DataStoreName", "it's"}});
  top.add("Outport", "y");
  top.connect({"u -> if, then/1", "if/1 -> then/Ifaction", "r -> y"});

  const auto outcome =
      eliminateAndReplay(b, oneStore(b, {"mem", "then/w'1", "r"}), 4, {{"u", {1, -1, 2, -2}}});
  expectClean(outcome);
  EXPECT_THAT(outcome.result.commands,
              ::testing::Contains(
                  "add_block('korvel/Signal Routing/Data Store Write', 'names/Data Store Write_it''s1');"));
  EXPECT_THAT(outcome.result.commands,
              ::testing::Contains("add_block('korvel/Sinks/Out1', 'names/then/Out2');"));
  EXPECT_THAT(outcome.result.commands, ::testing::Contains("delete_block('names/then/w''1');"));
}

/// The same read in two groups: the second group finds it gone.
TEST_F(DsmTest, AHandleThatAnEarlierGroupRemovedIsDropped) {
  Builder b("twice");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "0"}});
  top.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect({"u -> w", "r -> y"});
  kr_qor::DSMElimArguments args;
  args.groups = {handles(b, {"mem", "w", "r"}), handles(b, {"mem", "r"})};
  args.modes = {2, 2};
  args.elementNames = {{}, {}};

  const auto outcome = eliminateAndReplay(b, args, 3, {{"u", {1, 2, 3}}});
  expectClean(outcome);
}

/// A bus store read element by element and whole before it is written whole (mode 0): the
/// Delay of the whole write that the elimination made gives a bus, as the store did.
TEST_F(DsmTest, ABusStoreIsCarriedIntoTheNextStepAsABus) {
  Builder b("B");
  b.busType("Pair", {{"a", "double"}, {"b", "double"}});
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem",
          {{"DataStoreName", "P"}, {"InitialValue", "7"}, {"OutDataTypeStr", "Bus: Pair"}});
  top.add("DataStoreWrite", "wb", {{"DataStoreName", "P"}, {"DataStoreElements", "b"}});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto t = top.subsystem("t", SubsystemKind::Action);
  t.add("Inport", "in");
  t.add("Gain", "g", {{"Gain", "2"}});
  t.add("DataStoreWrite", "wa", {{"DataStoreName", "P"}, {"DataStoreElements", "a"}});
  t.connect({"in -> g", "g -> wa"});
  top.add("DataStoreRead", "ra", {{"DataStoreName", "P"}, {"DataStoreElements", "a"}});
  top.add("DataStoreRead", "rb", {{"DataStoreName", "P"}, {"DataStoreElements", "b"}});
  top.add("DataStoreRead", "rw", {{"DataStoreName", "P"}});
  top.add("BusSelector", "sel", {{"OutputSignals", "a,b"}});
  for (const char* y : {"ya", "yb", "ywa", "ywb"})
    top.add("Outport", y);
  top.connect({"u -> wb, if, t/1", "if/1 -> t/Ifaction", "ra -> ya", "rb -> yb", "rw -> sel", "sel/1 -> ywa",
               "sel/2 -> ywb"});
  kr_qor::DSMElimArguments args;
  args.groups = {handles(b, {"mem", "wb", "t/wa", "ra", "rb", "rw"})};
  args.modes = {0};
  args.elementNames = {{"a", "b"}};
  args.writeBusTypes = {{handle(b, "wb"), "Pair"}};
  auto o = eliminateAndReplay(b, args, 5, {{"u", {1, -1, 2, -3, 4}}});
  expectClean(o);
}

/// Two stores written in one branch, the read of one feeding the write of the other: the
/// second store finds the else branch that the first one made.
TEST_F(DsmTest, StoresThatShareABranchShareItsElse) {
  Builder b("D");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "ma", {{"DataStoreName", "A"}, {"InitialValue", "1"}});
  top.add("DataStoreMemory", "mb", {{"DataStoreName", "B"}, {"InitialValue", "2"}});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto t = top.subsystem("t", SubsystemKind::Action);
  t.add("Inport", "in");
  t.add("DataStoreWrite", "wa", {{"DataStoreName", "A"}});
  t.add("DataStoreRead", "ra", {{"DataStoreName", "A"}});
  t.add("Gain", "g", {{"Gain", "3"}});
  t.add("DataStoreWrite", "wb", {{"DataStoreName", "B"}});
  t.connect({"in -> wa", "ra -> g", "g -> wb"});
  top.add("DataStoreRead", "ra2", {{"DataStoreName", "A"}});
  top.add("DataStoreRead", "rb", {{"DataStoreName", "B"}});
  top.add("Outport", "ya");
  top.add("Outport", "yb");
  top.connect({"u -> if, t/1", "if/1 -> t/Ifaction", "ra2 -> ya", "rb -> yb"});
  kr_qor::DSMElimArguments args;
  args.groups = {handles(b, {"ma", "t/wa", "t/ra", "ra2"}), handles(b, {"mb", "t/wb", "rb"})};
  args.modes = {2, 2};
  args.elementNames = {{}, {}};
  auto o = eliminateAndReplay(b, args, 5, {{"u", {1, -1, 2, -3, 4}}});
  expectClean(o);
  EXPECT_EQ(b.block("if")->getNumOutputPorts(), 2);
}

/// A counter kept in a store, written in one branch of an If inside an atomic subsystem.
TEST_F(DsmTest, AnIfInsideAPlainSubsystemMergesInThatSubsystem) {
  Builder b("plant");
  auto& top = b.root();
  top.add("Inport", "x");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "count"}, {"InitialValue", "0"}});
  krharness::addCountingSwitch(top);
  top.add("DataStoreRead", "read", {{"DataStoreName", "count"}});
  top.add("Outport", "cmd");
  top.add("Outport", "count");
  top.connect({"x -> ctrl", "ctrl -> cmd", "read -> count"});
  auto o = eliminateAndReplay(b, oneStore(b, {"mem", "ctrl/high/old", "ctrl/high/store", "read"}), 6,
                              {{"x", {1, 6, 7, 2, 9, 0}}});
  expectClean(o);
  EXPECT_EQ(o.after.scalars("count"), (std::vector<double>{0, 1, 2, 2, 3, 3}));
}

}  // namespace
}  // namespace dsm_test

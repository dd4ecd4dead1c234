// Shapes of model that the elimination must either keep or refuse before any change, each on
// the smallest diagram that shows it: an action input that arrives indirectly, several
// subsystems on one output, a read placed between branches, the request's modes and element
// lists, a Delay in a subsystem that resets, store names with "/", incomplete groups, and the
// lines of a Terminator that a new branch replaces.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "dsm_fixture.h"
#include "engine/engine.h"
#include "harness/replay.h"
#include "harness/view.h"
#include "testing/engine.h"

namespace dsm_test {
namespace {

using krharness::Builder;
using krharness::SubsystemKind;
using ::testing::HasSubstr;

/// The blocks of `type` directly inside the subsystem `block`.
int blocksInside(KRBlock* block, const std::string& type) {
  const auto blocks = krhost::testing::inner(block)->getBlocks();
  return static_cast<int>(std::count_if(blocks.begin(), blocks.end(),
                                        [&](KRBlock* b) { return krharness::typeName(b) == type; }));
}

// ---- An action input that arrives indirectly

/// How the If output reaches the action subsystem "a" that writes 100 u.
enum class Route { Virtual, Goto, GotoIntoVirtual };

struct RouteCase {
  const char* what;
  Route route;
};

class IndirectActionInput : public DsmTest, public ::testing::WithParamInterface<RouteCase> {};

/// u is written, then "a" writes 100 u when u < 0, then the store is read to y.
TEST_P(IndirectActionInput, RunsTheSubsystemOnlyWhenItsOutputIsChosen) {
  Builder b("route");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "0"}});
  top.add("DataStoreWrite", "w0", {{"DataStoreName", "X"}});
  top.add("If", "if", {{"IfExpression", "u1 < 0"}, {"ShowElse", "off"}});
  top.connect({"u -> w0, if"});
  const Route route = GetParam().route;
  // The virtual subsystem "v" holds "a" when the route goes through one.
  const bool wrapped = route != Route::Goto;
  auto holder = wrapped ? top.subsystem("v") : top;
  if (wrapped) {
    holder.add("Inport", "in");
    top.connect("u -> v/1");
  }
  auto a = holder.subsystem("a", SubsystemKind::Action);
  a.add("Inport", "in");
  a.add("Gain", "g", {{"Gain", "100"}});
  a.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  a.connect({"in -> g", "g -> w"});
  holder.connect(wrapped ? "in -> a/1" : "u -> a/1");
  if (route == Route::Virtual) {
    holder.add("Inport", "act");
    top.connect("if/1 -> v/2");
    holder.connect("act -> a/Ifaction");
  } else {
    top.add("Goto", "goto", {{"GotoTag", "act"}, {"TagVisibility", "global"}});
    top.connect("if/1 -> goto");
    holder.add("From", "from", {{"GotoTag", "act"}});
    holder.connect("from -> a/Ifaction");
  }
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect("r -> y");

  const std::string inner = wrapped ? "v/a/w" : "a/w";
  const auto outcome =
      eliminateAndReplay(b, oneStore(b, {"mem", "w0", inner, "r"}), 5, {{"u", {1, -1, 2, -3, -1}}});
  EXPECT_EQ(outcome.before.scalars("y"), (std::vector<double>{1, -100, 2, -300, -100}));
  expectClean(outcome);
}

INSTANTIATE_TEST_SUITE_P(Routes, IndirectActionInput,
                         ::testing::Values(RouteCase{"through a virtual subsystem", Route::Virtual},
                                           RouteCase{"through Goto and From", Route::Goto},
                                           RouteCase{"through Goto and From into a virtual subsystem",
                                                     Route::GotoIntoVirtual}),
                         caseName<RouteCase>);

// ---- Several subsystems on one output

/// "p" writes u and "q" reads the store to yq, both on the If's first output; then the store
/// is read to y. q runs after p in the same step and sees what p wrote.
TEST_F(DsmTest, SubsystemsOnOneOutputRunInOrderInTheSameStep) {
  Builder b("one");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "5"}});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto p = top.subsystem("p", SubsystemKind::Action);
  p.add("Inport", "in");
  p.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  p.connect("in -> w");
  auto q = top.subsystem("q", SubsystemKind::Action);
  q.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  q.add("Outport", "o");
  q.connect("r -> o");
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "yq");
  top.add("Outport", "y");
  top.connect({"u -> if, p/1", "if/1 -> p/Ifaction, q/Ifaction", "q -> yq", "r -> y"});

  const auto outcome =
      eliminateAndReplay(b, oneStore(b, {"mem", "p/w", "q/r", "r"}), 5, {{"u", {1, -1, 2, 3, -3}}});
  EXPECT_EQ(outcome.before.scalars("yq"), (std::vector<double>{1, 1, 2, 3, 3}));
  expectClean(outcome);
}

// ---- A read placed between branches

/// "a" writes u when u > 0, "e" writes -u otherwise; the request places the read of the root
/// between the two, which no step does: the If runs its branches in its own step.
TEST_F(DsmTest, AReadPlacedBetweenTwoBranchesOfOneIfIsRefused) {
  Builder b("between");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "0"}});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "on"}});
  for (const char* name : {"a", "e"}) {
    auto branch = top.subsystem(name, SubsystemKind::Action);
    branch.add("Inport", "in");
    branch.add("Gain", "g", {{"Gain", name[0] == 'a' ? "1" : "-1"}});
    branch.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
    branch.connect({"in -> g", "g -> w"});
  }
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect({"u -> if, a/1, e/1", "if/1 -> a/Ifaction", "if/2 -> e/Ifaction", "r -> y"});
  Built built = buildCtx(b.diagram());
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "a/w", "r", "e/w"});
  args.contextName = built.ctx->getName();
  expectRefusedUnchanged(args, *built.ctx, {"argument 1", "group 1", "between/r", "between/if"});
}

// ---- The request's modes and element lists

/// A bus store "P" of type {a, b}: "wa" writes u to a, "wb" writes 10 u to b, "ra" reads a to
/// ya with the element text `readElement`, "rw" reads the whole store to yw.
kr_qor::DSMElimArguments busStore(Builder& b, const std::string& readElement) {
  b.busType("Pair", {{"a", "double"}, {"b", "double"}});
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem",
          {{"DataStoreName", "P"}, {"InitialValue", "0"}, {"OutDataTypeStr", "Bus: Pair"}});
  top.add("Gain", "ten", {{"Gain", "10"}});
  top.add("DataStoreWrite", "wa", {{"DataStoreName", "P"}, {"DataStoreElements", "a"}});
  top.add("DataStoreWrite", "wb", {{"DataStoreName", "P"}, {"DataStoreElements", "b"}});
  top.add("DataStoreRead", "ra", {{"DataStoreName", "P"}, {"DataStoreElements", readElement}});
  top.add("DataStoreRead", "rw", {{"DataStoreName", "P"}});
  top.add("BusSelector", "sel", {{"OutputSignals", "a,b"}});
  for (const char* y : {"ya", "ywa", "ywb"})
    top.add("Outport", y);
  top.connect({"u -> wa, ten", "ten -> wb", "ra -> ya", "rw -> sel", "sel/1 -> ywa", "sel/2 -> ywb"});
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "wa", "wb", "ra", "rw"});
  args.modes = {0};
  args.elementNames = {{"a", "b"}};
  return args;
}

struct ElementCase {
  const char* what;
  int mode;
  std::vector<std::string> elements;
  const char* readElement;
  /// Empty when the request is kept; else texts that the refusal holds.
  std::vector<const char*> refusal;
};

class ModesAndElements : public DsmTest, public ::testing::WithParamInterface<ElementCase> {};

TEST_P(ModesAndElements, FitTheStoreOrAreRefusedBeforeAnyChange) {
  const ElementCase& c = GetParam();
  Builder b("bus");
  kr_qor::DSMElimArguments args = busStore(b, c.readElement);
  args.modes = {static_cast<double>(c.mode)};
  args.elementNames = {c.elements};
  if (c.refusal.empty()) {
    expectClean(eliminateAndReplay(b, args, 3, {{"u", {1, 2, -3}}}));
    return;
  }
  Built built = buildCtx(b.diagram());
  args.contextName = built.ctx->getName();
  expectRefusedUnchanged(args, *built.ctx, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ModesAndElements,
    ::testing::Values(
        ElementCase{"the elements in the bus type's order", 0, {"a", "b"}, "a", {}},
        ElementCase{"the elements in another order", 1, {"b", "a"}, "a", {}},
        ElementCase{"an element with blanks", 0, {" a", "b "}, " a ", {}},
        ElementCase{"element accesses in mode 2", 2, {"a", "b"}, "a", {"argument 3", "group 1", "bus/wa"}},
        ElementCase{"an element left out", 0, {"a"}, "a", {"argument 4", "group 1", "Pair"}},
        ElementCase{"an element that the type lacks", 0, {"a", "b", "c"}, "a", {"argument 4", "\"c\""}},
        ElementCase{"an element given twice", 0, {"a", "a ", "b"}, "a", {"argument 4", "twice"}},
        ElementCase{"an access of an element that the type lacks",
                    0,
                    {"a", "b"},
                    "z",
                    {"argument 1", "bus/ra", "\"z\""}}),
    caseName<ElementCase>);

/// Mode 0 on a store of doubles would make a Bus Creator without inputs.
TEST_F(DsmTest, ElementModesOnAStoreThatIsNoBusAreRefused) {
  Builder b("plain");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "0"}});
  top.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect({"u -> w", "r -> y"});
  Built built = buildCtx(b.diagram());
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "w", "r"});
  args.contextName = built.ctx->getName();
  args.modes = {0};
  expectRefusedUnchanged(args, *built.ctx, {"argument 3", "group 1", "plain/mem", "bus"});
}

// ---- A Delay in a subsystem that resets

struct ResetCase {
  const char* what;
  /// The memory lies in the subsystem that resets, which starts the store again too.
  bool memoryInside;
  std::vector<double> count;
};

class ResettingSubsystem : public DsmTest, public ::testing::WithParamInterface<ResetCase> {};

/// The action subsystem "a" counts its runs in the store; its Action Port resets its states.
/// Every access lies in "a".
TEST_P(ResettingSubsystem, KeepsTheStoresValueAcrossItsRunsAsTheStoreDoes) {
  const ResetCase& c = GetParam();
  Builder b("reset");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto a = top.subsystem("a", SubsystemKind::Action);
  (c.memoryInside ? a : top).add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "0"}});
  krhost::testing::setParam(a["Action Port"], "InitializeStates", "reset");
  a.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  a.add("Constant", "one", {{"Value", "1"}});
  a.add("Sum", "next", {{"Inputs", "++"}});
  a.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  a.add("Outport", "count");
  a.connect({"r -> next/1, count", "one -> next/2", "next -> w"});
  top.add("Outport", "y");
  top.connect({"u -> if", "if/1 -> a/Ifaction", "a -> y"});

  const auto outcome = eliminateAndReplay(b, oneStore(b, {c.memoryInside ? "a/mem" : "mem", "a/r", "a/w"}), 6,
                                          {{"u", {1, 1, -1, 1, -1, 1}}});
  EXPECT_EQ(outcome.before.scalars("y"), c.count);
  expectClean(outcome);
  // A Delay in "a" starts again each time it runs again after a step without it.
  EXPECT_EQ(blocksInside(b.block("a"), "Delay"), c.memoryInside ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, ResettingSubsystem,
                         ::testing::Values(ResetCase{"a store outside", false, {0, 1, 1, 2, 2, 3}},
                                           ResetCase{"a store inside", true, {0, 1, 1, 0, 0, 0}}),
                         caseName<ResetCase>);

// ---- Store names with "/"

/// The store "a/b" is written in a branch and read after it: every block made from its name
/// (a Data Store Read and Write, an else branch, a Merge, a Delay) lies where its line says.
TEST_F(DsmTest, AStoreNameWithASlashStandsInPathsInPathForm) {
  Builder b("slash");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "a/b"}, {"InitialValue", "1"}});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto then = top.subsystem("then", SubsystemKind::Action);
  then.add("Inport", "in");
  then.add("DataStoreWrite", "w", {{"DataStoreName", "a/b"}});
  then.connect("in -> w");
  top.add("DataStoreRead", "r", {{"DataStoreName", "a/b"}});
  top.add("Outport", "y");
  top.connect({"u -> if, then/1", "if/1 -> then/Ifaction", "r -> y"});

  const auto outcome = eliminateAndReplay(b, oneStore(b, {"mem", "then/w", "r"}), 4, {{"u", {1, -1, 2, -2}}});
  expectClean(outcome);
  EXPECT_THAT(outcome.result.commands,
              ::testing::Contains(
                  "add_block('korvel/Signal Routing/Data Store Write', 'slash/Data Store Write_a//b');"));
}

// ---- Groups that would leave accesses behind

struct GroupCase {
  const char* what;
  std::function<kr_qor::DSMElimArguments(const Builder&)> request;
  std::vector<const char*> says;
};

class IncompleteGroups : public DsmTest, public ::testing::WithParamInterface<GroupCase> {};

/// Stores X (u written, read to y) and Y (read to z, written 2 u).
TEST_P(IncompleteGroups, AreRefusedBeforeAnyGroupRuns) {
  Builder b("groups");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mx", {{"DataStoreName", "X"}, {"InitialValue", "0"}});
  top.add("DataStoreMemory", "my", {{"DataStoreName", "Y"}, {"InitialValue", "3"}});
  top.add("DataStoreWrite", "wx", {{"DataStoreName", "X"}});
  top.add("DataStoreRead", "rx", {{"DataStoreName", "X"}});
  top.add("DataStoreRead", "ry", {{"DataStoreName", "Y"}});
  top.add("Gain", "g", {{"Gain", "2"}});
  top.add("DataStoreWrite", "wy", {{"DataStoreName", "Y"}});
  top.add("Outport", "y");
  top.add("Outport", "z");
  top.connect({"u -> wx, g", "rx -> y", "ry -> z", "g -> wy"});
  Built built = buildCtx(b.diagram());
  kr_qor::DSMElimArguments args = GetParam().request(b);
  args.modes.assign(args.groups.size(), 2);
  args.elementNames.assign(args.groups.size(), {});
  args.contextName = built.ctx->getName();
  expectRefusedUnchanged(args, *built.ctx, GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, IncompleteGroups,
    ::testing::Values(GroupCase{"a group that leaves out a read of its store",
                                [](const Builder& b) {
                                  kr_qor::DSMElimArguments args;
                                  args.groups = {handles(b, {"mx", "wx", "rx"}), handles(b, {"my", "wy"})};
                                  return args;
                                },
                                {"argument 1", "group 2", "groups/ry", "\"Y\""}},
                      GroupCase{"a handle that the context does not hold",
                                [](const Builder& b) {
                                  kr_qor::DSMElimArguments args;
                                  args.groups = {handles(b, {"mx", "wx", "rx"}), {handle(b, "my"), 123456.5}};
                                  return args;
                                },
                                {"argument 1", "group 2", "123456.5"}},
                      GroupCase{"a later group without memory whose read needs the initial value",
                                [](const Builder& b) {
                                  kr_qor::DSMElimArguments args;
                                  args.groups = {handles(b, {"mx", "wx", "rx"}), handles(b, {"ry", "wy"})};
                                  return args;
                                },
                                {"argument 1", "group 2", "groups/ry", "\"Y\"", "Data Store Memory"}}),
    caseName<GroupCase>);

// ---- The lines of a Terminator that a new branch replaces

/// The If's else output ends in a Terminator; the branch that holds the store's value takes
/// its place, and the Terminator's line goes before it does, as every removal's lines go.
TEST_F(DsmTest, ATerminatorThatANewBranchReplacesLeavesWithItsLine) {
  Builder b("term");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "2"}});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "on"}});
  auto then = top.subsystem("then", SubsystemKind::Action);
  then.add("Inport", "in");
  then.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  then.connect("in -> w");
  top.add("Terminator", "t");
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect({"u -> if, then/1", "if/1 -> then/Ifaction", "if/2 -> t", "r -> y"});

  const auto outcome = eliminateAndReplay(b, oneStore(b, {"mem", "then/w", "r"}), 4, {{"u", {1, -1, 2, -2}}});
  expectClean(outcome);
  const auto& lines = outcome.result.commands;
  const auto line = std::find(lines.begin(), lines.end(), "delete_line('term', 'if/2', 't/1');");
  const auto block = std::find(lines.begin(), lines.end(), "delete_block('term/t');");
  ASSERT_NE(block, lines.end());
  EXPECT_LT(line, block) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace dsm_test

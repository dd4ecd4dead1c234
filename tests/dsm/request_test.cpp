// The request: the values of "GlobalDSMRwElim", and the requests it refuses before anything
// changes.
#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>

#include "dsm_fixture.h"
#include "harness/check.h"
#include "harness/replay.h"
#include "testing/engine.h"

namespace dsm_test {
namespace {

using krharness::Builder;
using krharness::SubsystemKind;
using ::testing::HasSubstr;

/// u is written to "X" and read back to y; "sub" reads it to y2, and "keep" reads it to y3.
/// A Ground is named like the store.
void buildGlobal(Builder& b) {
  // Five accesses share one store: the memory, one write at the root, and three reads, of which
  // one sits a level down. That lets a test see what happens both at the root and inside a
  // subsystem.
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "3"}});
  // Occupies the name "X" at the root, so a port named after the store needs another name there.
  // Inside "sub" the name is free, which is why a test below looks for X1 and X2 at the root but
  // for plain X in "sub".
  top.add("Ground", "X");
  top.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  auto sub = top.subsystem("sub");
  sub.add("DataStoreRead", "inner", {{"DataStoreName", "X"}});
  sub.add("Outport", "o");
  sub.connect("inner -> o");
  top.add("DataStoreRead", "keep", {{"DataStoreName", "X"}});
  for (const char* y : {"y", "y2", "y3"})
    top.add("Outport", y);
  top.connect({"u -> w", "r -> y", "sub -> y2", "keep -> y3"});
}

// Marks three of the four accesses and leaves "keep" unmarked, then checks the replayed diagram:
// marked accesses have turned into ports, while "keep" and the memory it reads are still there.
TEST_F(DsmTest, AtOneMarkedReadsAndWritesBecomePortsAndTheMemoryStaysForTheOthers) {
  krhost::testing::setFeature("GlobalDSMRwElim", 1);
  Builder b("global");
  buildGlobal(b);
  Built built = buildCtx(b.diagram());
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "w", "r", "sub/inner", "keep"});
  // The request finds its context by registry name, so the context has to be built before the
  // arguments can be completed.
  args.contextName = built.ctx->getName();
  // A group of two handles marks nothing.
  args.globalGroups = {
      {handle(b, "w")}, {handle(b, "r")}, {handle(b, "sub/inner")}, handles(b, {"w", "keep"})};
  const kr_qor::ResultInfo result = kr_qor::eliminateDataStores(args);

  EXPECT_THAT(kr::harness::checkContext(*built.ctx), ::testing::IsEmpty());
  EXPECT_THAT(linesStartingWith(result, "%"), ::testing::IsEmpty()) << "no read is resolved";
  // The elimination hands back commands, and replaying them is what edits the diagram. The lookups
  // below therefore have to come after this line.
  ASSERT_NO_THROW(krharness::replay(b.diagram(), result.commands));
  // "keep" appears only in the two-handle group, so it stays a read and the memory stays with it.
  // "w" is in that group too, but a group of its own marks it.
  EXPECT_THAT(storeBlocks(b.diagram()), ::testing::ElementsAre("global/mem", "global/keep"));
  EXPECT_EQ(krharness::typeName(b.block("X1")), "Inport");
  EXPECT_EQ(krharness::typeName(b.block("X2")), "Outport");
  EXPECT_EQ(krharness::typeName(b.block("sub/X")), "Inport");
  // "sub" was built with no input at all, so the one counted here is the port that replaced its
  // read.
  EXPECT_EQ(b.block("sub")->getNumInputPorts(), 1);
  // Counts cannot be negative, so a sum of 0 proves that neither kind of block was added.
  EXPECT_EQ(countBlocks(b.diagram(), "Merge") + countBlocks(b.diagram(), "Delay"), 0);
}

TEST_F(DsmTest, AtTwoNoPassRunsEveryReadBecomesAConstantAndEveryWriteGoes) {
  krhost::testing::setFeature("GlobalDSMRwElim", 2);
  Builder b("plain");
  buildGlobal(b);
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "w", "r", "sub/inner", "keep"});
  // Marks "r" only. The expected three Constants below show that the mark makes no difference at
  // 2, since the unmarked reads end the same way.
  args.globalGroups = {{handle(b, "r")}};
  // Two steps, one for each value of u. The write receives 5 and 6, yet each output must show 3 in
  // both steps, the initial value of the store.
  const auto outcome = eliminateAndReplay(b, args, 2, {{"u", {5, 6}}});

  EXPECT_TRUE(outcome.storeBlocks.empty());
  EXPECT_TRUE(outcome.faults.empty());
  for (const char* y : {"y", "y2", "y3"})
    EXPECT_EQ(outcome.after.scalars(y), (std::vector<double>{3, 3})) << y;
  // One Constant for each of "r", "sub/inner" and "keep"; the single write accounts for the one
  // Terminator.
  EXPECT_EQ(countBlocks(b.diagram(), "Constant"), 3);
  EXPECT_EQ(countBlocks(b.diagram(), "Terminator"), 1);
  EXPECT_EQ(countBlocks(b.diagram(), "Merge") + countBlocks(b.diagram(), "Delay"), 0);
}

/// At 2 a read becomes a Constant of its store's initial value: a later group whose read needs
/// a memory that it does not give is refused before the first group changes anything.
TEST_F(DsmTest, AtTwoAGroupWhoseReadNeedsAMemoryItDoesNotGiveIsRefusedBeforeAnyChange) {
  krhost::testing::setFeature("GlobalDSMRwElim", 2);
  Builder b("twonomemory");
  buildGlobal(b);
  b.root().add("DataStoreMemory", "memY", {{"DataStoreName", "Y"}, {"InitialValue", "4"}});
  b.root().add("DataStoreRead", "rY", {{"DataStoreName", "Y"}});
  b.root().add("Outport", "yY");
  b.root().connect("rY -> yY");
  Built built = buildCtx(b.diagram());
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "w", "r", "sub/inner", "keep"});
  args.contextName = built.ctx->getName();
  // The second group lists the read without "memY", although the diagram has that memory: a group
  // has to give its memory itself. The first group is complete, so the refusal must name group 2.
  args.groups.push_back({handle(b, "rY")});
  // Modes and element names need one entry a group. Without these two lines the lists would be
  // shorter than the groups, which is a reason for refusal of its own.
  args.modes.push_back(2);
  args.elementNames.emplace_back();
  expectRefusedUnchanged(args, *built.ctx, {"group 2", "twonomemory/rY", "Data Store Memory"});
}

/// Where the passes do not run, the order of the branches is nobody's concern: a read that
/// the order places between two branches of one If becomes a Constant like any other.
TEST_F(DsmTest, AtTwoAReadPlacedBetweenTwoBranchesIsNoReasonToRefuse) {
  krhost::testing::setFeature("GlobalDSMRwElim", 2);
  Builder b("twobetween");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "3"}});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "on"}});
  for (const char* name : {"a", "e"}) {
    auto branch = top.subsystem(name, SubsystemKind::Action);
    branch.add("Inport", "in");
    branch.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
    branch.connect("in -> w");
  }
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect({"u -> if, a/1, e/1", "if/1 -> a/Ifaction", "if/2 -> e/Ifaction", "r -> y"});
  // The order puts "r" after the write of one branch and before the write of the other. The input
  // 5 runs branch "a" and -6 runs branch "e", so each write gets its turn, and y must still be 3
  // in both steps.
  const auto outcome = eliminateAndReplay(b, oneStore(b, {"mem", "a/w", "r", "e/w"}), 2, {{"u", {5, -6}}});
  EXPECT_TRUE(outcome.storeBlocks.empty());
  EXPECT_TRUE(outcome.faults.empty());
  EXPECT_EQ(outcome.after.scalars("y"), (std::vector<double>{3, 3}));
}

TEST_F(DsmTest, AtZeroGlobalGroupsAreNotRead) {
  Builder b("zero");
  buildGlobal(b);
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "w", "r", "sub/inner", "keep"});
  // The feature is not set in this test. One group would mark "r" and the other is empty, and
  // neither may influence the outcome or cause a refusal.
  args.globalGroups = {{handle(b, "r")}, {}};
  expectClean(eliminateAndReplay(b, args, 3, {{"u", {1, 2, 3}}}));
}

/// A request that must be refused, and what the refusal names.
struct Refusal {
  const char* what;
  // Changes a valid request in place. It also receives the context, because one case has to alter
  // a component there rather than an argument.
  std::function<void(kr_qor::DSMElimArguments&, qor::Ctx&, const Builder&)> spoil;
  std::vector<const char*> says;
};

class Refused : public DsmTest, public ::testing::WithParamInterface<Refusal> {};

// Starts from a request over "mem", "w" and "r" and lets the case spoil one thing, so that the
// refusal can be traced to that change. The blocks "g" and "other" exist only to be put into a
// group where they do not belong.
TEST_P(Refused, BeforeAnythingChanges) {
  Builder b("bad");
  buildGlobal(b);
  b.root().add("Gain", "g");
  b.root().add("DataStoreRead", "other", {{"DataStoreName", "Y"}});
  b.root().add("Terminator", "t");
  b.root().connect({"u -> g", "other -> t"});
  Built built = buildCtx(b.diagram());
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "w", "r"});
  args.contextName = built.ctx->getName();
  // Runs after the context name is filled in, since the case of the unknown context overwrites
  // that name.
  GetParam().spoil(args, *built.ctx, b);
  expectRefusedUnchanged(args, *built.ctx, GetParam().says);
}

// Searches by source handle and returns the first match, or null when there is none. Only the top
// network is walked, so a block inside a subsystem is not found; the caller uses the result
// unchecked and must pass a block of the root.
qor::Component* componentOf(qor::Ctx& ctx, double handle) {
  for (auto it = ctx.getTopNetwork()->comps_begin(); it != ctx.getTopNetwork()->comps_end(); ++it)
    if ((*it)->getSource() == handle) return *it;
  return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Refused,
    ::testing::Values(
        Refusal{"an unknown context",
                [](auto& args, auto&, const auto&) { args.contextName = "nowhere"; },
                {"argument 2", "nowhere"}},
        Refusal{"fewer modes than groups",
                [](auto& args, auto&, const auto&) { args.modes.clear(); },
                {"argument 3", "0 modes for 1 groups"}},
        Refusal{"fewer element lists than groups",
                [](auto& args, auto&, const auto&) { args.elementNames.clear(); },
                {"argument 4"}},
        Refusal{"a block that is no read or write",
                [](auto& args, auto&, const auto& b) { args.groups[0].push_back(handle(b, "g")); },
                {"argument 1", "group 1", "bad/g"}},
        Refusal{"a memory that does not lead",
                [](auto& args, auto&, const auto& b) {
                  // The empty first group pushes the bad one to second place, so the message must
                  // say "group 2", counting from 1. The modes and element names grow to two
                  // entries so that their number still fits.
                  args.groups = {{}, handles(b, {"w", "mem", "r"})};
                  args.modes = {2, 2};
                  args.elementNames = {{}, {}};
                },
                {"argument 1", "group 2", "bad/mem"}},
        Refusal{"a block given twice",
                [](auto& args, auto&, const auto& b) { args.groups[0].push_back(handle(b, "w")); },
                {"argument 1", "group 1", "bad/w", "twice"}},
        Refusal{"a read of another store",
                [](auto& args, auto&, const auto& b) { args.groups[0].push_back(handle(b, "other")); },
                {"argument 1", "group 1", "bad/other", "\"Y\""}},
        Refusal{"a read with two ports",
                [](auto& args, auto& ctx, const auto& b) {
                  // Gives the component in the context a second output port and leaves the block
                  // of the diagram alone, so the "2 ports" in the message can only come from the
                  // context. The group ends up with the same handles as before.
                  componentOf(ctx, handle(b, "r"))->addOutPort();
                  args.groups[0].pop_back();
                  args.groups[0].push_back(handle(b, "r"));
                },
                {"argument 1", "group 1", "bad/r", "2 ports"}}),
    caseName<Refusal>);

/// A store that the elimination does not handle, in a diagram of its own.
struct Unhandled {
  const char* what;
  // Builds the diagram and returns arguments that still lack the context name, because the context
  // can only be made from the finished diagram; the test fills the name in.
  std::function<kr_qor::DSMElimArguments(Builder&)> build;
  std::vector<const char*> says;
};

class NotHandled : public DsmTest, public ::testing::WithParamInterface<Unhandled> {};

/// Taken as it comes, each would change what the diagram computes; so each is refused.
TEST_P(NotHandled, IsRefusedBeforeAnythingChanges) {
  Builder b("unhandled");
  kr_qor::DSMElimArguments args = GetParam().build(b);
  Built built = buildCtx(b.diagram());
  args.contextName = built.ctx->getName();
  expectRefusedUnchanged(args, *built.ctx, GetParam().says);
  // Besides being unchanged, the context must still pass the general consistency check after a
  // refusal.
  EXPECT_THAT(kr::harness::checkContext(*built.ctx), ::testing::IsEmpty());
}

/// u * 100 is written, then `kind` writes u when e is on, then the store is read to y: a step
/// without e must read u * 100, not what the subsystem put out when it last ran.
kr_qor::DSMElimArguments conditionalWrite(Builder& b, SubsystemKind kind, const char* control) {
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Inport", "e");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "0"}});
  // The gain keeps the two writes apart: with u at 2, "w0" stores 200 and "w1" stores 2, so a read
  // after both gives 2 when the subsystem runs and 200 when it does not.
  top.add("Gain", "h", {{"Gain", "100"}});
  top.add("DataStoreWrite", "w0", {{"DataStoreName", "X"}});
  auto sub = top.subsystem("sub", kind);
  sub.add("Inport", "in");
  sub.add("DataStoreWrite", "w1", {{"DataStoreName", "X"}});
  sub.connect("in -> w1");
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  // `control` is the name of the subsystem's control port, so "Enable" gives the connection "e ->
  // sub/Enable". It has to match `kind`.
  top.connect({"u -> h, sub/1", "h -> w0", std::string("e -> sub/") + control, "r -> y"});
  // Handles go in execution order after the memory, so the conditional write falls between the
  // plain write and the read.
  return oneStore(b, {"mem", "w0", "sub/w1", "r"});
}

/// A bus store written element by element and read whole (mode 0), with `initial` and the
/// element `element` written.
kr_qor::DSMElimArguments pairWrittenByElement(Builder& b, const std::string& initial,
                                              const std::string& element) {
  b.busType("Pair", {{"a", "double"}, {"b", "double"}});
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem",
          {{"DataStoreName", "P"}, {"InitialValue", initial}, {"OutDataTypeStr", "Bus: Pair"}});
  top.add("DataStoreRead", "r", {{"DataStoreName", "P"}});
  top.add("DataStoreWrite", "w", {{"DataStoreName", "P"}, {"DataStoreElements", element}});
  top.add("BusSelector", "sel", {{"OutputSignals", "a,b"}});
  top.add("Outport", "ya");
  top.add("Outport", "yb");
  top.connect({"u -> w", "r -> sel", "sel/1 -> ya", "sel/2 -> yb"});
  // The read comes before the write here, so in execution order it sees what the store held before
  // this step's write.
  kr_qor::DSMElimArguments args = oneStore(b, {"mem", "r", "w"});
  args.modes = {0};
  args.elementNames = {{"a", "b"}};
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    Stores, NotHandled,
    ::testing::Values(
        Unhandled{
            "a write in an enabled subsystem",
            [](Builder& b) { return conditionalWrite(b, SubsystemKind::Enabled, "Enable"); },
            {"argument 1", "group 1", "unhandled/sub/w1", "unhandled/sub", "enabled, triggered or iterated"}},
        Unhandled{"a write in a triggered subsystem",
                  [](Builder& b) { return conditionalWrite(b, SubsystemKind::Triggered, "Trigger"); },
                  {"argument 1", "group 1", "unhandled/sub/w1"}},
        Unhandled{"a nested bus element",
                  [](Builder& b) { return pairWrittenByElement(b, "0", "a.x"); },
                  {"argument 1", "group 1", "unhandled/w", "nested bus element \"a.x\""}},
        Unhandled{"a nested element name",
                  [](Builder& b) {
                    // The write in the diagram names the plain element "a", so the nested name
                    // occurs only in the list of element names. That is why argument 4 is blamed
                    // here, and argument 1 in the case before.
                    auto args = pairWrittenByElement(b, "0", "a");
                    args.elementNames = {{"a.x", "b"}};
                    return args;
                  },
                  {"argument 4", "group 1", "\"a.x\""}},
        Unhandled{"a structure initial value resolved by element",
                  [](Builder& b) { return pairWrittenByElement(b, "initialPair", "a"); },
                  {"argument 1", "group 1", "unhandled/mem", "initialPair", "structure initial values"}}),
    caseName<Unhandled>);

// Nothing writes the store, so the read can only yield the initial value, and that value belongs
// to a memory which the group does not list.
TEST_F(DsmTest, AGroupWithoutMemoryIsRefusedWhenTheInitialValueIsNeeded) {
  Builder b("nomemory");
  auto& top = b.root();
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "3"}});
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect("r -> y");
  Built built = buildCtx(b.diagram());
  kr_qor::DSMElimArguments args = oneStore(b, {"r"});
  args.contextName = built.ctx->getName();
  // Catches the exception by hand to look at its text. Returning normally is recorded as a
  // failure, and an exception of another type is not caught here, so it fails the test as well.
  try {
    kr_qor::eliminateDataStores(args);
    ADD_FAILURE() << "not refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_THAT(e.what(), HasSubstr("group 1"));
    EXPECT_THAT(e.what(), HasSubstr("Data Store Memory"));
    EXPECT_THAT(e.what(), HasSubstr("InitialValue"));
  }
}

}  // namespace
}  // namespace dsm_test

// Reads resolved to what they see: a write before them, a Merge of branches, a Delay of the
// previous step; each diagram simulated before and after the replayed lines.
#include <gmock/gmock.h>

#include "dsm_fixture.h"

namespace dsm_test {
namespace {

using krharness::Builder;
using krharness::SubsystemKind;

/// "mem" (X, initial 5), an If on u: its if branch writes u * 10; then a read to "y".
void buildBranchWrite(Builder& b) {
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "5"}});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto then = top.subsystem("then", SubsystemKind::Action);
  then.add("Inport", "in");
  then.add("Gain", "ten", {{"Gain", "10"}});
  then.add("DataStoreWrite", "w", {{"DataStoreName", "X"}});
  then.connect({"in -> ten", "ten -> w"});
  top.add("DataStoreRead", "r", {{"DataStoreName", "X"}});
  top.add("Outport", "y");
  top.connect({"u -> if, then/1", "if/1 -> then/Ifaction", "r -> y"});
}

TEST_F(DsmTest, AStoreWrittenInOneBranchIsReadThroughAMergeWithAHoldingElse) {
  Builder b("branch");
  buildBranchWrite(b);
  const auto outcome =
      eliminateAndReplay(b, oneStore(b, {"mem", "then/w", "r"}), 6, {{"u", {-1, 2, -3, 4, 0, -1}}});
  expectClean(outcome);
  EXPECT_EQ(outcome.before.scalars("y"), (std::vector<double>{5, 20, 20, 40, 40, 40}));
  EXPECT_EQ(countBlocks(b.diagram(), "Merge"), 1);
  EXPECT_EQ(countBlocks(b.diagram(), "Delay"), 1);
}

}  // namespace
}  // namespace dsm_test

// The common-breakpoint refactoring where its rewiring crosses subsystem boundaries: a
// breakpoint port is cut only after the shared search is wired to its source, and the ports
// made for a source are forgotten when the run ends.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ir/qor.h"
#include "tests/lut/lut_fixture.h"

namespace lut_test {
namespace {

using krharness::Builder;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

/// A 1-D table whose breakpoints come from its second input.
krharness::Params tableWithBreakpointPort(const std::string& values) {
  return {
      {"NumberOfTableDimensions", "1"}, {"BreakpointsForDimension1Source", "Input port"}, {"Table", values}};
}

TEST_F(LutTest, ASharedSearchKeepsTheSystemPortThatABreakpointCutLeavesWithoutOtherUse) {
  // z, a rising vector that moves with u, enters the virtual subsystem v twice, as q1 and q2.
  // Table a reads q1 and takes its breakpoints from q2; table b reads q1 and takes its
  // breakpoints from q1 as well. Both breakpoint ports lead back to z, so the two tables share
  // one search, placed at q1 next to their common source, with a's breakpoint port q2 as its
  // breakpoints. Once b's breakpoint port is cut, q1 feeds nothing but that search.
  Builder b("cut");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Constant", "c", {{"Value", "[0 1 2 5]"}});
  top.add("Sum", "z", {{"Inputs", "++"}});
  top.connect({"c -> z/1", "u -> z/2"});
  auto v = top.subsystem("v");
  v.add("Inport", "q1");
  v.add("Inport", "q2");
  v.add("Lookup_n-D", "a", tableWithBreakpointPort("[0 3 4 10]"));
  v.add("Lookup_n-D", "b", tableWithBreakpointPort("[1 2 6 7]"));
  v.add("Outport", "ya");
  v.add("Outport", "yb");
  v.connect({"q1 -> a/1, b/1, b/2", "q2 -> a/2", "a -> ya", "b -> yb"});
  top.connect({"z -> v/1, v/2"});
  top.add("Outport", "ya");
  top.add("Outport", "yb");
  top.connect({"v/1 -> ya", "v/2 -> yb"});

  const TextRun run = refactorInTextForm(b, true);
  EXPECT_EQ(run.searchesBefore, 2);
  // The line that brings z into q1 stays, and so does q1.
  EXPECT_THAT(run.lines, Not(Contains(HasSubstr("deleteLine('cut', 'z'"))));
  EXPECT_THAT(run.lines, Not(Contains(HasSubstr("deleteBlock('cut/v/q1')"))));
  EXPECT_EQ(run.searchesAfter, 1);
  EXPECT_EQ(run.outputDifference, "");
}

TEST_F(LutTest, TheRunForgetsThePortsItMadeForASourceWhenItEnds) {
  // Tables in two virtual subsystems share one search at the root, whose outputs reach them
  // through new ports of the subsystems. Those ports belong to this run: a later one may find
  // them removed, or the whole context gone.
  Builder b("ends");
  auto& top = b.root();
  top.add("Inport", "u");
  for (const std::string name : {"a", "b"}) {
    auto v = top.subsystem("v" + name);
    v.add("Inport", "in");
    v.add("Lookup_n-D", name,
          {{"NumberOfTableDimensions", "1"},
           {"BreakpointsForDimension1", "[0 1 2 5]"},
           {"Table", "[0 3 4 10]"}});
    v.add("Outport", "y");
    v.connect({"in -> " + name, name + " -> y"});
    top.add("Outport", "y" + name);
    top.connect({"u -> v" + name, "v" + name + " -> y" + name});
  }
  b.compile();
  qor::Ctx* ctx = buildContext(b.diagram(), true);
  ASSERT_NE(ctx, nullptr);
  kr_qor::MdlXform_LUT xform(REFACTOR_NUMORA_CMDS);
  xform.setTopCtx(ctx);
  xform.modelAnalysis();
  xform.modelRefactoring();
  // The search went to the root and was carried into both subsystems.
  EXPECT_THAT(xform.getNumoraCmds(), Contains(HasSubstr("addBlock('PreLookup','ends/a_Prelookup_0_")));
  EXPECT_THAT(xform.getNumoraCmds(), Contains(HasSubstr("addBlock('built-in/Inport', 'ends/vb/")));
  EXPECT_TRUE(xform.getSamePortCache().empty());
}

}  // namespace
}  // namespace lut_test

// Which lookup inputs may share a breakpoint search: pairs of tables on one source that must
// share or must be left alone, each rewritten, applied and simulated; and the group key order
// on records made by hand.

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ir/qor.h"
#include "lut/lut_port_parameter.h"
#include "testing/engine.h"
#include "tests/lut/lut_fixture.h"

namespace lut_test {
namespace {

using krharness::Builder;
using krharness::Params;

// The gaps 1, 1 and 3 are uneven, so no row can pass by treating these points as evenly spaced.
constexpr const char* kBreakpoints = "[0 1 2 5]";
// One value for each breakpoint. The slopes 3, 1 and 2 differ, so a search that lands in the wrong
// interval shows up in the simulated output.
constexpr const char* kTable = "[0 3 4 10]";

/// Two 1-D tables "a" and "b" read the same Inport. A table whose `bpFrom` is set takes its
/// breakpoints from an input port driven by that Constant ("bps" or "bps2", both `kBreakpoints`).
struct PairCase {
  // Names the row in the trace of a failure; it has no effect on the diagram.
  const char* what;
  // Pairs appended to the defaults of table(), so an empty list means a plain table with explicit
  // breakpoints.
  Params a;
  Params b;
  // Whether the rewriting must merge the two searches: two become one if set, and stay two
  // otherwise.
  bool shared;
  // An empty string, not a null pointer, means no port: buildPair reads the first character.
  const char* aBpFrom = "";
  const char* bBpFrom = "";
  /// Set where the analysis files both in one group that the rewriting must still split.
  bool sameGroupAnyway = false;
  // The rows fill these fields by position, so a new field belongs at the end; one put in between
  // would shift the flags of the last rows.
  bool maskB = false;
  /// b under a variant condition, or excluded by the caller.
  bool variantB = false;
  // Acts on the transformation, not on the diagram: buildPair ignores it and the test's callback
  // applies it.
  bool excludeB = false;
};

// The defaults come first and `extra` is appended without removing repeated names. The rows rely
// on the later pair winning: {"BreakpointsForDimension1", "bp"} has to replace the default text
// that is still in the list.
Params table(Params extra) {
  Params params = {
      {"NumberOfTableDimensions", "1"}, {"BreakpointsForDimension1", kBreakpoints}, {"Table", kTable}};
  params.insert(params.end(), extra.begin(), extra.end());
  return params;
}

// Builds the same diagram for every row apart from the two parameter lists, the breakpoint wiring
// and the marks on b. Both Constants and both variables are there even when a row uses none of
// them.
void buildPair(Builder& b, const PairCase& c) {
  // Equal values under two names: only the name can tell bp from bp2, which is what the row about
  // two variables needs.
  b.variable("bp", kBreakpoints).variable("bp2", kBreakpoints);
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Constant", "bps", {{"Value", kBreakpoints}});
  top.add("Constant", "bps2", {{"Value", kBreakpoints}});
  for (const auto& [name, params, bpFrom] :
       {std::tuple{"a", c.a, c.aBpFrom}, std::tuple{"b", c.b, c.bBpFrom}}) {
    Params p = table(params);
    // Must precede the add below, because the setting gives the block its second input, to which
    // the Constant is connected afterwards.
    if (*bpFrom) p.emplace_back("BreakpointsForDimension1Source", "Input port");
    top.add("Lookup_n-D", name, p);
    top.add("Outport", std::string("y") + name);
    top.connect({std::string("u -> ") + name + "/1", std::string(name) + " -> y" + name});
    if (*bpFrom) top.connect(std::string(bpFrom) + " -> " + name + "/2");
  }
  if (c.maskB) krhost::testing::setMask(top["b"], {{"k", "1"}});
  if (c.variantB) krhost::testing::setVariantCondition(top["b"], "mode == 2");
}

// The number of points is not given here, since it follows from the table: with the four values of
// kTable the points are 0, 2, 4 and 6, with five values they run to 8. The default breakpoint text
// stays in the list but no longer decides anything.
const Params kEven = {{"BreakpointsSpecification", "Even spacing"},
                      {"BreakpointsForDimension1FirstPoint", "0"},
                      {"BreakpointsForDimension1Spacing", "2"}};

// Appends as table() does, so a repeated name again relies on the later pair winning. `base` is a
// copy, which leaves kEven unchanged for the next row.
Params with(Params base, Params extra) {
  base.insert(base.end(), extra.begin(), extra.end());
  return base;
}

// Each row is checked twice: on the groups that the analysis forms and on the searches left after
// the rewriting. The two can differ, so neither check replaces the other.
TEST_F(LutTest, PairsOfTablesShareASearchExactlyWhenTheirBreakpointSettingsAgree) {
  // Unlisted settings are equal on both sides, so what a row lists is what decides it. Two rows
  // set sameGroupAnyway, the flat table against the clipping one and the excluded table: there the
  // analysis finds one group and the rewriting must still keep two searches.
  const std::vector<PairCase> cases = {
      {"equal explicit breakpoints", {}, {}, true},
      {"row breakpoints that agree only in their first value",
       {},
       {{"BreakpointsForDimension1", "[0 2 4 5]"}},
       false},
      {"maximum texts differ", {}, {{"BreakpointsForDimension1Max", "10"}}, false},
      {"only the interpolation method differs", {}, {{"InterpMethod", "Nearest"}}, true},
      {"a flat table and a linear one that clips",
       {{"InterpMethod", "Flat"}},
       {{"ExtrapMethod", "Clip"}},
       false,
       "",
       "",
       true},
      {"two flat tables", {{"InterpMethod", "Flat"}}, {{"InterpMethod", "Flat"}}, true},
      {"clipping against extrapolation", {}, {{"ExtrapMethod", "Clip"}}, false},
      {"other index search", {}, {{"IndexSearchMethod", "Linear search"}}, false},
      {"other breakpoint data types", {}, {{"BreakpointsForDimension1DataTypeStr", "single"}}, false},
      {"one breakpoint type, the limits blank on one side and at their default on the other",
       {{"BreakpointsForDimension1DataTypeStr", "double"}},
       {{"BreakpointsForDimension1DataTypeStr", "double"},
        {"BreakpointsForDimension1Min", ""},
        {"BreakpointsForDimension1Max", ""}},
       true},
      {"minimum texts differ", {}, {{"BreakpointsForDimension1Min", "-10"}}, false},
      {"other fraction types", {}, {{"FractionDataTypeStr", "single"}}, false},
      {"remove protection on one side", {}, {{"RemoveProtectionInput", "on"}}, false},
      {"lock scale on one side", {}, {{"LockScale", "on"}}, false},
      {"other rounding", {}, {{"RndMeth", "Zero"}}, false},
      {"other out-of-range diagnostic", {}, {{"DiagnosticForOutOfRangeInput", "Warning"}}, false},
      {"one workspace variable",
       {{"BreakpointsForDimension1", "bp"}},
       {{"BreakpointsForDimension1", "bp"}},
       true},
      {"a variable and a literal of equal values", {{"BreakpointsForDimension1", "bp"}}, {}, false},
      {"two variables of equal values",
       {{"BreakpointsForDimension1", "bp"}},
       {{"BreakpointsForDimension1", "bp2"}},
       false},
      {"breakpoint ports driven by one block", {}, {}, true, "bps", "bps"},
      {"breakpoint ports driven by two blocks", {}, {}, false, "bps", "bps2"},
      {"a breakpoint port on the first side only", {}, {}, false, "bps", ""},
      {"a breakpoint port on the second side only", {}, {}, false, "", "bps"},
      {"evenly spaced alike, the table a 1-by-N row", kEven, kEven, true},
      {"evenly spaced alike, the table a column", with(kEven, {{"Table", "[0; 3; 4; 10]"}}),
       with(kEven, {{"Table", "[0; 3; 4; 10]"}}), true},
      {"evenly spaced, more points on one side", kEven, with(kEven, {{"Table", "[0 3 4 10 12]"}}), false},
      {"evenly spaced, one variable text, other spacings", with(kEven, {{"BreakpointsForDimension1", "bp"}}),
       with(kEven, {{"BreakpointsForDimension1", "bp"}, {"BreakpointsForDimension1Spacing", "3"}}), false},
      {"evenly spaced alike, a variable text on one side", with(kEven, {{"BreakpointsForDimension1", "bp"}}),
       kEven, true},
      {"an output type inherited from the first input",
       {},
       {{"OutDataTypeStr", "Inherit: Same as first input"}},
       false},
      {"a tunable table size", {}, {{"SupportTunableTableSize", "on"}}, false},
      {"a masked table", {}, {}, false, "", "", false, true},
      {"a table under a variant condition", {}, {}, false, "", "", false, false, true},
      {"an excluded table", {}, {}, false, "", "", true, false, false, true},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    Builder b("pair");
    buildPair(b, c);
    // Declared outside the callback because the groups are compared after the run, when only this
    // copy is at hand.
    std::map<std::string, int> groups;
    const EngineRun run = refactorInEngineForm(b, [&](kr_qor::MdlXform_LUT& xform) {
      // Read before the exclusion is set, so the map shows the grouping by settings alone. This is
      // why the excluded table still counts as being in a's group.
      groups = groupOf(xform);
      if (c.excludeB) xform.setExclusionSet({krhost::testing::findBlock("pair/b")->getHandle()});
    });
    // The counts come first because operator[] inserts a missing key with the value 0. A masked b,
    // which has no entry, would otherwise read as group 0 and could match a.
    const bool sameGroup = groups.count("a:0") && groups.count("b:0") && groups["a:0"] == groups["b:0"];
    EXPECT_EQ(sameGroup, c.shared || c.sameGroupAnyway);
    EXPECT_EQ(run.outputDifference, "");
    EXPECT_EQ(run.searchesBefore, 2);
    EXPECT_EQ(run.searchesAfter, c.shared ? 1 : 2);
    if (!c.shared) {
      // front() is evaluated only when the expectation fails, that is when there is at least one
      // record, so an empty list is never read.
      EXPECT_TRUE(run.records.empty()) << run.records.front();
    }
    // Every row builds a diagram named "pair" again and sets parameters, masks or conditions on
    // its blocks; nothing of that may reach the next row.
    krhost::testing::resetHost();
  }
}

// Port and dialog sizes are made to disagree, so that a count taken from the wrong one changes the
// result: by the dialogs, four against eight values would wrongly look alike.
TEST_F(LutTest, EvenlySpacedPointsOfATableFromAPortAreCountedOnThePortNotTheDialogText) {
  struct Case {
    const char* what;
    const char* aTable;  ///< what a's table port carries
    const char* bTable;
    bool shared;
    /// b's dialog table, which is not used.
    const char* bDialog = "[1 2]";
  };
  // The dialog tables are left at two values; only the ports count.
  const std::vector<Case> cases = {
      {"both ports carry eight values", "[0 1 3 4 4 6 9 10]", "[8 7 5 5 2 1 0 -2]", true},
      {"the ports carry four and eight values", "[0 3 4 10]", "[8 7 5 5 2 1 0 -2]", false},
      // Without the run-time parameter of its dialog table, b is not known to be real.
      {"b's dialog table does not evaluate", "[0 1 3 4 4 6 9 10]", "[8 7 5 5 2 1 0 -2]", false,
       "undefinedTable"},
  };
  // The third row has the same port data as the first, so its different result comes from b's
  // dialog text alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder b("port");
    auto& top = b.root();
    top.add("Inport", "u");
    for (const auto& [name, data] : {std::pair{"a", c.aTable}, std::pair{"b", c.bTable}}) {
      const std::string t = name;
      top.add("Constant", t + "data", {{"Value", data}});
      // The spacing 1.5 follows the 2 of kEven in the list and replaces it. Eight values on the
      // port then mean points from 0 to 10.5, while the two of the dialog would end at 1.5.
      top.add("Lookup_n-D", t,
              with(kEven, {{"NumberOfTableDimensions", "1"},
                           {"BreakpointsForDimension1Spacing", "1.5"},
                           {"Table", t == "b" ? c.bDialog : "[1 2]"},
                           {"TableSource", "Input port"}}));
      top.add("Outport", "y" + t);
      // With one dimension and no breakpoint port, the table port is input 2, right after the
      // lookup input.
      top.connect({"u -> " + t + "/1", t + "data -> " + t + "/2", t + " -> y" + t});
    }
    const EngineRun run = refactorInEngineForm(b);
    EXPECT_EQ(run.outputDifference, "");
    EXPECT_EQ(run.searchesAfter, c.shared ? 1 : 2);
    if (c.shared) {
      // Sharing alone would also come out if both tables were counted by their dialogs; the 8
      // shows that the shared search has the size of the port's data and not the dialog's 2.
      EXPECT_EQ(compiledParam(b, "b_Prelookup_0", "BreakpointsNumPoints"), "8");
    }
    krhost::testing::resetHost();
  }
}

TEST_F(LutTest, ATableOfTwoDimensionsFromAPortTakesOneSizeForEachDimensionOrIsLeftAlone) {
  // The rows differ in the shape of b's data and in the number of a's points, while the spacing
  // settings stay the same for both tables.
  struct Case {
    const char* what;
    const char* bData;  ///< the Constant on b's table port
    const char* vectorAs1D;
    const char* aTable;  ///< a's own table, as many points as its one dimension has
    int searchesAfter;
  };
  // a reads u with one dimension; b reads u and v with two, its table from a port. Both are
  // evenly spaced alike, so a and b's first dimension share exactly when their sizes agree.
  const std::vector<Case> cases = {
      {"a vector gives no size for each dimension", "[4 5 6]", "on", "[1 2 3]", 3},
      {"a row is one point along the first dimension", "[4 5 6]", "off", "[1 2 3]", 3},
      {"a row shares with a table of one point", "[4 5 6]", "off", "[7]", 2},
      {"a column is three points along the first dimension", "[4; 5; 6]", "off", "[1 2 3]", 2},
      {"a matrix gives both sizes", "[4 5 6; 1 2 3; 0 0 1]", "on", "[1 2 3]", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder b("sizes");
    auto& top = b.root();
    top.add("Inport", "u");
    top.add("Inport", "v");
    // Three points along the first dimension are -1, 0.5 and 2. The settings of dimension 2 are
    // given to a as well, where its single dimension leaves them without effect.
    const Params even = {{"BreakpointsSpecification", "Even spacing"},
                         {"BreakpointsForDimension1FirstPoint", "-1"},
                         {"BreakpointsForDimension1Spacing", "1.5"},
                         {"BreakpointsForDimension2FirstPoint", "0"},
                         {"BreakpointsForDimension2Spacing", "2"}};
    top.add("Lookup_n-D", "a", with(even, {{"NumberOfTableDimensions", "1"}, {"Table", c.aTable}}));
    // With VectorParams1D on, [4 5 6] is a plain vector of length 3; with it off, the same text is
    // a 1-by-3 matrix, which has one point along the first dimension.
    top.add("Constant", "bdata", {{"Value", c.bData}, {"VectorParams1D", c.vectorAs1D}});
    // The dialog table [1 2] matches none of the sizes under test, so it cannot stand in for the
    // port unnoticed.
    top.add(
        "Lookup_n-D", "b",
        with(even, {{"NumberOfTableDimensions", "2"}, {"Table", "[1 2]"}, {"TableSource", "Input port"}}));
    top.add("Outport", "ya");
    top.add("Outport", "yb");
    // The table port comes after one lookup input for each dimension, hence b/3 here.
    top.connect({"u -> a/1, b/1", "v -> b/2", "bdata -> b/3", "a -> ya", "b -> yb"});
    const EngineRun run = refactorInEngineForm(b);
    EXPECT_EQ(run.outputDifference, "");
    // One search in a and two in b.
    EXPECT_EQ(run.searchesBefore, 3);
    // At best 2 remain: the shared one on u, and b's second dimension, which reads v and has no
    // partner. For the column, b has three points along u as a has, so 3 becomes 2; for the row,
    // one point against three leaves 3.
    EXPECT_EQ(run.searchesAfter, c.searchesAfter);
    krhost::testing::resetHost();
  }
}

TEST_F(LutTest, EachAnalysisStartsFromEmptyStateAlsoWithoutARefactoringBetween) {
  // What the first analysis learnt of b (an unsupported setting, its port layout, its compiled
  // parameters) must not outlive it: the diagram is compiled anew with b changed.
  Builder b("again");
  // Only b is unsupported; buildPair reads neither the name nor the expected result given here.
  buildPair(b, {"", {}, {{"SupportTunableTableSize", "on"}}, false});
  b.compile();
  kr_qor::MdlXform_LUT xform;
  // The transformation and its context are set up once and serve both analyses, so anything kept
  // from the first call would show in the second.
  xform.setTopCtx(buildContext(b.diagram()));
  xform.modelAnalysis();
  std::map<std::string, int> groups = groupOf(xform);
  EXPECT_EQ(groups.count("b:0"), 0u);

  // Terminated, changed, compiled: in this order the second analysis meets compiled parameters
  // that belong to the new setting.
  krhost::testing::terminate(b.diagram());
  krhost::testing::setParam(b.root()["b"], "SupportTunableTableSize", "off");
  b.compile();
  xform.modelAnalysis();
  groups = groupOf(xform);
  // Stops the test if an entry is missing, since the comparison below would insert zeros for
  // absent keys and could pass on them.
  ASSERT_EQ(groups.count("a:0") + groups.count("b:0"), 2u);
  EXPECT_EQ(groups["a:0"], groups["b:0"]);
}

TEST_F(LutTest, TheDebugHookTellsWhyATableIsLeftOutEachTimeAMaskKeepsItOut) {
  Builder b("debug");
  // Each table has one reason of its own for being left out, so every message can be traced to one
  // block.
  buildPair(b, {"a masked table and an unsupported one",
                {},
                {{"OutDataTypeStr", "Inherit: Same as first input"}},
                false});
  krhost::testing::setMask(b.root()["a"], {{"k", "1"}});
  b.compile();
  // Has to be set before the analysis, which is what writes the messages that are counted below.
  krhost::testing::setTestingHook("GenEngineCommandDebug", 1);
  kr_qor::MdlXform_LUT xform;
  xform.setTopCtx(buildContext(b.diagram()));
  ::testing::internal::CaptureStderr();
  xform.modelAnalysis();
  const std::string text = ::testing::internal::GetCapturedStderr();
  // Counts occurrences by searching on from one past the last hit. The patterns end in a newline,
  // so a line with further text after the message does not count.
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  // Filing and grouping each look: the mask is tested again, the unsupported setting remembered.
  EXPECT_EQ(count("AnalysisInfo: a has mask\n"), 2u);
  EXPECT_EQ(count("AnalysisInfo: b has unsupported configuration\n"), 1u);
  // With both tables left out, no lookup input may remain as a candidate.
  EXPECT_TRUE(xform.getCandidateLUTports().empty());
}

// ---- The key order on records made by hand ----

class KeyOrderTest : public LutTest {
 protected:
  // The keys need real ports of a network, because the order test asks for the full names of some
  // of them. One component supplies them all: port 0 as the lookup source, ports 1 and 2 as
  // breakpoint drivers.
  void SetUp() override {
    LutTest::SetUp();
    qor::Ctx* ctx = qor::QorIxtDriver::getQorGlobalCtx()->createCtx("keys", 0, 1);
    qor::Network* top = ctx->newNetwork();
    ctx->setTopNetwork(top);
    block_ = top->newComp(qor::BlockComp::Factory(1, 1, 0, 3, "Constant"), "c");
  }
  qor::Port* port(int i) const { return block_->getOutPort(i); }

 private:
  // Created through the network of the context "keys"; the test only borrows it and must not
  // delete it.
  qor::Component* block_ = nullptr;
};

struct KeyCase {
  const char* what;
  // Changes two otherwise equal records; p1 and p2 are ports 1 and 2 of the fixture's component.
  std::function<void(kr_qor::lutPortParameter&, kr_qor::lutPortParameter&, qor::Port* p1, qor::Port* p2)> set;
  /// -1: left orders first; 0: one group; 1: right orders first.
  int order;
};

// The order must be strict and consistent for a sorted container to group by it: records that
// compare less in neither direction are one group and share a search.
TEST_F(KeyOrderTest, IsAStrictOrderThatIgnoresOnlyTheInterpolationMethodAndUnsupportedSettings) {
  using R = kr_qor::lutPortParameter;
  // With a plain `<`, not-a-number would be equivalent to both 1 and 2 although 1 < 2, which
  // breaks the order. The rows therefore expect it after the numbers and equal to itself.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto values = [](std::vector<double> v) { return std::make_shared<std::vector<double>>(std::move(v)); };
  // The rows also fix which field decides first. A common port or variable makes the values
  // irrelevant, and the length of a list goes before its content: {5, 6} orders before {0, 1, 2}.
  // Limits compare as texts, so "[-1]" comes before "[-2]", but "", "[]" and "[ ]" all mean no
  // limit.
  const std::vector<KeyCase> cases = {
      {"default records", [](R&, R&, auto, auto) {}, 0},
      {"a breakpoint port on the right only", [](R&, R& r, auto p1, auto) { r.bpSrcPort = p1; }, -1},
      {"a breakpoint port on the left only", [](R& l, R&, auto p1, auto) { l.bpSrcPort = p1; }, 1},
      {"two breakpoint ports",
       [](R& l, R& r, auto p1, auto p2) {
         l.bpSrcPort = p2;
         r.bpSrcPort = p1;
       },
       1},
      {"one breakpoint port, other values",
       [&](R& l, R& r, auto p1, auto) {
         l.bpSrcPort = r.bpSrcPort = p1;
         l.bpValues = values({7});
       },
       0},
      {"variable sources",
       [](R& l, R& r, auto, auto) {
         l.varSource = "base workspace";
         r.varSource = "model workspace";
       },
       -1},
      {"one variable source, other texts",
       [](R& l, R& r, auto, auto) {
         l.varSource = r.varSource = "model workspace";
         l.bpExpression = "bp2";
         r.bpExpression = "bp";
       },
       1},
      {"one variable, other values",
       [&](R& l, R& r, auto, auto) {
         l.varSource = r.varSource = "model workspace";
         l.bpExpression = r.bpExpression = "bp";
         l.bpValues = values({1, 2});
       },
       0},
      {"a shorter breakpoint list",
       [&](R& l, R& r, auto, auto) {
         l.bpValues = values({5, 6}), r.bpValues = values({0, 1, 2});
       },
       -1},
      {"a larger breakpoint",
       [&](R& l, R& r, auto, auto) {
         l.bpValues = values({0, 3}), r.bpValues = values({0, 2});
       },
       1},
      {"not a number against a number",
       [&](R& l, R& r, auto, auto) { l.bpValues = values({nan}), r.bpValues = values({1}); }, 1},
      {"not a number on both sides",
       [&](R& l, R& r, auto, auto) { l.bpValues = values({nan}), r.bpValues = values({nan}); }, 0},
      {"empty lists", [&](R& l, R& r, auto, auto) { l.bpValues = values({}), r.bpValues = values({}); }, 0},
      {"atomic subsystems", [](R& l, R& r, auto, auto) { l.atomicSSHandle = 0.0, r.atomicSSHandle = 5.0; },
       -1},
      {"maximum texts", [](R& l, R& r, auto, auto) { l.bpMax = "", r.bpMax = "5"; }, -1},
      {"no limit, written two ways",
       [](R& l, R& r, auto, auto) { l.bpMax = "", r.bpMax = "[]", l.bpMin = "[ ]", r.bpMin = ""; }, 0},
      {"no limit against a limit", [](R& l, R& r, auto, auto) { l.bpMin = "[]", r.bpMin = "[-1]"; }, -1},
      {"the input's type, written two ways",
       [](R& l, R& r, auto, auto) {
         l.bpDataType = "Inherit: Same as corresponding input", r.bpDataType = "Inherit: Same as input";
       },
       0},
      {"fraction types",
       [](R& l, R& r, auto, auto) { l.fractionDataType = "single", r.fractionDataType = "double"; }, 1},
      {"extrapolation", [](R& l, R& r, auto, auto) { l.extrapMethod = 0, r.extrapMethod = 1; }, -1},
      {"rounding", [](R& l, R& r, auto, auto) { l.rndMeth = 6, r.rndMeth = 2; }, 1},
      {"index searches", [](R& l, R& r, auto, auto) { l.indexSearchMethod = 2, r.indexSearchMethod = 0; }, 1},
      {"out-of-range diagnostics", [](R& l, R& r, auto, auto) { l.outOfRangeDiag = 0, r.outOfRangeDiag = 1; },
       -1},
      {"remove protection", [](R& l, R& r, auto, auto) { l.removeProtection = 1, r.removeProtection = 0; },
       1},
      {"lock scale", [](R& l, R& r, auto, auto) { l.lockScale = 0, r.lockScale = 1; }, -1},
      {"breakpoint data types",
       [](R& l, R& r, auto, auto) { l.bpDataType = "double", r.bpDataType = "single"; }, -1},
      {"minimum texts", [](R& l, R& r, auto, auto) { l.bpMin = "[-1]", r.bpMin = "[-2]"; }, -1},  // as texts
      {"interpolation methods", [](R& l, R& r, auto, auto) { l.interpMethod = 0, r.interpMethod = 1; }, 0},
      {"unsupported settings",
       [](R& l, R& r, auto, auto) {
         l.unsupported = {1, 0, 0}, r.unsupported = {0, 0, 1};
       },
       0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh records for every row, so that they differ only in what `set` changes.
    auto lhs = std::make_shared<R>();
    auto rhs = std::make_shared<R>();
    // With one source name and, below, one source port, the source cannot decide and the
    // comparison reaches the settings.
    lhs->srcName = rhs->srcName = "keys/c/0";
    c.set(*lhs, *rhs, port(1), port(2));
    // The name is derived after `set` has run, so that a row gives only the port and the two
    // cannot disagree.
    for (R* r : {lhs.get(), rhs.get()})
      if (r->bpSrcPort) r->bpSrcName = kr_qor::getPortFullName(r->bpSrcPort);
    const kr_qor::LutGroupKey left(port(0), lhs), right(port(0), rhs);
    // Both directions are needed: -1 must give true then false, 1 the reverse, and 0 false both
    // times. One direction alone could not tell "equal" from "greater".
    EXPECT_EQ(kr_qor::lutGroupKeyLess(left, right), c.order < 0);
    EXPECT_EQ(kr_qor::lutGroupKeyLess(right, left), c.order > 0);
  }
  // A key without a record orders before any key with one and is equivalent to another such key,
  // so the comparison must test for null before it reads a field.
  const kr_qor::LutGroupKey none(port(0), nullptr), some(port(0), std::make_shared<R>());
  EXPECT_TRUE(kr_qor::lutGroupKeyLess(none, some));
  EXPECT_FALSE(kr_qor::lutGroupKeyLess(some, none));
  EXPECT_FALSE(kr_qor::lutGroupKeyLess(none, none));
}

TEST_F(KeyOrderTest, SourcesOfOneNameStayApart) {
  // Names may repeat in a network; the order the analysis met the ports then decides.
  auto lhs = std::make_shared<kr_qor::lutPortParameter>();
  auto rhs = std::make_shared<kr_qor::lutPortParameter>();
  lhs->srcName = rhs->srcName = "same";
  // The ranks run against the order of the ports: left has port 0 but rank 1. Right must therefore
  // come first, which a comparison by port index would get wrong.
  lhs->srcRank = 1;
  rhs->srcRank = 0;
  const kr_qor::LutGroupKey left(port(0), lhs), right(port(1), rhs);
  EXPECT_FALSE(kr_qor::lutGroupKeyLess(left, right));
  EXPECT_TRUE(kr_qor::lutGroupKeyLess(right, left));
}

}  // namespace
}  // namespace lut_test

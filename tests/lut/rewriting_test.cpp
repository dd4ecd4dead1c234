// The rewriting of groups: what blocks, connections and records a group gives, applied to the
// compiled diagram and simulated against the diagram as edited; and the twins that must stay
// as they are.

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "ir/qor.h"
#include "testing/engine.h"
#include "tests/lut/lut_fixture.h"

namespace lut_test {
namespace {

using krharness::Builder;
using krharness::Params;
using ::testing::Contains;
using ::testing::Not;

// An override is appended after the defaults rather than merged into them, so an overridden name
// occurs twice and callers depend on the later entry winning. Whoever overrides the breakpoints
// must keep four of them or give a Table of matching length too.
Params table1D(Params extra = {}) {
  Params p = {
      {"NumberOfTableDimensions", "1"}, {"BreakpointsForDimension1", "[0 1 2 5]"}, {"Table", "[0 3 4 10]"}};
  p.insert(p.end(), extra.begin(), extra.end());
  return p;
}

// The first dimension repeats the breakpoints of table1D, which is what lets input u of this table
// share a search with a 1-D table on u. The Table has one row for each of those four breakpoints
// and one column for each of the three of the second dimension.
Params table2D(Params extra = {}) {
  Params p = {{"NumberOfTableDimensions", "2"},
              {"BreakpointsForDimension1", "[0 1 2 5]"},
              {"BreakpointsForDimension2", "[0 4 8]"},
              {"Table", "[0 1 2; 3 4 5; 6 7 9; 10 11 15]"}};
  p.insert(p.end(), extra.begin(), extra.end());
  return p;
}

/// Adds a 1-D table `name` on `input` with an Outport "y<name>".
void addTable(krharness::SystemBuilder& top, const std::string& name, const std::string& input,
              Params params) {
  // Table and Outport go into the same system, so `name` must be new there. `input` must already
  // exist; it may be an Inport, a Gain, a subsystem or another table, and may feed several tables.
  top.add("Lookup_n-D", name, params);
  top.add("Outport", "y" + name);
  top.connect({input + " -> " + name + "/1", name + " -> y" + name});
}

/// Adds Inports u and v and the 2-D table a on them with an Outport "ya".
void addTable2DOnUAndV(krharness::SystemBuilder& top) {
  // The Inports are made here, so a caller adds further tables on "u" or "v" but must not add
  // those Inports itself.
  top.add("Inport", "u");
  top.add("Inport", "v");
  top.add("Lookup_n-D", "a", table2D());
  top.add("Outport", "ya");
  top.connect({"u -> a/1", "v -> a/2", "a -> ya"});
}

/// The label that the InsertBlock record of `name` gives; -1 when none does.
int insertedLabel(const EngineRun& run, const std::string& name, const std::string& type) {
  // Returns the first record on which both name and type agree. The field widths 127 and 63 leave
  // room for the terminating zero, and %s stops at white space, so a name with a space in it would
  // never match.
  for (const std::string& line : run.records) {
    int label = -1;
    char text[128] = {};
    char kind[64] = {};
    if (std::sscanf(line.c_str(), "InsertBlock %d %127s %63s", &label, text, kind) == 3 && name == text &&
        type == kind)
      return label;
  }
  return -1;
}

// rfind with position 0 looks only at the start of the line. Callers that count by label end the
// prefix in a colon, so that label 1 does not also count the lines of label 12.
int countPrefixed(const EngineRun& run, const std::string& prefix) {
  return static_cast<int>(std::count_if(run.records.begin(), run.records.end(),
                                        [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

TEST_F(LutTest, ThreeTablesOnOneSourceShareOnePrelookup) {
  Builder b("three");
  auto& top = b.root();
  top.add("Inport", "u");
  // The tables are added out of alphabetical order and c is not the last one added, so a reference
  // chosen by order of creation would show in the name of the PreLookup.
  for (const char* name : {"b", "c", "a"})
    addTable(top, name, "u", table1D());
  const EngineRun run = refactorInEngineForm(b);
  EXPECT_EQ(run.outputDifference, "");
  EXPECT_EQ(run.searchesBefore, 3);
  EXPECT_EQ(run.searchesAfter, 1);

  // The reference is the table whose name sorts last; each table's block takes its name.
  const int pre = insertedLabel(run, "c_Prelookup_0", "PreLookup");
  // This must stop the test on failure, since the checks below build their patterns from the label
  // and would mean nothing with -1.
  ASSERT_GE(pre, 0);
  for (const char* name : {"a", "b", "c"})
    EXPECT_GE(insertedLabel(run, name, "Interpolation_n-D"), 0) << name;
  // One PreLookup and three interpolation blocks.
  EXPECT_EQ(run.counts.at("InsertBlock"), 4);
  // Two lines to each of the three tables: the index and the fraction.
  EXPECT_EQ(countPrefixed(run, "ConnectPorts " + std::to_string(pre) + ":"), 6);
  EXPECT_EQ(countPrefixed(run, "ConnectPorts"), 6 + 1 + 3);  // from the search, into it, the outputs moved
  // The one line into the search. The leading arrow keeps a label such as 5 from matching a line
  // that ends in 15:0.
  EXPECT_THAT(run.records, Contains(::testing::EndsWith(" -> " + std::to_string(pre) + ":0")));
  EXPECT_EQ(run.counts.at("RecordBlkReplacement"), 6);
  EXPECT_EQ(countPrefixed(run, "RecordBlkReplacement"), 6);
  EXPECT_EQ(run.counts.at("RecordPortReplacement"), 3 + 3);  // each input, each output
  EXPECT_EQ(run.counts.at("RemoveBlock"), 3);
  EXPECT_THAT(run.blocksAfter, Contains("c_Prelookup_0"));
}

TEST_F(LutTest, EverySettingThatTheNewBlocksTakeFromTheTableIsCopied) {
  struct Case {
    Params tables;      ///< set on both tables, a value other than a new block's default
    const char* block;  ///< "pre" for the shared PreLookup, "interp" for a's interpolation block
    const char* param;
    const char* expected;
  };
  // No setting here gives the number of points. The 4 expected below matches the four entries of
  // Table, for points at -1, 1, 3 and 5.
  const Params even = {{"BreakpointsSpecification", "Even spacing"},
                       {"BreakpointsForDimension1FirstPoint", "-1"},
                       {"BreakpointsForDimension1Spacing", "2"}};
  // A setting that both new blocks need, such as ExtrapMethod or RndMeth, has a row for each of
  // them. Names and values are not always carried over literally: RemoveProtectionInput becomes
  // RemoveProtectionIndex on the interpolation block, and the inherited breakpoint type loses the
  // word "corresponding".
  const std::vector<Case> cases = {
      {{}, "pre", "BreakpointsData", "[0 1 2 5]"},
      {even, "pre", "BreakpointsSpecification", "Even spacing"},
      {even, "pre", "BreakpointsNumPoints", "4"},
      {even, "pre", "BreakpointsFirstPoint", "-1"},
      {even, "pre", "BreakpointsSpacing", "2"},
      {{{"IndexSearchMethod", "Linear search"}}, "pre", "IndexSearchMethod", "Linear search"},
      {{{"ExtrapMethod", "Clip"}}, "pre", "ExtrapMethod", "Clip"},
      {{{"DiagnosticForOutOfRangeInput", "Warning"}}, "pre", "DiagnosticForOutOfRangeInput", "Warning"},
      {{{"RemoveProtectionInput", "on"}}, "pre", "RemoveProtectionInput", "on"},
      {{{"BreakpointsForDimension1DataTypeStr", "single"}}, "pre", "BreakpointDataTypeStr", "single"},
      {{{"BreakpointsForDimension1DataTypeStr", "Inherit: Same as corresponding input"}},
       "pre",
       "BreakpointDataTypeStr",
       "Inherit: Same as input"},
      {{{"BreakpointsForDimension1Max", "[9]"}}, "pre", "BreakpointMax", "[9]"},
      {{{"BreakpointsForDimension1Min", "[-9]"}}, "pre", "BreakpointMin", "[-9]"},
      {{{"FractionDataTypeStr", "single"}}, "pre", "FractionDataTypeStr", "single"},
      {{{"LockScale", "on"}}, "pre", "LockScale", "on"},
      {{{"RndMeth", "Zero"}}, "pre", "RndMeth", "Zero"},
      {{}, "interp", "Table", "[0 3 4 10]"},
      {{}, "interp", "NumberOfTableDimensions", "1"},
      {{{"InterpMethod", "Nearest"}}, "interp", "InterpMethod", "Nearest"},
      {{{"ExtrapMethod", "Clip"}}, "interp", "ExtrapMethod", "Clip"},
      {{{"DiagnosticForOutOfRangeInput", "Error"}}, "interp", "DiagnosticForOutOfRangeInput", "Error"},
      {{{"RemoveProtectionInput", "on"}}, "interp", "RemoveProtectionIndex", "on"},
      {{{"TableDataTypeStr", "single"}}, "interp", "TableDataTypeStr", "single"},
      {{{"TableMax", "[20]"}}, "interp", "TableMax", "[20]"},
      {{{"TableMin", "[-20]"}}, "interp", "TableMin", "[-20]"},
      {{{"IntermediateResultsDataTypeStr", "single"}}, "interp", "IntermediateResultsDataTypeStr", "single"},
      {{{"OutDataTypeStr", "single"}}, "interp", "OutDataTypeStr", "single"},
      {{{"OutMax", "[30]"}}, "interp", "OutMax", "[30]"},
      {{{"OutMin", "[-30]"}}, "interp", "OutMin", "[-30]"},
      {{{"InternalRulePriority", "Precision"}}, "interp", "InternalRulePriority", "Precision"},
      {{{"LockScale", "on"}}, "interp", "LockScale", "on"},
      {{{"RndMeth", "Zero"}}, "interp", "RndMeth", "Zero"},
      {{{"SaturateOnIntegerOverflow", "on"}}, "interp", "SaturateOnIntegerOverflow", "on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + " of " + c.block);
    Builder b("copy");
    auto& top = b.root();
    top.add("Inport", "u");
    // Both tables take the same settings, because a difference in one that belongs to the search
    // could keep them from sharing it.
    addTable(top, "a", "u", table1D(c.tables));
    addTable(top, "b", "u", table1D(c.tables));
    const EngineRun run = refactorInEngineForm(b);
    // An ASSERT ends the whole test and not just this row. Without a shared search there would be
    // no b_Prelookup_0 to read the parameter from.
    ASSERT_EQ(run.searchesAfter, 1);
    // The engine form names the PreLookup after the table whose name sorts last.
    EXPECT_EQ(compiledParam(b, std::string(c.block) == "pre" ? "b_Prelookup_0" : "a", c.param), c.expected);
    // The next row builds another diagram of the same name, so the host is reset between rows.
    krhost::testing::resetHost();
  }
}

TEST_F(LutTest, TheDebugHookTellsEachGroupItsSourceAndItsTables) {
  Builder b("told");
  auto& top = b.root();
  top.add("Inport", "u");
  // The Gain makes the expected source a block other than the Inport, so the report has to name
  // the port that drives the tables.
  top.add("Gain", "g", {{"Gain", "2"}});
  top.connect("u -> g");
  for (const char* name : {"a", "b"})
    addTable(top, name, "g", table1D());
  krhost::testing::setTestingHook("GenEngineCommandDebug", 1);
  // Capturing starts in the callback, so anything written to stderr before that point is not in
  // the text. The capture has to be fetched afterwards, before the checks below.
  const EngineRun run = refactorInEngineForm(b, [](auto&) { ::testing::internal::CaptureStderr(); });
  const std::string text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.outputDifference, "");
  // The commands are echoed in between; only the group's own lines count here.
  std::vector<std::string> lines;
  // Splits the text at line feeds; a last piece without one would be dropped. The step expression
  // moves `start` past the line feed first and then searches from there.
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start))
    if (const std::string line = text.substr(start, end - start); line.rfind("Command", 0) != 0)
      lines.push_back(line);
  // The whole list is compared, so the order counts as well: heading, source, the tables' ports by
  // name, closing rule.
  EXPECT_EQ(lines, (std::vector<std::string>{"Candidate Group --------------------", "  srcPort: g:0",
                                             "  dstPort: a:0", "  dstPort: b:0", std::string(35, '-')}));
}

TEST_F(LutTest, AFlatReferenceGivesAnIndexOnlySearchAndSelectingInterpolation) {
  Builder b("flat");
  auto& top = b.root();
  top.add("Inport", "u");
  for (const char* name : {"a", "b", "c"})
    addTable(top, name, "u", table1D({{"InterpMethod", "Flat"}}));
  const EngineRun run = refactorInEngineForm(b);
  EXPECT_EQ(run.outputDifference, "");
  EXPECT_EQ(run.searchesAfter, 1);
  const int pre = insertedLabel(run, "c_Prelookup_0", "PreLookup");
  // One line per table, the index alone, where interpolating tables take an index and a fraction
  // and would give 6.
  EXPECT_EQ(countPrefixed(run, "ConnectPorts " + std::to_string(pre) + ":"), 3);
  EXPECT_EQ(compiledParam(b, "c_Prelookup_0", "OutputSelection"), "Index only");
  EXPECT_EQ(compiledParam(b, "c_Prelookup_0", "OutputOnlyIndex"), "on");
  // The table's single dimension is selected by index instead of interpolated, which is why no
  // fraction is needed.
  EXPECT_EQ(compiledParam(b, "a", "NumSelectionDims"), "1");
  EXPECT_EQ(compiledParam(b, "a", "InterpMethod"), "Flat");
}

TEST_F(LutTest, FlatAndInterpolatingTablesOfOneGroupGetSearchesOfTheirOwn) {
  Builder b("mixed");
  auto& top = b.root();
  top.add("Inport", "u");
  addTable(top, "a", "u", table1D({{"InterpMethod", "Flat"}}));
  addTable(top, "b", "u", table1D({{"InterpMethod", "Flat"}}));
  // Clipping, so that all four have one key: a flat search never extrapolates.
  addTable(top, "c", "u", table1D({{"ExtrapMethod", "Clip"}}));
  // Nearest and the default method of c can share one search although their InterpMethod differs;
  // the split runs only between flat tables and the others.
  addTable(top, "d", "u", table1D({{"InterpMethod", "Nearest"}, {"ExtrapMethod", "Clip"}}));
  const EngineRun run = refactorInEngineForm(b);
  EXPECT_EQ(run.outputDifference, "");
  EXPECT_EQ(run.searchesBefore, 4);
  // One search for a and b and one for c and d. Each is named after the last name of its own half,
  // hence b and d below, not d alone.
  EXPECT_EQ(run.searchesAfter, 2);
  EXPECT_GE(insertedLabel(run, "b_Prelookup_0", "PreLookup"), 0);
  EXPECT_GE(insertedLabel(run, "d_Prelookup_0", "PreLookup"), 0);
}

// An interpolation block takes ready-made indices for all its dimensions. Once input u of a moves
// to the shared search, input v needs a PreLookup too, even though no other table shares it.
TEST_F(LutTest, ASecondInputOutsideTheGroupGetsAPrelookupOfItsOwn) {
  Builder b("second");
  auto& top = b.root();
  addTable2DOnUAndV(top);
  addTable(top, "b", "u", table1D());
  const EngineRun run = refactorInEngineForm(b);
  EXPECT_EQ(run.outputDifference, "");
  // Two searches in the 2-D table and one in b. Afterwards there is the shared one on u and a's
  // own on v.
  EXPECT_EQ(run.searchesBefore, 3);
  EXPECT_EQ(run.searchesAfter, 2);
  EXPECT_GE(insertedLabel(run, "b_Prelookup_0", "PreLookup"), 0);
  // The number that ends the name is the table's input counted from zero, so v, the second input
  // of a, gives 1.
  EXPECT_GE(insertedLabel(run, "a_Prelookup_1", "PreLookup"), 0);
  EXPECT_EQ(compiledParam(b, "a", "NumberOfTableDimensions"), "2");
}

TEST_F(LutTest, ATableInTwoGroupsGetsOneInterpolationBlock) {
  Builder b("two");
  auto& top = b.root();
  addTable2DOnUAndV(top);
  addTable(top, "b", "u", table1D());
  // These breakpoints equal those of a's second dimension, which puts c in a group with a on v
  // while b is in one with a on u. Three breakpoints need a Table of three values.
  addTable(top, "c", "v", table1D({{"BreakpointsForDimension1", "[0 4 8]"}, {"Table", "[1 2 0]"}}));
  const EngineRun run = refactorInEngineForm(b);
  EXPECT_EQ(run.outputDifference, "");
  EXPECT_EQ(run.searchesBefore, 4);
  EXPECT_EQ(run.searchesAfter, 2);
  // Two searches and three interpolation blocks. If a were replaced once for each of its groups,
  // there would be six insertions.
  EXPECT_EQ(run.counts.at("InsertBlock"), 2 + 3);
}

TEST_F(LutTest, TablesThatFeedTablesShareTheirSearchesAtBothLevels) {
  Builder b("chain");
  auto& top = b.root();
  top.add("Inport", "u");
  addTable(top, "a", "u", table1D());
  addTable(top, "a2", "u", table1D());
  // Tables on a's output, whose values run from 0 to 10.
  addTable(top, "m", "a", table1D({{"BreakpointsForDimension1", "[0 2.5 5 10]"}}));
  // The source of this second group is the output of a, a block that the group on u replaces. The
  // search for m and n must therefore end up on the output of a's new block.
  addTable(top, "n", "a",
           table1D({{"BreakpointsForDimension1", "[0 2.5 5 10]"}, {"InterpMethod", "Nearest"}}));
  const EngineRun run = refactorInEngineForm(b);
  EXPECT_EQ(run.outputDifference, "");
  EXPECT_EQ(run.searchesBefore, 4);
  EXPECT_EQ(run.searchesAfter, 2);
}

TEST_F(LutTest, AGroupOfOnlyPrelookupsChangesNothing) {
  Builder b("prelookups");
  auto& top = b.root();
  top.add("Inport", "u");
  for (const char* name : {"p", "q"}) {
    const std::string p = name;
    top.add("PreLookup", p, {{"BreakpointsData", "[0 1 2 5]"}});
    top.add("Interpolation_n-D", p + "i", {{"NumberOfTableDimensions", "1"}, {"Table", "[0 3 4 10]"}});
    top.add("Outport", "y" + p);
    // Output 1 of a PreLookup is the index and output 2 the fraction, in the order in which the
    // interpolation block takes them.
    top.connect({"u -> " + p, p + "/1 -> " + p + "i/1", p + "/2 -> " + p + "i/2", p + "i -> y" + p});
  }
  std::map<std::string, int> groups;
  const EngineRun run =
      refactorInEngineForm(b, [&](kr_qor::MdlXform_LUT& xform) { groups = groupOf(xform); });
  // Shows that the two were in fact grouped, so that the lack of records below comes from the
  // group holding no tables and not from a failure to group. at() throws if a port is in no group.
  EXPECT_EQ(groups.at("p:0"), groups.at("q:0"));
  EXPECT_TRUE(run.records.empty());
  EXPECT_EQ(run.searchesAfter, 2);
  EXPECT_EQ(run.outputDifference, "");
}
TEST_F(LutTest, APrelookupWithDefaultSettingsJoinsTablesWithDefaultLimitsButNeverMovesALoneTable) {
  for (const int tables : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << tables << " table(s) beside the PreLookup");
    Builder b("join");
    auto& top = b.root();
    top.add("Inport", "u");
    // Left at their defaults: the PreLookup has no limits and takes the input's type, which
    // the tables write as "[]" and "Inherit: Same as corresponding input".
    top.add("PreLookup", "p", {{"BreakpointsData", "[0 1 2 5]"}});
    top.add("Interpolation_n-D", "pi", {{"NumberOfTableDimensions", "1"}, {"Table", "[0 3 4 10]"}});
    top.add("Outport", "yp");
    top.connect({"u -> p", "p/1 -> pi/1", "p/2 -> pi/2", "pi -> yp"});
    for (int t = 0; t < tables; ++t)
      addTable(top, t == 0 ? "a" : "b", "u", table1D());
    std::map<std::string, int> groups;
    const EngineRun run =
        refactorInEngineForm(b, [&](kr_qor::MdlXform_LUT& xform) { groups = groupOf(xform); });
    ASSERT_TRUE(groups.count("p:0") && groups.count("a:0"));
    EXPECT_EQ(groups.at("p:0"), groups.at("a:0"));
    EXPECT_EQ(run.outputDifference, "");
    // The PreLookup keeps its search; a lone table would only trade its own for a new one.
    EXPECT_EQ(run.searchesBefore, 1 + tables);
    // The count is 2 either way: with one table, p and the untouched a; with two, p and the new
    // search that a and b share. The tables are not moved onto p itself.
    EXPECT_EQ(run.searchesAfter, 2);
    if (tables == 1) {
      // The message is evaluated only when the check fails, and then there is a first record to
      // read.
      EXPECT_TRUE(run.records.empty()) << run.records.front();
    }
    krhost::testing::resetHost();
  }
}

// ---- Command-text form: analysis across subsystem boundaries ----

TEST_F(LutTest, TheSourceSearchStopsWhereASharedSearchWouldRunUnderAnotherCondition) {
  struct Case {
    const char* what;
    krharness::SubsystemKind kind;
    bool wholeHierarchy;
    const char* source;
  };
  using Kind = krharness::SubsystemKind;
  // A source of "g" means that the search went through the subsystem's output to the Gain inside;
  // "s" means that it stopped at the subsystem. The last row differs from the second only in
  // `wholeHierarchy`, which alone is enough to stop it.
  const std::vector<Case> cases = {
      {"a virtual subsystem", Kind::Virtual, true, "g"},
      {"an atomic subsystem", Kind::Atomic, true, "g"},
      {"an enabled subsystem", Kind::Enabled, true, "s"},
      {"a for-each subsystem", Kind::ForEach, true, "s"},
      {"an atomic subsystem left empty", Kind::Atomic, false, "s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder b("search");
    auto& top = b.root();
    top.add("Inport", "u");
    auto s = top.subsystem("s", c.kind);
    s.add("Inport", "in");
    s.add("Gain", "g", {{"Gain", "2"}});
    s.add("Outport", "out");
    s.connect({"in -> g", "g -> out"});
    top.connect("u -> s");
    // The enable port is a separate input and needs its own line besides the data input.
    if (c.kind == Kind::Enabled) top.connect("u -> s/Enable");
    addTable(top, "a", "s", table1D());
    addTable(top, "b", "s", table1D());
    // The simulator has no for-each subsystems.
    const TextRun run = refactorInTextForm(b, c.wholeHierarchy, c.kind != Kind::ForEach);
    EXPECT_EQ(run.filedSource, c.source);
    EXPECT_EQ(run.outputDifference, "");
    EXPECT_EQ(run.searchesBefore, 2);
    // The tables sit outside and read the same output, so they share one search in every row; only
    // the place of its source differs.
    EXPECT_EQ(run.searchesAfter, 1);
    krhost::testing::resetHost();
  }
}

TEST_F(LutTest, TheSourceSearchStopsAtTheInputsOfAConditionalOrMaskedSubsystemToo) {
  struct Case {
    const char* what;
    krharness::SubsystemKind kind;
    /// Searches left of the three: one when the outer table joins the inner ones.
    int searchesAfter;
    /// The inner tables read their parameters in the scope of the subsystem's mask.
    bool masked = false;
  };
  using Kind = krharness::SubsystemKind;
  // With 1, the inner tables are traced through the Inport to u and join a. With 2, b and c share
  // a search of their own and a keeps its own. Note that an atomic subsystem stops the trace here,
  // at its input, though the trace passes its output in the test before.
  const std::vector<Case> cases = {
      {"a virtual subsystem", Kind::Virtual, 1},
      {"an atomic subsystem", Kind::Atomic, 2},
      {"an enabled subsystem", Kind::Enabled, 2},
      {"a triggered subsystem", Kind::Triggered, 2},
      {"an action subsystem", Kind::Action, 2},
      {"a for-each subsystem", Kind::ForEach, 2},
      {"a masked virtual subsystem", Kind::Virtual, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder b("inputs");
    auto& top = b.root();
    top.add("Inport", "u");
    addTable(top, "a", "u", table1D());
    auto s = top.subsystem("s", c.kind);
    s.add("Inport", "in");
    for (const std::string t : {"b", "c"}) {
      s.add("Lookup_n-D", t, table1D());
      s.add("Outport", "o" + t);
      s.connect({"in -> " + t, t + " -> o" + t});
      top.add("Outport", "y" + t);
    }
    // The subsystem's outputs are numbered in the order in which ob and oc were added.
    top.connect({"u -> s", "s/1 -> yb", "s/2 -> yc"});
    if (c.kind == Kind::Enabled) top.connect("u -> s/Enable");
    // No table uses the variable k; the presence of the mask alone must keep the inner tables
    // apart from a.
    if (c.masked) krhost::testing::setMask(b.block("s"), {{"k", "1"}});
    // The simulator has no for-each or triggered subsystems, and an action subsystem runs only
    // under an If; where the searches went shows without simulating.
    const TextRun run = refactorInTextForm(
        b, true, c.kind != Kind::ForEach && c.kind != Kind::Triggered && c.kind != Kind::Action);
    EXPECT_EQ(run.outputDifference, "");
    EXPECT_EQ(run.searchesBefore, 3);
    EXPECT_EQ(run.searchesAfter, c.searchesAfter);
    krhost::testing::resetHost();
  }
}

TEST_F(LutTest, AGroupWhoseBreakpointPortIsDrivenFromAnotherSystemIsLeftAlone) {
  for (const bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "tables in two virtual subsystems" : "tables at the root");
    Builder b("ports");
    auto& top = b.root();
    top.add("Inport", "u");
    top.add("Constant", "bps", {{"Value", "[0 1 2 5]"}});
    for (const std::string name : {"a", "b"}) {
      // At the root this is a copy of the builder, which still adds to the same system.
      auto sys = inside ? top.subsystem("v" + name) : top;
      const std::string input = inside ? "in" : "u";
      const std::string breakpoints = inside ? "bpin" : "bps";
      if (inside) {
        // The order matters: the data input becomes port 1 of the subsystem and the breakpoints
        // port 2, as the connections from the root assume.
        sys.add("Inport", "in");
        sys.add("Inport", "bpin");
      }
      // With this source the breakpoints come in through a second input port, and so the search
      // that replaces the tables' own needs that signal as well.
      sys.add("Lookup_n-D", name, table1D({{"BreakpointsForDimension1Source", "Input port"}}));
      sys.add("Outport", "y" + name);
      sys.connect({input + " -> " + name + "/1", breakpoints + " -> " + name + "/2", name + " -> y" + name});
      if (inside) {
        top.add("Terminator", "t" + name);
        top.connect({"u -> v" + name + "/1", "bps -> v" + name + "/2", "v" + name + " -> t" + name});
      }
    }
    const TextRun run = refactorInTextForm(b, true);
    EXPECT_EQ(run.filedSource, "u");
    EXPECT_EQ(run.outputDifference, "");
    // In both passes the source found is u; what differs is whether the breakpoint signal can be
    // reached from the system where the search would go.
    EXPECT_EQ(run.searchesAfter, inside ? 2 : 1);
    if (inside) {
      // The search would sit at the root, the breakpoint port that it must read inside va.
      EXPECT_THAT(run.lines, Not(Contains(::testing::HasSubstr("PreLookup"))));
    } else {
      // The text form takes the first name as reference and ends new names in a number.
      EXPECT_THAT(run.lines,
                  Contains(::testing::ContainsRegex("addBlock\\('PreLookup','ports/a_Prelookup_0_[0-9]+'")));
      EXPECT_THAT(run.lines, Contains(::testing::ContainsRegex("'ports/b_InterpND_[0-9]+'")));
    }
    krhost::testing::resetHost();
  }
}

TEST_F(LutTest, EvenlySpacedBreakpointsFromAnInfinitePointAreNeverGrouped) {
  Builder b("infinite");
  auto& top = b.root();
  top.add("Inport", "u");
  for (const char* spacing : {"2", "3"}) {
    addTable(top, std::string("t") + spacing, "u",
             table1D({{"BreakpointsSpecification", "Even spacing"},
                      {"BreakpointsForDimension1FirstPoint", "0"},
                      {"BreakpointsForDimension1Spacing", spacing}}));
  }
  // Starting from infinity, the two spacings can no longer be told apart by the points they give,
  // since inf + 2 and inf + 3 are both inf. Comparing points alone would take these different
  // tables for equal.
  krhost::testing::setParam(top["t2"], "BreakpointsForDimension1FirstPoint", "inf");
  krhost::testing::setParam(top["t3"], "BreakpointsForDimension1FirstPoint", "inf");
  // The compile comes after the parameter changes, so that the analysis sees the infinite points.
  b.compile();
  kr_qor::MdlXform_LUT xform;
  xform.setTopCtx(buildContext(b.diagram()));
  xform.modelAnalysis();
  // The analysis is run directly, without rewriting. The ports are still found to have one common
  // source, so it is the comparison of breakpoints that leaves no candidates.
  EXPECT_EQ(xform.getCommonSrcLUTports().size(), 1u);
  EXPECT_TRUE(xform.getCandidateLUTports().empty());
}

}  // namespace
}  // namespace lut_test

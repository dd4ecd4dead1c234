// The common-source interpolation refactoring: interpolation blocks that feed one multiport switch
// become one block whose table the switch selects. Each case is simulated with the switch's
// control stepping through every data input, before and after, in both output forms; and the
// switches that must be left alone are.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "harness/check.h"
#include "harness/replay.h"
#include "ir/qor.h"
#include "lut/interp_xform.h"
#include "testing/engine.h"
#include "tests/lut/central_fixture.h"
#include "tests/lut/lut_fixture.h"

namespace lut_test {
namespace {

using kr_qor::CommonSourceInterpolationXform;
using krharness::Builder;
using krharness::Params;

/// The shape of a switched-table diagram.
struct Layout {
  int tables = 3;
  int dims = 1;
  /// The last `selected` dimensions are only selected: their PreLookup gives an index alone.
  int selected = 0;
  bool zeroBased = false;
  /// Outports "r0".. that read the switch besides "y" and the Gain.
  int moreReaders = 0;
};

const char* const kBreakpoints[] = {"[0 1 2 5]", "[0 4 8]"};
const int kBreakpointCount[] = {4, 3};

/// Table `j` of a layout: distinct values for every table, in column order of its sizes.
std::string tableText(const Layout& layout, int j) {
  std::vector<std::string> rows;
  const int columns = layout.dims == 1 ? 1 : kBreakpointCount[1];
  for (int r = 0; r < kBreakpointCount[0]; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c)
      row.push_back(fmt::format("{}", (j + 1) * (r * r + 1) - 2 * c + 0.5 * j));
    rows.push_back(fmt::format("{}", fmt::join(row, " ")));
  }
  return fmt::format("[{}]", fmt::join(rows, layout.dims == 1 ? " " : "; "));
}

/// Inports "u1".. with a PreLookup "p1".. each, interpolation blocks "i0".. (each with `extra(j)`
/// after its own settings), a multiport switch "sw" on Inport "sel", and two readers of the
/// switch: Outport "y" and a Gain "g" before Outport "y2". The names of the PreLookups, tables,
/// switch and Gain end in `nameEnding`: a line break, a quote or a "/" there must survive the
/// command text and the paths of the refactoring.
void buildSwitchedTables(Builder& b, const Layout& layout, const std::function<Params(int)>& extra = {},
                         const std::string& nameEnding = {}) {
  auto& top = b.root();
  // Lines are drawn block to block, since a name may hold the "/" that the line texts use.
  const auto wire = [&](KRBlock* src, int srcPort, KRBlock* dst, int dstPort) {
    krhost::testing::addLine(top.graph(), src, srcPort - 1, dst, dstPort - 1);
  };
  std::vector<KRBlock*> prelookups;
  for (int d = 1; d <= layout.dims; ++d) {
    const bool indexOnly = d > layout.dims - layout.selected;
    KRBlock* u = top.add("Inport", fmt::format("u{}", d));
    prelookups.push_back(top.add("PreLookup", fmt::format("p{}", d) + nameEnding,
                                 {{"BreakpointsData", kBreakpoints[d - 1]},
                                  {"OutputSelection", indexOnly ? "Index only" : "Index and fraction"}}));
    wire(u, 1, prelookups.back(), 1);
  }
  KRBlock* sel = top.add("Inport", "sel");
  KRBlock* sw =
      top.add("MultiPortSwitch", "sw" + nameEnding,
              {{"Inputs", std::to_string(layout.tables)},
               {"DataPortOrder", layout.zeroBased ? "Zero-based contiguous" : "One-based contiguous"}});
  wire(sel, 1, sw, 1);
  for (int j = 0; j < layout.tables; ++j) {
    Params params = {{"NumberOfTableDimensions", std::to_string(layout.dims)},
                     {"NumSelectionDims", std::to_string(layout.selected)},
                     {"Table", tableText(layout, j)}};
    if (extra)
      for (auto& setting : extra(j))
        params.push_back(setting);
    KRBlock* table = top.add("Interpolation_n-D", fmt::format("i{}", j) + nameEnding, params);
    int input = 1;
    for (int d = 1; d <= layout.dims; ++d) {
      wire(prelookups[static_cast<std::size_t>(d - 1)], 1, table, input++);
      if (d <= layout.dims - layout.selected)
        wire(prelookups[static_cast<std::size_t>(d - 1)], 2, table, input++);
    }
    wire(table, 1, sw, j + 2);
  }
  KRBlock* g = top.add("Gain", "g" + nameEnding, {{"Gain", "3"}});
  wire(sw, 1, top.add("Outport", "y"), 1);
  wire(sw, 1, g, 1);
  wire(g, 1, top.add("Outport", "y2"), 1);
  for (int k = 0; k < layout.moreReaders; ++k)
    wire(sw, 1, top.add("Outport", fmt::format("r{}", k)), 1);
}

/// Every input value of the sweep once for each switch position.
krharness::Stimulus stimulusFor(const Layout& layout) {
  krharness::Stimulus inputs;
  for (double u : sweep()) {
    for (int position = 0; position < layout.tables; ++position) {
      for (int d = 1; d <= layout.dims; ++d)
        inputs[fmt::format("u{}", d)].push_back(d == 1 ? u : 10 - u);
      inputs["sel"].push_back(layout.zeroBased ? position : position + 1);
    }
  }
  return inputs;
}

int countInterpolations(const krharness::DiagramView& view) {
  int count = 0;
  for (KRBlock* block : view.blocks(view.rootGraph()))
    count += krharness::typeName(block) == "Interpolation_n-D" ? 1 : 0;
  return count;
}

/// What one run of the refactoring changed.
struct InterpRun {
  int interpolationsBefore = 0;
  int interpolationsAfter = 0;
  /// Empty when the outputs after the change equal those before.
  std::string outputDifference;
  /// Engine records described, or command lines.
  std::vector<std::string> changes;
};

/// Compiles the diagram, builds its root context and runs the refactoring in `form`, excluding
/// the blocks named in `excluded`; returns the refactoring's changes, with the context checked.
std::vector<std::string> refactor(Builder& b, RefactoringOpts form, CommonSourceInterpolationXform& xform,
                                  const std::vector<std::string>& excluded = {}) {
  b.compile();
  qor::Ctx* ctx = buildContext(b.diagram());
  if (!ctx) {
    ADD_FAILURE() << "no context was built";
    return {};
  }
  std::set<double> handles;
  for (const std::string& name : excluded)
    handles.insert(b.block(name)->getHandle());
  xform.setExclusionSet(handles);
  std::string name = ctx->getName();
  xform.setCtxAndTopNtwPath(ctx, name, -1.0);
  xform.modelAnalysis();
  xform.modelRefactoring();
  EXPECT_EQ(kr::harness::checkContext(*ctx), std::vector<std::string>{});
  std::vector<std::string> changes =
      form == REFACTOR_ENGINE_CMDS ? describeRecords(xform.getEngineCmds()) : xform.getNumoraCmds();
  return changes;
}

/// The engine form applied to the compiled diagram by the engine-command visitor, the compiled
/// diagram simulated against the edited one.
InterpRun runEngineForm(Builder& b, const krharness::Stimulus& inputs, int steps) {
  InterpRun run;
  const auto before =
      krharness::simulate(b.diagram(), krharness::View::Edited, steps, inputs, b.environment());
  run.interpolationsBefore =
      countInterpolations(krharness::DiagramView(b.diagram(), krharness::View::Edited));
  CommonSourceInterpolationXform xform;
  run.changes = refactor(b, REFACTOR_ENGINE_CMDS, xform);
  if (!xform.getEngineCmds().empty()) {
    krQorToEngine::EngineCommandVisitor visitor(b.diagram()->getCompBd(false));
    for (auto& command : xform.getEngineCmds())
      command->accept(visitor);
    krQorToEngine::ApplyChanges apply;
    visitor.visit(apply);
  }
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx(krsvToStdString(b.diagram()->getName()));
  run.interpolationsAfter =
      countInterpolations(krharness::DiagramView(b.diagram(), krharness::View::Compiled));
  const auto after =
      krharness::simulate(b.diagram(), krharness::View::Compiled, steps, inputs, b.environment());
  run.outputDifference = krharness::compareTraces(before, after);
  return run;
}

/// The command-text form replayed on the edited diagram, simulated before and after.
InterpRun runTextForm(Builder& b, const krharness::Stimulus& inputs, int steps) {
  InterpRun run;
  const krharness::DiagramView edited(b.diagram(), krharness::View::Edited);
  const auto before =
      krharness::simulate(b.diagram(), krharness::View::Edited, steps, inputs, b.environment());
  run.interpolationsBefore = countInterpolations(edited);
  CommonSourceInterpolationXform xform(REFACTOR_NUMORA_CMDS);
  run.changes = refactor(b, REFACTOR_NUMORA_CMDS, xform);
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx(krsvToStdString(b.diagram()->getName()));
  krhost::testing::terminate(b.diagram());
  krharness::Replay(b.diagram()).run(run.changes);
  run.interpolationsAfter = countInterpolations(edited);
  const auto after =
      krharness::simulate(b.diagram(), krharness::View::Edited, steps, inputs, b.environment());
  run.outputDifference = krharness::compareTraces(before, after);
  return run;
}

TEST_F(LutTest, SwitchedTablesBecomeOneInterpolationInBothFormsAndComputeAlike) {
  struct Case {
    const char* what;
    Layout layout;
    std::function<Params(int)> extra;
  };
  const std::vector<Case> cases = {
      {"three 1-D tables", {}, {}},
      {"two tables, zero-based switch", {2, 1, 0, true}, {}},
      {"2-D tables", {3, 2, 0, false}, {}},
      {"2-D tables, the second dimension only selected", {4, 2, 1, false}, {}},
      {"flat, clipping tables",
       {},
       [](int) {
         return Params{{"InterpMethod", "Flat"}, {"ExtrapMethod", "Clip"}};
       }},
      {"tables stored alike under different texts",
       {},
       [](int j) {
         return j == 1 ? Params{{"TableDataTypeStr", "double"}} : Params{};
       }},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder b(fmt::format("switched{}", serial++));
    buildSwitchedTables(b, c.layout, c.extra);
    const krharness::Stimulus inputs = stimulusFor(c.layout);
    const int steps = static_cast<int>(inputs.at("sel").size());

    const InterpRun engine = runEngineForm(b, inputs, steps);
    EXPECT_EQ(engine.outputDifference, "");
    EXPECT_EQ(engine.interpolationsBefore, c.layout.tables);
    EXPECT_EQ(engine.interpolationsAfter, 1);

    const InterpRun text = runTextForm(b, inputs, steps);
    EXPECT_EQ(text.outputDifference, "");
    EXPECT_EQ(text.interpolationsBefore, c.layout.tables);
    EXPECT_EQ(text.interpolationsAfter, 1);
  }
}

/// A seeded switched-table diagram: its layout, the settings all its blocks share, and whether
/// one change keeps it as it is.
struct SeededCase {
  Layout layout;
  Params shared;
  /// Empty when the refactoring must rewrite the switch.
  std::string breaker;
  /// Ends the names of the blocks that the refactoring reads or rewrites.
  std::string nameEnding;
};

SeededCase seededCase(std::uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int count) { return static_cast<int>(random() % static_cast<std::uint32_t>(count)); };
  SeededCase c;
  c.layout.tables = 2 + pick(4);
  c.layout.dims = 1 + pick(2);
  c.layout.selected = pick(c.layout.dims + 1);
  c.layout.zeroBased = pick(2) == 1;
  c.layout.moreReaders = pick(3);
  const char* methods[] = {"Flat", "Linear point-slope", "Nearest", "Linear Lagrange", "Above"};
  c.shared = {{"InterpMethod", methods[pick(5)]}, {"ExtrapMethod", pick(2) == 0 ? "Clip" : "Linear"}};
  // Types that change values: the new block must take them.
  const char* types[] = {"double", "single"};
  c.shared.emplace_back("TableDataTypeStr", types[pick(2)]);
  c.shared.emplace_back("OutDataTypeStr", types[pick(2)]);
  const char* breakers[] = {"",
                            "",
                            "",
                            "a second reader",
                            "another table range",
                            "a limiting switch",
                            "a switch with a rate of its own"};
  c.breaker = breakers[pick(7)];
  const char* endings[] = {"\nz", " q'", "/x", "x'); delete_block('m", "/", "\r\n"};
  c.nameEnding = endings[pick(6)];
  return c;
}

/// Applies the change that keeps a seeded diagram as it is.
void breakCase(Builder& b, const SeededCase& c) {
  KRBlock* last = b.root()[fmt::format("i{}", c.layout.tables - 1) + c.nameEnding];
  KRBlock* sw = b.root()["sw" + c.nameEnding];
  if (c.breaker == "a second reader") {
    krhost::testing::addLine(b.root().graph(), last, 0, b.root().add("Outport", "extra"), 0);
  } else if (c.breaker == "another table range") {
    krhost::testing::setParam(last, "TableMax", "1000");
  } else if (c.breaker == "a limiting switch") {
    krhost::testing::setParam(sw, "OutMin", "-1000");
  } else if (c.breaker == "a switch with a rate of its own") {
    krhost::testing::setParam(sw, "SampleTime", "2");
  }
}

TEST_F(LutTest, SeededSwitchedTablesComputeAlikeInBothFormsWithOneInterpolationWhereAllowed) {
  int rewritten = 0;
  for (const std::uint32_t seed : seeds()) {
    const SeededCase c = seededCase(seed);
    SCOPED_TRACE(::testing::Message()
                 << "seed " << seed << " (KRQOR_SEEDS=" << seed << ":1): " << c.layout.tables << " tables of "
                 << c.layout.dims << " dimensions, " << c.layout.selected << " selected; "
                 << c.shared[0].second << ", " << c.shared[1].second << ", tables " << c.shared[2].second
                 << ", outputs " << c.shared[3].second << (c.breaker.empty() ? "" : "; " + c.breaker));
    Builder b(fmt::format("seed{}", seed));
    buildSwitchedTables(
        b, c.layout, [&](int) { return c.shared; }, c.nameEnding);
    breakCase(b, c);
    const krharness::Stimulus inputs = stimulusFor(c.layout);
    const int steps = static_cast<int>(inputs.at("sel").size());
    const int expected = c.breaker.empty() ? 1 : c.layout.tables;
    rewritten += c.breaker.empty() ? 1 : 0;

    const InterpRun engine = runEngineForm(b, inputs, steps);
    EXPECT_EQ(engine.outputDifference, "");
    EXPECT_EQ(engine.interpolationsAfter, expected);
    const InterpRun text = runTextForm(b, inputs, steps);
    EXPECT_EQ(text.outputDifference, "");
    EXPECT_EQ(text.interpolationsAfter, expected);
    krhost::testing::resetHost();
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(rewritten, 0) << "the seeds leave the refactoring nothing to do";
}

TEST_F(LutTest, TheNewBlockTakesTheOldInputsAndTheTablesBecomeConstantsOnTheSwitch) {
  Builder b("selected");
  const Layout layout{2, 2, 1, false};
  buildSwitchedTables(b, layout);
  const krharness::Stimulus inputs = stimulusFor(layout);
  const InterpRun run = runEngineForm(b, inputs, static_cast<int>(inputs.at("sel").size()));
  ASSERT_EQ(run.outputDifference, "");

  // Index and fraction of the first dimension, the index of the second, then the table.
  const krharness::DiagramView view(b.diagram(), krharness::View::Compiled);
  std::map<std::string, KRBlock*> made;
  for (KRBlock* block : view.blocks(view.rootGraph()))
    if (block->isSynthesized()) made[krsvToStdString(block->getName())] = block;
  ASSERT_EQ(made.size(), 3u) << krharness::listBlocks(view);
  KRBlock* merged = made.at("sw1");
  EXPECT_EQ(merged->getNumInputPorts(), 4);
  EXPECT_EQ(view.param(merged, "TableSource"), "Input port");
  EXPECT_EQ(krsvToStdString(view.source(merged->getInputPort(3))->getOwner()->getName()), "sw");
  for (int j = 0; j < 2; ++j) {
    KRBlock* constant = made.at(fmt::format("sw_constant_{}", j + 1));
    EXPECT_EQ(view.param(constant, "Value"), tableText(layout, j));
    EXPECT_EQ(view.param(constant, "OutDataTypeStr"), "double");
  }
  EXPECT_THAT(run.changes,
              ::testing::Not(::testing::Contains(::testing::StartsWith("RecordPortReplacement"))));
}

TEST_F(LutTest, EverySettingThatTheNewInterpolationAndConstantsTakeIsCopied) {
  struct Case {
    Params blocks;      ///< set on every interpolation block, a value other than the default
    const char* block;  ///< "merged" for the new interpolation block, "constant" for a Constant
    const char* param;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{}, "merged", "NumberOfTableDimensions", "1"},
      {{}, "merged", "TableSource", "Input port"},
      {{{"InterpMethod", "Nearest"}}, "merged", "InterpMethod", "Nearest"},
      {{{"ExtrapMethod", "Clip"}}, "merged", "ExtrapMethod", "Clip"},
      {{{"DiagnosticForOutOfRangeInput", "Error"}}, "merged", "DiagnosticForOutOfRangeInput", "Error"},
      {{{"RemoveProtectionIndex", "on"}}, "merged", "RemoveProtectionIndex", "on"},
      {{{"TableDataTypeStr", "single"}}, "merged", "TableDataTypeStr", "single"},
      {{{"TableMax", "[40]"}}, "merged", "TableMax", "[40]"},
      {{{"TableMin", "[-40]"}}, "merged", "TableMin", "[-40]"},
      {{{"OutDataTypeStr", "single"}}, "merged", "OutDataTypeStr", "single"},
      {{{"OutMax", "[50]"}}, "merged", "OutMax", "[50]"},
      {{{"OutMin", "[-50]"}}, "merged", "OutMin", "[-50]"},
      {{{"LockScale", "on"}}, "merged", "LockScale", "on"},
      {{{"RndMeth", "Zero"}}, "merged", "RndMeth", "Zero"},
      {{{"SaturateOnIntegerOverflow", "on"}}, "merged", "SaturateOnIntegerOverflow", "on"},
      {{{"CheckIndexInCode", "on"}}, "merged", "CheckIndexInCode", "on"},
      {{{"SampleTime", "1"}}, "merged", "SampleTime", "1"},
      {{{"InternalRulePriority", "Precision"}}, "merged", "InternalRulePriority", "Precision"},
      {{{"IntermediateResultsDataTypeStr", "single"}}, "merged", "IntermediateResultsDataTypeStr", "single"},
      {{}, "constant", "Value", "[2.5 4.5 10.5 20.5]"},  // the table of i1, which fed input 2
      {{{"TableDataTypeStr", "single"}}, "constant", "OutDataTypeStr", "single"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + " of " + c.block);
    Builder b(fmt::format("copy{}", serial++));
    const Layout layout{2, 1};
    buildSwitchedTables(b, layout, [&](int) { return c.blocks; });
    const krharness::Stimulus inputs = stimulusFor(layout);
    const InterpRun run = runEngineForm(b, inputs, static_cast<int>(inputs.at("sel").size()));
    ASSERT_EQ(run.interpolationsAfter, 1);
    const krharness::DiagramView view(b.diagram(), krharness::View::Compiled);
    std::map<std::string, KRBlock*> made;
    for (KRBlock* block : view.blocks(view.rootGraph()))
      if (block->isSynthesized()) made[krsvToStdString(block->getName())] = block;
    KRBlock* block = made.at(std::string(c.block) == "merged" ? "sw1" : "sw_constant_2");
    EXPECT_EQ(view.param(block, c.param), c.expected);
    krhost::testing::resetHost();
  }
}

TEST_F(LutTest, SwitchesThatTheInterpolationRefactoringMustLeaveAlone) {
  struct Case {
    const char* what;
    std::function<void(Builder&)> change;
    std::vector<std::string> excluded;
  };
  auto setAll = [](Builder& b, const Params& params) {
    for (const char* name : {"i0", "i1", "i2"})
      for (const auto& [key, value] : params)
        krhost::testing::setParam(b.block(name), key, value);
  };
  const std::vector<Case> cases = {
      {"an interpolation output read twice",
       [](Builder& b) {
         b.root().add("Outport", "extra");
         b.root().connect("i1 -> extra");
       },
       {}},
      {"different table ranges",
       [](Builder& b) { krhost::testing::setParam(b.block("i2"), "TableMax", "40"); },
       {}},
      {"different sample times",
       [](Builder& b) { krhost::testing::setParam(b.block("i0"), "SampleTime", "2"); },
       {}},
      {"a switch with a rate of its own",
       [](Builder& b) { krhost::testing::setParam(b.block("sw"), "SampleTime", "2"); },
       {}},
      {"interpolation blocks with one rate of their own",
       [&](Builder& b) {
         setAll(b, {{"SampleTime", "2"}});
       },
       {}},
      {"tables stored in different types",
       [](Builder& b) { krhost::testing::setParam(b.block("i1"), "TableDataTypeStr", "int8"); },
       {}},
      {"tables of different sizes",
       [](Builder& b) { krhost::testing::setParam(b.block("i2"), "Table", "[1 2 3 4 5]"); },
       {}},
      {"a table type that compiling decides",
       [&](Builder& b) {
         setAll(b, {{"OutDataTypeStr", "Inherit: Inherit via back propagation"}});
       },
       {}},
      {"a switch that converts its output",
       [](Builder& b) { krhost::testing::setParam(b.block("sw"), "OutDataTypeStr", "int8"); },
       {}},
      {"a switch that limits its output",
       [](Builder& b) { krhost::testing::setParam(b.block("sw"), "OutMax", "5"); },
       {}},
      {"index and fraction as a bus",
       [&](Builder& b) {
         setAll(b, {{"RequireIndexFractionAsBus", "on"}});
       },
       {}},
      {"tables from lookup table objects",
       [&](Builder& b) {
         setAll(b, {{"TableSpecification", "Lookup table object"}});
       },
       {}},
      {"tables from input ports",
       [&](Builder& b) {
         setAll(b, {{"TableSource", "Input port"}});
         b.root().add("Constant", "t", {{"Value", "[1 2 3 4]"}});
         b.root().connect("t -> i0/3, i1/3, i2/3");
       },
       {}},
      {"an undriven interpolation input",
       [](Builder& b) {
         krhost::testing::removeLine(b.diagram()->getRootGraph(), b.block("p1"), 1, b.block("i0"), 1);
       },
       {}},
      {"an undriven switch input",
       [](Builder& b) {
         krhost::testing::removeLine(b.diagram()->getRootGraph(), b.block("i2"), 0, b.block("sw"), 3);
       },
       {}},
      {"another PreLookup of the same settings",
       [](Builder& b) {
         b.root().add("PreLookup", "q", {{"BreakpointsData", "[0 1 2 5]"}});
         b.root().connect("u1 -> q");
         krhost::testing::removeLine(b.diagram()->getRootGraph(), b.block("p1"), 1, b.block("i1"), 1);
         b.root().connect("q/2 -> i1/2");
       },
       {}},
      {"an interpolation block fed by no PreLookup",
       [](Builder& b) {
         krhost::testing::removeLine(b.diagram()->getRootGraph(), b.block("p1"), 1, b.block("i0"), 1);
         krhost::testing::removeLine(b.diagram()->getRootGraph(), b.block("p1"), 1, b.block("i1"), 1);
         krhost::testing::removeLine(b.diagram()->getRootGraph(), b.block("p1"), 1, b.block("i2"), 1);
         b.root().connect("u1 -> i0/2, i1/2, i2/2");
       },
       {}},
      {"a masked interpolation block",
       [](Builder& b) {
         krhost::testing::setMask(b.block("i1"), {{"k", "1"}});
       },
       {}},
      {"a switch with one data input",
       [](Builder& b) {
         krhost::testing::removeBlock(b.block("i1"));
         krhost::testing::removeBlock(b.block("i2"));
         krhost::testing::setParam(b.block("sw"), "Inputs", "1");
       },
       {}},
      {"an excluded switch", {}, {"sw"}},
      {"an excluded interpolation block", {}, {"i2"}},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (RefactoringOpts form : {REFACTOR_ENGINE_CMDS, REFACTOR_NUMORA_CMDS}) {
      Builder b(fmt::format("alone{}", serial++));
      buildSwitchedTables(b, {});
      if (c.change) c.change(b);
      CommonSourceInterpolationXform xform(form);
      EXPECT_THAT(refactor(b, form, xform, c.excluded), ::testing::IsEmpty());
    }
  }
}

TEST_F(LutTest, OneSwitchThatFailsTheTestDropsTheSwitchesFoundBeforeIt) {
  // Two switched-table groups in one system; the second switch analysed fails or the first.
  for (bool firstFails : {false, true}) {
    SCOPED_TRACE(firstFails ? "the first switch fails" : "the second switch fails");
    Builder b(firstFails ? "firstfails" : "secondfails");
    buildSwitchedTables(b, {});
    auto& top = b.root();
    top.add("MultiPortSwitch", "sw2", {{"Inputs", "2"}});
    top.add("Interpolation_n-D", "k0", {{"NumberOfTableDimensions", "1"}, {"Table", "[1 2 3 4]"}});
    top.add("Interpolation_n-D", "k1", {{"NumberOfTableDimensions", "1"}, {"Table", "[4 3 2 1]"}});
    top.add("Outport", "z");
    top.connect({"sel -> sw2/1", "p1/1 -> k0/1, k1/1", "p1/2 -> k0/2, k1/2", "k0 -> sw2/2", "k1 -> sw2/3",
                 "sw2 -> z"});
    // The switches are analysed in the order they were made: sw, then sw2.
    krhost::testing::setParam(b.block(firstFails ? "sw" : "sw2"), "OutMax", "5");
    CommonSourceInterpolationXform xform;
    const auto records = refactor(b, REFACTOR_ENGINE_CMDS, xform);
    if (firstFails)
      EXPECT_THAT(records, ::testing::Contains(::testing::StartsWith("InsertBlock")));
    else
      EXPECT_THAT(records, ::testing::IsEmpty());
  }
}

TEST_F(LutTest, OneInterpolationRefactoringServesTwoContextsInTurn) {
  // Each context is removed before the next is built, so the second may reuse the memory of the
  // first: nothing of the first may be taken for the second.
  CommonSourceInterpolationXform xform;
  int lastLabel = -1;
  for (const char* name : {"first", "second"}) {
    SCOPED_TRACE(name);
    Builder b(name);
    buildSwitchedTables(b, {});
    const krharness::Stimulus inputs = stimulusFor({});
    const int steps = static_cast<int>(inputs.at("sel").size());
    const auto before =
        krharness::simulate(b.diagram(), krharness::View::Edited, steps, inputs, b.environment());
    xform.getEngineCmds().clear();
    const auto records = refactor(b, REFACTOR_ENGINE_CMDS, xform);
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string& line) { return line.rfind("LabelCommand", 0) == 0; }),
              1 + 3 + 1 + 2)  // the switch, the blocks replaced, the PreLookup, the readers
        << fmt::format("{}", fmt::join(records, "\n"));
    // The label counter goes on: no label of this context repeats one of the context before.
    int largest = lastLabel;
    for (const auto& command : xform.getEngineCmds())
      if (const auto* label = dynamic_cast<const krQorToEngine::LabelCommand*>(command.get())) {
        EXPECT_GT(label->getLabel(), lastLabel);
        largest = std::max(largest, label->getLabel());
      }
    lastLabel = largest;
    // The object keeps nothing of the context it has refactored: a block labelled there is
    // labelled afresh, and no port block is remembered.
    EXPECT_TRUE(xform.getPort2BlkMap().empty());
    qor::Network* top = qor::QorIxtDriver::getQorGlobalCtx()->findCtx(name)->getTopNetwork();
    for (auto it = top->comps_begin(); it != top->comps_end(); ++it) {
      if ((*it)->getName() != "sw") continue;
      const std::size_t recorded = xform.getEngineCmds().size();
      xform.getLabel(*it);
      EXPECT_EQ(xform.getEngineCmds().size(), recorded + 1);
      if (xform.getEngineCmds().size() > recorded) xform.getEngineCmds().pop_back();
    }
    krQorToEngine::EngineCommandVisitor visitor(b.diagram()->getCompBd(false));
    for (auto& command : xform.getEngineCmds())
      command->accept(visitor);
    krQorToEngine::ApplyChanges apply;
    visitor.visit(apply);
    qor::QorIxtDriver::getQorGlobalCtx()->removeCtx(name);
    const auto after =
        krharness::simulate(b.diagram(), krharness::View::Compiled, steps, inputs, b.environment());
    EXPECT_EQ(krharness::compareTraces(before, after), "");
  }
}

}  // namespace
}  // namespace lut_test

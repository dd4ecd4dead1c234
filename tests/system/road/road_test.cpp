// The refactorings one after another on one model, as a user runs them: the data stores are
// eliminated and the loose ports carried up through the scripting classes, each returned set
// of lines replayed on the diagram, and then the diagram is compiled with
// "OptimizeLUTsWithCommonBPs" on. Every step must leave the model computing what it computed
// before, and each must make its change: no store left, the loose ports at the top level, fewer
// breakpoint searches. The block names hold quotes, slashes, line breaks and text beyond ASCII.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/nx.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/check.h"
#include "harness/replay.h"
#include "harness/searches.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "ir/qor.h"
#include "scripting/entry_points.h"
#include "testing/engine.h"
#include "testing/objects.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using krharness::Builder;
using krharness::DiagramView;
using krharness::SubsystemKind;
using krharness::SystemBuilder;
using krharness::View;

// The names of the model; each holds at least one character that paths, command text or the
// conversions between UTF-16 and UTF-8 must carry unchanged.
const std::string kSpeed = "n/min";
const std::string kLoad = "Last \"rel\"";
const std::string kMemory = "trim's\nmemory";
const std::string kTrimRead = "trim/read";
const std::string kAdapt = "adapt 'Zündung'";
const std::string kTrimWrite = "store\ntrim";
const std::string kFuelMap = "Kraftstoff/Ölmenge";
const std::string kSparkMap = "spark's map";
const std::string kInner = "inner \u6e29\u5ea6/\u03a9";
const std::string kInnerMapA = "a'\nmap";
const std::string kInnerMapB = "b/map";
const std::string kProbe = "probe's/\u00fc";
const std::string kDeep = "deep\nsub";
const std::string kDeepProbe = "tief's \u00df";
const std::string kFuelOut = "fuel/out";
const std::string kSparkOut = "spark \"out\"";
const std::string kInnerOut = "inner's\nout";
/// A block of the top level that holds the deep probe's name: carried up, the probe takes the
/// name with a number.
const std::string kTaken = kDeepProbe;
const std::string kDeepProbeAtTop = kDeepProbe + "1";

/// One map over the trimmed load; the maps of one system share the breakpoints.
krharness::Params map(const std::string& table) {
  return {{"NumberOfTableDimensions", "1"},
          {"BreakpointsForDimension1", "[0 0.5 1 2]"},
          {"Table", table},
          {"ExtrapMethod", "Clip"}};
}

void wire(const SystemBuilder& sys, KRBlock* src, int srcPort, KRBlock* dst, int dstPort) {
  kt::addLine(sys.graph(), src, srcPort - 1, dst, dstPort - 1);
}

/// Whether the probes are loose, as the model is refactored, or wired up to Outports of the top
/// level by hand, as the refactoring should leave them.
enum class Probes { Loose, Wired };

/// trim += 0.1 * (speed / 1000 - trim) while load > 0.8: an action subsystem that the If
/// "high?" runs.
void addTrimAdaptation(SystemBuilder& top, KRBlock* speed, KRBlock* load) {
  KRBlock* high = top.add("If", "high?", {{"IfExpression", "u1 > 0.8"}, {"ShowElse", "off"}});
  SystemBuilder adapt = top.subsystem(kAdapt, SubsystemKind::Action);
  KRBlock* e = adapt.add("Inport", "e");
  KRBlock* old = adapt.add("DataStoreRead", "old/trim", {{"DataStoreName", "trim"}});
  KRBlock* scale = adapt.add("Gain", "per 1000", {{"Gain", "0.001"}});
  KRBlock* error = adapt.add("Sum", "error's", {{"Inputs", "+-"}});
  KRBlock* rate = adapt.add("Gain", "rate\n0.1", {{"Gain", "0.1"}});
  KRBlock* next = adapt.add("Sum", "next", {{"Inputs", "++"}});
  KRBlock* write = adapt.add("DataStoreWrite", kTrimWrite, {{"DataStoreName", "trim"}});
  wire(adapt, e, 1, scale, 1);
  wire(adapt, scale, 1, error, 1);
  wire(adapt, old, 1, error, 2);
  wire(adapt, error, 1, rate, 1);
  wire(adapt, old, 1, next, 1);
  wire(adapt, rate, 1, next, 2);
  wire(adapt, next, 1, write, 1);
  wire(top, load, 1, high, 1);
  wire(top, speed, 1, adapt.owner(), 1);
  top.connect("high?/1 -> " + kAdapt + "/Ifaction");
}

/// The two maps of the top level over the load trimmed by the store; returns the trimmed load.
KRBlock* addTopMaps(SystemBuilder& top, KRBlock* load) {
  KRBlock* read = top.add("DataStoreRead", kTrimRead, {{"DataStoreName", "trim"}});
  KRBlock* trimmed = top.add("Product", "trimmed/load", {{"Inputs", "**"}});
  wire(top, load, 1, trimmed, 1);
  wire(top, read, 1, trimmed, 2);
  KRBlock* fuel = top.add("Lookup_n-D", kFuelMap, map("[2 4 6 9]"));
  KRBlock* spark = top.add("Lookup_n-D", kSparkMap, map("[30 24 18 10]"));
  KRBlock* fuelOut = top.add("Outport", kFuelOut);
  KRBlock* sparkOut = top.add("Outport", kSparkOut);
  wire(top, trimmed, 1, fuel, 1);
  wire(top, trimmed, 1, spark, 1);
  wire(top, fuel, 1, fuelOut, 1);
  wire(top, spark, 1, sparkOut, 1);
  return trimmed;
}

/// A step counter kept in a second store, read before it is written; returns the trimmed load
/// plus a tenth of the count, for the maps of the atomic subsystem.
KRBlock* addStepCounter(SystemBuilder& top, KRBlock* trimmed) {
  top.add("DataStoreMemory", "count\tmemory", {{"DataStoreName", "count"}, {"InitialValue", "0"}});
  KRBlock* count = top.add("DataStoreRead", "\u00e9lu 'n'", {{"DataStoreName", "count"}});
  KRBlock* increment = top.add("Constant", "+1/step", {{"Value", "1"}});
  KRBlock* counted = top.add("Sum", "count\r\nnext", {{"Inputs", "++"}});
  KRBlock* store = top.add("DataStoreWrite", "\u00e9crire/'n'", {{"DataStoreName", "count"}});
  wire(top, count, 1, counted, 1);
  wire(top, increment, 1, counted, 2);
  wire(top, counted, 1, store, 1);
  KRBlock* scaled = top.add("Gain", "tenth's", {{"Gain", "0.1"}});
  KRBlock* loadPlusCount = top.add("Sum", "load+count", {{"Inputs", "++"}});
  wire(top, count, 1, scaled, 1);
  wire(top, trimmed, 1, loadPlusCount, 1);
  wire(top, scaled, 1, loadPlusCount, 2);
  return loadPlusCount;
}

/// The atomic subsystem with two maps and a probe, and the virtual one below it whose probe
/// also reads the store.
struct InnerSystems {
  SystemBuilder inner;
  SystemBuilder deep;
};

InnerSystems addInnerMaps(SystemBuilder& top) {
  SystemBuilder inner = top.subsystem(kInner, SubsystemKind::Atomic);
  KRBlock* x = inner.add("Inport", "x");
  KRBlock* mapA = inner.add("Lookup_n-D", kInnerMapA, map("[1 2 3 4]"));
  KRBlock* mapB = inner.add("Lookup_n-D", kInnerMapB, map("[8 6 4 2]"));
  KRBlock* sum = inner.add("Sum", "a+b", {{"Inputs", "++"}});
  KRBlock* y = inner.add("Outport", "y");
  KRBlock* doubled = inner.add("Gain", "twice's", {{"Gain", "2"}});
  KRBlock* probe = inner.add("Outport", kProbe);
  wire(inner, x, 1, mapA, 1);
  wire(inner, x, 1, mapB, 1);
  wire(inner, mapA, 1, sum, 1);
  wire(inner, mapB, 1, sum, 2);
  wire(inner, sum, 1, y, 1);
  wire(inner, x, 1, doubled, 1);
  wire(inner, doubled, 1, probe, 1);
  SystemBuilder deep = inner.subsystem(kDeep);
  KRBlock* d = deep.add("Inport", "d");
  KRBlock* deepRead = deep.add("DataStoreRead", "deep's\nread", {{"DataStoreName", "trim"}});
  KRBlock* offset = deep.add("Sum", "minus/plus", {{"Inputs", "-+"}});
  KRBlock* deepProbe = deep.add("Outport", kDeepProbe);
  wire(deep, d, 1, offset, 1);
  wire(deep, deepRead, 1, offset, 2);
  wire(deep, offset, 1, deepProbe, 1);
  wire(inner, x, 1, deep.owner(), 1);
  return {inner, deep};
}

/// A controller whose load is trimmed by a learned factor kept in a data store, which an
/// action subsystem adapts while the load is high; two maps of the trimmed load at the top and
/// two in an atomic subsystem; and two probes, Outports of subsystems that nothing outside
/// reads, one of them two levels down, where it also reads the store.
void buildModel(Builder& b, Probes probes) {
  auto& top = b.root();
  KRBlock* speed = top.add("Inport", kSpeed);
  KRBlock* load = top.add("Inport", kLoad);
  top.add("DataStoreMemory", kMemory, {{"DataStoreName", "trim"}, {"InitialValue", "1"}});
  addTrimAdaptation(top, speed, load);
  KRBlock* trimmed = addTopMaps(top, load);
  KRBlock* loadPlusCount = addStepCounter(top, trimmed);
  auto [inner, deep] = addInnerMaps(top);

  KRBlock* innerOut = top.add("Outport", kInnerOut);
  wire(top, loadPlusCount, 1, inner.owner(), 1);
  wire(top, inner.owner(), 1, innerOut, 1);
  KRBlock* taken = top.add("Constant", kTaken, {{"Value", "7"}});
  wire(top, taken, 1, top.add("Terminator", "sink"), 1);

  if (probes == Probes::Wired) {
    KRBlock* innerDeep = inner.add("Outport", kDeepProbe);
    wire(inner, deep.owner(), 1, innerDeep, 1);
    wire(top, inner.owner(), 2, top.add("Outport", kProbe), 1);
    wire(top, inner.owner(), 3, top.add("Outport", kDeepProbeAtTop), 1);
  }
}

const krharness::Stimulus kInputs{{kSpeed, {800, 2000, 3500, 5000, 6000, 4000, 2500, 1200}},
                                  {kLoad, {0.3, 0.9, 1.2, 0.95, 0.5, 1.1, 0.85, 0.2}}};
constexpr int kSteps = 8;

int countOfType(const DiagramView& view, const krGraph* graph, InternalBlockTypeEnum type) {
  int count = 0;
  for (KRBlock* block : view.blocks(graph)) {
    count += block->getBlockType() == type ? 1 : 0;
    if (const krGraph* nested = get_subsystem_graph_graphical_time(block))
      count += countOfType(view, nested, type);
  }
  return count;
}

/// The command lines in field "Xform_Cmds" of a refactoring's result.
std::vector<std::string> commandLines(const nxArray_tag* result) {
  std::vector<std::string> lines;
  const nxArray_tag* commands = nxGetField(result, 0, "Xform_Cmds");
  for (nxSize i = 0; commands != nullptr && i < nxGetNumberOfElements(commands); ++i)
    lines.push_back(nxArrayToStdString(nxGetCell(commands, i)));
  return lines;
}

/// A 1-by-n cell array that takes over `cells`.
nx::ArrayPtr cellRow(const std::vector<nxArray_tag*>& cells) {
  nx::ArrayPtr row(nxCreateCellMatrix(1, cells.size()));
  for (std::size_t i = 0; i < cells.size(); ++i)
    nxSetCell(row.get(), i, cells[i]);
  return row;
}

/// An n-by-1 cell array that takes over `cells`: the arguments of "DSMEliminate" hold one
/// group a row.
nx::ArrayPtr cellColumn(const std::vector<nxArray_tag*>& cells) {
  nx::ArrayPtr row(nxCreateCellMatrix(cells.size(), 1));
  for (std::size_t i = 0; i < cells.size(); ++i)
    nxSetCell(row.get(), i, cells[i]);
  return row;
}

/// One group per store, in `memories` order: its memory, then its reads and writes in the
/// order in which a step runs them.
nx::ArrayPtr storeGroups(Builder& b, const std::vector<std::string>& memories) {
  const krharness::Simulator simulator(b.diagram(), View::Edited, b.environment());
  const DiagramView edited(b.diagram(), View::Edited);
  std::vector<nxArray_tag*> groups;
  for (const std::string& memory : memories) {
    KRBlock* block = b.root()[memory];
    const std::string store = edited.param(block, "DataStoreName");
    std::vector<double> handles{block->getHandle()};
    for (KRBlock* access : simulator.executionOrder())
      if ((access->getBlockType() == KRBLK_DataStoreRead || access->getBlockType() == KRBLK_DataStoreWrite) &&
          edited.param(access, "DataStoreName") == store)
        handles.push_back(access->getHandle());
    nxArray_tag* row = nxCreateDoubleMatrix(1, handles.size(), nxREAL);
    std::copy(handles.begin(), handles.end(), nxGetPr(row));
    groups.push_back(cellRow({row}).release());
  }
  return cellColumn(groups);
}

/// The result of a scripting call that must succeed.
kt::CallResult succeeded(kt::CallResult result, const char* what) {
  EXPECT_TRUE(result.ok()) << what << ": " << result.message();
  if (!result.ok()) throw std::runtime_error(what);
  return result;
}

/// The order in which a user runs the two scripted refactorings before compiling.
enum class Order { StoresFirst, PortsFirst };

class Road : public ::testing::TestWithParam<Order> {
 protected:
  void SetUp() override {
    kt::resetHost();
    NMInitialize_kr_qor_creator();
    // What the model computes, with the probes wired by hand.
    {
      Builder wired("wired");
      buildModel(wired, Probes::Wired);
      expected_ = krharness::simulate(wired.diagram(), View::Edited, kSteps, kInputs, wired.environment());
    }
    b_ = std::make_unique<Builder>(kModel);
    buildModel(*b_, Probes::Loose);
    before_ = simulate(View::Edited);
  }
  void TearDown() override { kt::resetHost(); }

  krharness::Trace simulate(View view) {
    return krharness::simulate(b_->diagram(), view, kSteps, kInputs, b_->environment());
  }
  /// What the diagram must compute now: as before, and with the probes once they are carried.
  const krharness::Trace& now() const { return carried_ ? expected_ : before_; }

  /// Replays `lines` on the diagram, failing the test at a refused line.
  void replay(const std::vector<std::string>& lines) {
    try {
      krharness::replay(b_->diagram(), lines);
    } catch (const krharness::ReplayError& e) {
      FAIL() << e.what();
    }
  }

  /// The two stores, through "ModelXform_DSM" on the context that a scripting "Creator" built
  /// of the diagram as it is now.
  void eliminateStores() {
    b_->compile();
    const kt::CallResult creator = succeeded(kt::constructObject("Korvel.KRQOR.Creator", {0}), "Creator");
    succeeded(kt::callMethod(creator.value(), "invoke", {b_->diagram()->getHandle()}), "invoke");
    kt::terminate(b_->diagram());
    const nx::ArrayPtr groups = storeGroups(*b_, {kMemory, "count\tmemory"});
    const nx::ArrayPtr modes = cellColumn(
        {cellRow({nxCreateDoubleScalar(2)}).release(), cellRow({nxCreateDoubleScalar(2)}).release()});
    const nx::ArrayPtr names = cellColumn({nxCreateCellMatrix(1, 0), nxCreateCellMatrix(1, 0)});
    const nx::ArrayPtr none(nxCreateCellMatrix(0, 0));
    const kt::CallResult eliminated =
        succeeded(kt::callStaticMethod("Korvel.KRQOR.ModelXform_DSM", "DSMEliminate",
                                       {groups, kModel, modes, names, "", none, none}),
                  "DSMEliminate");
    qor::Ctx* ctx = qor::QorIxtDriver::getQorGlobalCtx()->findCtx(kModel);
    ASSERT_NE(ctx, nullptr);
    EXPECT_THAT(kr::harness::checkContext(*ctx), ::testing::IsEmpty());
    replay(commandLines(eliminated.value()));
    // The context is the caller's; the compile-time refactoring builds its own.
    qor::QorIxtDriver::getQorGlobalCtx()->removeCtx(kModel);
    ASSERT_FALSE(HasFatalFailure());

    const DiagramView edited(b_->diagram(), View::Edited);
    EXPECT_EQ(countOfType(edited, edited.rootGraph(), KRBLK_DataStoreMemory) +
                  countOfType(edited, edited.rootGraph(), KRBLK_DataStoreRead) +
                  countOfType(edited, edited.rootGraph(), KRBLK_DataStoreWrite),
              0)
        << krharness::listBlocks(edited);
    const krharness::Trace after = simulate(View::Edited);
    EXPECT_EQ(krharness::compareTraces(now(), after), "") << krharness::toString(after);
  }

  /// The loose ports, through "ModelXform_IOPorts" on the diagram.
  void carryPorts() {
    const kt::CallResult carried =
        succeeded(kt::callStaticMethod("Korvel.KRQOR.ModelXform_IOPorts", "RefactorIOPorts",
                                       {b_->diagram()->getHandle()}),
                  "RefactorIOPorts");
    replay(commandLines(carried.value()));
    ASSERT_FALSE(HasFatalFailure());
    carried_ = true;
    // The probes reach the top level after the other Outports, as wiring them by hand does.
    const krharness::Trace after = simulate(View::Edited);
    EXPECT_EQ(krharness::compareTraces(now(), after), "") << krharness::toString(after);
  }

  /// Compiled with the lookup-table refactoring on, as a host compiles.
  void compileSharingSearches() {
    const DiagramView edited(b_->diagram(), View::Edited);
    const int searchesBefore = krharness::countSearches(edited);
    kt::addCompileRegistrar(&kr_qor_cpp_regfcn::RegisterKRQORCompBdEvents);
    kt::setFeature("OptimizeLUTsWithCommonBPs", 1);
    b_->compile();
    const DiagramView compiled(b_->diagram(), View::Compiled);
    EXPECT_EQ(krharness::countSearches(compiled), searchesBefore - 2) << krharness::listBlocks(compiled);
    const krharness::Trace fromCompiled = simulate(View::Compiled);
    EXPECT_EQ(krharness::compareTraces(now(), fromCompiled), "") << krharness::toString(fromCompiled);
  }

  static constexpr const char* kModel = "road's";
  std::unique_ptr<Builder> b_;
  krharness::Trace expected_;
  krharness::Trace before_;
  bool carried_ = false;
};

TEST_P(Road, TheRefactoringsInTurnKeepWhatTheModelComputes) {
  ASSERT_EQ(before_.outports.size(), 3U) << krharness::toString(before_);
  ASSERT_EQ(expected_.outports.size(), 5U) << krharness::toString(expected_);
  if (GetParam() == Order::StoresFirst) {
    ASSERT_NO_FATAL_FAILURE(eliminateStores());
    ASSERT_NO_FATAL_FAILURE(carryPorts());
  } else {
    ASSERT_NO_FATAL_FAILURE(carryPorts());
    ASSERT_NO_FATAL_FAILURE(eliminateStores());
  }
  compileSharingSearches();
}

INSTANTIATE_TEST_SUITE_P(Orders, Road, ::testing::Values(Order::StoresFirst, Order::PortsFirst),
                         [](const ::testing::TestParamInfo<Order>& order) {
                           return order.param == Order::StoresFirst ? "StoresFirst" : "PortsFirst";
                         });

}  // namespace

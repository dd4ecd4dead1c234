// A tour of kr_qor on a small engine controller: two maps looked up by engine speed and load,
// and a fuel trim kept in a data store that the controller reads and adapts every step. The
// tour loads the plug-in as a host does and lets the stand-in drive it; where another library
// would call the plug-in's exported refactorings, the tour calls them as that library does.
// Each stop prints what it shows; the tour exits with 1 when a stop finds something wrong.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "arrays/nx.h"
#include "creator/options.h"
#include "creator/qor_creator.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/plugin.h"
#include "harness/replay.h"
#include "harness/searches.h"
#include "harness/simulator.h"
#include "ir/qor.h"
#include "lut/interp_xform.h"
#include "scripting/entry_points.h"
#include "testing/engine.h"
#include "testing/objects.h"
#include "testing/services.h"

#ifndef KRQOR_PLUGIN_PATH
#error "the build passes the plug-in's path as KRQOR_PLUGIN_PATH"
#endif

namespace {

using krharness::Builder;
using krharness::DiagramView;
using krharness::View;

/// Lookup tables over speed (rows) and load (columns) with the same breakpoints.
krharness::Params map(const std::string& table) {
  return {{"NumberOfTableDimensions", "2"},
          {"BreakpointsForDimension1", "[1000 3000 5000]"},
          {"BreakpointsForDimension2", "[0.2 0.6 1.0]"},
          {"Table", table},
          {"ExtrapMethod", "Clip"}};
}

void buildController(Builder& b) {
  auto& top = b.root();
  for (const char* input : {"rpm", "load", "lambda"})
    top.add("Inport", input);
  top.add("Lookup_n-D", "fuel_map", map("[2 4 6; 3 6 9; 4 8 12]"));
  top.add("Lookup_n-D", "spark_map", map("[10 8 6; 20 16 12; 30 24 18]"));
  top.add("DataStoreMemory", "trim_mem", {{"DataStoreName", "trim"}, {"InitialValue", "1"}});
  top.add("DataStoreRead", "trim_read", {{"DataStoreName", "trim"}});
  top.add("Product", "fuel_cmd", {{"Inputs", "**"}});
  // The trim learns from the measured air-fuel ratio: trim += 0.1 * (1 - lambda).
  top.add("Constant", "one", {{"Value", "1"}});
  top.add("Sum", "lambda_error", {{"Inputs", "+-"}});
  top.add("Gain", "learn_rate", {{"Gain", "0.1"}});
  top.add("Sum", "trim_next", {{"Inputs", "++"}});
  top.add("DataStoreWrite", "trim_write", {{"DataStoreName", "trim"}});
  for (const char* output : {"fuel", "spark", "trim"})
    top.add("Outport", output);
  top.connect({"rpm -> fuel_map/1, spark_map/1", "load -> fuel_map/2, spark_map/2", "fuel_map -> fuel_cmd/1",
               "trim_read -> fuel_cmd/2, trim_next/1, trim", "one -> lambda_error/1",
               "lambda -> lambda_error/2", "lambda_error -> learn_rate", "learn_rate -> trim_next/2",
               "trim_next -> trim_write", "fuel_cmd -> fuel", "spark_map -> spark"});
}

void printTrace(const krharness::Stimulus& inputs, const krharness::Trace& trace) {
  std::string header = fmt::format("{:>5}", "step");
  for (const auto& [name, values] : inputs)
    header += fmt::format("{:>9}", name);
  header += "  |";
  for (const auto& series : trace.outports)
    header += fmt::format("{:>9}", series.name);
  std::puts(header.c_str());
  for (std::size_t k = 0; k < trace.outports.front().steps.size(); ++k) {
    std::string row = fmt::format("{:>5}", k);
    for (const auto& [name, values] : inputs)
      row += fmt::format("{:>9.4g}", values[k]);
    row += "  |";
    for (const auto& series : trace.outports)
      row += fmt::format("{:>9.4g}", series.steps[k].front());
    std::puts(row.c_str());
  }
}

/// The largest difference between two traces; infinity when they differ in shape.
double largestDifference(const krharness::Trace& a, const krharness::Trace& b) {
  if (a.outports.size() != b.outports.size()) return HUGE_VAL;
  double largest = 0;
  for (std::size_t o = 0; o < a.outports.size(); ++o) {
    const auto& x = a.outports[o].steps;
    const auto& y = b.outports[o].steps;
    if (x.size() != y.size()) return HUGE_VAL;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (x[k].size() != y[k].size()) return HUGE_VAL;
      for (std::size_t e = 0; e < x[k].size(); ++e)
        largest = std::max(largest, std::abs(x[k][e] - y[k][e]));
    }
  }
  return largest;
}

/// Spark advance from one of three maps over engine speed, chosen by the fuel in the tank: each
/// map is an interpolation block on one shared search of the speed.
void buildAdvance(Builder& b) {
  auto& top = b.root();
  top.add("Inport", "rpm");
  top.add("Inport", "fuel");
  top.add("PreLookup", "rpm_search", {{"BreakpointsData", "[1000 3000 5000]"}});
  top.add("MultiPortSwitch", "by_fuel", {{"Inputs", "3"}});
  const char* maps[][2] = {{"petrol", "[10 20 30]"}, {"ethanol", "[12 25 36]"}, {"gas", "[14 28 40]"}};
  for (int k = 0; k < 3; ++k) {
    top.add("Interpolation_n-D", maps[k][0], {{"NumberOfTableDimensions", "1"}, {"Table", maps[k][1]}});
    top.connect({fmt::format("rpm_search/1 -> {}/1", maps[k][0]),
                 fmt::format("rpm_search/2 -> {}/2", maps[k][0]),
                 fmt::format("{} -> by_fuel/{}", maps[k][0], k + 2)});
  }
  top.add("Gain", "to_rad", {{"Gain", "0.0174533"}});
  top.add("Outport", "deg");
  top.add("Outport", "rad");
  top.connect({"rpm -> rpm_search", "fuel -> by_fuel/1", "by_fuel -> deg, to_rad", "to_rad -> rad"});
}

int countInterpolations(const DiagramView& view) {
  int count = 0;
  for (KRBlock* block : view.blocks(view.rootGraph()))
    count += block->getBlockType() == KRBLK_Interpolation ? 1 : 0;
  return count;
}

/// The interpolation refactoring as another library runs it, in command-text form: the maps
/// behind the switch become one interpolation block whose table the switch selects.
int interpolationStop() {
  std::puts("\n== Another library's refactoring: maps behind a switch become one interpolation ==");
  Builder b("advance");
  buildAdvance(b);
  const DiagramView edited(b.diagram(), View::Edited);
  const krharness::Stimulus inputs{{"fuel", {1, 2, 3, 1, 2, 3}},
                                   {"rpm", {800, 1500, 3000, 4200, 6000, 2500}}};
  const int steps = 6;
  const auto before = krharness::simulate(b.diagram(), View::Edited, steps, inputs, b.environment());
  const int interpolationsBefore = countInterpolations(edited);

  b.compile();
  kr_qor::Context options;
  kr_qor::qor_creator creator;
  creator.init(&options);
  creator.create(b.diagram());
  kr_qor::CommonSourceInterpolationXform xform(REFACTOR_NUMORA_CMDS);
  xform.setTopCtx(creator.getCurrentCtx());
  xform.modelAnalysis();
  xform.modelRefactoring();
  const std::vector<std::string> lines = xform.getNumoraCmds();
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx("advance");
  std::printf("The refactoring returns %zu command lines, among them:\n", lines.size());
  for (const std::string& line : lines)
    if (line.find("addBlock") != std::string::npos || line.find("'Value'") != std::string::npos)
      std::printf("  %s\n", line.c_str());

  krhost::testing::terminate(b.diagram());
  krharness::replay(b.diagram(), lines);
  const auto after = krharness::simulate(b.diagram(), View::Edited, steps, inputs, b.environment());
  printTrace(inputs, after);
  const int interpolationsAfter = countInterpolations(edited);
  std::printf("Interpolation blocks: %d before, %d after the lines were run.\n", interpolationsBefore,
              interpolationsAfter);
  if (const std::string difference = krharness::compareTraces(before, after); !difference.empty()) {
    std::printf("the edited diagram computes otherwise after the lines: %s\n", difference.c_str());
    return 1;
  }
  if (interpolationsAfter != 1) {
    std::puts("the maps were not merged into one interpolation block");
    return 1;
  }
  return 0;
}

/// The lines of one system: the inputs that something drives.
int countLines(const krGraph* graph) {
  int lines = 0;
  for (const KRBlock* block : graph->getBlocks())
    for (int i = 0; i < block->getNumInputPorts(); ++i)
      lines += krhost::testing::graphicalSource(block->getInputPort(i)) != nullptr;
  return lines;
}

/// A script's round trip: a "Creator" builds the context of the diagram as it was compiled, its
/// maps on shared searches, and draws it into the empty diagram "gen_engine_ctrl", which must
/// search as seldom and compute what the diagram does.
int roundTrip(Builder& b, const krharness::Stimulus& inputs, const krharness::Trace& expected, int searches) {
  namespace kt = krhost::testing;
  std::puts("\n== Round trip: the context drawn back into a diagram ==");
  const kt::CallResult creator = kt::constructObject("Korvel.KRQOR.Creator", {0});
  if (!creator.ok()) throw std::runtime_error("no Creator: " + creator.message());
  const kt::CallResult built = kt::callMethod(creator.value(), "invoke", {b.diagram()->getHandle()});
  if (!built.ok()) throw std::runtime_error("invoke: " + built.message());
  KRRootBD* drawn = kt::newDiagram("gen_" + krsvToStdString(b.diagram()->getName()));
  const kt::CallResult generated = kt::callMethod(creator.value(), "generateModel");
  if (!generated.ok()) throw std::runtime_error("generateModel: " + generated.message());
  const DiagramView view(drawn, View::Edited);
  const int drawnSearches = krharness::countSearches(view);
  std::printf("%s holds %zu blocks, %d lines and %d breakpoint searches.\n",
              krsvToStdString(drawn->getName()).c_str(), drawn->getRootGraph()->getBlocks().size(),
              countLines(drawn->getRootGraph()), drawnSearches);
  if (drawnSearches != searches) {
    std::printf("the drawn diagram has %d breakpoint searches where the compiled one has %d\n", drawnSearches,
                searches);
    return 1;
  }
  const auto trace = krharness::simulate(
      drawn, View::Edited, static_cast<int>(expected.outports.front().steps.size()), inputs, b.environment());
  if (const std::string difference = krharness::compareTraces(expected, trace); !difference.empty()) {
    std::printf("the drawn diagram computes otherwise: %s\n", difference.c_str());
    return 1;
  }
  std::puts("The drawn diagram computes what the diagram as edited does.");
  return 0;
}

/// A call of a scripting method that the stop needs; throws with its message when it fails.
krhost::testing::CallResult orThrow(krhost::testing::CallResult result, const char* what) {
  if (!result.ok()) throw std::runtime_error(fmt::format("{}: {}", what, result.message()));
  return result;
}

/// The lines of a refactoring's result structure.
std::vector<std::string> commandLines(const nxArray_tag* result) {
  std::vector<std::string> lines;
  const nxArray_tag* commands = nxGetField(result, 0, "Xform_Cmds");
  for (nxSize i = 0; i < nxGetNumberOfElements(commands); ++i)
    lines.push_back(nxArrayToStdString(nxGetCell(commands, i)));
  return lines;
}

/// A 1-by-n cell array that takes over `cells`.
nx::ArrayPtr cellRow(std::initializer_list<nxArray_tag*> cells) {
  nx::ArrayPtr row(nxCreateCellMatrix(1, cells.size()));
  nxSize i = 0;
  for (nxArray_tag* cell : cells)
    nxSetCell(row.get(), i++, cell);
  return row;
}

/// The offset learns from the error while it is large: offset += 0.5 * error, in the branch of
/// an If; the controller reads it back after the If.
void buildOffsetLearner(Builder& b) {
  auto& top = b.root();
  top.add("Inport", "error");
  top.add("DataStoreMemory", "offset_mem", {{"DataStoreName", "offset"}, {"InitialValue", "0"}});
  top.add("If", "large", {{"IfExpression", "u1 > 0.5"}, {"ShowElse", "off"}});
  auto adapt = top.subsystem("adapt", krharness::SubsystemKind::Action);
  adapt.add("Inport", "e");
  adapt.add("DataStoreRead", "old", {{"DataStoreName", "offset"}});
  adapt.add("Gain", "rate", {{"Gain", "0.5"}});
  adapt.add("Sum", "next", {{"Inputs", "++"}});
  adapt.add("DataStoreWrite", "store", {{"DataStoreName", "offset"}});
  adapt.connect({"e -> rate", "old -> next/1", "rate -> next/2", "next -> store"});
  top.add("DataStoreRead", "offset_read", {{"DataStoreName", "offset"}});
  top.add("Outport", "offset");
  top.connect({"error -> large, adapt", "large/1 -> adapt/Ifaction", "offset_read -> offset"});
}

/// The data-store elimination through the scripting class "ModelXform_DSM", on the context
/// that a scripting "Creator" built: the lines it returns are replayed on the diagram, which
/// then computes what it did without a store.
int dataStoreStop() {
  std::puts("\n== A data store written in one branch of an If becomes signals ==");
  namespace kt = krhost::testing;
  Builder b("offset_learner");
  buildOffsetLearner(b);
  const DiagramView edited(b.diagram(), View::Edited);
  std::fputs(krharness::listBlocks(edited).c_str(), stdout);
  const krharness::Stimulus inputs{{"error", {1.0, 0.2, 2.0, -1.0, 0.8, 0.0}}};
  const int steps = 6;
  const auto before = krharness::simulate(b.diagram(), View::Edited, steps, inputs, b.environment());

  // The caller builds the context first; the compiled diagram is given up before the lines
  // edit the diagram.
  b.compile();
  const auto creator = orThrow(kt::constructObject("Korvel.KRQOR.Creator", {0}), "Creator");
  orThrow(kt::callMethod(creator.value(), "invoke", {b.diagram()->getHandle()}), "invoke");
  kt::terminate(b.diagram());

  // One group: the memory, then the accesses in the order in which a step runs them.
  auto& top = b.root();
  const krGraph* adapt = kt::inner(top["adapt"]);
  nxArray_tag* handles = nxCreateDoubleMatrix(1, 4, nxREAL);
  double* h = nxGetPr(handles);
  for (const KRBlock* block :
       {top["offset_mem"], adapt->findBlock(u"old"), adapt->findBlock(u"store"), top["offset_read"]})
    *h++ = block->getHandle();
  const nx::ArrayPtr groups = cellRow({cellRow({handles}).release()});
  const nx::ArrayPtr modes = cellRow({cellRow({nxCreateDoubleScalar(2)}).release()});
  const nx::ArrayPtr names = cellRow({nxCreateCellMatrix(1, 0)});
  const nx::ArrayPtr none(nxCreateCellMatrix(0, 0));
  const auto result = orThrow(kt::callStaticMethod("Korvel.KRQOR.ModelXform_DSM", "DSMEliminate",
                                                   {groups, "offset_learner", modes, names, "", none, none}),
                              "DSMEliminate");
  const std::vector<std::string> lines = commandLines(result.value());
  std::printf("DSMEliminate returns %zu command lines:\n", lines.size());
  for (const std::string& line : lines)
    std::printf("  %s\n", line.c_str());

  krharness::replay(b.diagram(), lines);
  std::puts("Replayed on the diagram:");
  std::fputs(krharness::listBlocks(edited).c_str(), stdout);
  const auto after = krharness::simulate(b.diagram(), View::Edited, steps, inputs, b.environment());
  printTrace(inputs, after);
  std::printf("Largest difference between the outputs before and after: %g\n",
              largestDifference(before, after));
  if (const std::string difference = krharness::compareTraces(before, after); !difference.empty()) {
    std::printf("the diagram computes otherwise without its store: %s\n", difference.c_str());
    return 1;
  }
  const std::string blocks = krharness::listBlocks(edited);
  if (blocks.find("(DataStore") != std::string::npos) {
    std::puts("a data-store block is left");
    return 1;
  }
  return 0;
}

/// A throttle whose conditioning subsystems were cut out of a larger model: their inputs and
/// outputs are left unconnected, and one Outport block has lost its port. The top level
/// already holds an Inport "In1" and a Gain "y".
void buildThrottle(Builder& b) {
  auto& top = b.root();
  top.add("Inport", "In1");
  top.add("Gain", "y");
  top.add("Outport", "pos");
  top.connect({"In1 -> y", "y -> pos"});
  auto pedal = top.subsystem("pedal", krharness::SubsystemKind::Atomic);
  pedal.add("Inport", "In1");
  pedal.add("Gain", "scale", {{"Gain", "2"}});
  pedal.add("Outport", "y");
  pedal.connect({"In1 -> scale", "scale -> y"});
  auto sensor = top.subsystem("sensor");
  sensor.add("Inport", "In1");
  auto filter = sensor.subsystem("filter", krharness::SubsystemKind::Atomic);
  filter.add("Inport", "raw");
  filter.add("Gain", "k", {{"Gain", "0.5"}});
  filter.add("Outport", "y");
  filter.connect({"raw -> k", "k -> y"});
  sensor.connect("In1 -> filter");
  krhost::testing::setPortCounts(sensor.add("Outport", "old"), 0, 0);
}

/// The I/O-port refactoring through the scripting class "ModelXform_IOPorts": the loose ports
/// of the subsystems reach the top level under free names, the dangling block goes, and the
/// diagram then runs with its new inputs and outputs.
int ioPortsStop() {
  std::puts("\n== Loose subsystem ports are carried up to the top level ==");
  namespace kt = krhost::testing;
  Builder b("throttle");
  buildThrottle(b);
  const DiagramView edited(b.diagram(), View::Edited);
  std::fputs(krharness::listBlocks(edited).c_str(), stdout);
  const auto refactor = [&] {
    return commandLines(orThrow(kt::callStaticMethod("Korvel.KRQOR.ModelXform_IOPorts", "RefactorIOPorts",
                                                     {b.diagram()->getHandle()}),
                                "RefactorIOPorts")
                            .value());
  };
  const std::vector<std::string> lines = refactor();
  std::printf("RefactorIOPorts returns %zu command lines:\n", lines.size());
  for (const std::string& line : lines)
    std::printf("  %s\n", line.c_str());
  krharness::replay(b.diagram(), lines);
  std::puts("Replayed on the diagram:");
  std::fputs(krharness::listBlocks(edited).c_str(), stdout);

  // The names that the top level held are taken: pedal's "In1" arrives as "In2", its "y" as
  // "y1"; the sensor's input as "In3", and the filter's "y" as "y" in the sensor, "y2" on top.
  const krharness::Stimulus inputs{{"In1", {1, 2, 3}}, {"In2", {0.5, 1, 4}}, {"In3", {2, 8, -6}}};
  const auto trace = krharness::simulate(b.diagram(), View::Edited, 3, inputs, b.environment());
  printTrace(inputs, trace);
  const std::vector<double> pos = trace.scalars("pos"), pedal = trace.scalars("y1"),
                            filtered = trace.scalars("y2");
  for (std::size_t k = 0; k < pos.size(); ++k) {
    if (pos[k] != inputs.at("In1")[k] || pedal[k] != 2 * inputs.at("In2")[k] ||
        filtered[k] != 0.5 * inputs.at("In3")[k]) {
      std::printf("step %zu: the carried ports do not reach the blocks they stood for\n", k);
      return 1;
    }
  }
  if (krharness::listBlocks(edited).find("old") != std::string::npos) {
    std::puts("the dangling Outport block is left");
    return 1;
  }
  if (const std::vector<std::string> again = refactor(); !again.empty()) {
    std::printf("a second run still finds %zu lines to write\n", again.size());
    return 1;
  }
  std::puts("Every loose port now reaches the top level, and a second run has nothing to do.");
  return 0;
}

/// A model imported from ASCET: two filter objects, each a store of the bus type "Filter",
/// whose method "step" is a linked subsystem that copies the object into its own This store
/// and back; a read of one object's element "x".
void buildImportedFilters(Builder& b) {
  b.busType("Filter", {{"x", "double"}, {"gain", "double"}});
  auto& top = b.root();
  for (const char* o : {"A", "B"}) {
    const std::string obj = std::string("filter") + o;
    top.add("DataStoreMemory", obj, {{"DataStoreName", obj}, {"OutDataTypeStr", "Bus: Filter"}});
    top.add("DataStoreRead", "read" + std::string(o), {{"DataStoreName", obj}});
    auto step = top.subsystem("step" + std::string(o), krharness::SubsystemKind::Atomic);
    step.add("Inport", "thisIn");
    step.add("DataStoreWrite", "thisW", {{"DataStoreName", "This"}});
    step.add("DataStoreMemory", "This", {{"DataStoreName", "This"}, {"OutDataTypeStr", "Bus: Filter"}});
    step.add("DataStoreRead", "thisR", {{"DataStoreName", "This"}});
    step.add("Outport", "thisOut");
    step.connect({"thisIn -> thisW", "thisR -> thisOut"});
    step.link("FilterLib/step");
    top.add("DataStoreWrite", "write" + std::string(o), {{"DataStoreName", obj}});
    top.connect({"read" + std::string(o) + " -> step" + o, "step" + std::string(o) + " -> write" + o});
  }
  top.add("DataStoreRead", "getX", {{"DataStoreName", "filterA"}, {"DataStoreElements", "filterA.x"}});
  top.add("Outport", "x");
  top.connect("getX -> x");
}

std::string blockName(double handle) {
  const KRBlock* block = KRBlock::Handle2Block(handle, false);
  return block == nullptr ? fmt::format("{}", handle) : krsvToStdString(block->getName());
}

/// The class-instance analysis through the scripting class "ModelXform" on the context that a
/// scripting "Creator" built: one class "Filter" with two objects, each called by its own
/// "step".
int classInstanceStop() {
  std::puts("\n== An imported model's stores and linked methods are recognised as a class ==");
  namespace kt = krhost::testing;
  Builder b("filters");
  buildImportedFilters(b);
  std::fputs(krharness::listBlocks(DiagramView(b.diagram(), View::Edited)).c_str(), stdout);
  b.compile();
  const auto creator = orThrow(kt::constructObject("Korvel.KRQOR.Creator", {0}), "Creator");
  orThrow(kt::callMethod(creator.value(), "invoke", {b.diagram()->getHandle()}), "invoke");
  const auto result =
      orThrow(kt::callStaticMethod("Korvel.KRQOR.ModelXform", "ICMAnalysis", {"filters", 0}), "ICMAnalysis");
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx("filters");
  const nxArray_tag* classes = result.value();
  if (classes == nullptr || nxGetNumberOfElements(classes) != 1) {
    std::puts("ICMAnalysis does not find the one class");
    return 1;
  }
  const std::string name = nxArrayToStdString(nxGetField(classes, 0, "Class"));
  const nxArray_tag* fcns = nxGetField(classes, 0, "MemberFcns");
  const nxArray_tag* gets = nxGetField(classes, 0, "GetFcns");
  std::printf("ICMAnalysis finds the class %s, method %s, reading element %s, with these objects:\n",
              name.c_str(), nxArrayToStdString(nxGetField(fcns, 0, "Fcn")).c_str(),
              nxGetNumberOfElements(gets) == 1 ? nxArrayToStdString(nxGetCell(gets, 0)).c_str() : "?");
  const nxArray_tag* objects = nxGetField(classes, 0, "Objects");
  std::vector<std::string> found;
  for (nxSize i = 0; i < nxGetNumberOfElements(objects); ++i) {
    const nxArray_tag* calls = nxGetField(objects, i, "FcnCalls");
    std::string line = blockName(nxGetScalar(nxGetField(objects, i, "DSM"))) + " called by";
    for (nxSize k = 0; k < nxGetNumberOfElements(calls); ++k)
      line += " " + blockName(nxGetScalar(nxGetField(calls, k, "LinkedSS")));
    std::printf("  %s\n", line.c_str());
    found.push_back(line);
  }
  if (name != "Filter" || nxGetNumberOfElements(fcns) != 1 ||
      found != std::vector<std::string>{"filterA called by stepA", "filterB called by stepB"}) {
    std::puts("the class, its method or its objects are not those of the model");
    return 1;
  }
  return 0;
}

int tour() {
  std::puts("== The plug-in ==");
  // Like a host, the tour keeps the plug-in loaded until the process ends.
  const krharness::Plugin plugin(KRQOR_PLUGIN_PATH);
  plugin.entry<void()>("NMInitialize_kr_qor_creator")();
  // As a host that links against the plug-in does for every compiled diagram: the plug-in
  // connects itself to its events.
  krhost::testing::addCompileRegistrar(&kr_qor_cpp_regfcn::RegisterKRQORCompBdEvents);
  krhost::testing::setFeature("OptimizeLUTsWithCommonBPs", 1);
  std::puts("Loaded and initialised; its events are registered for every compiled diagram, and");
  std::puts("\"OptimizeLUTsWithCommonBPs\" is on.");

  Builder b("engine_ctrl");
  buildController(b);
  const DiagramView edited(b.diagram(), View::Edited);
  std::puts("\n== The diagram ==");
  std::fputs(krharness::listBlocks(edited).c_str(), stdout);

  std::puts("\n== Compiled: the maps share their breakpoint searches ==");
  b.compile();
  const DiagramView compiled(b.diagram(), View::Compiled);
  std::fputs(krharness::listBlocks(compiled).c_str(), stdout);
  const int before = krharness::countSearches(edited);
  const int after = krharness::countSearches(compiled);
  std::printf("Breakpoint searches per step: %d before, %d after, %d saved.\n", before, after,
              before - after);

  const krharness::Stimulus inputs{{"lambda", {1.0, 1.1, 1.05, 0.95, 1.0, 1.0}},
                                   {"load", {0.3, 0.5, 0.8, 1.0, 0.9, 1.4}},
                                   {"rpm", {800, 1500, 3000, 4200, 6000, 7000}}};
  const int steps = 6;
  const auto fromCompiled = krharness::simulate(b.diagram(), View::Compiled, steps, inputs, b.environment());
  printTrace(inputs, fromCompiled);
  const auto fromEdited = krharness::simulate(b.diagram(), View::Edited, steps, inputs, b.environment());
  const std::string difference = krharness::compareTraces(fromEdited, fromCompiled);
  std::printf("Largest difference between the outputs of the edited and the compiled diagram: %g\n",
              largestDifference(fromEdited, fromCompiled));
  if (!difference.empty()) {
    std::printf("the compiled diagram computes otherwise than the edited one: %s\n", difference.c_str());
    return 1;
  }
  if (after >= before) {
    std::puts("the plug-in saved no breakpoint search");
    return 1;
  }
  if (const int failed = roundTrip(b, inputs, fromEdited, after)) return failed;
  if (const int failed = interpolationStop()) return failed;
  if (const int failed = dataStoreStop()) return failed;
  if (const int failed = ioPortsStop()) return failed;
  return classInstanceStop();
}

}  // namespace

int main() {
  try {
    return tour();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tour failed: %s\n", error.what());
    return 1;
  }
}

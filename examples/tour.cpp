// A tour of kr_qor on a small engine controller: two maps looked up by engine speed and load,
// and a fuel trim kept in a data store that the controller reads and adapts every step. The
// tour loads the plug-in as a host does and lets the stand-in drive it. Each stop prints what
// it shows; the tour exits with 1 when a stop finds something wrong.

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/simulator.h"
#include "testing/engine.h"
#include "testing/services.h"

#ifndef KRQOR_PLUGIN_PATH
#error "the build passes the plug-in's path as KRQOR_PLUGIN_PATH"
#endif

namespace {

using krharness::Builder;
using krharness::DiagramView;
using krharness::View;

/// The plug-in, loaded as a host loads it: by file, its entries found by name. Like a host, the
/// tour keeps it loaded until the process ends, since the host owns what it defined.
class Plugin {
 public:
  explicit Plugin(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error(fmt::format("cannot load the plug-in: {}", dlerror()));
  }

  template <class Function>
  Function* entry(const char* name) const {
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) throw std::runtime_error(fmt::format("the plug-in has no entry {}", name));
    return reinterpret_cast<Function*>(symbol);  // NOLINT: how entries are found by name
  }

 private:
  void* handle_;
};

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

/// Breakpoint searches: one per dimension of an n-D lookup table, one per PreLookup.
int countSearches(const DiagramView& view, const krGraph* graph) {
  int searches = 0;
  for (KRBlock* block : view.blocks(graph)) {
    if (block->getBlockType() == KRBLK_Lookup)
      searches += std::stoi(view.param(block, "NumberOfTableDimensions"));
    if (block->getBlockType() == KRBLK_PreLookup) ++searches;
    if (const krGraph* inner = get_subsystem_graph_graphical_time(block))
      searches += countSearches(view, inner);
  }
  return searches;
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

int tour() {
  std::puts("== The plug-in ==");
  const Plugin plugin(KRQOR_PLUGIN_PATH);
  plugin.entry<void()>("NMInitialize_kr_qor_creator")();
  // As a host does for every compiled diagram: the plug-in connects itself to its events.
  krhost::testing::addCompileRegistrar(plugin.entry<void(KRCompBD*)>("RegisterKRQORCompBdEvents"));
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
  const int before = countSearches(edited, edited.rootGraph());
  const int after = countSearches(compiled, compiled.rootGraph());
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
  return 0;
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

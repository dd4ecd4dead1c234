// A tour of kr_qor on a small engine controller: two maps looked up by engine speed and load,
// and a fuel trim kept in a data store that the controller reads and adapts every step. Each
// stop prints what it shows; the tour exits with 1 when a stop finds something wrong.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "creator/qor_creator.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/simulator.h"
#include "ir/qor.h"
#include "modelgen/model_generation.h"
#include "testing/engine.h"

namespace {

using krharness::Builder;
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

/// The diagram becomes a context, which is drawn into the empty diagram "gen_engine_ctrl".
int roundTrip(Builder& b, const krharness::Stimulus& inputs, const krharness::Trace& expected) {
  std::puts("\n== Round trip: the context drawn back into a diagram ==");
  kr_qor::qor_creator creator;
  creator.create(b.diagram());
  KRRootBD* drawn = krhost::testing::newDiagram("gen_" + creator.getCurrentCtx()->getName());
  kr_qor::generateModelFromCtx(creator.getCurrentCtx());
  int lines = 0;
  const std::vector<KRBlock*>& blocks = drawn->getRootGraph()->getBlocks();
  for (const KRBlock* block : blocks)
    for (int i = 0; i < block->getNumInputPorts(); ++i)
      lines += krhost::testing::graphicalSource(block->getInputPort(i)) != nullptr;
  std::printf("%s holds %zu blocks and %d lines.\n", krsvToStdString(drawn->getName()).c_str(), blocks.size(),
              lines);
  const auto trace = krharness::simulate(drawn, View::Edited, 5, inputs, b.environment());
  if (const std::string difference = krharness::compareTraces(expected, trace); !difference.empty()) {
    std::printf("the drawn diagram computes otherwise: %s\n", difference.c_str());
    return 1;
  }
  std::puts("The drawn diagram computes what the original does.");
  return 0;
}

int tour() {
  Builder b("engine_ctrl");
  buildController(b);

  std::puts("== The diagram ==");
  std::fputs(krharness::listBlocks(krharness::DiagramView(b.diagram(), View::Edited)).c_str(), stdout);

  std::puts("\n== Compiled and simulated ==");
  b.compile();
  const krharness::Stimulus inputs{{"lambda", {1.0, 1.1, 1.05, 0.95, 1.0}},
                                   {"load", {0.3, 0.5, 0.8, 1.0, 0.9}},
                                   {"rpm", {800, 1500, 3000, 4200, 6000}}};
  const auto compiled = krharness::simulate(b.diagram(), View::Compiled, 5, inputs, b.environment());
  printTrace(inputs, compiled);

  const auto edited = krharness::simulate(b.diagram(), View::Edited, 5, inputs, b.environment());
  if (const std::string difference = krharness::compareTraces(edited, compiled); !difference.empty()) {
    std::printf("the compiled diagram computes otherwise than the edited one: %s\n", difference.c_str());
    return 1;
  }
  std::puts("The compiled diagram computes what the edited one does.");
  return roundTrip(b, inputs, edited);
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

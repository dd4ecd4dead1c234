// The compile-time lookup-table driver on a root level of 1-D tables in groups of four, each
// group fed by one input with one set of breakpoints: it builds the level's context, finds the
// groups, rewrites them and applies the batch to the compiled diagram. Building and compiling
// the diagram are left out of the time.
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "lut/lut_driver.h"
#include "measure.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;

constexpr int kGroup = 4;

/// `tables` tables in groups of four; group g reads Inport "u<g>" and has breakpoints of its own.
KRRootBD* diagramOf(int tables) {
  kt::resetHost();
  krharness::Builder b(fmt::format("lut{}", tables));
  auto& top = b.root();
  for (int g = 0; g < tables / kGroup; ++g) {
    KRBlock* u = top.add("Inport", fmt::format("u{}", g));
    const std::string breakpoints = fmt::format("[{} {} {}]", g, g + 1, g + 3);
    for (int t = 0; t < kGroup; ++t) {
      const std::string name = fmt::format("t{}_{}", g, t);
      KRBlock* table = top.add("Lookup_n-D", name,
                               {{"NumberOfTableDimensions", "1"},
                                {"BreakpointsForDimension1", breakpoints},
                                {"Table", fmt::format("[1 2 {}]", t)}});
      KRBlock* y = top.add("Outport", fmt::format("y{}", name));
      kt::addLine(top.graph(), u, 0, table, 0);
      kt::addLine(top.graph(), table, 0, y, 0);
    }
  }
  return b.diagram();
}

void lut(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  KRRootBD* diagram = diagramOf(tables);
  KRCompBD* compiled = nullptr;
  // The driver changes the compiled diagram, so every call starts from a new one.
  krbench::runCalls(
      state, static_cast<std::size_t>(tables), [&] { compiled = kt::compile(diagram); },
      [&] { kr_qor::lutXformUsingQor2Engine_Mk2(compiled); }, krbench::nothing);
  kt::resetHost();
}

}  // namespace

BENCHMARK(lut)->Name("lut")->Apply(krbench::atTwoSizes<1000>);

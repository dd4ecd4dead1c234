// The I/O-port refactoring on loose ports three levels deep: every deepest subsystem holds ten
// loose ports with the same ten names, so that each level above must find free names for
// many carried ports. The time covers the whole refactoring, lines included; building the
// diagram is left out.
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "harness/builder.h"
#include "measure.h"
#include "refactor/ioports_xform.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;

constexpr int kPortsPerSubsystem = 10;
constexpr int kFanOut = 10;

/// Root -> A subsystems -> B subsystems -> C subsystems, ten of each kind below one parent (the
/// last parent may hold fewer), and the loose ports in the C subsystems.
KRRootBD* diagramOf(int ports) {
  kt::resetHost();
  krharness::Builder b(fmt::format("bench{}", ports));
  const int cs = ports / kPortsPerSubsystem;
  krharness::SystemBuilder a = b.root(), bsys = b.root();
  for (int c = 0; c < cs; ++c) {
    if (c % (kFanOut * kFanOut) == 0) a = b.root().subsystem(fmt::format("A{}", c / (kFanOut * kFanOut)));
    if (c % kFanOut == 0) bsys = a.subsystem(fmt::format("B{}", c / kFanOut));
    auto sub = bsys.subsystem(fmt::format("C{}", c));
    for (int p = 0; p < kPortsPerSubsystem / 2; ++p) {
      sub.add("Inport", fmt::format("In{}", p + 1));
      sub.add("Outport", fmt::format("Out{}", p + 1));
    }
  }
  return b.diagram();
}

void ioports(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  KRRootBD* diagram = diagramOf(ports);
  std::size_t lines = 0;
  krbench::runCalls(
      state, static_cast<std::size_t>(ports), krbench::nothing,
      [&] {
        kr_qor::IOPortsXform xform(diagram->getRootGraph());
        xform.refactorIOPorts();
        lines = xform.getXformXCommandResults().commands.size();
      },
      krbench::nothing);
  // Three levels, a block and a line at each.
  if (lines != static_cast<std::size_t>(6 * ports)) state.SkipWithError("unexpected number of lines");
  kt::resetHost();
}

BENCHMARK(ioports)->Name("ioports")->Apply(krbench::atTwoSizes<1000>);

}  // namespace

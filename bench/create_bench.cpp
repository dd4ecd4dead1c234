// Building a context: a diagram of atomic subsystems, ten blocks to a subsystem, whose one root
// input feeds every subsystem (a tenth of all blocks). The time covers the build and the removal
// of the context; building and compiling the diagram are left out.
#include <string>

#include <benchmark/benchmark.h>

#include "creator/qor_creator.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "ir/qor.h"
#include "memory.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;

/// `blocks` blocks in subsystems of ten: the subsystem, its Inport, seven gains, its Outport.
KRRootBD* diagramOf(int blocks) {
  kt::resetHost();
  krharness::Builder b("bench" + std::to_string(blocks));
  auto& top = b.root();
  KRBlock* u = top.add("Inport", "u");
  for (int s = 0; s < blocks / 10; ++s) {
    const std::string name = "S" + std::to_string(s);
    auto sub = top.subsystem(name, krharness::SubsystemKind::Atomic);
    KRBlock* previous = sub.add("Inport", "in");
    for (int g = 0; g < 7; ++g) {
      KRBlock* gain = sub.add("Gain", "g" + std::to_string(g));
      kt::addLine(sub.graph(), previous, 0, gain, 0);
      previous = gain;
    }
    KRBlock* out = sub.add("Outport", "out");
    kt::addLine(sub.graph(), previous, 0, out, 0);
    kt::addLine(top.graph(), u, 0, top[name], 0);
  }
  b.compile();
  return b.diagram();
}

void create(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  KRRootBD* diagram = diagramOf(blocks);
  const std::string name = krsvToStdString(diagram->getName());
  qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
  {
    // One build outside the time, so that every timed one finds the allocator warm.
    kr_qor::qor_creator warmUp;
    warmUp.create(diagram->getHandle());
    registry->removeCtx(name);
  }
  krbench::PeakMemory memory;
  for (auto _ : state) {
    kr_qor::qor_creator creator;
    creator.create(diagram->getHandle());
    registry->removeCtx(name);
  }
  memory.report(state, static_cast<std::size_t>(blocks));
  state.SetItemsProcessed(state.iterations() * blocks);
  kt::resetHost();
}

BENCHMARK(create)->Name("create")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Building a context: a diagram of atomic subsystems, ten blocks to a subsystem, whose one root
// input feeds every subsystem (a tenth of all blocks). The time covers the build and the removal
// of the context; building and compiling the diagram are left out.
#include <string>

#include <benchmark/benchmark.h>

#include "creator/qor_creator.h"
#include "diagrams.h"
#include "engine/engine.h"
#include "ir/qor.h"
#include "measure.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;

KRRootBD* diagramOf(int blocks) {
  kt::resetHost();
  return krbench::subsystemsOfTen("bench" + std::to_string(blocks), blocks);
}

void create(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  KRRootBD* diagram = diagramOf(blocks);
  const std::string name = krsvToStdString(diagram->getName());
  qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
  krbench::runCalls(
      state, static_cast<std::size_t>(blocks), krbench::nothing,
      [&] {
        kr_qor::qor_creator creator;
        creator.create(diagram->getHandle());
        registry->removeCtx(name);
      },
      krbench::nothing);
  kt::resetHost();
}

BENCHMARK(create)->Name("create")->Apply(krbench::atTwoSizes<10000>);

}  // namespace

// Model generation: the context of a diagram of atomic subsystems, ten blocks to a subsystem,
// whose one root input feeds every subsystem, drawn into its empty "gen_" diagram. The time
// covers the generation only; building the diagram and its context and emptying the "gen_"
// diagram between runs are left out.
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "creator/qor_creator.h"
#include "diagrams.h"
#include "engine/engine.h"
#include "ir/qor.h"
#include "memory.h"
#include "modelgen/model_generation.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;

KRRootBD* diagramOf(int blocks) {
  return krbench::subsystemsOfTen("plant" + std::to_string(blocks), blocks);
}

void modelgen(benchmark::State& state) {
  kt::resetHost();
  const int blocks = static_cast<int>(state.range(0));
  KRRootBD* diagram = diagramOf(blocks);
  kr_qor::qor_creator creator;
  creator.create(diagram);
  qor::Ctx* ctx = creator.getCurrentCtx();
  const std::string target = "gen_" + ctx->getName();
  {
    // One generation outside the time, so that every timed one finds the allocator warm.
    std::ostringstream sink;
    kt::newDiagram(target);
    kr_qor::generateModelFromCtx(ctx, sink);
    kt::closeDiagram(kt::findDiagram(target));
  }
  krbench::PeakMemory memory;
  for (auto _ : state) {
    state.PauseTiming();
    kt::newDiagram(target);
    std::ostringstream sink;
    state.ResumeTiming();
    kr_qor::generateModelFromCtx(ctx, sink);
    state.PauseTiming();
    if (sink.str() != ".....Model Generation Complete!\n") state.SkipWithError(sink.str().c_str());
    kt::closeDiagram(kt::findDiagram(target));
    state.ResumeTiming();
  }
  memory.report(state, static_cast<std::size_t>(blocks));
  state.SetItemsProcessed(state.iterations() * blocks);
  kt::resetHost();
}

BENCHMARK(modelgen)->Name("modelgen")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

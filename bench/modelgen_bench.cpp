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
#include "measure.h"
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
  std::ostringstream sink;
  std::string failure;
  krbench::runCalls(
      state, static_cast<std::size_t>(blocks),
      [&] {
        kt::newDiagram(target);
        sink.str("");
      },
      [&] { kr_qor::generateModelFromCtx(ctx, sink); },
      [&] {
        if (sink.str() != ".....Model Generation Complete!\n") failure = sink.str();
        kt::closeDiagram(kt::findDiagram(target));
      });
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  kt::resetHost();
}

BENCHMARK(modelgen)->Name("modelgen")->Apply(krbench::atTwoSizes<1000>);

}  // namespace

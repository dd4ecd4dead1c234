// The central test's seeds and its two ways of refactoring a diagram.
#include "tests/lut/central_fixture.h"

#include <functional>
#include <string>

#include "creator/qor_creator.h"
#include "engine/engine.h"
#include "harness/check.h"
#include "harness/seeds.h"
#include "ir/global_ctx.h"
#include "ir/qor.h"
#include "lut/mdl_xform_lut.h"
#include "scripting/entry_points.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace lut_test {
namespace {

namespace kt = krhost::testing;

constexpr std::uint64_t kFixedSeeds = 40;

void walk(const krharness::DiagramView& view, const krGraph* graph,
          const std::function<void(KRBlock*)>& visit) {
  // A block is visited before the contents of its subsystem; a null inner graph ends the descent.
  for (KRBlock* block : view.blocks(graph)) {
    visit(block);
    if (const krGraph* inner = get_subsystem_graph_graphical_time(block)) walk(view, inner, visit);
  }
}

}  // namespace

std::vector<std::uint32_t> seeds() {
  std::vector<std::uint32_t> out;
  // The cast keeps the low 32 bits, so two seeds that differ only above them become equal.
  for (const std::uint64_t seed : krharness::seeds(kFixedSeeds))
    out.push_back(static_cast<std::uint32_t>(seed));
  return out;
}

int countBlocks(const krharness::DiagramView& view, const std::string& typeName) {
  int count = 0;
  walk(view, view.rootGraph(),
       [&](KRBlock* block) { count += krharness::typeName(block) == typeName ? 1 : 0; });
  return count;
}

KRCompBD* compileWithPlugin(KRRootBD* diagram, bool optimize,
                            const std::function<void(KRCompBD*)>& afterCompile) {
  // Set before the compile starts, so that the value is in force while the events registered below
  // run.
  kt::setFeature("OptimizeLUTsWithCommonBPs", optimize ? 1 : 0);
  return kt::compile(diagram, [&](KRCompBD* compiled) {
    // afterCompile runs before the registration and may be empty; calling an empty std::function
    // would throw.
    if (afterCompile) afterCompile(compiled);
    kr_qor_cpp_regfcn::RegisterKRQORCompBdEvents(compiled);
  });
}

TextForm runTextForm(KRRootBD* diagram, const std::set<double>& excluded,
                     const std::function<void(KRCompBD*)>& afterCompile) {
  // The feature is set to 0 here, as the refactoring is run by hand below.
  compileWithPlugin(diagram, false, afterCompile);
  TextForm out;
  {
    // The inner scope ends the refactoring and then the creator before the diagram is terminated.
    kr_qor::qor_creator creator;
    creator.create(diagram);
    qor::Ctx* ctx = creator.getCurrentCtx();
    kr_qor::MdlXform_LUT refactoring(REFACTOR_NUMORA_CMDS);
    refactoring.setExclusionSet(excluded);
    refactoring.setTopCtx(ctx);
    refactoring.modelAnalysis();
    refactoring.modelRefactoring();
    // Faults and lines are taken out while the context exists; removeCtx comes after them.
    out.faults = kr::harness::checkContext(*ctx);
    out.lines = refactoring.getNumoraCmds();
    qor::QorIxtDriver::getQorGlobalCtx()->removeCtx(ctx->getName());
  }
  kt::terminate(diagram);
  return out;
}

}  // namespace lut_test

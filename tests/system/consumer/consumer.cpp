// Another library's use of kr_qor: a refactoring of its own derived from ModelXform, which
// counts the lookup tables of each system, and the common-breakpoint refactoring MdlXform_LUT
// in both output forms, on a small diagram of three tables, two of which share their input and
// breakpoints. It prints what it found and exits with 0 when all is as expected.

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "creator/options.h"
#include "creator/qor_creator.h"
#include "engine/engine.h"
#include "ir/qor.h"
#include "lut/mdl_xform_lut.h"
#include "testing/engine.h"
#include "xform/model_xform.h"
#include "xform/queries.h"

namespace {

namespace kt = krhost::testing;

/// The lookup tables of each system of a context, by the system's path.
class LookupCensus : public kr_qor::ModelXform {
 public:
  explicit LookupCensus(qor::Ctx* ctx) : ModelXform(ctx) {}

  void blockAnalysis(qor::Component* c) override {
    if (kr_qor::getCompType(c) == KRBLK_Lookup) ++tables[getCurrentPath()];
  }

  std::map<std::string, int> tables;
};

KRRootBD* buildDiagram() {
  KRRootBD* diagram = kt::newDiagram("consumer");
  krGraph* top = diagram->getRootGraph();
  const kt::Params shared = {
      {"NumberOfTableDimensions", "1"}, {"BreakpointsForDimension1", "[0 1 2]"}, {"Table", "[0 10 40]"}};
  kt::addBlock(top, "Inport", "u");
  kt::addBlock(top, "Lookup_n-D", "fuel", shared);
  kt::addBlock(top, "Lookup_n-D", "spark", shared);
  kt::addBlock(
      top, "Lookup_n-D", "other",
      {{"NumberOfTableDimensions", "1"}, {"BreakpointsForDimension1", "[0 5 9]"}, {"Table", "[1 2 3]"}});
  kt::addBlock(top, "Sum", "all", {{"Inputs", "+++"}});
  kt::addBlock(top, "Outport", "y");
  for (const char* table : {"fuel", "spark", "other"})
    kt::addLine(top, "u/1", std::string(table) + "/1");
  kt::addLine(top, "fuel/1", "all/1");
  kt::addLine(top, "spark/1", "all/2");
  kt::addLine(top, "other/1", "all/3");
  kt::addLine(top, "all/1", "y/1");
  return diagram;
}

int countPreLookups(const KRCompBD* compiled, const krGraph* graph) {
  int count = 0;
  for (const KRBlock* block : kt::compiledBlocksOf(compiled, graph))
    count += block->getBlockType() == KRBLK_PreLookup ? 1 : 0;
  return count;
}

int failures = 0;

void expect(bool holds, const char* what) {
  std::printf("%s: %s\n", holds ? "ok" : "FAILED", what);
  failures += holds ? 0 : 1;
}

}  // namespace

int main() {
  KRRootBD* diagram = buildDiagram();
  KRCompBD* compiled = kt::compile(diagram);
  kr_qor::Context options;
  kr_qor::qor_creator creator;
  creator.init(&options);
  creator.create(diagram);
  qor::Ctx* ctx = creator.getCurrentCtx();
  expect(ctx != nullptr, "the creator builds the diagram's context");
  if (ctx == nullptr) return 1;

  LookupCensus census(ctx);
  census.networkTraversal(ctx->getTopNetwork(), XFORM_PHASE_ANALYSIS, false);
  expect(census.tables == std::map<std::string, int>{{"consumer", 3}},
         "the derived refactoring finds three tables in the top system");

  kr_qor::MdlXform_LUT text(REFACTOR_NUMORA_CMDS);
  text.setTopCtx(ctx);
  text.modelAnalysis();
  std::vector<std::size_t> shared;
  for (const auto& [key, inputs] : text.getCandidateLUTports())
    if (inputs.size() > 1) shared.push_back(inputs.size());
  expect(shared == std::vector<std::size_t>{2},
         "the two tables on one input with one breakpoint set share a group");
  text.modelRefactoring();
  int preLookupLines = 0;
  for (const std::string& line : text.getNumoraCmds())
    preLookupLines +=
        line.find("addBlock") != std::string::npos && line.find("PreLookup") != std::string::npos;
  expect(preLookupLines == 1, "the command text adds one PreLookup");

  // The engine form on a context of its own, applied to the compiled diagram.
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx(ctx->getName());
  kr_qor::qor_creator again;
  again.init(&options);
  again.create(diagram);
  kr_qor::MdlXform_LUT engine(REFACTOR_ENGINE_CMDS);
  engine.setTopCtx(again.getCurrentCtx());
  engine.modelAnalysis();
  engine.modelRefactoring();
  krQorToEngine::EngineCommandVisitor visitor(compiled);
  for (const auto& command : engine.getEngineCmds())
    command->accept(visitor);
  krQorToEngine::ApplyChanges apply;
  visitor.visit(apply);
  expect(countPreLookups(compiled, diagram->getRootGraph()) == 1,
         "the engine commands give the compiled diagram one PreLookup");

  std::printf("%s\n", failures == 0 ? "consumer passed" : "consumer failed");
  return failures == 0 ? 0 : 1;
}

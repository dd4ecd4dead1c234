// The shared part of the lookup-table tests (see lut_fixture.h).

#include "tests/lut/lut_fixture.h"

#include <fmt/format.h>

#include "creator/options.h"
#include "creator/qor_creator.h"
#include "engine/engine.h"
#include "harness/check.h"
#include "harness/replay.h"
#include "ir/qor.h"
#include "lut/lut_driver.h"
#include "services/ustring.h"
#include "testing/engine.h"

namespace lut_test {
namespace {

/// Writes each record as one line and counts the kinds.
class RecordLister : public krQorToEngine::Visitor {
 public:
  std::vector<std::string> lines;
  // A kind that was not visited has no entry here, so a test that expects none must look for a
  // missing key and not for a stored zero.
  std::map<std::string, int> counts;

  void visit(krQorToEngine::LabelCommand& r) override {
    add("LabelCommand", fmt::format("{} {}", r.getLabel(), r.getBlockPath()));
  }
  void visit(krQorToEngine::InsertBlock& r) override {
    add("InsertBlock", fmt::format("{} {} {}", r.getLabel(), r.getName(), r.getLibPath()));
  }
  void visit(krQorToEngine::RemoveBlock& r) override { add("RemoveBlock", fmt::format("{}", r.getLabel())); }
  void visit(krQorToEngine::SetEnumParam& r) override {
    add("SetEnumParam", fmt::format("{} {} {}", r.getLabel(), r.getParamIndex(), r.getValue()));
  }
  void visit(krQorToEngine::SetStrParam& r) override {
    add("SetStrParam", fmt::format("{} {} {}", r.getLabel(), r.getParamIndex(), r.getValue()));
  }
  // The connect, disconnect and copy records share one port-pair base, so `pair` formats all three
  // and only the kind tells their lines apart.
  void visit(krQorToEngine::ConnectPorts& r) override { add("ConnectPorts", pair(r)); }
  void visit(krQorToEngine::DisconnectPorts& r) override { add("DisconnectPorts", pair(r)); }
  void visit(krQorToEngine::CopySigProps& r) override { add("CopySigProps", pair(r)); }
  void visit(krQorToEngine::RecordPortReplacement& r) override {
    add("RecordPortReplacement",
        fmt::format("{}:{} -> {}:{}", r.getOldLabel(), r.getOldPort(), r.getNewLabel(), r.getNewPort()));
  }
  void visit(krQorToEngine::RecordBlkReplacement& r) override {
    add("RecordBlkReplacement", fmt::format("{} -> {}", r.getOldLabel(), r.getNewLabel()));
  }
  void visit(krQorToEngine::ApplyChanges&) override { add("ApplyChanges", ""); }

 private:
  static std::string pair(const krQorToEngine::PortPairCommand& r) {
    return fmt::format("{}:{} -> {}:{}", r.getSrcLabel(), r.getSrcPort(), r.getDstLabel(), r.getDstPort());
  }
  // Adds the line and the count together, so the counts sum to the number of lines. A record
  // without operands gives its bare kind with no trailing blank: "ApplyChanges", not "ApplyChanges
  // ".
  void add(const std::string& kind, const std::string& text) {
    lines.push_back(text.empty() ? kind : kind + " " + text);
    ++counts[kind];
  }
};

// Keys the inputs by the Inport's block name. All root Inports get the same values, so at any step
// they carry equal numbers; a mix-up between two Inports would not show in the traces.
krharness::Stimulus stimulusFor(KRRootBD* diagram) {
  krharness::Stimulus inputs;
  const krharness::DiagramView view(diagram, krharness::View::Edited);
  for (KRBlock* block : view.blocks(view.rootGraph()))
    if (block->getBlockType() == KRBLK_Inport) inputs[krsvToStdString(block->getName())] = sweep();
  return inputs;
}

}  // namespace

// The number of values is also the number of simulated steps, 14 here, so a value added to the
// list lengthens both runs of each comparison by itself.
std::vector<double> sweep() {
  return {-3, -1, 0, 0.25, 0.5, 1, 1.5, 2, 2.75, 3, 4.5, 7, 9.9, 12};
}

std::vector<std::string> describeRecords(kr_qor::ModelXform::Commands& commands) {
  RecordLister lister;
  for (auto& command : commands)
    command->accept(lister);
  return lister.lines;
}

// Visits the records with a lister of its own, so calling this after `describeRecords` on the same
// commands does not count them twice.
std::map<std::string, int> countRecords(kr_qor::ModelXform::Commands& commands) {
  RecordLister lister;
  for (auto& command : commands)
    command->accept(lister);
  return lister.counts;
}

// The context is looked up in the global registry under the diagram's name and belongs to that
// registry, not to the caller. The result can be null, which `refactorInEngineForm` checks.
qor::Ctx* buildContext(KRRootBD* diagram, bool wholeHierarchy) {
  kr_qor::Context options;
  if (!wholeHierarchy) {
    // Both limits must be set before `init` receives the options. They stop the descent into
    // library subsystems and into referenced models.
    options.setDescendLibrarySubsystem(kr_qor::Context::DoNotDescendLibrarySub);
    options.setDescendModelReferenceHierarchy(kr_qor::Context::DoNotDescendModelRef);
  }
  kr_qor::qor_creator creator;
  creator.init(&options);
  creator.create(diagram);
  return qor::QorIxtDriver::getQorGlobalCtx()->findCtx(krsvToStdString(diagram->getName()));
}

EngineRun refactorInEngineForm(krharness::Builder& b,
                               const std::function<void(kr_qor::MdlXform_LUT&)>& analysed) {
  EngineRun run;
  const krharness::Stimulus inputs = stimulusFor(b.diagram());
  const int steps = static_cast<int>(sweep().size());
  // The reference trace and the search count come from the edited diagram before anything is
  // compiled or rewritten.
  const auto before =
      krharness::simulate(b.diagram(), krharness::View::Edited, steps, inputs, b.environment());
  run.searchesBefore = countSearches(krharness::DiagramView(b.diagram(), krharness::View::Edited));

  KRCompBD* compiled = b.compile();
  qor::Ctx* ctx = buildContext(b.diagram());
  if (!ctx) {
    // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
    // instead, and the caller gets a run with only `searchesBefore` filled in.
    ADD_FAILURE() << "no context was built";
    return run;
  }
  kr_qor::MdlXform_LUT xform;
  // The name is copied because it is needed again at the end to remove the context from the
  // registry.
  std::string name = ctx->getName();
  xform.setCtxAndTopNtwPath(ctx, name, -1.0);
  xform.modelAnalysis();
  // An empty std::function throws when called, so the default argument must be tested first.
  if (analysed) analysed(xform);
  xform.modelRefactoring();
  EXPECT_EQ(kr::harness::checkContext(*ctx), std::vector<std::string>{});

  // This refers to the list held by `xform`. It is described and counted before being applied, so
  // the report shows the records as the refactoring left them.
  auto& commands = xform.getEngineCmds();
  run.records = describeRecords(commands);
  run.counts = countRecords(commands);
  kr_qor::applyEngineCmds(compiled, commands);
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx(name);

  const krharness::DiagramView after(b.diagram(), krharness::View::Compiled);
  run.searchesAfter = countSearches(after);
  for (KRBlock* block : after.blocks(after.rootGraph()))
    run.blocksAfter.push_back(krsvToStdString(block->getName()));
  // The changed compiled diagram is compared with the unchanged edited one, so a difference in the
  // outputs may come from compiling as well as from the records.
  const auto changed =
      krharness::simulate(b.diagram(), krharness::View::Compiled, steps, inputs, b.environment());
  run.outputDifference = krharness::compareTraces(before, changed);
  return run;
}

TextRun refactorInTextForm(krharness::Builder& b, bool wholeHierarchy, bool simulated) {
  TextRun run;
  const krharness::Stimulus inputs = stimulusFor(b.diagram());
  const krharness::DiagramView edited(b.diagram(), krharness::View::Edited);
  const int steps = static_cast<int>(sweep().size());
  // Stays empty when `simulated` is false; the comparison at the end is then skipped too, and
  // `outputDifference` keeps its empty default.
  krharness::Trace before;
  if (simulated)
    before = krharness::simulate(b.diagram(), krharness::View::Edited, steps, inputs, b.environment());
  run.searchesBefore = countSearches(edited);

  b.compile();
  qor::Ctx* ctx = buildContext(b.diagram(), wholeHierarchy);
  kr_qor::MdlXform_LUT xform(REFACTOR_NUMORA_CMDS);
  xform.setTopCtx(ctx);
  xform.modelAnalysis();
  // Read between analysis and rewriting, so it shows what the analysis filed. With no source or
  // several, `filedSource` stays empty. For a source that is an output of block "g" the result is
  // "g"; a network port gives its own name.
  const auto sources = xform.getCommonSrcLUTports();
  if (sources.size() == 1) {
    qor::Port* source = sources.begin()->first;
    run.filedSource = source->isNetworkPort() ? source->getName() : source->getOwner()->getName();
  }
  xform.modelRefactoring();
  EXPECT_EQ(kr::harness::checkContext(*ctx), std::vector<std::string>{});
  run.lines = xform.getNumoraCmds();

  // The compiled state is ended first, because the replay works on the edited diagram.
  krhost::testing::terminate(b.diagram());
  krharness::Replay(b.diagram()).run(run.lines);
  // The view made at the start is used again here, so it must read the diagram as it is now and
  // not keep a copy from before the replay.
  run.searchesAfter = countSearches(edited);
  if (simulated) {
    const auto after =
        krharness::simulate(b.diagram(), krharness::View::Edited, steps, inputs, b.environment());
    run.outputDifference = krharness::compareTraces(before, after);
  }
  return run;
}

// Takes the first root-level block that matches. When none does, the test fails and the empty text
// is returned, so the caller still goes on.
std::string compiledParam(krharness::Builder& b, const std::string& name, const std::string& param) {
  const krharness::DiagramView view(b.diagram(), krharness::View::Compiled);
  for (KRBlock* block : view.blocks(view.rootGraph()))
    if (krsvToStdString(block->getName()) == name && krharness::typeName(block) != "Lookup_n-D")
      return view.param(block, param);
  ADD_FAILURE() << "no block " << name;
  return {};
}

// The numbers only tell groups apart: if the first key holds input 0 of "a" and "b" and the second
// input 1 of "c", the result is a:0 and b:0 to 0, c:1 to 1. Compare them with each other, since
// another key order renumbers them.
std::map<std::string, int> groupOf(kr_qor::MdlXform_LUT& xform) {
  std::map<std::string, int> groups;
  int number = 0;
  for (const auto& [key, inputs] : xform.getCandidateLUTports()) {
    for (qor::Port* input : inputs)
      groups[fmt::format("{}:{}", input->getOwner()->getName(), input->getIndex())] = number;
    ++number;
  }
  return groups;
}

}  // namespace lut_test

// Reading a diagram as edited or as compiled.
#include "harness/view.h"

#include <stdexcept>

#include "engine/engine.h"
#include "testing/engine.h"

namespace krharness {
namespace {

void listGraph(const DiagramView& view, const krGraph* graph, int depth, std::string& out) {
  for (KRBlock* block : view.blocks(graph)) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    out += krsvToStdString(block->getName()) + " (" + typeName(block) + ")\n";
    if (const krGraph* inner = get_subsystem_graph_graphical_time(block))
      listGraph(view, inner, depth + 1, out);
  }
}

}  // namespace

DiagramView::DiagramView(KRRootBD* diagram, View view) : diagram_(diagram), view_(view) {
  if (!diagram_) throw std::invalid_argument("no diagram to read");
  if (view_ == View::Compiled) {
    compiled_ = diagram_->getCompBd(false);
    if (!compiled_) throw std::invalid_argument(krsvToStdString(diagram_->getName()) + " is not compiled");
  }
}

krGraph* DiagramView::rootGraph() const {
  return diagram_->getRootGraph();
}

std::vector<KRBlock*> DiagramView::blocks(const krGraph* graph) const {
  if (compiled_) return krhost::testing::compiledBlocksOf(compiled_, graph);
  return graph->getBlocks();
}

krPort* DiagramView::source(const krPort* input) const {
  if (compiled_) return krhost::testing::compiledSource(compiled_, input);
  return krhost::testing::graphicalSource(input);
}

std::string DiagramView::param(const KRBlock* block, const std::string& name) const {
  if (compiled_) return krhost::testing::compiledParam(compiled_, block, name);
  return krhost::testing::getParam(block, name);
}

int DiagramView::choice(const KRBlock* block, const std::string& name) const {
  const krDialogInfo* table = block->getDialogInfo();
  const KRPrmDesc* descriptor = table->getParam(table->findParam(name));
  if (!descriptor) throw std::invalid_argument(blockPath(block) + " has no parameter " + name);
  const std::string text = param(block, name);
  if (descriptor->getDataClass() == krhost::engine::PRM_ON_OFF) return text == "on" ? 1 : 0;
  return KRPrmDesc::convertStringToEnum(descriptor, krsvToUString(text), false);
}

std::string blockPath(const KRBlock* block) {
  return krsvToStdString(block->getFullPath(false));
}

std::string typeName(const KRBlock* block) {
  return krsvToStdString(block->getTypeName());
}

std::string listBlocks(const DiagramView& view) {
  std::string out;
  listGraph(view, view.rootGraph(), 0, out);
  return out;
}

}  // namespace krharness

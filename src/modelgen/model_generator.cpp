// The walk of model generation over a context's networks and components.
#include "modelgen/model_generator.h"

#include <memory>
#include <ostream>

#include "arrays/nx.h"
#include "creator/util.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "xform/m2m_utility.h"

namespace kr_qor {

namespace {

/// The generated-model handle of a component that has no block in the drawing.
constexpr double kNotDrawn = -1.0;

/// Whether `path` names a system that blocks can go into: an open root diagram, or a subsystem
/// block (the context of a subsystem is named by its path). Asked of the host as any caller
/// would.
bool systemExists(const std::string& path) {
  const nx::ArrayPtr answer(m2mUtility::getParams(path, "Handle"));
  if (answer == nullptr || !nxIsNumeric(answer.get()) || nxGetNumberOfElements(answer.get()) != 1)
    return false;
  const double handle = nxGetScalar(answer.get());
  if (util::convert_handle_to_bd(handle) != nullptr) return true;
  const KRBlock* block = KRBlock::Handle2Block(handle, false);
  return block != nullptr && block->getBlockType() == KRBLK_SubSystem;
}

/// Every component of `ctx` as not drawn. A handle left from an earlier drawing would name a
/// block that this one did not make, or none at all.
void forgetEarlierDrawing(qor::Ctx& ctx) {
  for (qor::Network* network = ctx.getFirstNetwork(); network != nullptr; network = network->nextNetwork())
    for (auto it = network->comps_begin(); it != network->comps_end() && *it != nullptr; ++it)
      (*it)->setGMHandle(kNotDrawn);
}

}  // namespace

ModelGenerator::ModelGenerator(qor::Ctx* ctx, std::ostream& out) : ctx_(ctx), out_(out) {}

std::string ModelGenerator::rootPath() const {
  return "gen_" + ctx_->getName();
}

ModelGenerator::Outcome ModelGenerator::runModelGeneration() {
  horizontalGap_ = 100.0;
  verticalGap_ = 40.0;
  blockWidth_ = 14.0;
  outcome_ = {};
  forgetEarlierDrawing(*ctx_);
  const std::string system = rootPath();
  // Without the system every block would be refused one by one; nothing is tried instead.
  outcome_.diagramFound = systemExists(system);
  if (outcome_.diagramFound && ctx_->getTopNetwork() != nullptr) genNetwork(system, ctx_->getTopNetwork());
  return outcome_;
}

void ModelGenerator::genNetwork(const std::string& system, qor::Network* network) {
  if (!network->getShouldDraw()) return;
  drawNetworkContents(system, network);
  layoutNetwork(system, network);
  drawLines(system, network);
}

void ModelGenerator::drawNetworkContents(const std::string& system, qor::Network* network) {
  // A subsystem's ports come with its block; only the top network draws its own.
  if (network->isModelgenRootNetwork()) {
    drawInports(system, network);
    drawOutports(system, network);
  }
  for (auto it = network->comps_begin(); it != network->comps_end() && *it != nullptr; ++it) {
    qor::Component* c = *it;
    if (!c->getNvtcgDraw() && c->getShouldDraw()) drawComponent(system, c);
  }
}

void ModelGenerator::drawComponent(const std::string& system, qor::Component* c) {
  const std::string name = c->getName().empty() ? std::string("t") : c->getName();
  const std::string path = sanitizeBlockName(system + "/" + name);
  if (c->isNetworkInstance()) {
    drawSubsystem(system, path, static_cast<qor::NetworkInstComp*>(c));
  } else if (c->isCtxReference()) {
    drawCtxRefBlock(path, c);
  } else {
    drawPlainBlock(path, c);
  }
}

void ModelGenerator::drawSubsystem(const std::string& system, const std::string& path,
                                   qor::NetworkInstComp* instance) {
  // Nothing can go into a subsystem block that the host refused.
  const std::string inner = addSubsystemBlock(system, path, instance);
  if (inner.empty()) return;
  if (qor::Network* reference = instance->getReferenceNetwork()) genNetwork(inner, reference);
  copyGeneratedSubsystemParams(inner, instance);
}

void ModelGenerator::drawPlainBlock(const std::string& path, qor::Component* c) {
  if (!c->getSynthetic()) drawBlock(path, c);
}

void ModelGenerator::drawCtxRefBlock(const std::string& path, qor::Component* c) {
  drawBlock(path, c);
}

void ModelGenerator::drawBlock(const std::string& path, qor::Component* c) {
  if (c->isAnnotation()) {
    out_ << "drawing Annotation blocks...." << path << '\n';
    return;
  }
  const double handle = addBlockByHandle(path, c->getSource());
  c->setGMHandle(handle);
  recordBlock(c, handle);
}

}  // namespace kr_qor

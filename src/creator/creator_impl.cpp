// The creator's implementation object: its life, the choice of traversal strategy, the
// context list and the three ways into a build.
#include "creator/creator_impl.h"

#include "creator/messages.h"
#include "creator/names.h"
#include "creator/strategy.h"
#include "creator/util.h"
#include "engine/block.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "ir/qor.h"

namespace kr_qor {

qor_creator::Impl::Impl()
    : blockMap_(std::make_unique<BlockMap>()),
      observerMap_(std::make_unique<ObserverMap>()),
      strategy_(std::make_unique<GraphicalStrategy>()),
      handler_(this) {
  // Registered only now: the handler answers as a native one once it is complete.
  handler_.registerIfCpp();
}

qor_creator::Impl::~Impl() {
  // Stop observing first, so that nothing the IR does from here on reaches this object.
  clearCtx();
}

void qor_creator::Impl::setCreatorCtx(const Context& options) {
  options_ = options;
  switch (options_.getSourceApi()) {
    case Context::GraphicalSrc:
      strategy_ = std::make_unique<GraphicalStrategy>();
      break;
    case Context::ActualSrc:
      strategy_ = std::make_unique<ActualStrategy>();
      // Compiled sources look through post-compile virtual blocks, so those blocks never take part.
      options_.setFlag(Context::SkipPostCompileVirtual);
      break;
    case Context::GraphicalContextSrc:
      strategy_ = std::make_unique<GraphicalContextStrategy>();
      break;
    default:
      break;  // an unknown source API keeps the strategy in place
  }
}

void qor_creator::Impl::setStrategy(std::unique_ptr<TraversalStrategy> strategy) {
  if (strategy) strategy_ = std::move(strategy);
}

qor::Ctx* qor_creator::Impl::getCurrentCtx() const {
  return contexts_.empty() ? nullptr : contexts_.front();
}

qor::Ctx* qor_creator::Impl::getNamedCtx(const std::string& name) const {
  return qor::QorIxtDriver::getQorGlobalCtx()->findCtx(name);
}

void qor_creator::Impl::insertCtx(qor::Ctx* ctx, DoSearch search) {
  if (search == Search && !contexts_.empty()) {
    if (contexts_.front() == ctx) return;
    for (auto it = std::next(contexts_.begin()); it != contexts_.end(); ++it)
      if (*it == ctx) {
        // The node moves with its list observer's reference to it.
        contexts_.splice(contexts_.begin(), contexts_, it);
        return;
      }
  }
  observers_.push_front(std::make_unique<list_observer>(this, ctx));
  observers_.front()->position_ = observers_.begin();
}

void qor_creator::Impl::create(double handle) {
  if (KRRootBD* diagram = util::convert_handle_to_bd(handle)) {
    create(static_cast<const KRRootBD*>(diagram));
    return;
  }
  KRBlock* block = KRBlock::Handle2Block(handle, false);
  if (block != nullptr && block->getBlockType() == KRBLK_SubSystem) {
    create(block);
    return;
  }
  raiseCreatorError(CreatorKey::HandleIsNotABlockDiagramOrSubsystem);
}

void qor_creator::Impl::create(const KRRootBD* diagram) {
  if (diagram == nullptr) raiseCreatorError(CreatorKey::HandleIsNotABlockDiagramOrSubsystem);
  if (options_.getSourceApi() != Context::GraphicalContextSrc &&
      diagram->getCompileStage() < KR_STAGE_COMPILED)
    raiseCreatorError(CreatorKey::RequireCphaseCompBlocks);
  const std::string name = diagram_ctx_name(diagram);
  if (qor::Ctx* existing = qor::QorIxtDriver::getQorGlobalCtx()->findCtx(name)) {
    reportContextAlreadyExists(name);
    insertCtx(existing, Search);
    return;
  }
  createCore(diagram->getRootGraph(), name, name, diagram->getHandle(), diagram);
}

void qor_creator::Impl::create(KRBlock* block) {
  if (block == nullptr) raiseCreatorError(CreatorKey::HandleIsNotABlockDiagramOrSubsystem);
  const std::string networkName = escaped_name(block);
  const KRRootBD* diagram = nullptr;
  if (options_.getSourceApi() == Context::GraphicalContextSrc) {
    diagram = KRRootBlockPlatformInfo::getGrBlockDiagram(block);
  } else {
    // The root comes from the compiled diagram, which an uncompiled diagram does not have.
    const KRRootBD* owner = block->getBlockDiagram();
    const KRCompBD* compiled = owner == nullptr ? nullptr : owner->getCompBd(false);
    if (compiled == nullptr || owner->getCompileStage() < KR_STAGE_COMPILED)
      raiseCreatorError(CreatorKey::RequireCphaseCompBlocks);
    diagram = compiled->getRootBD();
  }
  createCore(get_subsystem_graph_graphical_time(block), util::block_fullpath_name(block), networkName,
             block->getHandle(), diagram);
}

}  // namespace kr_qor

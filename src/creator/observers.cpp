// Keeping the creator's context list and block map in step: the observers of listed contexts
// and of mapped elements, the block handler for removed blocks, the look-ups and the clearing
// operations.
#include <utility>

#include "creator/creator_impl.h"
#include "creator/messages.h"
#include "creator/names.h"
#include "creator/trace.h"
#include "creator/visitors.h"
#include "engine/block.h"
#include "ir/qor.h"

namespace kr_qor {

// ---- observer ----

qor_creator::Impl::observer::~observer() {
  try {
    if (qor::Subject* subject = getSubject()) subject->detachObserver(this);
  } catch (...) {
    // Stopping to observe never fails the destruction.
  }
}

void qor_creator::Impl::observer::willBeDeleted(qor::Subject* /*subject*/) {
  // The IR no longer attaches this observer and leaves it to us: it goes now, and its
  // destructor takes with it the entries that must not outlive the subject.
  Impl* owner = owner_;
  const ObserverList::iterator node = position_;
  std::unique_ptr<observer> self = std::move(*node);
  self.reset();
  owner->observers_.erase(node);
}

bool qor_creator::Impl::observer::handleDestroyEvent(const KRRootBD* /*diagram*/) {
  return false;
}

// ---- list_observer ----

qor_creator::Impl::list_observer::list_observer(Impl* owner, qor::Ctx* ctx) : observer(owner) {
  ctx->attachObserver(this);
  node_ = owner->contexts_.insert(owner->contexts_.begin(), ctx);
}

qor_creator::Impl::list_observer::~list_observer() {
  if (owning_) owner_->contexts_.erase(node_);
}

void qor_creator::Impl::list_observer::subjectMoved(qor::Subject* newSubject) {
  *node_ = dynamic_cast<qor::Ctx*>(newSubject);
}

// ---- map_observer ----

qor_creator::Impl::map_observer::map_observer(Impl* owner, const KRBlock* block)
    : observer(owner), block_(block->getHandle()) {
  if (qor::Subject* subject = owner->getSubject(block)) subject->attachObserver(this);
}

qor_creator::Impl::map_observer::~map_observer() {
  if (released_) return;
  // Only this observer's own registration goes: a second observer of the block keeps its own.
  ObserverMap& observed = *owner_->observerMap_;
  if (const auto found = observed.find(block_); found != observed.end() && found->second == position_)
    observed.erase(found);
  owner_->blockMap_->erase(block_);
}

void qor_creator::Impl::map_observer::subjectMoved(qor::Subject* newSubject) {
  if (released_) return;
  const auto found = owner_->blockMap_->find(block_);
  if (found == owner_->blockMap_->end()) return;
  BlockEntry& entry = found->second;
  if (entry.comp != nullptr)
    entry.comp = dynamic_cast<qor::Component*>(newSubject);
  else if (entry.port != nullptr)
    entry.port = dynamic_cast<qor::Port*>(newSubject);
  else
    entry.outerPort = dynamic_cast<qor::Port*>(newSubject);  // the only element of the entry
}

// ---- block_handler ----

qor_creator::Impl::block_handler::block_handler(Impl* owner)
    : qor_base_handler(event::BlockRemoved), owner_(owner) {}

qor_creator::Impl::block_handler::~block_handler() = default;

void qor_creator::Impl::block_handler::accept(qor_visitor& visitor) {
  visitor.visit(*this);
}

void qor_creator::Impl::block_handler::deleteBlk(const KRBlock* block) {
  if (owner_ != nullptr) owner_->dropObserved(block);
}

// ---- The creator's operations ----

void qor_creator::Impl::dropObserved(const KRBlock* block) {
  if (!observerMap_ || block == nullptr) return;
  const auto found = observerMap_->find(block->getHandle());
  if (found == observerMap_->end()) return;
  const ObserverList::iterator node = found->second;
  observerMap_->erase(found);
  // Destroying the observer erases the block's entry in the block map.
  std::unique_ptr<observer> dropped = std::move(*node);
  dropped.reset();
  observers_.erase(node);
}

qor::Subject* qor_creator::Impl::getSubject(const KRBlock* block) {
  const auto found = blockMap_->find(block->getHandle());
  if (found == blockMap_->end()) return nullptr;
  const BlockEntry& entry = found->second;
  if (entry.comp != nullptr) return entry.comp;
  if (entry.port != nullptr) return entry.port;
  // An enable port block without outputs has only the port of its enclosing instance.
  return entry.outerPort;
}

void qor_creator::Impl::insertBlk(const KRBlock* block) {
  const auto found = blockMap_->find(block->getHandle());
  if (found == blockMap_->end()) {
    trace("Block ", static_cast<const void*>(block), " was not found in cmap");
    raiseCreatorError(kr_qor_cpp::creator::NoSuchBlockFound(block_full_path(block)));
  }
  const BlockEntry& entry = found->second;
  qor::Component* element = entry.comp;
  if (element == nullptr && entry.port != nullptr) element = entry.port->getOwner();
  if (element != nullptr) {
    element->setPreserve(options_.getPreserve() == Context::PreserveComps);
    if (block->isSynthesized()) element->addProperty("BackgroundColor", "cyan");
    element->addProperty("Name", escaped_name(block));
  }

  observers_.push_front(std::make_unique<map_observer>(this, block));
  observers_.front()->position_ = observers_.begin();
  if (!observerMap_->try_emplace(block->getHandle(), observers_.begin()).second) {
    trace("Failed to insert a observer map pointer");
    raiseCreatorError(kr_qor_cpp::creator::MapInsertionFailed(block_full_path(block)));
  }
}

qor::Component* qor_creator::Impl::getComponentForBlock(const KRBlock* block) {
  const auto found = blockMap_->find(block->getHandle());
  if (found == blockMap_->end())
    raiseCreatorError(kr_qor_cpp::creator::NoSuchBlockFound(block_full_path(block)));
  const BlockEntry& entry = found->second;
  if (entry.comp != nullptr) return entry.comp;
  if (entry.port != nullptr) return entry.port->getOwner();
  raiseCreatorError(CreatorKey::ElementIsNotABlock, {block_full_path(block)});
}

void qor_creator::Impl::clearComponentMap() {
  for (auto it = observers_.begin(); it != observers_.end();) {
    if ((*it)->type() == 1) {
      (*it)->releaseSubject();
      it = observers_.erase(it);
    } else {
      ++it;
    }
  }
  blockMap_->clear();
  observerMap_->clear();
}

void qor_creator::Impl::clearCtx() {
  for (const auto& each : observers_)
    each->releaseSubject();
  observers_.clear();
  blockMap_->clear();
  observerMap_->clear();
  // Entries that nothing follows could outlive their contexts; none is kept.
  contexts_.clear();
}

}  // namespace kr_qor

// The creator facade: forwards to its implementation object and guards the options once used.
#include "creator/qor_creator.h"

#include "creator/creator_impl.h"
#include "creator/messages.h"

namespace kr_qor {

qor_creator::qor_creator() : impl_(std::make_unique<Impl>()) {}

qor_creator::qor_creator(Impl* impl) : impl_(impl) {}

qor_creator::qor_creator(const Context& options, Impl* impl) : impl_(impl) {
  // When this throws, the member already owns `impl` and deletes it.
  impl_->setCreatorCtx(options);
}

// Defined here, where `Impl` is a complete type: the header only declares it, and `unique_ptr`
// needs the full type to delete it.
qor_creator::~qor_creator() = default;

void qor_creator::create(double handle) {
  // Set before forwarding, so a `create` that throws still locks the options.
  used_ = true;
  impl_->create(handle);
}

bool qor_creator::update(double handle) {
  // An `update` that returns false locks the options too.
  used_ = true;
  return impl_->update(handle);
}

void qor_creator::create(KRRootBD* diagram) {
  used_ = true;
  impl_->create(static_cast<const KRRootBD*>(diagram));
}

void qor_creator::create(KRBlock* subsystem) {
  used_ = true;
  impl_->create(subsystem);
}

qor::Ctx* qor_creator::getCurrentCtx() const {
  return impl_->getCurrentCtx();
}

qor::Ctx* qor_creator::getNamedCtx(const std::string& name) const {
  return impl_->getNamedCtx(name);
}

// Like the other queries, this leaves `used_` alone, so `init` still works afterwards.
qor::Component* qor_creator::getComponentForBlock(KRBlock* block) {
  return impl_->getComponentForBlock(block);
}

const Context* qor_creator::getCreatorCtx() const {
  return &impl_->getCreatorCtx();
}

void qor_creator::init(const Context* options) {
  // Tested before the null check: once used, even `init(nullptr)` throws. Before that, null keeps
  // the current options and `init` may be repeated.
  if (used_) raiseCreatorError(CreatorKey::CreatorIsAlreadyInitialized);
  if (options != nullptr) impl_->setCreatorCtx(*options);
}

}  // namespace kr_qor

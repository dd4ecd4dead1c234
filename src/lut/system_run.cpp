// Building, refactoring and removing the context of one system for the compile-time drivers.
#include "lut/system_run.h"

#include "creator/names.h"
#include "creator/options.h"
#include "creator/qor_creator.h"
#include "creator/util.h"
#include "engine/engine.h"
#include "ir/global_ctx.h"

namespace kr_qor {

namespace {

/// Removes the context of one system when the run leaves, also through an exception. Whatever
/// the registry holds under the name then is the run's own: the run starts only when the name
/// is free.
class ContextRemoval {
 public:
  explicit ContextRemoval(std::string name) : name_(std::move(name)) {}
  ~ContextRemoval() {
    qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
    if (registry->findCtx(name_) != nullptr) registry->removeCtx(name_);
  }
  ContextRemoval(const ContextRemoval&) = delete;
  ContextRemoval& operator=(const ContextRemoval&) = delete;

 private:
  std::string name_;
};

/// Builds a system's context under `name`, refactors it and removes it.
void runOnSystem(qor_creator& creator, std::string name, double handle, const std::function<void()>& create,
                 const SystemRefactoring& refactor) {
  qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
  // A context of this name is somebody else's: refactoring it would rewrite it, and removing
  // it afterwards would destroy it.
  if (registry->findCtx(name) != nullptr) return;
  const ContextRemoval removal(name);
  create();
  qor::Ctx* ctx = creator.getCurrentCtx();
  if (ctx == nullptr || registry->findCtx(name) != ctx) return;
  refactor(ctx, name, name.find('/') == std::string::npos ? -1.0 : handle);
}

}  // namespace

void initOneLevelPerContext(qor_creator& creator) {
  Context options;
  options.setDescendLibrarySubsystem(Context::DoNotDescendLibrarySub);
  options.setDescendModelReferenceHierarchy(Context::DoNotDescendModelRef);
  creator.init(&options);
}

void runOnRootSystem(qor_creator& creator, KRRootBD* root, const SystemRefactoring& refactor) {
  // The name under which the creator files the context of a root diagram.
  runOnSystem(
      creator, escape_text(root->getName()), root->getHandle(), [&] { creator.create(root); }, refactor);
}

void runOnSubsystem(qor_creator& creator, KRBlock* subsystem, const SystemRefactoring& refactor) {
  runOnSystem(
      creator, util::block_fullpath_name(subsystem), subsystem->getHandle(),
      [&] { creator.create(subsystem); }, refactor);
}

}  // namespace kr_qor

// The process-wide registry of contexts.
#include "ir/global_ctx.h"

namespace qor {

QorGlobalCtx::~QorGlobalCtx() {
  removeAll();
}

Ctx* QorGlobalCtx::createCtx(const std::string& name, int reserved, int replace) {
  if (reserved != 0 || replace != 1) return nullptr;
  // An observer told of the namesake's removal may make a context of that name again.
  while (findCtx(name))
    removeCtx(name);
  auto& slot = contexts_[name];
  slot.reset(new Ctx(name));
  return slot.get();
}

Ctx* QorGlobalCtx::findCtx(const std::string& name) const {
  auto it = contexts_.find(name);
  return it == contexts_.end() ? nullptr : it->second.get();
}

void QorGlobalCtx::removeCtx(const std::string& name) {
  auto it = contexts_.find(name);
  if (it == contexts_.end()) return;
  // Out of the registry before anyone is told, so that an observer finds no half-gone context.
  std::unique_ptr<Ctx> ctx = std::move(it->second);
  contexts_.erase(it);
  ctx->notifyDeletedAll();
  ctx.reset();
}

void QorGlobalCtx::removeAll() {
  while (!contexts_.empty()) {
    const std::string name = contexts_.begin()->first;
    removeCtx(name);
  }
}

QorGlobalCtx* QorIxtDriver::getQorGlobalCtx() {
  static QorGlobalCtx registry;
  return &registry;
}

}  // namespace qor

// The event hooks: dispatch to the handler registry, and the gate of the compile-time
// lookup-table refactoring.
#include "scripting/event_hooks.h"

#include "creator/handler.h"
#include "creator/visitors.h"
#include "engine/compiled.h"

namespace kr_qor_cpp_regfcn {

namespace {

/// Hands a compiled-diagram event to the handlers of `kind`; makes no registry.
void dispatchCompiled(KRCompBD* compiled, std::uint32_t kind) {
  if (compiled == nullptr || kr_qor::handlerRegistryIfExists() == nullptr) return;
  kr_qor::qorBlockSortingVisitor visitor(compiled->getRootBD());
  kr_qor::dispatchEvent(kind, visitor);
}

}  // namespace

void onPostBlockSorting(KRCompBD* compiled) {
  dispatchCompiled(compiled, kr_qor::event::PostBlockSortingModel);
}

void onPostCompBlock(KRCompBD* compiled) {
  dispatchCompiled(compiled, kr_qor::event::PostCompBlock);
}

void onEditTimeBlockRemoved(KRRootBD* diagram, KRBlock* block) {
  if (kr_qor::handlerRegistryIfExists() == nullptr) return;
  kr_qor::qorBlockRemoveVisitor visitor(diagram, block);
  kr_qor::dispatchEvent(kr_qor::event::BlockRemoved, visitor);
}

}  // namespace kr_qor_cpp_regfcn

// The event hooks: dispatch to the handler registry, and the gate of the compile-time
// lookup-table refactoring.
#include "scripting/event_hooks.h"

#include "creator/handler.h"
#include "creator/visitors.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "lut/lut_driver.h"
#include "lut/synthesis_driver.h"
#include "scripting/switches.h"
#include "services/feature.h"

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

void onLutXformEvent(KRCompBD* compiled) {
  if (compiled == nullptr || KRFEAT_OptimizeLUTsWithCommonBPs->getValue() == 0) return;
  if (compiled->getRootBD()->getModelSlicerActive() != 0) return;
  if (KRTH_ReplaceBlocksWithSynthesizedBlocks->getValue() == 1) {
    kr_qor::replaceBlocksWithSynthesizedBlocks(compiled);
    return;
  }
  if (KRFEAT_krqor2engineFromNumora != nullptr && KRFEAT_krqor2engineFromNumora->getValue() != 0) return;
  kr_qor::lutXformUsingQor2Engine_Mk2(compiled);
}

}  // namespace kr_qor_cpp_regfcn

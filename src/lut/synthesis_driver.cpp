// The synthesized-block driver: which systems it visits, and how each is handed to the one
// replacement object of the diagram.
#include "lut/synthesis_driver.h"

#include <string>
#include <vector>

#include "creator/options.h"
#include "creator/qor_creator.h"
#include "engine/engine.h"
#include "lut/synthesis_xform.h"
#include "lut/system_run.h"

namespace kr_qor {

namespace {

SystemRefactoring refactorWith(MdlXform_Synthesis& refactoring) {
  return [&refactoring](qor::Ctx* ctx, std::string& name, double handle) {
    refactoring.setCtxAndTopNtwPath(ctx, name, handle);
    refactoring.modelAnalysis();
    refactoring.modelRefactoring();
  };
}

/// The subsystem blocks of the compiled block list, in list order, taken before any
/// replacement changes the list.
std::vector<KRBlock*> subsystemsOf(KRCompBD* compiled) {
  std::vector<KRBlock*> subsystems;
  KRBlock* const* blocks = KreCompilerDataMem::getBlockList(compiled);
  const int count = KreCompilerDataMem::getNumBlocks(compiled);
  for (int i = 0; i < count; ++i)
    if (blocks[i] != nullptr && blocks[i]->getBlockType() == KRBLK_SubSystem) subsystems.push_back(blocks[i]);
  return subsystems;
}

}  // namespace

void runSynthesisOnRootBD(qor_creator& creator, MdlXform_Synthesis& refactoring, KRRootBD* root) {
  runOnRootSystem(creator, root, refactorWith(refactoring));
}

void runSynthesisOnSubsystem(qor_creator& creator, MdlXform_Synthesis& refactoring, KRBlock* subsystem) {
  runOnSubsystem(creator, subsystem, refactorWith(refactoring));
}

void replaceBlocksWithSynthesizedBlocks(KRCompBD* compiled) {
  if (compiled == nullptr) return;
  // Each context holds its system's own level: every subsystem has a run of its own.
  Context options;
  options.setDescendLibrarySubsystem(Context::DoNotDescendLibrarySub);
  options.setDescendModelReferenceHierarchy(Context::DoNotDescendModelRef);
  qor_creator creator;
  creator.init(&options);

  const std::vector<KRBlock*> subsystems = subsystemsOf(compiled);
  // One object for all systems, so that label numbers never repeat within the diagram.
  MdlXform_Synthesis refactoring(compiled);
  runSynthesisOnRootBD(creator, refactoring, compiled->getRootBD());
  for (KRBlock* subsystem : subsystems)
    runSynthesisOnSubsystem(creator, refactoring, subsystem);
}

}  // namespace kr_qor

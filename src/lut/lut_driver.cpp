// The compile-time lookup-table driver: which systems it refactors, how each system's context
// is built, refactored and removed, and how the batch reaches the engine-command visitor.
#include "lut/lut_driver.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "creator/qor_creator.h"
#include "engine/engine.h"
#include "lut/mdl_xform_lut.h"
#include "lut/system_run.h"
#include "services/krsv.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

/// The parents of the n-D lookup tables that share their system with another one: null for the
/// root level, first; then subsystem blocks in the order of their first table in the compiled
/// block list. Blocks that the hierarchy does not hold do not count.
std::vector<KRBlock*> systemsWithSeveralTables(KRCompBD* compiled) {
  krtopo::Topology* topology = compiled->getTopology();
  if (topology == nullptr) return {};
  const krtopo::ArrangeableHierarchy& hierarchy = topology->getHierarchy();

  std::vector<KRBlock*> order;
  std::unordered_map<const KRBlock*, int> tables;
  KRBlock* const* blocks = KreCompilerDataMem::getBlockList(compiled);
  const int count = KreCompilerDataMem::getNumBlocks(compiled);
  for (int i = 0; i < count; ++i) {
    const KRBlock* block = blocks[i];
    if (block == nullptr || block->getBlockType() != KRBLK_Lookup || !hierarchy.holds(block)) continue;
    KRBlock* parent = hierarchy.parent(block);
    if (++tables[parent] == 1) order.push_back(parent);
  }
  std::erase_if(order, [&](const KRBlock* parent) { return tables[parent] < 2; });
  std::stable_partition(order.begin(), order.end(), [](const KRBlock* parent) { return parent == nullptr; });
  return order;
}

/// Whether the graph that holds `subsystem` is that of a variant subsystem.
bool liesDirectlyInVariant(const KRBlock* subsystem) {
  const auto* owner = dynamic_cast<const SubsystemBlock*>(krGraph::GraphGetOwner(subsystem->getGraph()));
  return owner != nullptr && owner->IsVariantSubsystem();
}

/// `applyEngineCmds`; with `release`, each record is destroyed as soon as the visitor has
/// taken it, and the list is empty once the batch is handed over, so that the records are not
/// held beside the visitor's copy of them while it checks and commits.
std::map<int, KRBlock*> applyBatch(KRCompBD* compiled,
                                   std::vector<std::unique_ptr<krQorToEngine::Command>>& commands,
                                   bool release) {
  if (commands.empty()) return {};
  krQorToEngine::EngineCommandVisitor visitor(compiled);
  for (auto& command : commands) {
    command->accept(visitor);
    if (release) command.reset();
  }
  if (release) std::vector<std::unique_ptr<krQorToEngine::Command>>().swap(commands);
  krQorToEngine::ApplyChanges apply;
  visitor.visit(apply);
  return visitor.getInsertedBlocks();
}

}  // namespace

void runLutXformOnRootBD(qor_creator& creator, MdlXform_LUT& refactoring, KRRootBD* root) {
  runOnRootSystem(creator, root, refactorWith(refactoring));
}

void runLutXformOnSubsystem(qor_creator& creator, MdlXform_LUT& refactoring, KRBlock* subsystem) {
  runOnSubsystem(creator, subsystem, refactorWith(refactoring));
}

std::map<int, KRBlock*> applyEngineCmds(KRCompBD* compiled,
                                        std::vector<std::unique_ptr<krQorToEngine::Command>>& commands) {
  return applyBatch(compiled, commands, false);
}

void lutXformUsingQor2Engine_Mk2(KRCompBD* compiled) {
  if (compiled == nullptr) return;
  qor_creator creator;
  initOneLevelPerContext(creator);

  // One refactoring for all systems, so that its labels stay unique across the batch.
  MdlXform_LUT refactoring;
  for (KRBlock* parent : systemsWithSeveralTables(compiled)) {
    if (parent == nullptr)
      runLutXformOnRootBD(creator, refactoring, compiled->getRootBD());
    else if (!liesDirectlyInVariant(parent))
      runLutXformOnSubsystem(creator, refactoring, parent);
  }

  if (engineDebugLevel() >= kRecordOnlyDebugLevel) return;
  try {
    // The refactoring has no further use for its records once the visitor holds them.
    applyBatch(compiled, refactoring.getEngineCmds(), true);
  } catch (...) {
    // The visitor drops a refused batch whole; compiling goes on with the diagram as it was.
    krsvDiscardDiagnosticAndRestoreInterruptBitIfNecessary(krsvCreateDiagnosticFromCatchClause());
  }
}

}  // namespace kr_qor

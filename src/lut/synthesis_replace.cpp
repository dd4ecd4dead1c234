// The replacement of one block by a synthesized one: the new block, its parameters, its
// connections, the batch applied at once; and the end of a system's run.

#include <iostream>
#include <string>
#include <vector>

#include "creator/util.h"
#include "engine/engine.h"
#include "ir/qor.h"
#include "lut/lut_driver.h"
#include "lut/synthesis_xform.h"
#include "services/krsv.h"
#include "xform/param_attributes.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

KRBlock* blockOf(const qor::Component* c) {
  return KRBlock::Handle2Block(c->getSource(), false);
}

/// The width of the rule that closes the debug listing.
constexpr std::size_t kListingRuleWidth = 59;

/// The debug listing of the blocks replaced in the system at `systemPath`; each line flushed.
void listReplacedBlocks(const std::string& systemPath, const std::vector<std::string>& replacedPaths) {
  std::cerr << "<<< Replaced Blocks in system [" << systemPath << "] >>>\n" << std::flush;
  for (const std::string& path : replacedPaths)
    std::cerr << "    " << path << '\n' << std::flush;
  std::cerr << std::string(kListingRuleWidth, '=') << '\n' << std::flush;
}

}  // namespace

void MdlXform_Synthesis::modelRefactoring() {
  // The paths first: a replaced block may be gone once its batch is applied.
  std::vector<std::string> replacedPaths;
  if (engineDebugLevel() >= kEchoDebugLevel)
    for (qor::Component* old : candidates_)
      replacedPaths.push_back(util::block_fullpath_name(blockOf(old)));

  for (qor::Component* old : candidates_)
    replaceWithSynthesizedBlk(old);

  if (!replacedPaths.empty()) listReplacedBlocks(currentPath_, replacedPaths);
  resetSystemOrdering();
  candidates_.clear();
  clearSystemState();
}

void MdlXform_Synthesis::resetSystemOrdering() {
  // The blocks were replaced inside the system's own graph, which a subsystem holds inside it.
  const krGraph* graph = compiled_->getRootBD()->getRootGraph();
  if (parentSystemHandle_ > 0.0)
    if (const auto* owner =
            dynamic_cast<const SubsystemBlock*>(KRBlock::Handle2Block(parentSystemHandle_, false)))
      graph = owner->getSubsystemGraph();
  if (krtopo::Topology* topology = compiled_->getTopology()) topology->getHierarchy().resetOrdering(graph);
}

void MdlXform_Synthesis::replaceWithSynthesizedBlk(qor::Component* old) {
  qor::Component* replacement = insertSynthesizedBlkComp(old);
  copyBlkParamsAsCmds(old, replacement);
  rewireBlkComp(old, replacement);
  removeBlkComp(old);
  if (engineDebugLevel() <= 1) applyReplacement();
  // Labels name blocks of this batch only; the counter goes on.
  engineCmds_.clear();
  compLabels_.clear();
  portLabels_.clear();
}

void MdlXform_Synthesis::applyReplacement() {
  std::map<int, KRBlock*> inserted;
  try {
    inserted = applyEngineCmds(compiled_, engineCmds_);
  } catch (...) {
    // The visitor drops a refused batch whole: the block stays as it was.
    krsvDiscardDiagnosticAndRestoreInterruptBitIfNecessary(krsvCreateDiagnosticFromCatchClause());
    return;
  }
  // New components learn the handles of their blocks, so that later batches name them so.
  for (const auto& [component, label] : compLabels_) {
    if (component->getSource() >= 0.0) continue;
    if (auto it = inserted.find(label); it != inserted.end()) component->setSource(it->second->getHandle());
  }
}

qor::Component* MdlXform_Synthesis::insertSynthesizedBlkComp(qor::Component* old) {
  std::string name = old->getName();
  const std::string type = krsvToStdString(blockOf(old)->getTypeName());
  return insertBlkComp(old->getNetwork(), name, type, old->getNumIn(), old->getNumOut(), true,
                       getCompPriority(old));
}

void MdlXform_Synthesis::copyBlkParamsAsCmds(qor::Component* old, qor::Component* replacement) {
  const KRBlock* block = blockOf(old);
  const krDialogInfo* table = block->getDialogInfo();
  for (int i = 0; i < BlockUtilities::DialogInfoUtilities::gdi_num_prms(table); ++i) {
    const KRPrmDesc* descriptor = BlockUtilities::DialogInfoUtilities::gdi_prm_desc(table, i);
    if (hasAnyAttribute(*descriptor, kUnsettableAttributes)) continue;
    switch (descriptor->getDataClass()) {
      case krhost::engine::PRM_TEXT:
        createSetStrParamCmd(replacement, i, krsvToStdString(descriptor->getValueText(block, i)));
        break;
      case krhost::engine::PRM_ENUM:
        createSetEnumParamCmd(
            replacement, i,
            KRPrmDesc::convertStringToEnum(descriptor, descriptor->getValueText(block, i), false));
        break;
      case krhost::engine::PRM_ON_OFF:
        createSetEnumParamCmd(replacement, i, descriptor->getBooleanPrmValue(block, i, false) ? 1 : 0);
        break;
      default:
        break;
    }
  }
}

void MdlXform_Synthesis::rewireBlkComp(qor::Component* old, qor::Component* replacement) {
  for (int i = 0; i < old->getNumIn(); ++i) {
    qor::Port* driver = getCompDriver(old, i);
    // An input that nothing drives stays undriven on the new block too.
    if (!driver) continue;
    disconnectPorts(driver, old->getInPort(i));
    connectPorts(driver, replacement->getInPort(i), "", {});
  }
  for (int j = 0; j < old->getNumOut(); ++j)
    redirectToSrcPort(old->getOutPort(j), replacement->getOutPort(j));
}

}  // namespace kr_qor

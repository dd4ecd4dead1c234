// Which blocks the synthesized-block replacement may replace: the rules that keep a block as it
// is, tested in order, with the reason each gives under the debug hook.

#include <iostream>
#include <string>

#include "creator/util.h"
#include "engine/engine.h"
#include "ir/qor.h"
#include "lut/synthesis_xform.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

/// Whether some compiled input of `block` does not feed its output in the same step; true when
/// the block has no compiled information to tell.
bool hasInputWithoutFeedthrough(const KRBlock* block) {
  const KRCompBlock* compiled = block->getCompBlock();
  for (int i = 0; i < block->getNumInputPorts(); ++i)
    if (!compiled || !compiled->getCompInputPortDirectFeedthrough(i)) return true;
  return false;
}

bool isStateAccess(int type) {
  return type == KRBLK_StateReader || type == KRBLK_StateWriter || type == KRBLK_StateControl;
}

bool isDataStoreAccess(int type) {
  return type == KRBLK_DataStoreMemory || type == KRBLK_DataStoreRead || type == KRBLK_DataStoreWrite;
}

/// One rule: when `applies`, the block stays, for `reason`.
struct ExclusionRule {
  bool (*applies)(const qor::Component* comp, const KRBlock* block);
  const char* reason;
};

constexpr ExclusionRule kExclusionRules[] = {
    {[](const qor::Component*, const KRBlock* b) { return b->isSynthesized(); }, "Synthesized block"},
    {[](const qor::Component*, const KRBlock* b) { return isStateAccess(b->getBlockType()); },
     "State Access block"},
    {[](const qor::Component*, const KRBlock* b) { return isDataStoreAccess(b->getBlockType()); },
     "DSM access block"},
    {[](const qor::Component*, const KRBlock* b) { return b->getTypeName() == u"UnitDelay"; },
     "UnitDelay block"},
    {[](const qor::Component*, const KRBlock* b) { return hasInputWithoutFeedthrough(b); },
     "Direct Feedthrough is False"},
    {[](const qor::Component*, const KRBlock* b) { return b->hasMask(); }, "Masked Block"},
    {[](const qor::Component*, const KRBlock* b) { return b->isVirtual(); }, "Virtual block"},
    {[](const qor::Component* c, const KRBlock*) { return !doPortsHaveSameSampleRate(c, true); },
     "Different sample time"},
    {[](const qor::Component*, const KRBlock* b) { return b->getNumInputPorts() == 0; },
     "Block with no input"},
};

}  // namespace

MdlXform_Synthesis::MdlXform_Synthesis(KRCompBD* compiled) : ModelXform(nullptr), compiled_(compiled) {
  outputForm_ = REFACTOR_ENGINE_CMDS;
}

MdlXform_Synthesis::~MdlXform_Synthesis() = default;

void MdlXform_Synthesis::setCtxAndTopNtwPath(qor::Ctx* ctx, std::string& path, double handle) {
  if (!ctx) return;
  ctx_ = ctx;
  currentPath_ = path;
  modelName_ = path;
  parentSystemHandle_ = handle;
}

void MdlXform_Synthesis::modelAnalysis() {
  qor::Network* top = ctx_ ? ctx_->getTopNetwork() : nullptr;
  if (!top) return;
  buildPort2BlkMap(top);
  networkTraversal(top, XFORM_PHASE_ANALYSIS, false);
}

void MdlXform_Synthesis::blockAnalysis(qor::Component* comp) {
  if (isSynthesisCandidate(comp)) candidates_.push_back(comp);
}

bool MdlXform_Synthesis::isSynthesisCandidate(qor::Component* comp) {
  const KRBlock* block = KRBlock::Handle2Block(comp->getSource(), false);
  if (!block) return false;
  for (const ExclusionRule& rule : kExclusionRules) {
    if (!rule.applies(comp, block)) continue;
    if (engineDebugLevel() >= kEchoDebugLevel) {
      std::cerr << " Exclude Block : " << util::block_fullpath_name(block) << '\n' << std::flush;
      std::cerr << "        Reason : " << rule.reason << '\n' << std::flush;
    }
    return false;
  }
  return true;
}

}  // namespace kr_qor

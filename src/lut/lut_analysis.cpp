// The analysis of the common-breakpoint refactoring: which blocks are candidates, where each of
// their inputs comes from, and how the filed inputs fall into groups.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ir/qor.h"
#include "lut/mdl_xform_lut.h"
#include "xform/queries.h"

namespace kr_qor {

MdlXform_LUT::MdlXform_LUT() : MdlXform_LUT(REFACTOR_ENGINE_CMDS) {}

MdlXform_LUT::MdlXform_LUT(RefactoringOpts form) : ModelXform(nullptr) {
  outputForm_ = form;
}

MdlXform_LUT::~MdlXform_LUT() = default;

void MdlXform_LUT::setTopCtx(qor::Ctx* ctx) {
  if (!ctx) return;
  ctx_ = ctx;
  currentPath_ = ctx->getName();
  modelName_ = ctx->getName();
}

void MdlXform_LUT::setCtxAndTopNtwPath(qor::Ctx* ctx, std::string& path, double handle) {
  if (!ctx) return;
  ctx_ = ctx;
  currentPath_ = path;
  modelName_ = path;
  parentSystemHandle_ = handle;
}

void MdlXform_LUT::modelAnalysis() {
  if (!ctx_) return;
  qor::Network* top = ctx_->getTopNetwork();
  // What was kept since the last run may point into contexts that are gone or into a compiled
  // diagram that was compiled again, and a new context can take the memory of a removed one.
  clearSystemState();
  unsupported_.clear();
  rtpCache_.clear();
  lutDataSrc_.clear();
  sourceMap_[ctx_].clear();
  groupMap_[ctx_].clear();
  pathMap_[ctx_].clear();
  portRank_.clear();
  if (top) {
    if (isEngineForm()) buildPort2BlkMap(top);
    networkTraversal(top, XFORM_PHASE_ANALYSIS, skipLinked_);
  }
  checkCommonSrcLUTs();
}

void MdlXform_LUT::blockAnalysis(qor::Component* comp) {
  const int type = getCompType(comp);
  const bool lookupBlock = type == KRBLK_Lookup || type == KRBLK_PreLookup;
  if (engineDebugLevel() >= kEchoDebugLevel) {
    if (!lookupBlock && type != KRBLK_Interpolation) return;
    KRBlockParam(comp, false).showAllParams();
  }
  if (!lookupBlock) return;
  if (isInactiveComp(comp) || isOutputFloating(comp, 0) || !doPortsHaveSameSampleRate(comp, isEngineForm()) ||
      isDrivenBySynthesizedRT(comp) || isAnyInputOfFrameBased(comp))
    return;
  cacheLUTportsAndSrc(comp);
}

void MdlXform_LUT::cacheLUTportsAndSrc(qor::Component* comp) {
  int n = comp->getNumIn();
  if (getCompType(comp) == KRBLK_Lookup) {
    if (getCompEnumParam(comp, "UseOneInputPortForAllInputData") == 1) return;
    // Only the data inputs; the table and breakpoint ports come after them.
    n = getNumTblDim(comp);
  }
  for (int i = 0; i < n && i < comp->getNumIn(); ++i) {
    qor::Port* driver = getCompDriver(comp, i);
    std::vector<qor::Port*> stack;
    if (driver) stack.push_back(driver);
    searchAndGroupPortsWithSameSrc(driver, comp->getInPort(i), stack);
  }
}

void MdlXform_LUT::searchAndGroupPortsWithSameSrc(qor::Port* src, qor::Port* input,
                                                  std::vector<qor::Port*>& stack) {
  if (!src) return;
  // Only the command text may climb: the engine form works on one system level. The climb
  // stops where a shared search would change what runs when (see shouldKeepSearchingForSrc).
  while (!isEngineForm() && shouldKeepSearchingForSrc(src)) {
    if (src->isNetworkPort()) {
      qor::Network* network = src->getOwner()->getNetwork();
      qor::Component* instance = network ? network->getFirstInstance() : nullptr;
      if (!instance) break;
      src = getCompDriver(instance, src->getIndex());
      if (!src) return;
    } else {
      auto* instance = static_cast<qor::NetworkInstComp*>(src->getOwner());
      qor::Network* inside = instance->getReferenceNetwork();
      qor::Port* output = inside ? inside->getOutPort(src->getIndex()) : nullptr;
      qor::Signal* signal = output ? output->getSignal() : nullptr;
      if (!signal || !signal->getDriver()) return;
      src = signal->getDriver();
    }
    stack.push_back(src);
  }
  groupPortsWithSameSrc(stack, input);
}

std::int64_t MdlXform_LUT::rankOf(const qor::Port* port) {
  if (!port) return -1;
  auto [it, added] = portRank_.emplace(port, nextRank_);
  if (added) ++nextRank_;
  return it->second;
}

void MdlXform_LUT::groupPortsWithSameSrc(std::vector<qor::Port*>& stack, qor::Port* input) {
  if (stack.empty()) return;
  std::vector<qor::Port*> path;
  path.reserve(stack.size());
  double atomic = 0.0;
  while (!stack.empty()) {
    path.push_back(stack.back());
    stack.pop_back();
    if (double h = getAtomicSSofSrc(path.back()); h != 0.0) atomic = h;
  }
  qor::Component* owner = input->getOwner();
  auto record = getCompType(owner) == KRBLK_Lookup ? obtainLutPortParam(input) : obtainPreLookupParam(owner);
  record->atomicSSHandle = atomic;
  qor::Port* source = path.front();
  record->srcName = getPortFullName(source);
  record->srcRank = rankOf(source);
  if (record->bpSrcPort) {
    record->bpSrcName = getPortFullName(record->bpSrcPort);
    record->bpSrcRank = rankOf(record->bpSrcPort);
  }
  sourceMap_[ctx_][source].emplace_back(input, std::move(record));
  pathMap_[ctx_].emplace(input, std::move(path));
}

void MdlXform_LUT::checkCommonSrcLUTs() {
  auto sources = sourceMap_.find(ctx_);
  auto groups = groupMap_.find(ctx_);
  if (sources == sourceMap_.end() || groups == groupMap_.end()) return;
  for (auto& [source, entries] : sources->second) {
    for (auto& [input, record] : entries) {
      if (!record || hasUnsupportedConfig(input->getOwner())) continue;
      // Evenly spaced breakpoints from an infinite first point or spacing come back empty; such
      // inputs would all compare equal whatever their settings, so none of them is grouped.
      if (!record->bpSrcPort && record->varSource.empty() && record->bpValues && record->bpValues->empty())
        continue;
      groups->second[LutGroupKey(source, record)].push_back(input);
    }
  }
}

MdlXform_LUT::SourceMap MdlXform_LUT::getCommonSrcLUTports() const {
  auto it = sourceMap_.find(ctx_);
  return it == sourceMap_.end() ? SourceMap{} : it->second;
}

MdlXform_LUT::GroupMap MdlXform_LUT::getCandidateLUTports() const {
  auto it = groupMap_.find(ctx_);
  return it == groupMap_.end() ? GroupMap{} : it->second;
}

}  // namespace kr_qor

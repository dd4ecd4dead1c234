// The analysis of the common-source interpolation refactoring: which multiport switches are fed
// only by interpolation blocks that differ in their tables alone, and whether those blocks read
// the same PreLookup outputs.

#include <string>
#include <tuple>

#include "engine/engine.h"
#include "ir/qor.h"
#include "lut/interp_xform.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

/// The evaluated table data of an interpolation block (see `KRRootBlock::getGrEDPAttribs`).
constexpr int kTableData = 221;

bool isInherited(const std::string& typeText) {
  return typeText.rfind("Inherit:", 0) == 0;
}

/// Whether two interpolation blocks hold tables that one signal can carry in turn: both
/// evaluate, to the same sizes, both real or both complex.
bool tablesFitOneSignal(const qor::Component* a, const qor::Component* b) {
  const KRBlock* blockA = KRBlock::Handle2Block(a->getSource(), false);
  const KRBlock* blockB = KRBlock::Handle2Block(b->getSource(), false);
  const KrPrmDataAttribs* tableA = blockA ? blockA->getGrEDPAttribs(kTableData) : nullptr;
  const KrPrmDataAttribs* tableB = blockB ? blockB->getGrEDPAttribs(kTableData) : nullptr;
  return tableA && tableB && tableA->getDims() == tableB->getDims() &&
         tableA->getComplexity() == tableB->getComplexity();
}

/// The PreLookup outputs that feed the interpolation block `interp`, by input; false when an
/// input is fed by anything else, or there is none.
bool prelookupInputsOf(qor::Component* interp, CommonSourceInterpolationXform::PrelookupInputs& sources) {
  if (interp->getNumIn() == 0) return false;
  for (int k = 0; k < interp->getNumIn(); ++k) {
    qor::Port* driver = getCompDriver(interp, k);
    if (!driver || getCompType(driver->getOwner()) != KRBLK_PreLookup) return false;
    sources.emplace(k, driver);
  }
  return true;
}

/// Whether every interpolation block of `pairs` reads exactly `sources`.
bool allReadTheSame(const CommonSourceInterpolationXform::PortPairs& pairs,
                    const CommonSourceInterpolationXform::PrelookupInputs& sources) {
  const int inputs = pairs.front().first->getOwner()->getNumIn();
  for (std::size_t j = 1; j < pairs.size(); ++j) {
    qor::Component* interp = pairs[j].first->getOwner();
    if (interp->getNumIn() != inputs) return false;
    for (int k = 0; k < inputs; ++k)
      if (getCompDriver(interp, k) != sources.at(k)) return false;
  }
  return true;
}

}  // namespace

bool interpolationNDParameters::sameButTable(const interpolationNDParameters& other) const {
  auto settings = [](const interpolationNDParameters& r) {
    return std::tie(r.InterpMethod, r.ExtrapMethod, r.RemoveProtectionIndex, r.LockScale, r.RndMeth,
                    r.DiagnosticForOutOfRangeInput, r.CheckIndexInCode, r.SaturateOnIntegerOverflow,
                    r.TableSource, r.TableSpecification, r.ValidIndexMayReachLast,
                    r.RequireIndexFractionAsBus, r.NumSelectionDims, r.NumberOfTableDimensions,
                    r.OutDataTypeStr, r.OutMax, r.OutMin, r.SampleTime, r.TableMax, r.TableMin,
                    r.UseLastTableValue, r.InternalRulePriority, r.IntermediateResultsDataTypeStr);
  };
  return settings(*this) == settings(other);
}

std::string interpolationNDParameters::storedTableType() const {
  if (!isInherited(TableDataTypeStr)) return TableDataTypeStr;
  if (TableDataTypeStr == "Inherit: Same as output" && !isInherited(OutDataTypeStr)) return OutDataTypeStr;
  return {};
}

CommonSourceInterpolationXform::CommonSourceInterpolationXform()
    : CommonSourceInterpolationXform(REFACTOR_ENGINE_CMDS) {}

CommonSourceInterpolationXform::CommonSourceInterpolationXform(RefactoringOpts form) : ModelXform(nullptr) {
  outputForm_ = form;
}

CommonSourceInterpolationXform::~CommonSourceInterpolationXform() = default;

void CommonSourceInterpolationXform::setTopCtx(qor::Ctx* ctx) {
  if (!ctx) return;
  ctx_ = ctx;
  currentPath_ = ctx->getName();
  modelName_ = ctx->getName();
}

void CommonSourceInterpolationXform::setCtxAndTopNtwPath(qor::Ctx* ctx, std::string& path, double handle) {
  if (!ctx) return;
  ctx_ = ctx;
  currentPath_ = path;
  modelName_ = path;
  parentSystemHandle_ = handle;
}

void CommonSourceInterpolationXform::modelAnalysis() {
  if (!ctx_) return;
  // What was kept since the last run may point into contexts that are gone, and a new context
  // can take the memory of a removed one.
  clearSystemState();
  states_[ctx_] = CtxState{};
  qor::Network* top = ctx_->getTopNetwork();
  if (!top) return;
  if (isEngineForm()) buildPort2BlkMap(top);
  networkTraversal(top, XFORM_PHASE_ANALYSIS, skipLinked_);
  checkCommonSrcInterpolationND();
}

void CommonSourceInterpolationXform::blockAnalysis(qor::Component* comp) {
  const int type = getCompType(comp);
  // The tables and searches that a reader of the debug output compares the switches with.
  if (engineDebugLevel() >= kEchoDebugLevel && (type == KRBLK_Lookup || type == KRBLK_PreLookup))
    KRBlockParam(comp, false).showAllParams();
  if (type != KRBLK_MultiPortSwitch) return;
  if (isInactiveComp(comp) || isOutputFloating(comp, 0) || !doPortsHaveSameSampleRate(comp, isEngineForm()) ||
      isDrivenBySynthesizedRT(comp) || isAnyInputOfFrameBased(comp))
    return;
  cacheSwitchAndInterpPortsAndSrc(comp);
}

CommonSourceInterpolationXform::SwitchList CommonSourceInterpolationXform::getCandidatePorts() const {
  auto it = states_.find(ctx_);
  return it == states_.end() ? SwitchList{} : it->second.accepted;
}

interpolationNDParameters CommonSourceInterpolationXform::obtainInterpolationNDParam(qor::Component* comp) {
  interpolationNDParameters rec;
  auto number = [&](const char* name) { return getCompEnumParam(comp, name); };
  auto text = [&](const char* name) { return getCompStrParam(comp, name); };
  rec.InterpMethod = number("InterpMethod");
  rec.ExtrapMethod = number("ExtrapMethod");
  rec.RemoveProtectionIndex = number("RemoveProtectionIndex");
  rec.LockScale = number("LockScale");
  rec.RndMeth = number("RndMeth");
  rec.DiagnosticForOutOfRangeInput = number("DiagnosticForOutOfRangeInput");
  rec.CheckIndexInCode = number("CheckIndexInCode");
  rec.SaturateOnIntegerOverflow = number("SaturateOnIntegerOverflow");
  rec.TableSource = number("TableSource");
  rec.TableSpecification = number("TableSpecification");
  rec.ValidIndexMayReachLast = number("ValidIndexMayReachLast");
  rec.RequireIndexFractionAsBus = number("RequireIndexFractionAsBus");
  rec.NumSelectionDims = text("NumSelectionDims");
  rec.NumberOfTableDimensions = text("NumberOfTableDimensions");
  rec.OutDataTypeStr = text("OutDataTypeStr");
  rec.OutMax = text("OutMax");
  rec.OutMin = text("OutMin");
  rec.SampleTime = text("SampleTime");
  rec.TableDataTypeName = text("TableDataTypeName");
  rec.TableDataTypeStr = text("TableDataTypeStr");
  rec.Table = text("Table");
  rec.TableMax = text("TableMax");
  rec.TableMin = text("TableMin");
  rec.UseLastTableValue = number("UseLastTableValue");
  rec.InternalRulePriority = number("InternalRulePriority");
  rec.IntermediateResultsDataTypeStr = text("IntermediateResultsDataTypeStr");
  return rec;
}

bool CommonSourceInterpolationXform::hasUnsupportedInterpolationNDConfig(qor::Component* comp) {
  const KRBlock* block = KRBlock::Handle2Block(comp->getSource(), false);
  if (!block) return true;
  if (isMaskedOrConditional(comp, block)) return true;
  // A bus of index and fraction, or a table from a port or an object, has no "Table" text to
  // become a Constant, or inputs that a plain PreLookup output does not feed.
  if (getCompEnumParam(comp, "RequireIndexFractionAsBus") != 0 ||
      getCompEnumParam(comp, "TableSource") != 0 || getCompEnumParam(comp, "TableSpecification") != 0) {
    analysisInfo(comp, " has unsupported configuration");
    return true;
  }
  return false;
}

bool CommonSourceInterpolationXform::passesInputsOn(qor::Component* sw) {
  const std::string type = getCompStrParam(sw, "OutDataTypeStr");
  return (type == "Inherit: Inherit via internal rule" || type == "Inherit: Same as first data input") &&
         getCompStrParam(sw, "OutMin") == "[]" && getCompStrParam(sw, "OutMax") == "[]";
}

void CommonSourceInterpolationXform::cacheSwitchAndInterpPortsAndSrc(qor::Component* sw) {
  const int n = sw->getNumIn();
  if (n < 3) return;  // the control input and fewer than two data inputs
  CtxState& state = states_[ctx_];
  PortPairs pairs;
  interpolationNDParameters first;
  qor::Component* firstInterp = nullptr;
  bool passed = passesInputsOn(sw);
  for (int i = 1; passed && i < n; ++i) {
    qor::Port* output = getCompDriver(sw, i);
    qor::Component* interp = output ? output->getOwner() : nullptr;
    if (!interp || getCompType(interp) != KRBLK_Interpolation || output->getIndex() != 0 ||
        getCompReceiver(interp, 0)->getNextPort() != nullptr || hasUnsupportedInterpolationNDConfig(interp)) {
      passed = false;
      break;
    }
    const interpolationNDParameters rec = obtainInterpolationNDParam(interp);
    if (!firstInterp) {
      first = rec;
      firstInterp = interp;
      // A Constant must hold the table in the type the block stored it in.
      passed = !first.storedTableType().empty();
    } else {
      passed = rec.sameButTable(first) && rec.storedTableType() == first.storedTableType() &&
               tablesFitOneSignal(firstInterp, interp);
    }
    pairs.emplace_back(output, sw->getInPort(i));
  }
  if (!passed) {
    analysisInfo(sw, " is not fed by interpolation blocks that differ only in their tables");
    state.candidates.clear();
    return;
  }
  state.candidates.emplace_back(sw, std::move(pairs));
}

void CommonSourceInterpolationXform::checkCommonSrcInterpolationND() {
  auto found = states_.find(ctx_);
  if (found == states_.end()) return;
  CtxState& state = found->second;
  for (const auto& [sw, pairs] : state.candidates) {
    if (pairs.size() < 2) continue;
    PrelookupInputs sources;
    if (!prelookupInputsOf(pairs.front().first->getOwner(), sources) || !allReadTheSame(pairs, sources)) {
      analysisInfo(sw, " is fed by interpolation blocks that read different PreLookup outputs");
      continue;
    }
    if (state.prelookups.emplace(sw->getOutPort(0), std::move(sources)).second)
      state.accepted.emplace_back(sw, pairs);
  }
}

}  // namespace kr_qor

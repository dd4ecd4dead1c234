// The record of each lookup input, and the rules that keep a block out of every group.

#include <memory>
#include <string>

#include "engine/engine.h"
#include "ir/qor.h"
#include "lut/dimension_names.h"
#include "lut/mdl_xform_lut.h"
#include "xform/queries.h"

namespace kr_qor {
namespace {

KRBlock* blockOf(const qor::Component* comp) {
  return comp ? KRBlock::Handle2Block(comp->getSource(), false) : nullptr;
}

}  // namespace

std::shared_ptr<lutPortParameter> MdlXform_LUT::obtainLutPortParam(qor::Port* port) {
  qor::Component* owner = port->getOwner();
  auto record = std::make_shared<lutPortParameter>();
  record->interpMethod = getCompEnumParam(owner, "InterpMethod");
  record->extrapMethod =
      record->interpMethod == 0 || record->interpMethod == 4 ? 0 : getCompEnumParam(owner, "ExtrapMethod");
  if (hasUnsupportedLutConfig(owner)) {
    record->unsupported = {getCompEnumParam(owner, "DataSpecification"),
                           getCompEnumParam(owner, "UseOneInputPortForAllInputData"),
                           getCompEnumParam(owner, "SupportTunableTableSize")};
    return record;
  }
  const int k = port->getIndex();
  KRBlock* block = blockOf(owner);
  const int specification = getCompEnumParam(owner, "BreakpointsSpecification");
  const int b = getBpSrcPortIdx(owner, k);
  if (b < 0) {
    if (specification == 0) {
      record->bpValues = getParamValueAsVector(block, getRtpExplicitBpData(block, k));
      // Only explicit breakpoints read the breakpoint text, so only they may be a variable.
      const std::string expression = getCompStrParam(owner, dimensionName(k));
      record->varSource = getVarSource(owner->getSource(), expression);
      if (!record->varSource.empty()) record->bpExpression = expression;
    } else {
      record->bpValues = makeEvenSpacingBpData(block, getRtpBpFirstPoint(block, k), getRtpBpSpacing(block, k),
                                               getEvenSpacingPointCount(owner, k));
    }
    record->bpDataType = getCompStrParam(owner, dimensionName(k, "DataTypeName"));
    record->bpMax = getCompStrParam(owner, dimensionName(k, "Max"));
    record->bpMin = getCompStrParam(owner, dimensionName(k, "Min"));
  } else {
    record->bpSrcPort = getDriverThroughVirtualBoundary(owner->getInPort(b));
  }
  record->fractionDataType = getCompStrParam(owner, "FractionDataTypeName");
  record->indexSearchMethod = specification > 0 ? 0 : getCompEnumParam(owner, "IndexSearchMethod");
  record->outOfRangeDiag = getCompEnumParam(owner, "DiagnosticForOutOfRangeInput");
  record->removeProtection = getCompEnumParam(owner, "RemoveProtectionInput");
  record->lockScale = getCompEnumParam(owner, "LockScale");
  record->rndMeth = getCompEnumParam(owner, "RndMeth");
  return record;
}

std::shared_ptr<lutPortParameter> MdlXform_LUT::obtainPreLookupParam(qor::Component* comp) {
  auto record = std::make_shared<lutPortParameter>();
  if (hasUnsupportedPrelookupConfig(comp)) {
    record->unsupported[0] = getCompEnumParam(comp, "BreakpointsSpecification");
    return record;
  }
  KRBlock* block = blockOf(comp);
  const int specification = getCompEnumParam(comp, "BreakpointsSpecification");
  if (specification == 0) {
    record->bpValues = getParamValueAsVector(block, getRtpExplicitBpData(block));
  } else if (specification == 1) {
    const int count = std::stoi(getCompStrParam(comp, "BreakpointsNumPoints"));
    record->bpValues = makeEvenSpacingBpData(block, getRtpBpFirstPoint(block), getRtpBpSpacing(block), count);
  } else {
    record->bpValues = std::make_shared<std::vector<double>>();
  }
  record->bpDataType = getCompStrParam(comp, "BreakpointDataTypeStr");
  record->fractionDataType = getCompStrParam(comp, "FractionDataTypeStr");
  record->interpMethod = -1;
  record->extrapMethod = getCompEnumParam(comp, "ExtrapMethod");
  record->indexSearchMethod = specification == 1 ? 0 : getCompEnumParam(comp, "IndexSearchMethod");
  record->outOfRangeDiag = getCompEnumParam(comp, "DiagnosticForOutOfRangeInput") - 1;
  record->removeProtection = getCompEnumParam(comp, "RemoveProtectionInput");
  record->lockScale = getCompEnumParam(comp, "LockScale");
  record->rndMeth = getCompEnumParam(comp, "RndMeth");
  return record;
}

bool MdlXform_LUT::hasUnsupportedConfig(qor::Component* comp) {
  if (const auto it = unsupported_.find(comp); it != unsupported_.end() && it->second) return true;
  return getCompType(comp) == KRBLK_PreLookup ? hasUnsupportedPrelookupConfig(comp)
                                              : hasUnsupportedLutConfig(comp);
}

bool MdlXform_LUT::hasUnsupportedPrelookupConfig(qor::Component* comp) {
  if (const auto it = unsupported_.find(comp); it != unsupported_.end()) return it->second;
  const bool unsupported = getCompEnumParam(comp, "BreakpointsSpecification") == 2;
  unsupported_.emplace(comp, unsupported);
  return unsupported;
}

bool MdlXform_LUT::isExtrapCubicSpline(qor::Component* comp) {
  const int interp = getCompEnumParam(comp, "InterpMethod");
  if (interp == 0 || interp == 4) return false;
  return getCompEnumParam(comp, "ExtrapMethod") == 2;
}

bool MdlXform_LUT::tableLacksRuntimeParams(qor::Component* comp, KRBlock* block) {
  // Without a size for each dimension nothing says how the block reads its table.
  if (!getRtpTableData(block) || !getTableSizes(comp)) return true;
  const int specification = getCompEnumParam(comp, "BreakpointsSpecification");
  for (int k = 0; k < getNumTblDim(comp); ++k) {
    if (getBpSrcPortIdx(comp, k) >= 0) continue;
    // Evenly spaced points are as many as the table is long in that dimension; a table whose
    // size is not known could share a search of another length.
    if (specification == 0 ? !getRtpExplicitBpData(block, k)
                           : !getRtpBpFirstPoint(block, k) || !getRtpBpSpacing(block, k) ||
                                 getEvenSpacingPointCount(comp, k) <= 0)
      return true;
  }
  return false;
}

bool MdlXform_LUT::hasUnsupportedLutConfig(qor::Component* comp) {
  const auto known = unsupported_.find(comp);
  if (known != unsupported_.end() && known->second) return true;
  KRBlock* block = blockOf(comp);
  if (!block) return true;
  // A mask and a variant condition are not remembered: their message repeats each time.
  if (isMaskedOrConditional(comp, block)) return true;
  // The rest reads only what the analysis keeps unchanged (the parameter and run-time
  // parameter caches, the compiled sizes), so a block found supported once stays so.
  if (known != unsupported_.end()) return false;
  const KrRTPrmAttribs* table = getRtpTableData(block);
  const bool unsupported =
      getCompEnumParam(comp, "DataSpecification") == 1 || getCompEnumParam(comp, "InterpMethod") == 5 ||
      getCompEnumParam(comp, "UseOneInputPortForAllInputData") == 1 || isExtrapCubicSpline(comp) ||
      getCompStrParam(comp, "OutDataTypeStr") == "Inherit: Same as first input" ||
      getCompEnumParam(comp, "SupportTunableTableSize") == 1 || (table && table->getComplexity() != 0) ||
      tableLacksRuntimeParams(comp, block);
  unsupported_.emplace(comp, unsupported);
  if (!unsupported) return false;
  analysisInfo(comp, " has unsupported configuration");
  return true;
}

}  // namespace kr_qor

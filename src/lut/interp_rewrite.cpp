// The rewriting of the common-source interpolation refactoring: each accepted switch gets one
// interpolation block that reads the shared PreLookup outputs and takes its table from the
// switch, whose data inputs now carry the former tables as Constants.

#include <string>
#include <vector>

#include "ir/qor.h"
#include "lut/interp_xform.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

/// The dialog parameters of a Constant by index, as the engine numbers them.
constexpr int kConstantValue = 0;
constexpr int kConstantOutDataTypeStr = 4;

/// One setting that the new interpolation block takes from the record: its index in the
/// block's dialog, its name, and the record field that holds it (a number or a text).
struct CopiedSetting {
  int index;
  const char* name;
  std::int32_t interpolationNDParameters::*number;
  std::string interpolationNDParameters::*text;
};

using R = interpolationNDParameters;

/// Everything of the record but the table's source and text, which depend on the form of the
/// new block. Index and fraction as a bus is off for every block that is rewritten.
constexpr CopiedSetting kCopiedSettings[] = {
    {3, "TableSpecification", &R::TableSpecification, nullptr},
    {35, "InterpMethod", &R::InterpMethod, nullptr},
    {36, "ExtrapMethod", &R::ExtrapMethod, nullptr},
    {42, "NumSelectionDims", nullptr, &R::NumSelectionDims},
    {37, "DiagnosticForOutOfRangeInput", &R::DiagnosticForOutOfRangeInput, nullptr},
    {39, "RemoveProtectionIndex", &R::RemoveProtectionIndex, nullptr},
    {56, "TableDataTypeStr", nullptr, &R::TableDataTypeStr},
    {55, "TableMax", nullptr, &R::TableMax},
    {54, "TableMin", nullptr, &R::TableMin},
    {49, "OutDataTypeStr", nullptr, &R::OutDataTypeStr},
    {45, "OutMax", nullptr, &R::OutMax},
    {44, "OutMin", nullptr, &R::OutMin},
    {51, "LockScale", &R::LockScale, nullptr},
    {52, "RndMeth", &R::RndMeth, nullptr},
    {53, "SaturateOnIntegerOverflow", &R::SaturateOnIntegerOverflow, nullptr},
    {5, "CheckIndexInCode", &R::CheckIndexInCode, nullptr},
    {6, "ValidIndexMayReachLast", &R::ValidIndexMayReachLast, nullptr},
    {8, "SampleTime", nullptr, &R::SampleTime},
    {40, "UseLastTableValue", &R::UseLastTableValue, nullptr},
    {50, "InternalRulePriority", &R::InternalRulePriority, nullptr},
    {57, "IntermediateResultsDataTypeStr", nullptr, &R::IntermediateResultsDataTypeStr},
};

constexpr int kNumberOfTableDimensions = 0;
constexpr int kTableSource = 1;
constexpr int kTable = 2;
/// "TableSource" 1: the table comes in through the block's last input.
constexpr int kTableFromPort = 1;

}  // namespace

void CommonSourceInterpolationXform::setParam(qor::Component* c, int index, const std::string& name,
                                              const std::string& value) {
  if (isEngineForm())
    createSetStrParamCmd(c, index, value);
  else
    createSetParamNumoraCmd(c, name, value);
}

void CommonSourceInterpolationXform::setParam(qor::Component* c, int index, const std::string& name,
                                              int value) {
  if (isEngineForm())
    createSetEnumParamCmd(c, index, value);
  else
    createSetParamNumoraCmd(c, name, std::to_string(value));
}

void CommonSourceInterpolationXform::modelRefactoring() {
  clearOrphanedSystemPorts();
  std::vector<qor::Component*> removed;
  if (auto found = states_.find(ctx_); found != states_.end()) {
    for (const auto& [sw, pairs] : found->second.accepted)
      if (!isExcluded(sw) && !interpBlocksExcluded(pairs)) rewriteSwitch(sw, pairs, removed);
  }
  for (qor::Component* interp : removed)
    removeBlkComp(interp);
  // Copied: removing a port pair must not disturb the walk.
  const std::vector<OrphanEntry> orphans = getOrphanedSystemPorts();
  for (const OrphanEntry& orphan : orphans)
    removeSystemPorts(orphan);
  clearOrphanedSystemPorts();

  // Everything kept points into contexts that may be gone before this object is used again.
  states_.clear();
  clearSystemState();
}

bool CommonSourceInterpolationXform::interpBlocksExcluded(const PortPairs& pairs) const {
  for (const auto& [output, input] : pairs)
    if (isExcluded(output->getOwner())) return true;
  return false;
}

void CommonSourceInterpolationXform::rewriteSwitch(qor::Component* sw, const PortPairs& pairs,
                                                   std::vector<qor::Component*>& removed) {
  qor::Component* first = pairs.front().first->getOwner();
  interpolationNDParameters rec = obtainInterpolationNDParam(first);
  // The inputs of the blocks replaced, whatever their dimensions select, then the table.
  const int numInputs = first->getNumIn() + 1;
  qor::Component* merged = insertInterpNDComp(sw, rec, numInputs, true);
  const std::string tableType = rec.storedTableType();

  for (const auto& [output, input] : pairs) {
    qor::Component* interp = output->getOwner();
    const std::string table = getCompStrParam(interp, "Table");
    disconnectPorts(output, input);
    disconnectPrelookupBlocksConnectedToInterpBlock(interp);
    qor::Component* constant = insertConstantComp(sw, table, tableType, input->getIndex());
    connectPorts(constant->getOutPort(0), input, "", {});
    if (!isEngineForm()) {
      createTraceabilityCmd(interp, constant);
      createTraceabilityCmd(interp, merged);
    }
    removed.push_back(interp);
  }
  for (const auto& [k, prelookupOutput] : states_[ctx_].prelookups.at(sw->getOutPort(0)))
    connectPorts(prelookupOutput, merged->getInPort(k), "", {});

  // Every block that read the switch now reads the interpolated value, and the switch feeds
  // the table.
  qor::Port* switchOutput = sw->getOutPort(0);
  const std::vector<qor::Port*> receivers = switchOutput->getSignal()->getReceivers();
  for (qor::Port* receiver : receivers) {
    disconnectPorts(switchOutput, receiver);
    connectPorts(merged->getOutPort(0), receiver, "", {});
  }
  connectPorts(switchOutput, merged->getInPort(numInputs - 1), "", {});
}

qor::Component* CommonSourceInterpolationXform::insertInterpNDComp(qor::Component* sw,
                                                                   interpolationNDParameters& rec,
                                                                   int numInputs, bool tablePort) {
  std::string name = sw->getName();
  if (!isEngineForm()) name += "_interpND_" + getRandomNumberInString();
  qor::Component* interp = insertBlkComp(sw->getNetwork(), name, "Interpolation_n-D", numInputs, 1, false, 0);
  setParam(interp, kNumberOfTableDimensions, "NumberOfTableDimensions", rec.NumberOfTableDimensions);
  if (tablePort)
    setParam(interp, kTableSource, "TableSource", kTableFromPort);
  else
    setParam(interp, kTable, "Table", rec.Table);
  for (const CopiedSetting& setting : kCopiedSettings) {
    if (setting.number)
      setParam(interp, setting.index, setting.name, rec.*setting.number);
    else
      setParam(interp, setting.index, setting.name, rec.*setting.text);
  }
  return interp;
}

qor::Component* CommonSourceInterpolationXform::insertConstantComp(qor::Component* sw,
                                                                   const std::string& value,
                                                                   const std::string& dataType, int index) {
  std::string name = sw->getName() + "_constant_" + std::to_string(index);
  if (!isEngineForm()) name += "_" + getRandomNumberInString();
  // A Constant has no input; the component has none either, so that it matches its block.
  qor::Component* constant = insertBlkComp(sw->getNetwork(), name, "Constant", 0, 1, false, 0);
  setParam(constant, kConstantValue, "Value", value);
  setParam(constant, kConstantOutDataTypeStr, "OutDataTypeStr", dataType);
  return constant;
}

void CommonSourceInterpolationXform::disconnectPrelookupBlocksConnectedToInterpBlock(qor::Component* interp) {
  for (int k = 0; k < interp->getNumIn(); ++k)
    disconnectPorts(getCompDriver(interp, k), interp->getInPort(k));
}

}  // namespace kr_qor

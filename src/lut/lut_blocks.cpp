// The blocks that the rewriting makes: a PreLookup set up as one dimension of a table, and the
// interpolation block that takes the table's place. Settings are copied parameter by parameter.

#include <string>
#include <utility>
#include <vector>

#include "ir/qor.h"
#include "lut/dimension_names.h"
#include "lut/mdl_xform_lut.h"
#include "xform/queries.h"

namespace kr_qor {
namespace {

/// PreLookup parameters by index.
enum PreLookupParam : int {
  // The setters get only these indexes, never the parameter's name, so a wrong number would write
  // to another parameter. Gaps are parameters that this code does not set.
  kBreakpointsDataSource = 0,
  kBreakpointsData = 1,
  kBreakpointsSpecification = 2,
  kBreakpointsNumPoints = 4,
  kBreakpointsFirstPoint = 5,
  kBreakpointsSpacing = 6,
  kOutputSelection = 7,
  kIndexSearchMethod = 8,
  kOutputOnlyIndex = 10,
  kPreExtrapMethod = 11,
  kRemoveProtectionInput = 13,
  kPreDiagnostic = 14,
  kBreakpointMin = 15,
  kBreakpointMax = 16,
  kBreakpointDataTypeStr = 17,
  kFractionDataTypeStr = 24,
  kPreLockScale = 25,
  kPreRndMeth = 26,
};

/// Interpolation_n-D parameters by index.
enum InterpParam : int {
  // This numbering is separate from the PreLookup one: the remove-protection setting is 39 here
  // and 13 there, so each index must go with its own KRBLK type.
  kNumberOfTableDimensions = 0,
  kTableSource = 1,
  kTable = 2,
  kTableSpecification = 3,
  kInterpMethod = 35,
  kInterpExtrapMethod = 36,
  kInterpDiagnostic = 37,
  kRemoveProtectionIndex = 39,
  kNumSelectionDims = 42,
  kOutMin = 44,
  kOutMax = 45,
  kOutDataTypeStr = 49,
  kInternalRulePriority = 50,
  kInterpLockScale = 51,
  kInterpRndMeth = 52,
  kSaturateOnIntegerOverflow = 53,
  kTableMin = 54,
  kTableMax = 55,
  kTableDataTypeStr = 56,
  kIntermediateResultsDataTypeStr = 57,
};

/// Text parameters copied from the table to its interpolation block, in the order written.
const std::vector<std::pair<InterpParam, const char*>> kCopiedInterpTexts = {
    {kTableDataTypeStr, "TableDataTypeStr"},
    {kTableMax, "TableMax"},
    {kTableMin, "TableMin"},
    {kIntermediateResultsDataTypeStr, "IntermediateResultsDataTypeStr"},
    {kOutDataTypeStr, "OutDataTypeStr"},
    {kOutMax, "OutMax"},
    {kOutMin, "OutMin"},
};

/// Enumerations copied likewise after them.
const std::vector<std::pair<InterpParam, const char*>> kCopiedInterpEnums = {
    {kInternalRulePriority, "InternalRulePriority"},
    {kInterpLockScale, "LockScale"},
    {kInterpRndMeth, "RndMeth"},
    {kSaturateOnIntegerOverflow, "SaturateOnIntegerOverflow"},
};

}  // namespace

// Makes the PreLookup for dimension d (zero-based) in the network of the source, which need not be
// the table's. With flat it has one output, the index alone; otherwise two. The caller still has
// to connect source to input 0 and the outputs to their readers; only a breakpoint port is
// connected here.
qor::Component* MdlXform_LUT::insertPrelookupComp(qor::Port* source, qor::Component* table, int d,
                                                  bool flat) {
  qor::Network* network = source->getOwner()->getNetwork();
  std::string name = table->getName() + "_Prelookup_" + std::to_string(d);
  if (!isEngineForm()) name += "_" + getRandomNumberInString();
  // A negative b means that the breakpoints are parameters, not a signal. For a two-dimensional
  // table with a table port and a breakpoint port for d = 1, the data inputs are 0 and 1, the
  // table is 2 and b is 3.
  const int b = getBpSrcPortIdx(table, d);
  qor::Component* pre = insertBlkComp(network, name, "PreLookup", b >= 0 ? 2 : 1, flat ? 1 : 2, false, 0);
  if (!isEngineForm()) {
    const std::string next = source->isNetworkPort() ? source->getName() : source->getOwner()->getName();
    createPosRefNumoraCmd(pre, getCompPath(source->getOwner()) + "/" + next, "east");
  }

  auto setEnum = [&](int index, int value) { setEnumParam(pre, KRBLK_PreLookup, index, value); };
  auto setText = [&](int index, const std::string& value) {
    setStrParam(pre, KRBLK_PreLookup, index, value);
  };
  if (b < 0) {
    const int specification = getCompEnumParam(table, "BreakpointsSpecification");
    setEnum(kBreakpointsSpecification, specification);
    // Specification 0 lists the breakpoints explicitly; any other value takes a point count, first
    // point and spacing.
    if (specification == 0) {
      setText(kBreakpointsData, getCompStrParam(table, dimensionName(d)));
    } else {
      // The same count as the analysis compared, one-dimensional rows included.
      setText(kBreakpointsNumPoints, std::to_string(getEvenSpacingPointCount(table, d)));
      // The expressions are copied as text, not as evaluated numbers.
      setText(kBreakpointsFirstPoint, getCompStrParam(table, dimensionName(d, "FirstPoint")));
      setText(kBreakpointsSpacing, getCompStrParam(table, dimensionName(d, "Spacing")));
    }
  } else {
    // Input 0 is kept for the data, so the breakpoint signal goes to input 1. The table's own
    // breakpoint input is not cut here.
    setEnum(kBreakpointsDataSource, 1);
    if (qor::Port* breakpoints = getCompDriver(table, b))
      connectPorts(breakpoints, pre->getInPort(1), "", {});
  }

  const int interp = getCompEnumParam(table, "InterpMethod");
  setEnum(kOutputSelection, flat ? 2 : 0);
  setEnum(kOutputOnlyIndex, flat ? 1 : 0);
  setEnum(kIndexSearchMethod, getCompEnumParam(table, "IndexSearchMethod"));
  // Methods 0 and 4 always get extrapolation 0, whatever the table's setting says; other methods
  // copy it.
  setEnum(kPreExtrapMethod, interp == 0 || interp == 4 ? 0 : getCompEnumParam(table, "ExtrapMethod"));
  // The PreLookup index for this setting is one higher than the table's: 0 becomes 1 and 2 becomes
  // 3. The interpolation block takes the same setting unshifted.
  setEnum(kPreDiagnostic, getCompEnumParam(table, "DiagnosticForOutOfRangeInput") + 1);
  setEnum(kRemoveProtectionInput, getCompEnumParam(table, "RemoveProtectionInput"));
  std::string dataType = getCompStrParam(table, dimensionName(d, "DataTypeStr"));
  // A PreLookup words this inheritance rule differently; every other type text passes unchanged.
  if (dataType == "Inherit: Same as corresponding input") dataType = "Inherit: Same as input";
  setText(kBreakpointDataTypeStr, dataType);
  setText(kBreakpointMax, getCompStrParam(table, dimensionName(d, "Max")));
  setText(kBreakpointMin, getCompStrParam(table, dimensionName(d, "Min")));
  setText(kFractionDataTypeStr, getCompStrParam(table, "FractionDataTypeStr"));
  setEnum(kPreLockScale, getCompEnumParam(table, "LockScale"));
  setEnum(kPreRndMeth, getCompEnumParam(table, "RndMeth"));
  return pre;
}

// Makes the block that replaces the table, in the table's network, and files it for the later
// steps. Its index and fraction inputs are left unconnected, and the old table is not removed
// here.
qor::Component* MdlXform_LUT::insertInterpNDComp(qor::Component* table, bool flat) {
  qor::Network* network = table->getNetwork();
  std::string name = table->getName();
  if (!isEngineForm()) name += "_InterpND_" + getRandomNumberInString();
  const std::string dimensions = getCompStrParam(table, "NumberOfTableDimensions");
  const int n = std::stoi(dimensions);
  const int t = getTblSrcPortIdx(table);
  // Each dimension needs an index, plus a fraction unless flat; a table port comes last. Two
  // dimensions with a table port give 2 * 2 + 1 = 5 inputs, the table at input 4, or 3 inputs when
  // flat.
  const int inputs = (flat ? n : 2 * n) + (t >= 0 ? 1 : 0);
  qor::Component* interp = insertBlkComp(network, name, "Interpolation_n-D", inputs, 1, false, 0);
  if (!isEngineForm()) createPosRefNumoraCmd(interp, table, "over");

  auto setEnum = [&](int index, int value) { setEnumParam(interp, KRBLK_Interpolation, index, value); };
  auto setText = [&](int index, const std::string& value) {
    setStrParam(interp, KRBLK_Interpolation, index, value);
  };
  setText(kNumberOfTableDimensions, dimensions);
  if (t < 0) {
    setText(kTable, getCompStrParam(table, "Table"));
  } else {
    setEnum(kTableSource, 1);
    if (qor::Port* tableDriver = getCompDriver(table, t)) {
      // The table signal moves to the new block: the old reader is cut first.
      disconnectPorts(tableDriver, table->getInPort(t));
      connectPorts(tableDriver, interp->getInPort(inputs - 1), "", {});
    }
  }
  const int method = getCompEnumParam(table, "InterpMethod");
  setEnum(kTableSpecification, 0);
  setEnum(kInterpMethod, method);
  // Only method 1 keeps the table's extrapolation setting; all others get 0.
  setEnum(kInterpExtrapMethod, method == 1 ? getCompEnumParam(table, "ExtrapMethod") : 0);
  // When flat, every dimension is a selection by index, so the count equals the number of
  // dimensions and no fraction is needed.
  setText(kNumSelectionDims, flat ? dimensions : "0");
  setEnum(kInterpDiagnostic, getCompEnumParam(table, "DiagnosticForOutOfRangeInput"));
  setEnum(kRemoveProtectionIndex, getCompEnumParam(table, "RemoveProtectionInput"));
  for (const auto& [index, param] : kCopiedInterpTexts)
    setText(index, getCompStrParam(table, param));
  for (const auto& [index, param] : kCopiedInterpEnums)
    setEnum(index, getCompEnumParam(table, param));

  // The old table is the key to its replacement, and interpOrder_ keeps the tables in the order of
  // these calls.
  tableToInterp_.emplace(table, interp);
  interpOrder_.push_back(table);
  return interp;
}

}  // namespace kr_qor

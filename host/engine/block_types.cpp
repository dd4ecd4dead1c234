// The block type table: every type the engine knows, with its dialog parameters in index
// order. Indices matter: the engine-command records and the refactorings name parameters by
// index, and the Interpolation_n-D and PreLookup indices are fixed by the engine interface.
// Slots between the named parameters of those two types are hidden engine slots.

#include <algorithm>
#include <map>

#include "engine/block_type.h"

namespace krhost::engine {
namespace {

const std::vector<std::string> kRndMeth = {"Ceiling", "Convergent", "Floor", "Nearest",
                                           "Round",   "Simplest",   "Zero"};
const std::vector<std::string> kDiagnostic = {"None", "Warning", "Error"};
const std::vector<std::string> kSource = {"Dialog", "Input port"};
const std::vector<std::string> kSignalType = {"auto", "real", "complex"};

ParamSpec text(std::string name, std::string value) {
  return {std::move(name), PRM_TEXT, std::move(value), {}, {}};
}
ParamSpec onOff(std::string name, bool on) {
  return {std::move(name), PRM_ON_OFF, on ? "on" : "off", {}, {}};
}
ParamSpec choice(std::string name, std::vector<std::string> choices, int defaultIndex = 0) {
  std::string value = choices.at(static_cast<std::size_t>(defaultIndex));
  return {std::move(name), PRM_ENUM, std::move(value), std::move(choices), {}};
}
ParamSpec hidden(int index) {
  return {"InternalSlot" + std::to_string(index), PRM_TEXT, "", {}, {PRM_ATTR_HIDDEN}};
}

/// Parameters placed at fixed indices; the gaps become hidden slots.
std::vector<ParamSpec> atIndices(std::map<int, ParamSpec> placed) {
  std::vector<ParamSpec> params;
  const int last = placed.rbegin()->first;
  for (int i = 0; i <= last; ++i) {
    auto it = placed.find(i);
    params.push_back(it != placed.end() ? it->second : hidden(i));
  }
  return params;
}

/// The parameters that every port block (Inport, Outport) shares after "Port".
std::vector<ParamSpec> portBlockParams(bool outport) {
  std::vector<ParamSpec> p = {
      text("Port", "1"),
      choice("IconDisplay", {"Port number", "Port number and signal name", "Signal name"}),
      text("OutMin", "[]"),
      text("OutMax", "[]"),
      text("OutDataTypeStr", "Inherit: auto"),
      text("OutDataTypeName", "Inherit: auto"),
      onOff("LockScale", false),
      text("Unit", "inherit"),
      text("PortDimensions", "-1"),
      choice("VarSizeSig", {"Inherit", "No", "Yes"}),
      text("SampleTime", "-1"),
      choice("SignalType", kSignalType),
      onOff("BusOutputAsStruct", false),
  };
  if (outport) {
    p.push_back(text("InitialOutput", "[]"));
    p.push_back(choice("OutputWhenDisabled", {"held", "reset"}));
  } else {
    p.push_back(onOff("LatchByDelayingOutsideSignal", false));
    p.push_back(onOff("Interpolate", true));
  }
  return p;
}

std::vector<ParamSpec> fixedPointTail(const std::string& outDefault) {
  return {text("OutMin", "[]"),
          text("OutMax", "[]"),
          text("OutDataTypeStr", outDefault),
          text("OutDataTypeName", outDefault),
          onOff("LockScale", false),
          choice("RndMeth", kRndMeth, 2),
          onOff("SaturateOnIntegerOverflow", false)};
}

std::vector<ParamSpec> concat(std::vector<ParamSpec> a, const std::vector<ParamSpec>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<ParamSpec> lookupParams() {
  std::vector<ParamSpec> p = {
      text("NumberOfTableDimensions", "2"),
      choice("DataSpecification", {"Table and breakpoints", "Lookup table object"}),
      text("LookupTableObject", ""),
      choice("TableSource", kSource),
      text("Table", "[4 5 6; 16 19 20; 10 18 23]"),
      choice("BreakpointsSpecification", {"Explicit values", "Even spacing"}),
  };
  for (int k = 1; k <= kLookupTableDimensions; ++k) {
    const std::string d = "BreakpointsForDimension" + std::to_string(k);
    p.push_back(text(d, "[1 2 3]"));
    p.push_back(choice(d + "Source", kSource));
    p.push_back(text(d + "FirstPoint", "1"));
    p.push_back(text(d + "Spacing", "1"));
    p.push_back(text(d + "Min", "[]"));
    p.push_back(text(d + "Max", "[]"));
    p.push_back(text(d + "DataTypeStr", "Inherit: Same as corresponding input"));
    p.push_back(text(d + "DataTypeName", "Inherit: Same as corresponding input"));
  }
  const std::vector<ParamSpec> rest = {
      choice("InterpMethod",
             {"Flat", "Linear point-slope", "Nearest", "Linear Lagrange", "Above", "Cubic spline"}, 1),
      choice("ExtrapMethod", {"Clip", "Linear", "Cubic spline"}, 1),
      onOff("UseLastTableValue", false),
      choice("IndexSearchMethod", {"Binary search", "Evenly spaced points", "Linear search"}),
      onOff("BeginIndexSearchUsingPreviousIndexResult", false),
      onOff("UseOneInputPortForAllInputData", false),
      choice("DiagnosticForOutOfRangeInput", kDiagnostic),
      onOff("RemoveProtectionInput", false),
      text("SampleTime", "-1"),
      text("TableMin", "[]"),
      text("TableMax", "[]"),
      text("TableDataTypeStr", "Inherit: Same as output"),
      text("TableDataTypeName", "Inherit: Same as output"),
      text("FractionDataTypeStr", "Inherit: Inherit via internal rule"),
      text("FractionDataTypeName", "Inherit: Inherit via internal rule"),
      text("IntermediateResultsDataTypeStr", "Inherit: Same as output"),
      text("IntermediateResultsDataTypeName", "Inherit: Same as output"),
      text("OutMin", "[]"),
      text("OutMax", "[]"),
      text("OutDataTypeStr", "double"),
      text("OutDataTypeName", "double"),
      choice("InternalRulePriority", {"Speed", "Precision"}),
      onOff("LockScale", false),
      choice("RndMeth", kRndMeth, 5),
      onOff("SaturateOnIntegerOverflow", false),
      onOff("SupportTunableTableSize", false),
      text("MaximumIndicesForEachDimension", "[]"),
  };
  return concat(std::move(p), rest);
}

std::vector<ParamSpec> interpolationParams() {
  return atIndices({
      {0, text("NumberOfTableDimensions", "2")},
      {1, choice("TableSource", kSource)},
      {2, text("Table", "[4 5 6; 16 19 20; 10 18 23]")},
      {3, choice("TableSpecification", {"Explicit values", "Lookup table object"})},
      {4, text("LookupTableObject", "")},
      {5, onOff("CheckIndexInCode", false)},
      {6, onOff("ValidIndexMayReachLast", false)},
      {7, onOff("RequireIndexFractionAsBus", false)},
      {8, text("SampleTime", "-1")},
      {9, text("TableDataTypeName", "Inherit: Same as output")},
      {35, choice("InterpMethod", {"Flat", "Linear point-slope", "Nearest", "Linear Lagrange", "Above"}, 1)},
      {36, choice("ExtrapMethod", {"Clip", "Linear"}, 1)},
      {37, choice("DiagnosticForOutOfRangeInput", kDiagnostic)},
      {39, onOff("RemoveProtectionIndex", false)},
      {40, onOff("UseLastTableValue", false)},
      {42, text("NumSelectionDims", "0")},
      {44, text("OutMin", "[]")},
      {45, text("OutMax", "[]")},
      {49, text("OutDataTypeStr", "double")},
      {50, choice("InternalRulePriority", {"Speed", "Precision"})},
      {51, onOff("LockScale", false)},
      {52, choice("RndMeth", kRndMeth, 5)},
      {53, onOff("SaturateOnIntegerOverflow", false)},
      {54, text("TableMin", "[]")},
      {55, text("TableMax", "[]")},
      {56, text("TableDataTypeStr", "Inherit: Same as output")},
      {57, text("IntermediateResultsDataTypeStr", "Inherit: Same as output")},
      {58, text("OutDataTypeName", "double")},
      {59, text("IntermediateResultsDataTypeName", "Inherit: Same as output")},
  });
}

std::vector<ParamSpec> prelookupParams() {
  return atIndices({
      {0, choice("BreakpointsDataSource", kSource)},
      {1, text("BreakpointsData", "[10 20 30 40 50]")},
      {2, choice("BreakpointsSpecification", {"Explicit values", "Even spacing", "Breakpoint object"})},
      {3, text("BreakpointObject", "")},
      {4, text("BreakpointsNumPoints", "5")},
      {5, text("BreakpointsFirstPoint", "10")},
      {6, text("BreakpointsSpacing", "10")},
      {7, choice("OutputSelection", {"Index and fraction", "Index and fraction as bus", "Index only"})},
      {8, choice("IndexSearchMethod", {"Binary search", "Evenly spaced points", "Linear search"})},
      {9, onOff("BeginIndexSearchUsingPreviousIndexResult", false)},
      {10, onOff("OutputOnlyIndex", false)},
      {11, choice("ExtrapMethod", {"Clip", "Linear"}, 1)},
      {12, onOff("UseLastBreakpoint", false)},
      {13, onOff("RemoveProtectionInput", false)},
      {14, choice("DiagnosticForOutOfRangeInput", {"Inherit", "None", "Warning", "Error"}, 1)},
      {15, text("BreakpointMin", "[]")},
      {16, text("BreakpointMax", "[]")},
      {17, text("BreakpointDataTypeStr", "Inherit: Same as input")},
      {18, text("BreakpointDataTypeName", "Inherit: Same as input")},
      {19, text("IndexDataTypeStr", "uint32")},
      {20, text("IndexDataTypeName", "uint32")},
      {21, text("SampleTime", "-1")},
      {22, text("OutputBusDataTypeStr", "Inherit: auto")},
      {23, text("OutputBusDataTypeName", "Inherit: auto")},
      {24, text("FractionDataTypeStr", "Inherit: Inherit via internal rule")},
      {25, onOff("LockScale", false)},
      {26, choice("RndMeth", kRndMeth, 5)},
      {27, text("FractionDataTypeName", "Inherit: Inherit via internal rule")},
  });
}

std::vector<ParamSpec> subsystemParams() {
  const std::string memSec = "Inherit from model";
  return {
      choice("ShowPortLabels", {"FromPortIcon", "FromPortBlockName", "SignalName", "none"}),
      text("BlockChoice", ""),
      choice("Permissions", {"ReadWrite", "ReadOnly", "NoReadOrWrite"}),
      text("ErrorFcn", ""),
      choice("PermitHierarchicalResolution", {"All", "ExplicitOnly", "None"}),
      onOff("TreatAsAtomicUnit", false),
      onOff("MinAlgLoopOccurrences", false),
      onOff("PropExecContextOutsideSubsystem", false),
      text("SystemSampleTime", "-1"),
      choice("NVTSystemCode", {"Auto", "Inline", "Nonreusable function", "Reusable function"}),
      choice("NVTFcnNameOpts", {"Auto", "Use subsystem name", "User specified"}),
      text("NVTFcnName", ""),
      choice("NVTFileNameOpts", {"Auto", "Use subsystem name", "Use function name", "User specified"}),
      text("NVTFileName", ""),
      choice("FunctionInterfaceSpec",
             {"void_void", "Allow arguments (Optimized)", "Allow arguments (Match graphical interface)"}),
      onOff("FunctionWithSeparateData", false),
      text("NVTMemSecFuncInitTerm", memSec),
      text("NVTMemSecFuncExecute", memSec),
      text("NVTMemSecDataConstants", memSec),
      text("NVTMemSecDataInternal", memSec),
      text("NVTMemSecDataParameters", memSec),
      text("LabelModeActiveChoice", ""),
      onOff("GeneratePreprocessorConditionals", false),
      onOff("TreatAsGroupedWhenPropagatingVariantConditions", true),
  };
}

std::vector<ParamSpec> dataStoreMemoryParams() {
  const std::vector<std::string> msg = {"none", "warning", "error"};
  return {
      text("DataStoreName", "A"),                                            // 0
      text("InitialValue", "0"),                                             // 1
      onOff("StateMustResolveToSignalObject", false),                        // 2
      choice("ReadBeforeWriteMsg", msg, 1),                                  // 3
      choice("WriteAfterWriteMsg", msg, 1),                                  // 4
      choice("WriteAfterReadMsg", msg, 1),                                   // 5
      text("Dimensions", "-1"),                                              // 6
      onOff("VectorParams1D", true),                                         // 7
      choice("SignalType", kSignalType),                                     // 8
      onOff("ShowAdditionalParam", false),                                   // 9
      text("OutMin", "[]"),                                                  // 10
      text("OutMax", "[]"),                                                  // 11
      onOff("LockScale", false),                                             // 12
      choice("StorageClass", {"Auto", "ExportedGlobal", "ImportedExtern"}),  // 13
      text("CodeIdentifier", ""),                                            // 14
      text("TypeQualifier", ""),                                             // 15
      onOff("DataLogging", false),                                           // 16
      choice("DataLoggingNameMode", {"SignalName", "Custom"}),               // 17
      text("DataLoggingName", ""),                                           // 18
      onOff("DataLoggingDecimateData", false),                               // 19
      text("DataLoggingMaxPoints", "5000"),                                  // 20
      text("OutDataTypeStr", "Inherit: auto"),                               // 21: the memory's type text
      text("OutDataTypeName", "Inherit: auto"),                              // 22
  };
}

std::vector<BlockTypeInfo> makeTable() {
  const std::vector<std::string> held = {"held", "reset"};
  std::vector<BlockTypeInfo> t;
  auto add = [&](InternalBlockTypeEnum type, std::string name, std::string lib, std::vector<ParamSpec> params,
                 bool isVirtual = false, bool feedthrough = true) {
    BlockTypeInfo info;
    info.type = type;
    info.name = std::move(name);
    info.libraryPath = std::move(lib);
    info.params = std::move(params);
    info.isVirtual = isVirtual;
    info.directFeedthrough = feedthrough;
    t.push_back(std::move(info));
  };
  add(KRBLK_ActionPort, "ActionPort", "korvel/Ports & Subsystems/Action Port",
      {choice("InitializeStates", held), onOff("PropagateVarSize", false)});
  add(KRBLK_BusCreator, "BusCreator", "korvel/Signal Routing/Bus Creator",
      {text("Inputs", "2"), text("OutDataTypeStr", "Inherit: auto"), onOff("NonVirtualBus", false)});
  add(KRBLK_BusSelector, "BusSelector", "korvel/Signal Routing/Bus Selector",
      {text("OutputSignals", "signal1,signal2"), onOff("OutputAsBus", false)});
  add(KRBLK_DataStoreMemory, "DataStoreMemory", "korvel/Signal Routing/Data Store Memory",
      dataStoreMemoryParams());
  add(KRBLK_DataStoreRead, "DataStoreRead", "korvel/Signal Routing/Data Store Read",
      {text("DataStoreName", "A"), text("DataStoreElements", ""), text("SampleTime", "-1")});
  add(KRBLK_DataStoreWrite, "DataStoreWrite", "korvel/Signal Routing/Data Store Write",
      {text("DataStoreName", "A"), text("DataStoreElements", ""), text("SampleTime", "-1")});
  add(KRBLK_Constant, "Constant", "korvel/Sources/Constant",
      concat({text("Value", "1"), onOff("VectorParams1D", true)},
             {text("OutMin", "[]"), text("OutMax", "[]"),
              text("OutDataTypeStr", "Inherit: Inherit from 'Constant value'"),
              text("OutDataTypeName", "Inherit: Inherit from 'Constant value'"), onOff("LockScale", false),
              text("SampleTime", "inf")}));
  add(KRBLK_Delay, "Delay", "korvel/Discrete/Delay",
      {choice("DelayLengthSource", kSource), text("DelayLength", "2"),
       choice("InitialConditionSource", kSource), text("InitialCondition", "0.0"),
       choice("ExternalReset", {"None", "Rising", "Falling", "Either", "Level"}), text("SampleTime", "-1")},
      false, false);
  add(KRBLK_EnablePort, "EnablePort", "korvel/Ports & Subsystems/Enable",
      {choice("StatesWhenEnabling", held), onOff("ShowOutputPort", false), onOff("ZeroCross", true)});
  add(KRBLK_From, "From", "korvel/Signal Routing/From",
      {text("GotoTag", "A"), choice("IconDisplay", {"Tag", "Signal name", "Tag and signal name"})}, true);
  add(KRBLK_Goto, "Goto", "korvel/Signal Routing/Goto",
      {text("GotoTag", "A"), choice("TagVisibility", {"local", "scoped", "global"}),
       choice("IconDisplay", {"Tag", "Signal name", "Tag and signal name"})},
      true);
  add(KRBLK_SignalConversion, "SignalConversion", "korvel/Signal Attributes/Signal Conversion",
      {choice("ConversionOutput", {"Contiguous copy", "Signal copy", "Virtual bus", "Nonvirtual bus"}),
       onOff("OverrideOpt", false)});
  add(KRBLK_SignalSpecification, "SignalSpecification", "korvel/Signal Attributes/Signal Specification",
      {text("Dimensions", "-1"), text("SampleTime", "-1"), choice("SignalType", kSignalType),
       onOff("BusOutputAsStruct", false), text("OutDataTypeStr", "Inherit: auto"),
       text("OutDataTypeName", "Inherit: auto"), text("OutMin", "[]"), text("OutMax", "[]")});
  add(KRBLK_Gain, "Gain", "korvel/Math Operations/Gain",
      concat({text("Gain", "1"),
              choice("Multiplication",
                     {"Element-wise(K.*u)", "Matrix(K*u)", "Matrix(u*K)", "Matrix(K*u) (u vector)"}),
              text("ParamMin", "[]"), text("ParamMax", "[]"),
              text("ParamDataTypeStr", "Inherit: Same as input")},
             concat(fixedPointTail("Inherit: Same as input"), {text("SampleTime", "-1")})));
  add(KRBLK_Ground, "Ground", "korvel/Sources/Ground", {});
  add(KRBLK_If, "If", "korvel/Ports & Subsystems/If",
      {text("NumInputs", "1"), text("IfExpression", "u1 > 0"), text("ElseIfExpressions", ""),
       onOff("ShowElse", true), onOff("ZeroCross", true), text("SampleTime", "-1")});
  add(KRBLK_Inport, "Inport", "korvel/Sources/In1", portBlockParams(false));
  add(KRBLK_InportShadow, "InportShadow", "korvel/Sources/In Bus Element",
      {text("Port", "1"),
       choice("IconDisplay", {"Port number", "Port number and signal name", "Signal name"})});
  add(KRBLK_Interpolation, "Interpolation_n-D", "korvel/Lookup Tables/Interpolation Using Prelookup",
      interpolationParams());
  add(KRBLK_Lookup, "Lookup_n-D", "korvel/Lookup Tables/n-D Lookup Table", lookupParams());
  add(KRBLK_Merge, "Merge", "korvel/Signal Routing/Merge",
      {text("Inputs", "2"), text("InitialOutput", "[]"), onOff("AllowUnequalInputPortWidths", false),
       text("InputPortOffsets", "[]")});
  add(KRBLK_ModelReference, "ModelReference", "korvel/Ports & Subsystems/Model",
      {text("ModelName", ""), choice("SimulationMode", {"Normal", "Accelerator"})});
  add(KRBLK_MultiPortSwitch, "MultiPortSwitch", "korvel/Signal Routing/Multiport Switch",
      concat(
          {choice("DataPortOrder", {"Zero-based contiguous", "One-based contiguous", "Specify indices"}, 1),
           text("Inputs", "2"), text("DataPortIndices", "{1,2}"),
           choice("DataPortForDefault", {"Last data port", "Additional data port"}),
           choice("DiagnosticForDefault", kDiagnostic, 2), onOff("AllowDiffInputSizes", false),
           text("SampleTime", "-1")},
          fixedPointTail("Inherit: Inherit via internal rule")));
  add(KRBLK_Outport, "Outport", "korvel/Sinks/Out1", portBlockParams(true));
  add(KRBLK_PreLookup, "PreLookup", "korvel/Lookup Tables/Prelookup", prelookupParams());
  add(KRBLK_Product, "Product", "korvel/Math Operations/Product",
      concat({text("Inputs", "2"), choice("Multiplication", {"Element-wise(.*)", "Matrix(*)"}),
              onOff("InputSameDT", false), text("SampleTime", "-1")},
             fixedPointTail("Inherit: Inherit via internal rule")));
  add(KRBLK_RateTransition, "RateTransition", "korvel/Signal Attributes/Rate Transition",
      {onOff("Integrity", true), onOff("Deterministic", true), text("X0", "0"),
       choice("OutPortSampleTimeOpt", {"Specify", "Inherit", "Multiple of input port sample time"}, 1),
       text("OutPortSampleTime", "-1"), text("OutPortSampleTimeMultiple", "1")});
  add(KRBLK_StateReader, "StateReader", "korvel/Signal Routing/State Reader",
      {text("StateOwnerBlock", ""), text("SampleTime", "-1")});
  add(KRBLK_StateWriter, "StateWriter", "korvel/Signal Routing/State Writer",
      {text("StateOwnerBlock", ""), text("SampleTime", "-1")});
  add(KRBLK_StateControl, "StateControl", "korvel/Signal Routing/State Control",
      {choice("StateControl", {"Synchronous", "Adaptive"})});
  add(KRBLK_SubSystem, "SubSystem", "korvel/Ports & Subsystems/Subsystem", subsystemParams());
  add(KRBLK_Sum, "Sum", "korvel/Math Operations/Sum",
      concat({choice("IconShape", {"rectangular", "round"}, 1), text("Inputs", "++"),
              choice("CollapseMode", {"All dimensions", "Specified dimension"}), text("CollapseDim", "1"),
              onOff("InputSameDT", false), text("AccumDataTypeStr", "Inherit: Inherit via internal rule"),
              text("SampleTime", "-1")},
             fixedPointTail("Inherit: Inherit via internal rule")));
  add(KRBLK_Switch, "Switch", "korvel/Signal Routing/Switch",
      concat({choice("Criteria", {"u2 >= Threshold", "u2 > Threshold", "u2 ~= 0"}), text("Threshold", "0"),
              onOff("InputSameDT", false), onOff("AllowDiffInputSizes", false), text("SampleTime", "-1"),
              onOff("ZeroCross", true)},
             fixedPointTail("Inherit: Inherit via internal rule")));
  add(KRBLK_SwitchCase, "SwitchCase", "korvel/Ports & Subsystems/Switch Case",
      {text("CaseConditions", "{1}"), onOff("ShowDefaultCase", true), onOff("ZeroCross", true),
       text("SampleTime", "-1")});
  add(KRBLK_TriggerPort, "TriggerPort", "korvel/Ports & Subsystems/Trigger",
      {choice("TriggerType", {"rising", "falling", "either", "function-call"}),
       choice("StatesWhenEnabling", {"held", "reset", "inherit"}), onOff("ShowOutputPort", false),
       choice("OutputDataType", {"auto", "double", "int8"}),
       choice("SampleTimeType", {"triggered", "periodic"}), text("SampleTime", "1"),
       onOff("ZeroCross", true)});
  add(KRBLK_Terminator, "Terminator", "korvel/Sinks/Terminator", {});
  add(KRBLK_UnitDelay, "UnitDelay", "korvel/Discrete/Unit Delay",
      {text("InitialCondition", "0"), text("SampleTime", "-1"), text("StateName", "")}, false, false);
  std::sort(t.begin(), t.end(),
            [](const BlockTypeInfo& a, const BlockTypeInfo& b) { return a.type < b.type; });
  return t;
}

}  // namespace

int BlockTypeInfo::paramIndex(std::string_view paramName) const {
  for (std::size_t i = 0; i < params.size(); ++i)
    if (params[i].name == paramName) return static_cast<int>(i);
  return -1;
}

const std::vector<BlockTypeInfo>& blockTypes() {
  static const std::vector<BlockTypeInfo> table = makeTable();
  return table;
}

const BlockTypeInfo* findBlockType(int type) {
  for (const BlockTypeInfo& info : blockTypes())
    if (info.type == type) return &info;
  return nullptr;
}

const BlockTypeInfo* findBlockTypeByName(std::string_view name) {
  for (const BlockTypeInfo& info : blockTypes())
    if (info.name == name) return &info;
  return nullptr;
}

}  // namespace krhost::engine

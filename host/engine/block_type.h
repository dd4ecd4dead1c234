// The engine's block types: their numbers and the table that describes each type (name,
// library paths, dialog parameters with their indices, port rule). A block type is one entry of
// this table, not a class.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The engine's numeric block type. The numbers fixed by the engine interface are those of
/// ports (2, 42, 70, 95, 149), data stores (22, 23, 24), lookup blocks (73, 78, 103), merge
/// (85), model reference (89), multiport switch (90), rate transition (109), state access
/// (130, 131, 132) and subsystem (140); the others are this engine's own choice.
enum InternalBlockTypeEnum : int {
  KRBLK_None = 0,
  KRBLK_ActionPort = 2,
  KRBLK_BusCreator = 12,  ///< its output signal is named by its bus hierarchy
  KRBLK_BusSelector = 13,
  KRBLK_DataStoreMemory = 22,
  KRBLK_DataStoreRead = 23,
  KRBLK_DataStoreWrite = 24,
  KRBLK_Constant = 30,  ///< "Value" is its dialog parameter 0, "OutDataTypeStr" its parameter 4
  KRBLK_Delay = 31,
  KRBLK_EnablePort = 42,
  KRBLK_From = 48,  ///< 48 and 49: the tagged Goto/From pair
  KRBLK_Goto = 49,
  KRBLK_SignalConversion = 53,  ///< one input passed on unchanged, buses included
  KRBLK_SignalSpecification = 54,
  KRBLK_Gain = 60,
  KRBLK_Ground = 62,
  KRBLK_If = 65,
  KRBLK_Inport = 70,
  KRBLK_InportShadow = 71,  ///< a second copy of a root Inport; compiled data is that Inport's
  KRBLK_Interpolation = 73,
  KRBLK_Lookup = 78,
  KRBLK_Merge = 85,
  KRBLK_ModelReference = 89,
  KRBLK_MultiPortSwitch = 90,
  KRBLK_Outport = 95,
  KRBLK_PreLookup = 103,
  KRBLK_Product = 104,
  KRBLK_RateTransition = 109,
  KRBLK_StateReader = 130,
  KRBLK_StateWriter = 131,
  KRBLK_StateControl = 132,
  KRBLK_SubSystem = 140,
  KRBLK_Sum = 145,
  KRBLK_Switch = 146,
  KRBLK_SwitchCase = 147,
  KRBLK_TriggerPort = 149,
  KRBLK_Terminator = 150,
  KRBLK_UnitDelay = 155,
};

namespace krhost::engine {

/// Data classes of dialog parameters (`KRPrmDesc::getDataClass`).
enum PrmDataClass : int { PRM_OTHER = 0, PRM_ON_OFF = 1, PRM_TEXT = 2, PRM_ENUM = 3 };

/// Attribute codes of dialog parameters (`KRPrmDesc::hasAttribute`).
enum PrmAttribute : int {
  PRM_ATTR_EVALUATED = 29,  ///< the text is evaluated into a run-time value at compile time
  PRM_ATTR_HIDDEN = 33,     ///< an engine slot that is neither shown nor queried
  PRM_ATTR_OBSOLETE = 34,
  PRM_ATTR_WRITE_ONLY = 37,
  PRM_ATTR_INTERNAL = 40,
  PRM_ATTR_READ_ONLY = 41,
};

/// The dimensions whose breakpoint parameters an n-D lookup table has (a host's go to 30).
constexpr int kLookupTableDimensions = 4;

/// One dialog parameter of a block type. Its index is its position in the type's list.
struct ParamSpec {
  std::string name;
  PrmDataClass dataClass = PRM_TEXT;
  /// The value of a new block: a text, an enumeration text, or "on"/"off".
  std::string defaultValue;
  /// The texts of an enumeration, index 0 first; empty for other classes.
  std::vector<std::string> choices;
  std::vector<int> attributes;
};

/// One entry of the block type table.
struct BlockTypeInfo {
  InternalBlockTypeEnum type = KRBLK_None;
  /// The type name, as "BlockType" reads and as an InsertBlock record may give it.
  std::string name;
  /// The path of the type's block in the "korvel" library; "built-in/<name>" works too.
  std::string libraryPath;
  std::vector<ParamSpec> params;
  /// Virtual at edit time: Goto, From, the port blocks of virtual subsystems are told apart
  /// separately; this flag is the type's own.
  bool isVirtual = false;
  /// False for the types whose output does not depend on the current input (delays).
  bool directFeedthrough = true;

  /// The index of the named parameter, or -1.
  int paramIndex(std::string_view paramName) const;
};

/// The entry of a type number, or null.
const BlockTypeInfo* findBlockType(int type);
/// The entry whose type name is `name` (exact comparison), or null.
const BlockTypeInfo* findBlockTypeByName(std::string_view name);
/// All entries, in ascending type number.
const std::vector<BlockTypeInfo>& blockTypes();

}  // namespace krhost::engine

// The kinds of node in a data-store elimination tree, and the table that turns the kind text
// that the elimination writes on the blocks it creates back into a kind.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace kr_qor {

/// What a node of the elimination tree stands for.
enum class dsmBlockType : std::int32_t {
  Root = 0,           ///< the root scope: a node without parent
  If = 1,             ///< action subsystem on output 0 of an If block
  Else = 2,           ///< action subsystem on the else output of an If block
  ElseIf = 3,         ///< action subsystem on any other output of an If block
  SwitchCase = 4,     ///< action subsystem on a case output of a SwitchCase block
  SwitchDefault = 5,  ///< action subsystem on the default output of a SwitchCase block
  Subsystem = 6,      ///< subsystem without an action port
  Read = 7,
  Write = 8,
  Memory = 9,
  Merge = 10,
  Delay = 11,  ///< a Delay, or a component that reports itself a unit delay
  Other = 12,
  BusSelector = 13,
  BusCreator = 14,
};

/// True for the kinds of an action subsystem, `If` to `SwitchDefault`.
constexpr bool isActionKind(dsmBlockType kind) {
  return kind >= dsmBlockType::If && kind <= dsmBlockType::SwitchDefault;
}

/// The text under which `kind` stands in `dsmBlockTypeByName` ("r", "else", ...); empty for
/// `Subsystem` and `Other`, which have none.
const char* dsmBlockTypeText(dsmBlockType kind);

/// The kind named by a "DSMNodeType" text. Built once when the library is loaded and never
/// changed; a text it does not hold stands for `Other`.
extern const std::unordered_map<std::string, dsmBlockType> dsmBlockTypeByName;

/// The kind of a "DSMNodeType" text: its entry in `dsmBlockTypeByName`, else `Other`.
dsmBlockType dsmBlockTypeOfText(const std::string& text);

}  // namespace kr_qor

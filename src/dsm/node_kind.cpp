// The table of node-kind texts, built when the library is loaded.
#include "dsm/node_kind.h"

#include <utility>

namespace kr_qor {

namespace {

/// The thirteen kinds that have a text, in the order the table is built.
constexpr std::pair<const char*, dsmBlockType> kKindTexts[] = {
    {"root", dsmBlockType::Root},
    {"if", dsmBlockType::If},
    {"elseif", dsmBlockType::ElseIf},
    {"r", dsmBlockType::Read},
    {"w", dsmBlockType::Write},
    {"bs", dsmBlockType::BusSelector},
    {"bc", dsmBlockType::BusCreator},
    {"d", dsmBlockType::Delay},
    {"m", dsmBlockType::Merge},
    {"else", dsmBlockType::Else},
    {"memory", dsmBlockType::Memory},
    {"switchCase", dsmBlockType::SwitchCase},
    {"switchDefault", dsmBlockType::SwitchDefault},
};

std::unordered_map<std::string, dsmBlockType> initDSMNodeKindTable() {
  std::unordered_map<std::string, dsmBlockType> table;
  for (const auto& [text, kind] : kKindTexts)
    table.emplace(text, kind);
  return table;
}

}  // namespace

const std::unordered_map<std::string, dsmBlockType> dsmBlockTypeByName = initDSMNodeKindTable();

const char* dsmBlockTypeText(dsmBlockType kind) {
  for (const auto& [text, k] : kKindTexts)
    if (k == kind) return text;
  return "";
}

dsmBlockType dsmBlockTypeOfText(const std::string& text) {
  const auto found = dsmBlockTypeByName.find(text);
  return found == dsmBlockTypeByName.end() ? dsmBlockType::Other : found->second;
}

}  // namespace kr_qor

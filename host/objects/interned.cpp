// The process-wide table of interned names.
#include "objects/interned.h"

#include <unordered_set>

namespace nhos::internal {
namespace {

const std::string& emptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

const std::string& InternedName::str() const {
  return text_ ? *text_ : emptyText();
}

InternedName makeInterned(std::string_view text) {
  // Never destroyed: names are handed out during static initialisation and used until exit.
  static auto* table = new std::unordered_set<std::string>;
  if (text.empty()) return InternedName{};
  return InternedName(&*table->emplace(text).first);
}

}  // namespace nhos::internal

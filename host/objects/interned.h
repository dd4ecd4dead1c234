// Interned names of the class-object system: one shared copy of each text, compared by identity.
#pragma once

#include <string>
#include <string_view>

namespace nhos::internal {

/// A name kept once for the whole process. Two interned names are equal exactly when their texts
/// are. Cheap to copy; a default name is the empty text. Interned texts live until the process
/// ends, so a name stays valid across resets.
class InternedName {
 public:
  InternedName() = default;

  const std::string& str() const;
  const char* c_str() const { return str().c_str(); }
  bool empty() const { return str().empty(); }

  friend bool operator==(InternedName a, InternedName b) { return a.text_ == b.text_; }

 private:
  friend InternedName makeInterned(std::string_view text);
  explicit InternedName(const std::string* text) : text_(text) {}

  const std::string* text_ = nullptr;
};

/// The interned name of `text`.
InternedName makeInterned(std::string_view text);

/// The interned name of a zero-terminated text; null gives the empty name.
inline InternedName makeInterned(const char* text) {
  return makeInterned(std::string_view(text ? text : ""));
}

}  // namespace nhos::internal

// Enumerators of the class-object system's enumerations.
#pragma once

#include "arrays/nx.h"

namespace nhos {

/// The library's description of one enumerator. Made with the ordinary allocator; the system
/// takes it over at HOSClassDefinition::addEnumValue and destroys it with `delete`.
class HOSEnumInfo {
 public:
  HOSEnumInfo() = default;
  HOSEnumInfo(const HOSEnumInfo&) = delete;
  HOSEnumInfo& operator=(const HOSEnumInfo&) = delete;
  virtual ~HOSEnumInfo() = default;

  /// The enumerator's name; asked once, when it is added.
  virtual const char* getName() const = 0;
  /// The enumerator's value as a new array, which the caller owns.
  virtual nxArray_tag* getValue() const = 0;
};

}  // namespace nhos

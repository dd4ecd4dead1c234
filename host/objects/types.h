// Data types of the class-object system: the names by which method signatures and properties
// say what their values are, the host's repository of standard types, and the factory that
// makes the types of classes.
#pragma once

#include <memory>
#include <string>

#include "objects/interned.h"

namespace nhos {

/// A named data type. Standard types (see HOSTypeRepository) convert values as they say; any
/// other name names a class, by its full name or by its name inside the package of the class
/// that uses it.
class HOSDataType {
 public:
  explicit HOSDataType(std::string name) : name_(std::move(name)) {}
  const char* getName() const { return name_.c_str(); }

 private:
  std::string name_;
};

/// Types are shared by whoever holds them; null stands for no type.
using HOSDataTypePtr = std::shared_ptr<HOSDataType>;

struct HOSDataTypePtrHelper {
  /// The type that `type` holds, or null.
  static HOSDataType* getObject(const HOSDataTypePtr& type) { return type.get(); }
};

/// The host's standard types, by name:
/// - "logical scalar", "double scalar", "int32 scalar", "uint32 scalar": a real numeric or
///   logical scalar converted to that type (integers round halves away from zero and saturate,
///   a logical is true for any nonzero value);
/// - "asciiString": a character array of ASCII characters, passed as a zero-terminated text;
/// - "cell", "struct", "logical": an array of that class, passed as it is;
/// - "char", "double", "any": any array, passed as it is (methods that name "char" or "double"
///   check the class themselves).
class HOSTypeRepository {
 public:
  /// The standard type of that name, or a null pointer when the repository holds none.
  static HOSDataTypePtr getType(const internal::InternedName& name);
  static HOSDataTypePtr getType(const char* name);
};

/// Makes the types that the repository does not hold: the types of classes. Each class being
/// defined has one (HOSClassDefinition::getTypeFactory).
class HOSTypeFactory {
 public:
  /// A new type of that name; the name is resolved as a class when a value is converted to it.
  HOSDataTypePtr createType(const internal::InternedName& name) const;
  HOSDataTypePtr createType(const char* name) const;
};

}  // namespace nhos

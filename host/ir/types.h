// Data types of signals, made and kept by the type manager of a context.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class TypeManager;

/// A signal's data type. Types belong to the type manager that made them and live as long as
/// its context; they are compared by identity: equal requests give the same object.
class Type {
 public:
  Type(const Type&) = delete;
  Type& operator=(const Type&) = delete;

 private:
  friend class TypeManager;
  Type(const TypeManager* manager, int id) : manager_(manager), id_(id) {}

  const TypeManager* manager_;
  int id_;
};

/// Describes a record type: a name (possibly empty) and members in order.
class RecordTypeFactory {
 public:
  void setRecordName(std::string name) { name_ = std::move(name); }
  /// Appends a member. A null type is refused: the member is not added and false comes back.
  bool addMember(std::string name, const Type* type);

 private:
  friend class TypeManager;
  std::string name_;
  std::vector<std::pair<std::string, const Type*>> members_;
};

/// Describes an array type: its element type, its dimensions in order and an orientation.
class ArrayTypeFactory {
 public:
  explicit ArrayTypeFactory(const Type* element) : element_(element) {}
  void setVectorOrientation(int orientation) { orientation_ = orientation; }
  void addDim(int size) { dims_.push_back(size); }

 private:
  friend class TypeManager;
  const Type* element_;
  int orientation_ = 0;
  std::vector<int> dims_;
};

/// Makes the types of one context and owns them.
class TypeManager {
 public:
  TypeManager() = default;
  TypeManager(const TypeManager&) = delete;
  TypeManager& operator=(const TypeManager&) = delete;
  ~TypeManager();

  const Type* getDoubleType();
  const Type* getSingleType();
  const Type* getBooleanType();
  /// A fixed-point type; the fourth argument is part of the type like the other three.
  /// A word length below 1 gives null.
  const Type* getFixedPtType(bool isSigned, int wordLength, int fractionLength, bool binaryPointScaling);
  /// The record that `record` describes; a record may have no name and no members. Null when
  /// a member's type belongs to another manager.
  const Type* getRecordType(const RecordTypeFactory& record);
  /// The array that `array` describes. Null without an element type, without dimensions, or
  /// when the element type belongs to another manager.
  const Type* getArrayType(const ArrayTypeFactory& array);

  /// True when `type` is one of this manager's types.
  bool owns(const Type* type) const { return type && type->manager_ == this; }

 private:
  const Type* intern(const std::string& key);

  std::map<std::string, std::unique_ptr<Type>> types_;
};

}  // namespace qor

// Data types of signals. Each type is kept under a key that spells out what it is, members
// and elements by the numbers of their own types, so that equal requests find one object.
#include "ir/types.h"

namespace qor {

bool RecordTypeFactory::addMember(std::string name, const Type* type) {
  if (!type) return false;
  members_.emplace_back(std::move(name), type);
  return true;
}

TypeManager::~TypeManager() = default;

const Type* TypeManager::intern(const std::string& key) {
  auto& slot = types_[key];
  if (!slot) slot.reset(new Type(this, static_cast<int>(types_.size())));
  return slot.get();
}

const Type* TypeManager::getDoubleType() {
  return intern("double");
}
const Type* TypeManager::getSingleType() {
  return intern("single");
}
const Type* TypeManager::getBooleanType() {
  return intern("boolean");
}

const Type* TypeManager::getFixedPtType(bool isSigned, int wordLength, int fractionLength,
                                        bool binaryPointScaling) {
  if (wordLength < 1) return nullptr;
  return intern("fixdt(" + std::to_string(isSigned) + "," + std::to_string(wordLength) + "," +
                std::to_string(fractionLength) + "," + std::to_string(binaryPointScaling) + ")");
}

const Type* TypeManager::getRecordType(const RecordTypeFactory& record) {
  // The name's length goes first so that no name can imitate the members that follow it.
  std::string key = "record(" + std::to_string(record.name_.size()) + ":" + record.name_;
  for (const auto& [name, type] : record.members_) {
    if (!owns(type)) return nullptr;
    key += ";" + std::to_string(name.size()) + ":" + name + "=" + std::to_string(type->id_);
  }
  return intern(key + ")");
}

const Type* TypeManager::getArrayType(const ArrayTypeFactory& array) {
  if (!owns(array.element_) || array.dims_.empty()) return nullptr;
  std::string key = "array(" + std::to_string(array.element_->id_) + "," + std::to_string(array.orientation_);
  for (int size : array.dims_)
    key += "," + std::to_string(size);
  return intern(key + ")");
}

}  // namespace qor

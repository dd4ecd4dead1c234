// What the library calls to register packages, classes and their members: the package and
// class definitions, the packages themselves, class handles and method signatures.
#include <set>

#include "objects/registry.h"

namespace {

using krhost::objects::ClassRecord;
using krhost::objects::fail;
using krhost::objects::PackageRecord;

/// Takes over a description, so that it is deleted also when it is refused.
template <class T>
std::unique_ptr<T> adopt(T* description) {
  return std::unique_ptr<T>(description);
}

const std::set<std::string, std::less<>>& numericClassNames() {
  static const std::set<std::string, std::less<>> names = {"double", "single", "int8",   "uint8", "int16",
                                                           "uint16", "int32",  "uint32", "int64", "uint64"};
  return names;
}

}  // namespace

namespace nhos {

std::string HOSClassHandle::getText() const {
  return record_ ? record_->fullName : std::string("<no class>");
}

HOSClassHandle HOSClassDefinition::getClassHandle() const {
  return record_->handle();
}

void HOSClassDefinition::addMethod(HOSMethodInfo* method) {
  auto owned = adopt(method);
  if (!owned) fail("NullDescription", record_->fullName, "a method");
  const char* name = owned->getName();
  if (!name) fail("UnnamedMember", record_->fullName, "a method");
  record_->methodsByName[name].push_back(owned.get());
  record_->methods.push_back(std::move(owned));
}

void HOSClassDefinition::addProperty(HOSPropInfo* property) {
  auto owned = adopt(property);
  if (!owned) fail("NullDescription", record_->fullName, "a property");
  const char* name = owned->getName();
  if (!name) fail("UnnamedMember", record_->fullName, "a property");
  if (!record_->propertiesByName.emplace(name, owned.get()).second)
    fail("DuplicateMember", record_->fullName, std::string("property ") + name);
  record_->properties.push_back(std::move(owned));
}

void HOSClassDefinition::addEnumValue(HOSEnumInfo* value) {
  auto owned = adopt(value);
  if (!owned) fail("NullDescription", record_->fullName, "an enumerator");
  const char* name = owned->getName();
  if (!name) fail("UnnamedMember", record_->fullName, "an enumerator");
  if (!record_->enumNames.insert(name).second)
    fail("DuplicateMember", record_->fullName, std::string("enumerator ") + name);
  record_->enumValues.push_back(std::move(owned));
}

void HOSClassDefinition::setUnderlyingType(const internal::InternedName& typeName, int /*flags*/,
                                           int /*reserved*/, int /*version*/) {
  if (!numericClassNames().count(typeName.str()))
    fail("BadUnderlyingType", record_->fullName, "not a numeric class: " + typeName.str());
  record_->underlyingType = typeName.str();
}

const HOSTypeFactory* HOSClassDefinition::getTypeFactory() const {
  return &record_->typeFactory;
}

void HOSPackageDefinition::addClass(HOSClassInfo* info, int kind) {
  auto owned = adopt(info);
  if (!owned) fail("NullDescription", record_->fullName, "a class");
  const char* name = owned->getName();
  if (!name || !*name) fail("UnnamedMember", record_->fullName, "a class");
  if (record_->classesByName.count(name) || record_->packagesByName.count(name))
    fail("DuplicateMember", record_->fullName, name);
  auto cls = std::make_unique<ClassRecord>(name, record_->fullName + "." + name, record_);
  cls->info = std::move(owned);
  cls->registrationKind = kind;
  cls->ancestry = {cls.get()};
  record_->classesByName.emplace(cls->name, cls.get());
  record_->classes.push_back(std::move(cls));
}

std::string HOSPackage::getFullName() const {
  return record_->fullName;
}

HOSMember HOSPackage::findMember(const internal::InternedName& name) const {
  krhost::objects::ensureDefined(*record_);
  if (const auto p = record_->packagesByName.find(name.str()); p != record_->packagesByName.end())
    return HOSMember(&p->second->facade);
  if (const auto c = record_->classesByName.find(name.str()); c != record_->classesByName.end())
    return HOSMember(c->second->handle());
  return HOSMember();
}

HOSPackage* HOSPackage::addPackage(HOSPackageInfo* info) {
  auto owned = adopt(info);
  if (!owned) fail("NullDescription", record_->fullName, "a package");
  krhost::objects::ensureDefined(*record_);  // so that a clash with a member to come is seen
  const char* name = owned->getName();
  if (!name || !*name) fail("UnnamedMember", record_->fullName, "a package");
  if (record_->classesByName.count(name) || record_->packagesByName.count(name))
    fail("DuplicateMember", record_->fullName, name);
  auto package = std::make_unique<PackageRecord>(name, record_->fullName + "." + name, record_);
  package->info = std::move(owned);
  PackageRecord* added = package.get();
  record_->packagesByName.emplace(added->name, added);
  record_->packages.push_back(std::move(package));
  return &added->facade;
}

HOSMethodSignature* HOSMethodSignature::createMethodSignature() {
  return new HOSMethodSignature();
}

void HOSMethodSignature::addInput(const internal::InternedName& typeName) {
  inputs_.push_back({typeName, {}});
}

void HOSMethodSignature::addInput(HOSClassHandle cls) {
  inputs_.push_back({{}, cls});
}

void HOSMethodSignature::addOutput(const internal::InternedName& typeName) {
  outputs_.push_back({typeName, {}});
}

void HOSMethodSignature::addOutput(HOSClassHandle cls) {
  outputs_.push_back({{}, cls});
}

}  // namespace nhos

nhos::HOSPackage* krsvGetKorvelHOSPackage() {
  return &krhost::objects::registry().root.facade;
}

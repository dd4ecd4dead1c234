// The records of the class-object system: the package tree under "Korvel", each class with
// its members, the script classes, and the live instances. Internal to the stand-in; the
// library sees these records only through the nhos classes and the om calls.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arrays/eval.h"
#include "arrays/object_array.h"
#include "objects/enum_info.h"
#include "objects/method_info.h"
#include "objects/object.h"
#include "objects/package.h"
#include "objects/property.h"

namespace krhost::objects {

/// Throws krsv::IException of component "nhos" with `key` and `arg` as its one argument.
[[noreturn]] void fail(const char* key, std::string arg, const std::string& text = {});

/// Where a package or class stands with its members.
enum class DefineState { Pending, Defining, Defined, Broken };

struct PackageRecord;

struct ClassRecord {
  ClassRecord(std::string name, std::string fullName, PackageRecord* package);
  ~ClassRecord();
  ClassRecord(const ClassRecord&) = delete;
  ClassRecord& operator=(const ClassRecord&) = delete;

  std::string name;      // inside its package
  std::string fullName;  // "Korvel.KRQOR.Creator"; a script class's name as given
  PackageRecord* package;
  // Declared before the members so that it is destroyed after them.
  std::unique_ptr<nhos::HOSClassInfo> info;  // null for a script class
  int registrationKind = 0;
  DefineState state = DefineState::Pending;
  std::string failure;  // why the definition broke

  std::vector<std::unique_ptr<nhos::HOSMethodInfo>> methods;
  std::unordered_map<std::string, std::vector<nhos::HOSMethodInfo*>> methodsByName;  // in order added
  std::vector<std::unique_ptr<nhos::HOSPropInfo>> properties;
  std::unordered_map<std::string, nhos::HOSPropInfo*> propertiesByName;
  std::vector<std::unique_ptr<nhos::HOSEnumInfo>> enumValues;
  std::unordered_set<std::string> enumNames;
  std::string underlyingType;
  nhos::HOSClassDefinition definition{this};
  nhos::HOSTypeFactory typeFactory;

  // Script classes only.
  std::vector<ClassRecord*> bases;
  std::unordered_map<std::string, eval::Function> scriptMethods;
  eval::Function scriptConstructor;
  bool scriptHandle = false;

  /// This class, then its bases depth first, each class once.
  std::vector<ClassRecord*> ancestry;

  bool isScript() const { return !info; }
  bool isHandle() const { return info ? info->isHandleClass() : scriptHandle; }
  bool derivesFrom(const ClassRecord* other) const;
  nhos::HOSClassHandle handle() const { return nhos::HOSClassHandle(this); }
};

struct PackageRecord {
  PackageRecord(std::string name, std::string fullName, PackageRecord* parent);
  ~PackageRecord();
  PackageRecord(const PackageRecord&) = delete;
  PackageRecord& operator=(const PackageRecord&) = delete;

  /// Destroys every class and package in it, the newest first.
  void clear();

  std::string name;
  std::string fullName;
  PackageRecord* parent;
  std::unique_ptr<nhos::HOSPackageInfo> info;  // null for "Korvel"
  DefineState state = DefineState::Pending;
  std::string failure;

  std::vector<std::unique_ptr<PackageRecord>> packages;
  std::vector<std::unique_ptr<ClassRecord>> classes;
  std::map<std::string, PackageRecord*, std::less<>> packagesByName;
  std::map<std::string, ClassRecord*, std::less<>> classesByName;
  nhos::HOSPackage facade{this};
  nhos::HOSPackageDefinition definition{this};
};

/// Runs the package's defineMembers once; throws when it fails now or failed before.
void ensureDefined(PackageRecord& package);
/// Runs the class's defineMembers once; throws when it fails now or failed before.
void ensureDefined(ClassRecord& cls);

/// The class of that full name (registered or script), or null. Defines the packages on the
/// way; throws when one of them cannot be defined.
ClassRecord* findClass(std::string_view fullName);
/// The class of that full name; throws "nhos:UndefinedClass" when there is none.
ClassRecord& requireClass(std::string_view fullName);
/// The package of that full name ("Korvel.KRQOR"), or null.
PackageRecord* findPackage(std::string_view fullName);

/// One instance of a class.
class Object final : public nhos::HOSObjectInterface {
 public:
  explicit Object(ClassRecord& cls);
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void* getNativeObject(nhos::HOSClassHandle cls) const override;
  void* getNativeObject(const char* fullClassName) const override;
  const char* getClassName() const override { return className_.c_str(); }
  nhos::HOSClassHandle getClassHandle() const override {
    return cls_ ? cls_->handle() : nhos::HOSClassHandle();
  }

  /// The class, or null once a reset removed it.
  ClassRecord* cls() const { return cls_; }
  /// False once the instance was deleted or its classes were removed.
  bool alive() const { return alive_; }

  /// Makes the native objects of the registered classes of the ancestry; throws when one of
  /// them throws, after destroying those made before it.
  void makeNatives();
  /// Runs destroyInstance for every native object, newest first; the instance is no longer
  /// alive. An exception of destroyInstance is reported as a warning.
  void destroyNatives();
  /// Whether every native object's class agrees to its destruction (isOkToDestroy).
  bool okToDestroy() const;
  /// Leaves the instance without its class, as a reset does.
  void orphan();

  void retain() { ++refs_; }
  /// Drops one reference; the last one destroys the native objects and the instance.
  void release();

 private:
  ClassRecord* cls_;
  std::string className_;
  std::vector<std::pair<ClassRecord*, void*>> natives_;
  std::size_t refs_ = 0;
  bool alive_ = true;
  bool dying_ = false;
  std::list<Object*>::iterator place_;
};

/// The reference that an element of an object array holds.
class ObjectRef final : public arrays::ObjectElement {
 public:
  explicit ObjectRef(Object* object) : object_(object) { object_->retain(); }
  ~ObjectRef() override { object_->release(); }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;

  /// The same instance for a handle class (and for an instance that is no longer alive), a
  /// copy through its properties for a value class.
  std::unique_ptr<arrays::ObjectElement> duplicate() const override;
  Object* object() const { return object_; }

 private:
  Object* object_;
};

/// The instance in element i of an object array, or null.
Object* objectAt(const nxArray_tag* array, nxSize i);
/// A new 1-by-1 array of the object's class holding it.
nx::ArrayPtr holdObject(Object* object);

struct Registry {
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  /// Orphans every live instance (running destroyInstance for its native objects), then
  /// destroys the script classes. Packages and classes stay: a plug-in defines them once per
  /// process, as a host keeps them (see unload).
  void reset();
  /// reset, then destroys every package under "Korvel" with its descriptions.
  void unload();

  PackageRecord root;
  std::map<std::string, std::unique_ptr<ClassRecord>, std::less<>> scriptClasses;
  std::vector<ClassRecord*> scriptOrder;
  std::list<Object*> live;  // in creation order
  nhos::HOSClient client;
};

Registry& registry();

}  // namespace krhost::objects

// Classes of the class-object system: the handle that names a registered class, the class
// description that the library supplies, and the definition through which it adds members.
#pragma once

#include <string>

#include "objects/description.h"
#include "objects/interned.h"
#include "objects/types.h"

namespace krhost::objects {
struct ClassRecord;
}

namespace nhos {

class HOSMethodInfo;
class HOSPropInfo;
class HOSEnumInfo;

/// Names one class while it is registered. A default (or zero-filled) handle names no class.
/// Trivially copyable, so a description allocated with calloc may keep one.
class HOSClassHandle {
 public:
  HOSClassHandle() = default;
  explicit HOSClassHandle(const krhost::objects::ClassRecord* record) : record_(record) {}

  bool isNull() const { return record_ == nullptr; }
  /// The class's full name ("Korvel.KRQOR.Creator"), or "<no class>".
  std::string getText() const;
  const krhost::objects::ClassRecord* record() const { return record_; }

  friend bool operator==(HOSClassHandle a, HOSClassHandle b) { return a.record_ == b.record_; }

 private:
  const krhost::objects::ClassRecord* record_ = nullptr;
};

class HOSClassDefinition;

/// The library's description of one class. The system takes it over at
/// HOSPackageDefinition::addClass and deletes it when the stand-in is reset or unloaded.
/// `defineMembers` runs once, the first time the class is needed (constructed, called, listed,
/// used as a type); the other callbacks are asked whenever their answer is needed.
class HOSClassInfo : public CAllocated {
 public:
  HOSClassInfo() = default;
  HOSClassInfo(const HOSClassInfo&) = delete;
  HOSClassInfo& operator=(const HOSClassInfo&) = delete;
  virtual ~HOSClassInfo() = default;

  /// The class's name inside its package; asked once, when the class is added.
  virtual const char* getName() const = 0;
  /// A line of help text; empty by default.
  virtual const char* getDescription() const { return ""; }
  /// Adds the methods, properties and enumerators of the class. An exception leaves the class
  /// with what was added before it; every later use of the class fails with a diagnostic.
  virtual void defineMembers(HOSClassDefinition& definition) = 0;
  /// A new native object for a new instance, or null for none. Runs for each class of the
  /// object's ancestry that the library registered, before any constructor.
  virtual void* createInstance() { return nullptr; }
  /// Destroys a native object made by createInstance; called once for each non-null native
  /// object, when the last reference to the instance goes, the instance is deleted, or the
  /// stand-in is reset. An exception is reported as a warning.
  virtual void destroyInstance(void* /*native*/) {}
  /// Asked before an explicit delete of a handle instance: false refuses the delete and the
  /// instance lives on. Not asked when the last reference goes.
  virtual bool isOkToDestroy(void* /*native*/) { return true; }
  /// Handle classes have reference semantics: every array that holds an instance holds the
  /// same one. Instances of value classes are copied when an array that holds them is
  /// duplicated. False by default.
  virtual bool isHandleClass() const { return false; }
  /// An enumeration has enumerators and no instances. False by default.
  virtual bool isEnumeration() const { return false; }
  /// Kept for the host's loader; the stand-in constructs nothing on load. False by default.
  virtual bool isConstructedOnLoad() const { return false; }
};

/// What HOSClassInfo::defineMembers receives: the class being defined. Every `add...` takes
/// over its description, also when it refuses it (it then deletes it and throws
/// krsv::IException, component "nhos").
class HOSClassDefinition {
 public:
  explicit HOSClassDefinition(krhost::objects::ClassRecord* record) : record_(record) {}
  HOSClassDefinition(const HOSClassDefinition&) = delete;
  HOSClassDefinition& operator=(const HOSClassDefinition&) = delete;

  /// The handle of the class being defined, valid as long as the class is registered.
  HOSClassHandle getClassHandle() const;

  /// Adds a method. Several methods may share a name (overloads, see om.h); a method named as
  /// the class is its constructor. Refused: null, a null name.
  void addMethod(HOSMethodInfo* method);
  /// Adds a property. Refused: null, a null name, a name the class has already.
  void addProperty(HOSPropInfo* property);
  /// Adds an enumerator, in order. Refused: null, a null name, a name the class has already.
  void addEnumValue(HOSEnumInfo* value);
  /// Sets the numeric class underlying an enumeration: "double", "single", "int8" ... "uint64".
  /// Any other name is refused. The three numbers are kept for the host's enumeration browser
  /// and not used here.
  void setUnderlyingType(const internal::InternedName& typeName, int flags, int reserved, int version);
  /// Makes the types of properties and signatures that the repository does not hold.
  const HOSTypeFactory* getTypeFactory() const;

 private:
  krhost::objects::ClassRecord* record_;
};

}  // namespace nhos

// Packages of the class-object system: the host's package "Korvel", the package description
// that the library supplies, and the definition through which it adds classes.
#pragma once

#include <string>

#include "objects/class_info.h"
#include "objects/description.h"
#include "objects/interned.h"

namespace krhost::objects {
struct PackageRecord;
}

namespace nhos {

class HOSPackage;

/// What HOSPackageInfo::defineMembers receives: the package being defined.
class HOSPackageDefinition {
 public:
  explicit HOSPackageDefinition(krhost::objects::PackageRecord* record) : record_(record) {}
  HOSPackageDefinition(const HOSPackageDefinition&) = delete;
  HOSPackageDefinition& operator=(const HOSPackageDefinition&) = delete;

  /// Adds a class, after those added before it. Takes over `info`; asks its name at once.
  /// `kind` is the host's registration kind, kept and not used otherwise (the library gives 2).
  /// Refused, with `info` deleted and krsv::IException thrown: a null `info`, a null or empty
  /// name, or a name the package holds already.
  void addClass(HOSClassInfo* info, int kind);

 private:
  krhost::objects::PackageRecord* record_;
};

/// The library's description of one package. The system takes it over at
/// HOSPackage::addPackage and deletes it when the stand-in is reset or unloaded. The callbacks
/// stand in the host's order.
class HOSPackageInfo : public CAllocated {
 public:
  HOSPackageInfo() = default;
  HOSPackageInfo(const HOSPackageInfo&) = delete;
  HOSPackageInfo& operator=(const HOSPackageInfo&) = delete;
  virtual ~HOSPackageInfo() = default;

  /// The package's name inside its parent; asked once, when the package is added.
  virtual const char* getName() const = 0;
  /// Adds the package's classes. Runs once, the first time the host needs the package's
  /// members (a look-up inside it, a listing, a class of it by full name). An exception leaves
  /// the package with the classes added before it, and is reported to that first use.
  virtual void defineMembers(HOSPackageDefinition& definition) = 0;
  /// Kept for the host's package browser; not asked by the stand-in.
  virtual bool isDestructible() const { return true; }
  /// A hidden package is found by name but left out of listings. False by default.
  virtual bool isHidden() const { return false; }
  /// A line of help text; empty by default.
  virtual const char* getH1Line() const { return ""; }
};

/// One member of a package: a package, a class, or nothing.
class HOSMember {
 public:
  HOSMember() = default;
  explicit HOSMember(HOSPackage* package) : package_(package) {}
  explicit HOSMember(HOSClassHandle cls) : class_(cls) {}

  bool isNull() const { return !package_ && class_.isNull(); }
  bool isPackage() const { return package_ != nullptr; }
  bool isClass() const { return !class_.isNull(); }
  /// The package, or null when the member is none.
  HOSPackage* getPackage() const { return package_; }
  /// The class, or a null handle when the member is none.
  HOSClassHandle getClass() const { return class_; }

 private:
  HOSPackage* package_ = nullptr;
  HOSClassHandle class_;
};

/// A package of the host. Packages and classes are found by name in logarithmic time.
class HOSPackage {
 public:
  explicit HOSPackage(krhost::objects::PackageRecord* record) : record_(record) {}
  HOSPackage(const HOSPackage&) = delete;
  HOSPackage& operator=(const HOSPackage&) = delete;

  /// "Korvel.KRQOR".
  std::string getFullName() const;

  /// The member of that name. Defines this package's members first when they are not yet
  /// defined (a failure of that throws krsv::IException); the member itself is not defined.
  HOSMember findMember(const internal::InternedName& name) const;

  /// Adds a package under this one and returns it. Takes over `info` and asks its name at once;
  /// its members are defined when they are first needed. Refused, with `info` deleted and
  /// krsv::IException thrown: a null `info`, a null or empty name, or a name this package holds
  /// already.
  HOSPackage* addPackage(HOSPackageInfo* info);

 private:
  krhost::objects::PackageRecord* record_;
};

}  // namespace nhos

/// The host's package "Korvel", which holds the packages of plug-ins. It lives as long as the
/// process; a reset empties it.
nhos::HOSPackage* krsvGetKorvelHOSPackage();

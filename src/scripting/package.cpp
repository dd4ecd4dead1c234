// The package "KRQOR": its description, the order in which its classes are registered, and its
// definition under the host's package, once per process.
#include "scripting/package.h"

#include "objects/interned.h"
#include "scripting/context_class.h"
#include "scripting/creator_class.h"
#include "scripting/event_class.h"
#include "scripting/handler_class.h"
#include "scripting/refactoring_classes.h"

namespace kr_qor {

namespace {

/// Set by the first definition; no lock, as every entry runs on the host's thread.
bool packageDefined = false;

}  // namespace

const char* KRQORPackageInfo::getName() const {
  return "KRQOR";
}

void KRQORPackageInfo::defineMembers(nhos::HOSPackageDefinition& package) {
  // The order of registration is the order in which scripts see the classes.
  support::registerClass<EventClassInfo>(package);
  registerContextClass(package);
  registerHandlerClass(package);
  registerCreatorClass(package);
  registerModelXformClass(package);
  registerModelXformDSMClass(package);
  registerModelXformIOPortsClass(package);
}

bool KRQORPackageInfo::isHidden() const {
  return false;
}

void defineKRQORPackage(nhos::HOSPackage* parent) {
  if (packageDefined) return;
  packageDefined = true;
  if (parent == nullptr) return;
  // A package of that name that someone else added stays theirs.
  if (parent->findMember(nhos::internal::makeInterned("KRQOR")).isPackage()) return;
  parent->addPackage(new KRQORPackageInfo());
}

bool isKRQORPackageDefined() {
  return packageDefined;
}

}  // namespace kr_qor

// The scripting package "KRQOR" (Korvel.KRQOR): its description, which registers the plug-in's
// classes when the host first needs them, and its one-time definition under the host's package.
#pragma once

#include "objects/package.h"
#include "support/class_description.h"

namespace kr_qor {

/// The description of the package "KRQOR". Allocated zero-filled with the C allocator; the
/// class-object system owns it once it is added, and frees it with utFree.
class KRQORPackageInfo : public support::Described<nhos::HOSPackageInfo> {
 public:
  /// "KRQOR".
  const char* getName() const override;
  /// Registers the classes in their fixed order: "Event", "Context", "Handler", "Creator",
  /// "ModelXform", "ModelXform_DSM", "ModelXform_IOPorts".
  /// Throws groundel::core::except::bad_alloc when a description cannot be allocated, and
  /// passes on the host's refusal of a class.
  void defineMembers(nhos::HOSPackageDefinition& package) override;
  /// Not hidden: the package shows in listings.
  bool isHidden() const override;
};

/// Defines "KRQOR" under `parent` once per process. The first call sets the package flag before
/// anything else, so no later call retries, also when this one fails; when `parent` holds a
/// package of that name already, nothing is added. A null parent only sets the flag. Throws
/// groundel::core::except::bad_alloc when the description cannot be allocated, and passes on
/// the host's refusals.
void defineKRQORPackage(nhos::HOSPackage* parent);

/// Whether the package has been defined (or its definition tried) in this process.
bool isKRQORPackageDefined();

}  // namespace kr_qor

// The scripting classes of the model refactorings: "ModelXform" (class-instance analysis),
// "ModelXform_DSM" (data-store elimination) and "ModelXform_IOPorts" (I/O-port refactoring).
// Each has one static method and no instances; each method returns one structure array.
#pragma once

namespace nhos {
class HOSPackageDefinition;
}

namespace kr_qor {

/// Each adds its class description to the package being defined; the package owns it. Throw
/// groundel::core::except::bad_alloc when the description cannot be allocated.
void registerModelXformClass(nhos::HOSPackageDefinition& package);
void registerModelXformDSMClass(nhos::HOSPackageDefinition& package);
void registerModelXformIOPortsClass(nhos::HOSPackageDefinition& package);

}  // namespace kr_qor

// The scripting class "Context" (Korvel.KRQOR.Context): creation options as a value class.
#pragma once

namespace nhos {
class HOSPackageDefinition;
}

namespace kr_qor {

/// Adds the class description of "Context" to the package being defined; the package owns it.
/// Throws groundel::core::except::bad_alloc when the description cannot be allocated.
void registerContextClass(nhos::HOSPackageDefinition& package);

}  // namespace kr_qor

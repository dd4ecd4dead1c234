// The scripting class "Creator" (Korvel.KRQOR.Creator): a QOR creator for scripts, which also
// builds the context of every model whose compiled-diagram event it is subscribed to.
#pragma once

namespace nhos {
class HOSPackageDefinition;
}

namespace kr_qor {

/// Adds the class description of "Creator" to the package being defined; the package owns it.
/// Every instance owns a kr_qor::NHOS::creator, made with event kind 0 and unregistered.
/// Throws groundel::core::except::bad_alloc when the description cannot be allocated.
void registerCreatorClass(nhos::HOSPackageDefinition& package);

}  // namespace kr_qor

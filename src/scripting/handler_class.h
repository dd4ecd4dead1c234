// The scripting class "Handler" (Korvel.KRQOR.Handler): a handle class whose script subclasses
// implement "invoke" and subscribe to diagram events with "add".
#pragma once

namespace nhos {
class HOSPackageDefinition;
}

namespace kr_qor {

/// Adds the class description of "Handler" to the package being defined; the package owns it.
/// Every instance owns a kr_qor::qor_handler, made with event kind 0 and unregistered; destroying
/// the instance takes the handler out of the registry. Throws groundel::core::except::bad_alloc
/// when the description cannot be allocated.
void registerHandlerClass(nhos::HOSPackageDefinition& package);

}  // namespace kr_qor

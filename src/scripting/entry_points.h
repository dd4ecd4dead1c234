// What a host calls in the plug-in: the initialisation and termination entries, which have C
// linkage so that a host that loads the plug-in by file finds them under their plain names, and
// the functions of kr_qor_cpp_regfcn that connect the plug-in to the events of a diagram, which
// have the linkage of that namespace: a host links against them, or finds them under their
// mangled names.
#pragma once

#include "support/export.h"

class KRCompBD;
class KRRootBD;

/// Defines the scripting package "KRQOR" under the host's package "Korvel", once per process;
/// nothing when "Korvel" holds a package of that name already. Throws
/// groundel::core::except::bad_alloc when the package description cannot be allocated.
extern "C" KRQOR_EXPORT void NMInitialize_kr_qor_creator();

/// Does nothing: what the plug-in defined belongs to the host from then on.
extern "C" KRQOR_EXPORT void NMTerminate_kr_qor_creator();

namespace kr_qor_cpp_regfcn {

/// Connects the plug-in to events 25, 34 and 47 of `compiled`, in that order, then defines the
/// package as the initialisation entry does. Each call connects again; the connections last as
/// long as the compiled diagram. Passes on the host's refusal of a null diagram.
KRQOR_EXPORT void RegisterKRQORCompBdEvents(KRCompBD* compiled);

/// Connects the plug-in to the block-removed event 13 of `diagram`, then defines the package.
KRQOR_EXPORT void RegisterKRQOREditBdEvents(KRRootBD* diagram);

}  // namespace kr_qor_cpp_regfcn

// The plug-in's own switch for the data-store elimination. It is library-internal; the switches
// and the testing hook that other libraries reach are declared in scripting/switches.h.
#pragma once

class KrFeature;

namespace kr_qor {

/// "GlobalDSMRwElim": at 1 the data-store elimination routes the global read and write blocks
/// it is given through ports instead of running its usual passes. Made at load, 0 by default,
/// never null while the plug-in is loaded; read its value each time it is needed.
extern KrFeature* const KRFEAT_GlobalDSMRwElim;

}  // namespace kr_qor

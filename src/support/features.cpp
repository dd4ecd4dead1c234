// The switch object behind KRFEAT_GlobalDSMRwElim, made when the plug-in is loaded.
#include "support/features.h"

#include "services/feature.h"

namespace kr_qor {

namespace {

KrFeature globalDSMRwElim("GlobalDSMRwElim", "Support for global DSMr/w block in DSM Elimination",
                          "register_krqor", "Korvel Check [Model Refactoring]", 2451597, 0, nullptr);

}  // namespace

KrFeature* const KRFEAT_GlobalDSMRwElim = &globalDSMRwElim;

}  // namespace kr_qor

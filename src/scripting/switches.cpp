// The switch and hook objects behind the exported pointers, and the two host switches that the
// plug-in keeps linked in.
#include "scripting/switches.h"

#include "services/feature.h"

namespace {

constexpr const char* kSource = "register_krqor";
constexpr const char* kEfficiencyGroup = "NVTCG [Code Efficiency]";

KrFeature optimizeLUTsWithCommonBPs("OptimizeLUTsWithCommonBPs",
                                    "Support for QOR-to-Korvel-based transformations", kSource,
                                    kEfficiencyGroup, 1402819, 0, nullptr);

KrFeature editTimeQORwCompileInfo("EditTimeQORwCompileInfo", "Create Edit-time QOR with Compile-time Info",
                                  kSource, kEfficiencyGroup, 1371247, 0, nullptr);

// The hook's group is written without the blank that the switches' group has.
KrTestingHook replaceBlocksWithSynthesizedBlocks(
    "ReplaceBlocksWithSynthesizedBlocks",
    "use Engine Command to replace blocks in a subsystem with synthesized block", kSource,
    "NVTCG[Code Efficiency]", 0, {});

// The host switches live in the host's library, which is loaded and initialised before ours.
[[maybe_unused]] const bool hostSwitchesLinked = [] {
  for (const KrFeature* feature : {KRFEAT_EnableAutomaticQORCreator, KRFEAT_krqor2engineFromNumora})
    if (feature != nullptr) feature->ifLinkerFailsAddtoYourModuleDependencies_kr_feature();
  return true;
}();

}  // namespace

KrFeature* const KRFEAT_OptimizeLUTsWithCommonBPs = &optimizeLUTsWithCommonBPs;
KrFeature* const KRFEAT_EditTimeQORwCompileInfo = &editTimeQORwCompileInfo;
KrTestingHook* const KRTH_ReplaceBlocksWithSynthesizedBlocks = &replaceBlocksWithSynthesizedBlocks;

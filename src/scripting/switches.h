// The feature switches and the testing hook that the plug-in defines for other libraries. They
// are made when the plug-in is loaded and destroyed when it is unloaded; values are read from
// the objects each time they are needed.
#pragma once

#include "support/export.h"

class KrFeature;
class KrTestingHook;

/// "OptimizeLUTsWithCommonBPs": at a value other than 0, compiling a diagram makes its lookup
/// tables that share a source and breakpoints share one breakpoint search. 0 by default.
extern KRQOR_EXPORT KrFeature* const KRFEAT_OptimizeLUTsWithCommonBPs;

/// "EditTimeQORwCompileInfo": for other libraries; nothing in the plug-in reads it. 0 by default.
extern KRQOR_EXPORT KrFeature* const KRFEAT_EditTimeQORwCompileInfo;

/// "ReplaceBlocksWithSynthesizedBlocks": at exactly 1 the compile-time hook replaces the eligible
/// blocks of every system by synthesized ones instead of sharing breakpoint searches. 0 at load.
extern KRQOR_EXPORT KrTestingHook* const KRTH_ReplaceBlocksWithSynthesizedBlocks;

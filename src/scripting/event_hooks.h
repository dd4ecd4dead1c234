// The plug-in's reactions to diagram events: two compiled-diagram events and the removal of a
// block go to the subscribed handlers; event 47 of a compiled diagram starts a compile-time
// refactoring. Exceptions pass on to the host's signal call.
#pragma once

class KRBlock;
class KRCompBD;
class KRRootBD;

namespace kr_qor_cpp_regfcn {

/// Event 25: the handlers of kind 0 are given the compiled diagram's model. Nothing, and no
/// registry made, while no handler is registered.
void onPostBlockSorting(KRCompBD* compiled);
/// Event 34: the same for the handlers of kind 3.
void onPostCompBlock(KRCompBD* compiled);
/// Event 13: the creators' block handlers drop `block`. Nothing while no handler is registered.
void onEditTimeBlockRemoved(KRRootBD* diagram, KRBlock* block);
/// Event 47: with "OptimizeLUTsWithCommonBPs" on and the model slicer inactive, replaces the
/// eligible blocks by synthesized ones when the testing hook "ReplaceBlocksWithSynthesizedBlocks"
/// is exactly 1; otherwise runs the compile-time lookup-table refactoring unless the host switch
/// krqor2engineFromNumora is on.
void onLutXformEvent(KRCompBD* compiled);

}  // namespace kr_qor_cpp_regfcn

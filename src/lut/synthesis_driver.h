// The compile-time driver of the synthesized-block replacement: every system of a compiled
// diagram, the root level first, has its eligible blocks replaced one by one.
#pragma once

class KRBlock;
class KRCompBD;
class KRRootBD;

namespace kr_qor {

class MdlXform_Synthesis;
class qor_creator;

/// Replaces the eligible blocks of the root level of `compiled`, then of each subsystem in the
/// order of the compiled block list, each replacement applied at once. A refused replacement is
/// discarded; a failure while a context is built or analysed passes on, after that system's
/// context has been removed. Nothing for a null diagram.
void replaceBlocksWithSynthesizedBlocks(KRCompBD* compiled);

/// Builds the context of the root level of `root` with `creator`, replaces its eligible blocks
/// with `refactoring` and removes the context again, also when an exception passes. A system
/// whose context name the registry holds already is somebody else's and is passed over, as is
/// one whose context the creator did not leave in the registry.
void runSynthesisOnRootBD(qor_creator& creator, MdlXform_Synthesis& refactoring, KRRootBD* root);
/// The same for the system of the subsystem block `subsystem`.
void runSynthesisOnSubsystem(qor_creator& creator, MdlXform_Synthesis& refactoring, KRBlock* subsystem);

}  // namespace kr_qor

// The compile-time driver of the common-breakpoint refactoring: it runs the refactoring in
// engine form on every system of a compiled diagram that holds two or more lookup tables and
// hands all recorded commands, as one batch, to the host's engine-command visitor.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "support/export.h"

class KRBlock;
class KRCompBD;
class KRRootBD;
namespace krQorToEngine {
class Command;
}

namespace kr_qor {

class MdlXform_LUT;
class qor_creator;

/// Refactors every system of `compiled` with two or more n-D lookup tables (the root level
/// first, then the subsystems in the order their first table stands in the compiled block list;
/// a subsystem directly inside a variant subsystem is passed over) and applies the commands of
/// all systems as one batch, unless the debug hook KRTH_GenEngineCommandDebug is 2 or more. A
/// failure while applying is discarded; a failure while a context is built or refactored passes
/// on, after that system's context has been removed. Nothing for a null diagram.
KRQOR_EXPORT void lutXformUsingQor2Engine_Mk2(KRCompBD* compiled);

/// Builds the context of the root level of `root` with `creator`, refactors it with
/// `refactoring` (whose commands accumulate) and removes the context again, also when an
/// exception passes. A system whose context name the registry holds already is somebody else's
/// and is passed over, as is one whose context the creator did not leave in the registry.
void runLutXformOnRootBD(qor_creator& creator, MdlXform_LUT& refactoring, KRRootBD* root);
/// The same for the system of the subsystem block `subsystem`.
void runLutXformOnSubsystem(qor_creator& creator, MdlXform_LUT& refactoring, KRBlock* subsystem);

/// Hands `commands` in order to a new engine-command visitor of `compiled`, then closes the
/// batch with one ApplyChanges, and returns the blocks that the batch inserted by label.
/// Nothing, and no visitor, for an empty list. The visitor's refusal passes on as
/// krsv::IException.
std::map<int, KRBlock*> applyEngineCmds(KRCompBD* compiled,
                                        std::vector<std::unique_ptr<krQorToEngine::Command>>& commands);

}  // namespace kr_qor

// One system of a compile-time driver: its context built by the creator, handed to a
// refactoring, and removed from the registry again.
#pragma once

#include <functional>
#include <string>

class KRBlock;
class KRRootBD;
namespace qor {
class Ctx;
}

namespace kr_qor {

class qor_creator;

/// What a driver does with the context of one system: refactor it, given the context, the
/// system's name (both paths of the refactoring) and its handle.
using SystemRefactoring = std::function<void(qor::Ctx* ctx, std::string& name, double handle)>;

/// A `SystemRefactoring` that gives each system's context to `refactoring` and runs its analysis
/// and its changes there. The one object serves every system, so its commands accumulate and
/// its labels stay unique across the diagram; it must outlive the runs.
template <class Refactoring>
SystemRefactoring refactorWith(Refactoring& refactoring) {
  return [&refactoring](qor::Ctx* ctx, std::string& name, double handle) {
    refactoring.setCtxAndTopNtwPath(ctx, name, handle);
    refactoring.modelAnalysis();
    refactoring.modelRefactoring();
  };
}

/// Sets up the unused `creator` so that each context holds its system's own level: subsystems
/// stay empty instances, library subsystems and referenced models are not entered, and every
/// system that a driver refactors has a run of its own.
void initOneLevelPerContext(qor_creator& creator);

/// Builds the context of the root level of `root` with `creator`, hands it to `refactor` and
/// removes it again, also when an exception passes. A system whose context name the registry
/// holds already is somebody else's and is passed over, as is one whose context the creator did
/// not leave in the registry. The handle given is -1.0, as for every name without "/".
void runOnRootSystem(qor_creator& creator, KRRootBD* root, const SystemRefactoring& refactor);
/// The same for the system of the subsystem block `subsystem`, named by its full path; the
/// handle given is the block's.
void runOnSubsystem(qor_creator& creator, KRBlock* subsystem, const SystemRefactoring& refactor);

}  // namespace kr_qor

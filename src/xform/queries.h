// Questions that refactorings ask about QOR components and the blocks behind them: block type,
// drivers and receivers, compiled facts, subsystem kinds, where a signal really comes from
// across virtual boundaries, and the random number that new names end in.
#pragma once

#include <string>
#include <string_view>

#include "support/export.h"

namespace qor {
class Component;
class Port;
}  // namespace qor

namespace kr_qor {

/// The block type number of the block behind `c`: 0 when the handle is exactly -1.0 (the host
/// is not asked) or names no block.
KRQOR_EXPORT int getCompType(const qor::Component* c);
/// The port that drives input `i` of `c`; null when the input has no signal or no driver.
KRQOR_EXPORT qor::Port* getCompDriver(const qor::Component* c, int i);
/// The first port that receives output `i` of `c`; null when the output has no signal.
KRQOR_EXPORT qor::Port* getCompReceiver(const qor::Component* c, int i);
/// True when output `i` has no signal or its signal no receiver.
KRQOR_EXPORT bool isOutputFloating(const qor::Component* c, int i);
/// The block's execution priority; 0 for a component without block.
KRQOR_EXPORT int getCompPriority(const qor::Component* c);
/// True when the block has no compiled information, else its compiled inactive flag; true
/// for a component without block.
KRQOR_EXPORT bool isInactiveComp(const qor::Component* c);
/// True when some input of the block is compiled frame based.
KRQOR_EXPORT bool isAnyInputOfFrameBased(const qor::Component* c);
/// True when the name of `a`'s owner sorts before that of `b`'s owner, byte by byte.
KRQOR_EXPORT bool minorBlkName(const qor::Port* a, const qor::Port* b);

/// Subsystem kinds of the block behind a component; each false when the handle is below 0.0
/// or names no block (or no subsystem where that matters).
///
/// A compiled atomic unit; before its diagram is compiled, any subsystem that is not virtual.
KRQOR_EXPORT bool isAtomic(const qor::Component* c);
KRQOR_EXPORT bool isLinked(const qor::Component* c);
KRQOR_EXPORT bool isAtomicOrLinked(const qor::Component* c);
/// A subsystem with a mask: the parameters of the blocks under it are read in the mask's own
/// scope.
bool isMasked(const qor::Component* c);
/// A compiled for-each subsystem.
KRQOR_EXPORT bool isForEachNIC(const qor::Component* c);
/// An enabled, triggered, enabled-and-triggered or action subsystem, or a for-each one: a
/// subsystem whose contents do not run as the blocks around it do.
KRQOR_EXPORT bool isConditionalNIC(const qor::Component* c);

/// The handle of the atomic subsystem that `p` belongs to (the instance of `p`'s network for a
/// network port, `p`'s owner subsystem otherwise); 0.0 when there is none or it is not atomic.
KRQOR_EXPORT double getAtomicSSofSrc(const qor::Port* p);
/// Whether a source search may climb on from `p`: out of its network through a network input
/// port, or into a subsystem through an instance output. Never across a linked, conditional,
/// for-each or masked subsystem, nor into an instance whose network holds no component. A
/// search shared beyond a mask would read the tables' parameters outside the mask's scope.
KRQOR_EXPORT bool shouldKeepSearchingForSrc(const qor::Port* p);
/// Whether `p` lies on the boundary of a virtual subsystem that a driver walk may cross: only
/// a subsystem that is neither atomic, linked, conditional nor for-each and whose network holds
/// components.
KRQOR_EXPORT bool keepWalkingThroughBoundary(const qor::Port* p);
/// The driver of input `p`, followed out of and into virtual subsystems while
/// `keepWalkingThroughBoundary` holds. Stops at the last port reached when the walk meets an
/// input or network output without driver; null when `p` itself is not driven.
KRQOR_EXPORT qor::Port* getDriverThroughVirtualBoundary(const qor::Port* p);

/// Whether the compiled sample times of `c`'s inputs, of its own outputs (when it has inputs)
/// and, when `checkOutputs`, of the destinations of its outputs agree; with the debug hook at 1
/// or more, the reason for a false result is written to standard error as an "AnalysisInfo: "
/// line.
KRQOR_EXPORT bool doPortsHaveSameSampleRate(const qor::Component* c, bool checkOutputs);
/// True when some input of the block is fed by a rate transition that the engine synthesized.
KRQOR_EXPORT bool isDrivenBySynthesizedRT(const qor::Component* c);

/// One fresh draw from 1 to 100 in decimal. New names end in it; it must go through
/// `ModelXform::freeName` before it names anything, since draws collide soon.
KRQOR_EXPORT std::string getRandomNumberInString();

/// The value of the testing hook KRTH_GenEngineCommandDebug now; 0 when the host has none.
int engineDebugLevel();
/// From this debug level on, the reasons of the analyses are written to standard error.
inline constexpr int kEchoDebugLevel = 1;
/// Writes why an analysis passed a block over, "AnalysisInfo: " and `text`, to standard error
/// from `kEchoDebugLevel` on.
void analysisInfo(const std::string& text);
/// The same for the instance `comp`: its name followed by `reason`.
void analysisInfo(const qor::Component* comp, std::string_view reason);
/// From this debug level on, the compile-time drivers record their commands without applying
/// them, so that the batch can be looked at while the compiled diagram stays as it was.
inline constexpr int kRecordOnlyDebugLevel = 2;

}  // namespace kr_qor

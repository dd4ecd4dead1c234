// Test-only access to the block-diagram engine: making diagrams, blocks, subsystems, lines,
// parameters and workspace variables; compiling; reading the edited diagram and the compiled
// overlay. Library code never includes this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace krhost::testing {

// ---- Diagrams ----

/// A new, empty, uncompiled diagram. Throws std::invalid_argument when an open diagram has
/// that name.
KRRootBD* newDiagram(const std::string& name);
/// The open diagram of that name, or null.
KRRootBD* findDiagram(const std::string& name);
/// Closes (destroys) a diagram, its compiled diagram and all its blocks. Raises no events.
void closeDiagram(KRRootBD* diagram);

// ---- Blocks ----

/// Parameter settings by name, applied in order as set_param would (values as texts:
/// enumerations by text or decimal index, on/off as "on"/"off").
using Params = std::vector<std::pair<std::string, std::string>>;

/// Adds a block to `system` (a graph of an uncompiled diagram). `type` is a type name
/// ("Gain"), a library path ("korvel/Math Operations/Gain", "built-in/Gain") or a type number
/// in decimal ("60"). Library blocks with contents ("korvel/Ports & Subsystems/If Action
/// Subsystem") bring their contents. A port block in a subsystem's graph extends the subsystem:
/// it gets the next "Port" number. Throws std::invalid_argument for an unknown type or
/// parameter, a taken name, or a compiled diagram; an empty name gives the type's default name
/// made free.
KRBlock* addBlock(krGraph* system, const std::string& type, const std::string& name,
                  const Params& params = {});

/// Kinds of subsystem that `addSubsystem` makes.
enum class SubsystemKind {
  Virtual,
  Atomic,
  Enabled,    ///< with an EnablePort block "Enable"
  Triggered,  ///< with a TriggerPort block "Trigger"
  Action,     ///< with an ActionPort block "Action Port"
  ForEach,
};
/// Adds an empty subsystem (no port blocks but the control port block of its kind).
SubsystemBlock* addSubsystem(krGraph* system, const std::string& name,
                             SubsystemKind kind = SubsystemKind::Virtual);
/// The graph inside a subsystem block (throws std::invalid_argument for another block).
krGraph* inner(KRBlock* subsystem);

/// Makes a block a library link to `linkPath` (empty: no link).
void setLinked(KRBlock* block, const std::string& linkPath);
/// Gives a block mask parameters (each a text parameter unless its value is "on"/"off") and
/// turns "Mask" on; an empty list removes the mask.
void setMask(KRBlock* block, const Params& maskParams);
/// Makes a subsystem a variant subsystem (or not).
void setVariant(KRBlock* subsystem, bool isVariant);
/// The block's variant condition; empty for none.
void setVariantCondition(KRBlock* block, const std::string& condition);
/// Overrides the port counts of a block (a dangling port block has 0); ports beyond the new
/// counts lose their lines.
void setPortCounts(KRBlock* block, int numInputs, int numOutputs);

/// Removes a block and its lines from an uncompiled diagram. Raises edit-time event 13 for
/// the block and every block nested in it before anything is destroyed. A port block of a
/// subsystem takes its subsystem port with it; later ports are renumbered.
void removeBlock(KRBlock* block);

// ---- Lines ----

/// Connects output `srcPort` of `src` to input `dstPort` of `dst` (0-based) in `system`, and
/// names the signal when `signalName` is given. Throws std::invalid_argument for ports that do
/// not exist, blocks of another graph, or a driven input.
void addLine(krGraph* system, KRBlock* src, int srcPort, KRBlock* dst, int dstPort);
/// The same with operands "name/n" (1-based; numbers beyond the data inputs address the
/// control ports: enable, trigger, action in that order; "name/Enable", "name/Trigger" and
/// "name/Ifaction" work too).
void addLine(krGraph* system, const std::string& src, const std::string& dst);
void removeLine(krGraph* system, KRBlock* src, int srcPort, KRBlock* dst, int dstPort);
/// Names the signal of an output port (the name recorded with the port).
void setSignalName(KRBlock* block, int output, const std::string& name);

// ---- Parameters ----

/// Sets a dialog parameter, "Position" ("[l t r b]"), "Priority", "Name", "Mask" or a mask
/// parameter by name, as set_param does. "MaskVariables" ("k=@1;g=@2;"), "MaskStyles"
/// ("edit,checkbox") and "MaskValues" ("2|on") describe the mask's parameters: setting
/// "MaskVariables" makes them anew as texts, keeping the values of the names that stay. Throws
/// std::invalid_argument for an unknown name or an enumeration value that is not one of its
/// texts or indices.
void setParam(KRBlock* block, const std::string& name, const std::string& value);
/// The value text of a parameter (enumerations by text, "Position" as "[l t r b]"); throws
/// std::invalid_argument for an unknown name.
std::string getParam(const KRBlock* block, const std::string& name);

/// Sets a workspace variable: of the diagram, or of the base workspace for a null diagram. The
/// value is a numeric text ("3", "[1 2 3]", "[1 2; 3 4]"); names that a block's parameter text
/// holds whole are evaluated through the diagram's workspace, then the base workspace.
void setVariable(KRRootBD* diagram, const std::string& name, const std::string& value);
/// Registers the engine's evaluator functions again, replacing whatever a test registered under
/// their names (resetHost leaves the evaluator's table alone).
void restoreEngineFunctions();
/// Defines a bus type in the base workspace: its elements as (name, type text) pairs, a type
/// text "Bus: <name>" naming a nested bus type.
void defineBusType(const std::string& name, const std::vector<std::pair<std::string, std::string>>& elements);
/// Adds an alias data type to a diagram's data type table.
void defineAliasType(KRRootBD* diagram, const std::string& name, const std::string& base);

/// The block at a path ("model/sub/block", "//" for a "/" in a name), or null.
KRBlock* findBlock(const std::string& path);
/// The graph of a system path (a diagram name or a subsystem's path), or null.
krGraph* findSystem(const std::string& path);

// ---- Compiling ----

/// Compiles a diagram: builds the compiled overlay (topology, compiled data, sorted lists),
/// sets the stage to 15, calls the compile registrars and `beforeEvents` with the new compiled
/// diagram, then raises events 25, 34 and 47 in that order. A diagram that was compiled is
/// terminated first. Returns the compiled diagram, which the diagram owns.
KRCompBD* compile(KRRootBD* diagram, const std::function<void(KRCompBD*)>& beforeEvents = {});
/// Adds a function that every later `compile` calls with the new compiled diagram before its
/// events (as a host registers a plug-in's compiled-diagram signals). Cleared by resetHost.
void addCompileRegistrar(std::function<void(KRCompBD*)> registrar);
/// Sets the compile stage without changing anything else.
void setCompileStage(KRRootBD* diagram, int stage);
/// Drops the compiled diagram (stage back to 0). Nothing happens for an uncompiled diagram.
void terminate(KRRootBD* diagram);
void setModelSlicerActive(KRRootBD* diagram, bool active);
/// Sets the upward-walk value of a graph (1 for an ordinary graph).
void setGraphType(krGraph* graph, int value);

/// Compiled facts that a test may set after compiling (they last until the next compile).
/// A data type is given by name ("double", an alias or a bus type); dims as sizes.
void setCompiledOutput(KRBlock* block, int output, const std::string& dataType,
                       std::vector<std::int64_t> dims);
/// Sample time of an output (kind KrSampleTime::Kind, period, offset).
void setCompiledOutputSampleTime(KRBlock* block, int output, std::uint8_t kind, double period,
                                 double offset = 0.0);
void setCompiledInputSampleTime(KRBlock* block, int input, std::uint8_t kind, double period,
                                double offset = 0.0);
/// Makes the engine-command visitor of `compiled` refuse every batch at ApplyChanges (it then
/// throws and changes nothing), or take batches again.
void setVisitorRefusesBatches(KRCompBD* compiled, bool refuse);
void setCompiledInactive(KRBlock* block, bool inactive);
void setCompiledPostCompileVirtual(KRBlock* block, std::uint32_t flags);
void setCompiledDirectFeedthrough(KRBlock* block, int input, bool feedthrough);
void setCompiledSamplingMode(KRBlock* block, int input, int mode);
void setCompiledBusKind(KRBlock* block, int output, int busKind);
void setCompiledSignalIdentifier(KRBlock* block, int output, const std::string& identifier);
/// Replaces a run-time parameter's data (numbers in column order, stored in `dataType`, a
/// built-in type name) or adds it.
void setCompiledRTP(KRBlock* block, const std::string& name, const std::string& dataType,
                    std::vector<std::int64_t> dims, const std::vector<double>& values, bool complex = false);

// ---- Reading the compiled overlay ----

/// The blocks of a graph in the compiled diagram (its topology), in order; empty when the
/// graph is not listed.
std::vector<KRBlock*> compiledBlocksOf(const KRCompBD* compiled, const krGraph* graph);
/// The port that drives an input in the compiled diagram's topology; null when undriven.
krPort* compiledSource(const KRCompBD* compiled, const krPort* input);
/// The value text of a parameter of a block of the compiled diagram (the visitor's settings
/// over the edited values); throws std::invalid_argument for an unknown name.
std::string compiledParam(const KRCompBD* compiled, const KRBlock* block, const std::string& name);
/// Whether the compiled diagram still holds an edited block (the visitor may remove it).
bool compiledHolds(const KRCompBD* compiled, const KRBlock* block);

// ---- Reading the edited diagram ----

/// The port that drives an input through a line of the edited diagram; null when none.
krPort* graphicalSource(const krPort* input);
/// The inputs that an output drives in the edited diagram, in the order the lines were added.
std::vector<krPort*> graphicalDestinations(const krPort* output);

}  // namespace krhost::testing

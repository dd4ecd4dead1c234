// The data-store elimination request: one call that eliminates chosen data stores of one QOR
// context, group by group, and returns the command lines that make the same changes to the
// diagram. The caller chooses the stores, gives each group's blocks in execution order, and
// gives each group's mode and bus element names.
//
//   kr_qor::DSMElimArguments args;
//   args.contextName = "plant";
//   args.groups = {{memoryHandle, writeHandle, readHandle}};
//   args.modes = {2};
//   args.elementNames = {{}};
//   kr_qor::ResultInfo result = kr_qor::eliminateDataStores(args);   // result.commands
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dsm/params.h"
#include "xform/result_info.h"

namespace qor {
class Component;
class Ctx;
}  // namespace qor

namespace kr_qor {

/// What a caller hands over, in the order of the scripting method's arguments.
struct DSMElimArguments {
  /// Argument 1: one group per store. Each holds the handle of the store's Data Store Memory
  /// block (first, when given) and then of its Data Store Read and Write blocks, in the order
  /// in which they run.
  std::vector<std::vector<double>> groups;
  /// Argument 2: the name of the context in the registry.
  std::string contextName;
  /// Argument 3: one mode per group. From 2 up every access is taken whole; below 2 a bus
  /// store is read and written element by element (and a whole read is assembled from them).
  std::vector<double> modes;
  /// Argument 4: one list of bus element names per group (may be empty for a plain store).
  std::vector<std::vector<std::string>> elementNames;
  /// Argument 5: written before every block path of the command lines but those of
  /// "this.addLine".
  std::string pathPrefix;
  /// Argument 6: the bus type name of a Data Store Write, by its handle.
  std::unordered_map<double, std::string> writeBusTypes;
  /// Argument 7: groups of one handle each, marking global reads and writes; read only while
  /// "GlobalDSMRwElim" is 1. A group of another size is skipped.
  std::vector<std::vector<double>> globalGroups;
};

/// One request: its arguments, the components of their handles and the result.
struct DSMElimRequest {
  qor::Ctx* context = nullptr;
  std::vector<std::vector<double>> handleGroups;
  /// The component of each requested handle. A component that a group removes leaves the
  /// map, so that a later group naming its handle drops it.
  std::unordered_map<double, qor::Component*> requestComps;
  /// Every network instance of the context under its handle (with those that the elimination
  /// makes, under -1.0).
  std::unordered_multimap<double, qor::Component*> networkInstances;
  std::vector<std::vector<std::string>> elementNames;
  std::vector<double> modes;
  ResultInfo result;
  std::string pathPrefix;
  std::unordered_map<double, std::string> writeBusTypes;
  /// The global reads and writes; filled only while "GlobalDSMRwElim" is 1.
  std::unordered_map<qor::Component*, bool> globalMarks;
  /// The block parameters read so far, each asked of the evaluator once.
  DSMParamCache params;
};

/// The request for `args`, checked before anything changes. Throws std::invalid_argument
/// naming the argument and the group: for a context name that the registry does not hold,
/// fewer modes or element lists than groups, a block that is neither the leading memory of
/// its group nor a Data Store Read or Write, and a read or write with more than one port;
/// with "GlobalDSMRwElim" at 0 also for what the elimination does not handle: a read or write
/// under an enabled, triggered or for-each subsystem, a nested bus element, and a bus store
/// of a structure initial value in a mode below 2. Handles that no component of the context
/// stands for are dropped. With "GlobalDSMRwElim" at 1 the global marks are made.
DSMElimRequest makeDSMElimRequest(const DSMElimArguments& args);

/// Runs every group of `request` in order and returns a copy of its result, whose command
/// lines carry every change (one separator line after each read that was resolved). The
/// context keeps the changes of the groups that ran when a later one throws.
ResultInfo runDSMElimAndCollectResults(DSMElimRequest& request);

/// `makeDSMElimRequest` and then `runDSMElimAndCollectResults`.
ResultInfo eliminateDataStores(const DSMElimArguments& args);

// ---- The steps, for callers that build a request of their own

/// Every handle of every group.
std::unordered_set<double> collectHandleSet(const std::vector<std::vector<double>>& groups);
/// The component of every requested handle, found depth first from the top network (the
/// first one found stays); fills `instances` with every network instance of the context.
std::unordered_map<double, qor::Component*> mapHandlesToComps(
    qor::Ctx* context, const std::vector<std::vector<double>>& groups,
    std::unordered_multimap<double, qor::Component*>& instances);
/// Marks the component of each global group of exactly one handle that a group requested.
void markGlobalDSMRWComps(DSMElimRequest& request, const std::vector<std::vector<double>>& globalGroups);
/// The components of `handles` that the request still maps, in handle order.
std::vector<qor::Component*> handlesToComps(const DSMElimRequest& request,
                                            const std::vector<double>& handles);

}  // namespace kr_qor

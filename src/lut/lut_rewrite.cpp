// The rewriting of the common-breakpoint refactoring: each group gets one PreLookup next to its
// common source and each of its tables an interpolation block; then the other inputs of the
// replaced tables get PreLookups of their own, and the replaced tables go.

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ir/qor.h"
#include "lut/mdl_xform_lut.h"
#include "xform/queries.h"

namespace kr_qor {

/// The state of one `modelRefactoring`.
struct MdlXform_LUT::Run {
  /// Output of a replaced table to the output of its interpolation block; the first entry stays.
  std::unordered_map<qor::Port*, qor::Port*> redirect;
  /// The replaced tables in the order they were replaced, and the same as a set for look-up.
  std::vector<qor::Component*> replaced;
  std::set<qor::Component*> replacedSet;

  qor::Port* redirected(qor::Port* port) const {
    auto it = redirect.find(port);
    return it == redirect.end() ? port : it->second;
  }
};

namespace {

bool isPreLookup(const qor::Port* input) {
  return getCompType(input->getOwner()) == KRBLK_PreLookup;
}

void debugLine(const std::string& text) {
  if (engineDebugLevel() >= kEchoDebugLevel) std::cerr << text << "\n";
}

/// About as many engine commands as replacing one table of a group makes (its interpolation
/// block and settings, its lines and records), and as one group's shared search makes.
constexpr std::size_t kCommandsPerTable = 32;
constexpr std::size_t kCommandsPerGroup = 24;

}  // namespace

void MdlXform_LUT::modelRefactoring() {
  Run run;
  clearOrphanedSystemPorts();
  tableToInterp_.clear();
  interpOrder_.clear();
  if (auto groups = groupMap_.find(ctx_); groups != groupMap_.end()) {
    if (isEngineForm()) {
      // Room for the run's commands at once, so that the list is not copied again and again
      // while it grows, nor held twice while it is. The list gathers the runs of every system:
      // when it must grow it at least doubles, or a diagram of many small systems would copy
      // the whole list once per system.
      std::size_t expected = engineCmds_.size();
      for (const auto& [key, inputs] : groups->second)
        expected += kCommandsPerGroup + kCommandsPerTable * inputs.size();
      if (expected > engineCmds_.capacity())
        engineCmds_.reserve(std::max(expected, 2 * engineCmds_.capacity()));
    }
    for (auto& [key, inputs] : groups->second) {
      // A shared search gives index only when it is flat, and index and fraction otherwise, so
      // the flat tables of a group and the others need searches of their own.
      std::vector<qor::Port*> interpolating, flat;
      for (qor::Port* input : inputs) {
        const bool isFlat = !isPreLookup(input) && getCompEnumParam(input->getOwner(), "InterpMethod") == 0;
        (isFlat ? flat : interpolating).push_back(input);
      }
      rewriteGroup(run, key, interpolating);
      rewriteGroup(run, key, flat);
    }
  }
  rewriteRemainingInputs(run);
  finishRun(run);
}

qor::Port* MdlXform_LUT::referenceInput(std::vector<qor::Port*>& inputs) {
  if (!isEngineForm()) return findLutPortNearCommSrc(inputs);
  qor::Port* reference = nullptr;
  for (qor::Port* input : inputs) {
    if (isPreLookup(input)) continue;
    if (!reference || reference->getOwner()->getName() < input->getOwner()->getName()) reference = input;
  }
  return reference;
}

void MdlXform_LUT::rewriteGroup(Run& run, const LutGroupKey& key, std::vector<qor::Port*>& inputs) {
  // A PreLookup of the group keeps its own search, so only tables count: one table alone would
  // trade its search for a new one and save nothing.
  int changeable = 0;
  for (qor::Port* input : inputs)
    changeable += isExcluded(input->getOwner()) || isPreLookup(input) ? 0 : 1;
  if (changeable < 2) return;

  // An earlier group may have replaced the table that drives this one.
  qor::Port* source = run.redirected(findLeastCommonSrc(inputs));
  if (!source) return;
  debugLine("Candidate Group --------------------");
  debugLine("  srcPort: " + source->getOwner()->getName() + ":" + std::to_string(source->getIndex()));
  qor::Port* reference = referenceInput(inputs);
  if (!reference) return;
  qor::Component* refTable = reference->getOwner();
  const int d = reference->getIndex();
  // The PreLookup reads the reference table's breakpoint port at the common source's level;
  // when that port is driven from elsewhere there is nothing to cross over with.
  if (const int b = getBpSrcPortIdx(refTable, d); b >= 0) {
    qor::Port* bpDriver = getCompDriver(refTable, b);
    if (!bpDriver || bpDriver->getOwner()->getNetwork() != source->getOwner()->getNetwork()) return;
  }

  const bool flat = getCompEnumParam(refTable, "InterpMethod") == 0;
  qor::Component* prelookup = insertPrelookupComp(source, refTable, d, flat);
  for (qor::Port* input : inputs)
    createBlkReplacementRecord(input->getOwner(), prelookup);

  const PathMap& paths = pathMap_[ctx_];
  std::vector<std::pair<qor::Port*, qor::Port*>> breakpointCuts;
  for (qor::Port* input : inputs) {
    qor::Component* table = input->getOwner();
    if (isExcluded(table) || isPreLookup(input)) continue;
    if (!isEngineForm()) createTraceabilityCmd(table, prelookup);
    debugLine("  dstPort: " + table->getName() + ":" + std::to_string(input->getIndex()));

    qor::Component* interp = nullptr;
    if (auto it = tableToInterp_.find(table); it != tableToInterp_.end()) {
      interp = it->second;
    } else {
      interp = insertInterpNDComp(table, flat);
      createBlkReplacementRecord(table, interp);
      if (!isEngineForm()) createTraceabilityCmd(table, interp);
      run.redirect.emplace(table->getOutPort(0), interp->getOutPort(0));
      if (table->getOutSignal(0)) redirectToSrcPort(table->getOutPort(0), interp->getOutPort(0));
      if (run.replacedSet.insert(table).second) run.replaced.push_back(table);
    }

    if (input->getSignal()) disconnectPorts(source, input);
    static const std::vector<qor::Port*> noPath;
    auto path = paths.find(input);
    const std::vector<qor::Port*>& route = path == paths.end() ? noPath : path->second;
    const int i = input->getIndex();
    if (flat) {
      connectPorts(prelookup->getOutPort(0), interp->getInPort(i), "_BpIdx+" + getRandomNumberInString(),
                   route);
    } else {
      connectPorts(prelookup->getOutPort(0), interp->getInPort(2 * i), "_BpIdx+" + getRandomNumberInString(),
                   route);
      connectPorts(prelookup->getOutPort(1), interp->getInPort(2 * i + 1),
                   "_Frac" + getRandomNumberInString(), route);
    }
    if (const int b = getBpSrcPortIdx(table, i); b >= 0 && table->getInSignal(b))
      breakpointCuts.emplace_back(key.second->bpSrcPort, table->getInPort(b));
    createPortReplacementRecord(input, prelookup->getInPort(0), true);
  }
  debugLine(std::string(35, '-'));
  connectPorts(source, prelookup->getInPort(0), "", {});
  // Cut the tables' breakpoint ports only now: cutting them earlier could leave a system port
  // unused, and so removed, that the connection above still goes through.
  for (auto& [stop, port] : breakpointCuts)
    if (port->getSignal()) disconnectPorts(stop, port);
}

void MdlXform_LUT::rewriteRemainingInputs(Run& run) {
  for (qor::Component* table : interpOrder_) {
    qor::Component* interp = tableToInterp_.at(table);
    for (int d = 0; d < getNumTblDim(table); ++d) {
      qor::Port* driver = run.redirected(getCompDriver(table, d));
      if (!driver) continue;  // moved to a shared search
      const bool flat = getCompEnumParam(table, "InterpMethod") == 0;
      qor::Component* prelookup = insertPrelookupComp(driver, table, d, flat);
      createBlkReplacementRecord(table, prelookup);
      if (!isEngineForm()) createTraceabilityCmd(table, prelookup);
      disconnectPorts(driver, table->getInPort(d));
      if (flat) {
        connectPorts(prelookup->getOutPort(0), interp->getInPort(d), "", {});
      } else {
        connectPorts(prelookup->getOutPort(0), interp->getInPort(2 * d), "", {});
        connectPorts(prelookup->getOutPort(1), interp->getInPort(2 * d + 1), "", {});
      }
      connectPorts(driver, prelookup->getInPort(0), "", {});
      createPortReplacementRecord(table->getInPort(d), prelookup->getInPort(0), true);
    }
  }
}

void MdlXform_LUT::finishRun(Run& run) {
  for (qor::Component* table : run.replaced)
    removeBlkComp(table);
  // Copied: removing a port pair must not disturb the walk.
  const std::vector<OrphanEntry> orphans = getOrphanedSystemPorts();
  for (const OrphanEntry& orphan : orphans)
    removeSystemPorts(orphan);
  clearOrphanedSystemPorts();

  unsupported_.clear();
  tableToInterp_.clear();
  interpOrder_.clear();
  rtpCache_.clear();
  lutDataSrc_.clear();
  clearSystemState();
  if (isEngineForm()) {
    sourceMap_.clear();
    groupMap_.clear();
    pathMap_.clear();
    portRank_.clear();
  } else {
    sourceMap_.erase(ctx_);
    groupMap_.erase(ctx_);
    pathMap_.erase(ctx_);
  }
}

qor::Port* MdlXform_LUT::findLeastCommonSrc(std::vector<qor::Port*>& inputs) {
  const PathMap& paths = pathMap_[ctx_];
  std::vector<const std::vector<qor::Port*>*> routes;
  for (qor::Port* input : inputs) {
    if (isExcluded(input->getOwner())) continue;
    auto it = paths.find(input);
    if (it == paths.end() || it->second.empty()) continue;
    routes.push_back(&it->second);
  }
  if (routes.empty()) return nullptr;
  // Every path starts at the filed source; walk down while all paths agree.
  for (std::size_t k = 1;; ++k) {
    qor::Port* common = nullptr;
    for (const auto* route : routes) {
      if (route->size() == k || (common && (*route)[k] != common)) return (*route)[k - 1];
      common = (*route)[k];
    }
  }
}

qor::Port* MdlXform_LUT::findLutPortNearCommSrc(std::vector<qor::Port*>& inputs) {
  const PathMap& paths = pathMap_[ctx_];
  qor::Port* best = nullptr;
  std::size_t bestLength = 0;
  for (qor::Port* input : inputs) {
    if (isExcluded(input->getOwner()) || isPreLookup(input)) continue;
    auto it = paths.find(input);
    const std::size_t length = it == paths.end() ? 0 : it->second.size();
    if (!best || length < bestLength || (length == bestLength && minorBlkName(input, best))) {
      best = input;
      bestLength = length;
    }
  }
  return best;
}

}  // namespace kr_qor

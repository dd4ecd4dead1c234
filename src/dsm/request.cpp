// The data-store elimination request: its arguments checked, the components of the
// requested handles found, global accesses marked, and one eliminator run per group.
#include "dsm/request.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <stack>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "dsm/eliminator.h"
#include "dsm/params.h"
#include "dsm/store_accesses.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "services/feature.h"
#include "services/ustring.h"
#include "support/features.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

[[noreturn]] void refuse(const std::string& argument, std::size_t group, const std::string& why) {
  std::string text = "argument " + argument;
  if (group > 0) text += ", group " + std::to_string(group);
  throw std::invalid_argument(text + ": " + why);
}

/// The mode as a whole number, cut toward zero; a value beyond the 32-bit range stays at its
/// end and one that is not a number is 0.
double wholeMode(double mode) {
  if (std::isnan(mode)) return 0.0;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  return static_cast<double>(static_cast<std::int32_t>(std::trunc(std::fmax(low, std::fmin(high, mode)))));
}

/// The innermost enabled, triggered or iterated subsystem around `c`, or null. What runs in
/// it runs only in some steps, or several times in one, which the tree of scopes cannot tell.
const qor::Component* conditionalAround(const qor::Component* c) {
  for (const qor::Component* x = c->getNetwork()->getFirstInstance(); x != nullptr;
       x = x->getNetwork()->getFirstInstance()) {
    const KRBlock* block = KRBlock::Handle2Block(x->getSource(), false);
    if (block == nullptr || block->getBlockType() != KRBLK_SubSystem) continue;
    const auto* subsystem = static_cast<const SubsystemBlock*>(block);
    const int type = subsystem->getSubsystemType();
    if (type == KR_SS_ENABLED || type == KR_SS_TRIGGERED || type == KR_SS_ENABLED_TRIGGERED ||
        type == KR_SS_FOR_EACH || subsystem->getCompIsForEachSS())
      return x;
  }
  return nullptr;
}

std::uint32_t switchValue() {
  return KRFEAT_GlobalDSMRwElim->getValue();
}

/// Refuses what the elimination does not handle, since taking it as it comes would change
/// what the diagram computes: accesses under enabled, triggered or iterated subsystems, nested
/// bus elements, and a bus store of a structure's initial value resolved element by element.
void checkHandled(DSMElimRequest& request, std::size_t g, const std::vector<qor::Component*>& comps) {
  for (const std::string& element : request.elementNames[g])
    if (element.find('.') != std::string::npos)
      refuse("4 (the element names)", g + 1,
             "\"" + element + "\" is a nested bus element, which the elimination does not handle");
  for (std::size_t k = 0; k < comps.size(); ++k) {
    const qor::Component* c = comps[k];
    if (k == 0 && getCompType(c) == KRBLK_DataStoreMemory) {
      const std::string& initial = request.params.text(c->getSource(), "InitialValue");
      if (wholeMode(request.modes[g]) < 2.0 &&
          request.params.text(c->getSource(), "OutDataTypeStr").rfind("Bus: ", 0) == 0 &&
          !dsmIsOneNumber(initial))
        refuse("1 (the stores)", g + 1,
               "the bus store of " + dsmQuotedBlock(c) + " starts from \"" + initial +
                   "\", not one number; the elimination does not handle structure initial values element by "
                   "element");
      continue;
    }
    if (const qor::Component* around = conditionalAround(c))
      refuse("1 (the stores)", g + 1,
             "block " + dsmQuotedBlock(c) + " lies in " + dsmQuotedBlock(around) +
                 ", an enabled, triggered or iterated subsystem; the elimination does not handle accesses "
                 "there");
    const std::string& element = request.params.text(c->getSource(), "DataStoreElements");
    if (element.find('.') != std::string::npos)
      refuse("1 (the stores)", g + 1,
             "block " + dsmQuotedBlock(c) + " accesses the nested bus element \"" + element +
                 "\", which the elimination does not handle");
  }
}

/// Refuses a group without memory whose reads need the store's initial value: a read that
/// no write reaches becomes a Constant of it.
void checkMemoryGiven(DSMElimRequest& request, std::size_t g, const std::vector<qor::Component*>& comps) {
  if (comps.empty() || getCompType(comps.front()) == KRBLK_DataStoreMemory) return;
  for (const qor::Component* c : comps)
    if (getCompType(c) == KRBLK_DataStoreRead && !DSMEliminator::isUnconnected(c))
      refuse(
          "1 (the stores)", g + 1,
          "block " + dsmQuotedBlock(c) + " reads the store \"" +
              request.params.text(c->getSource(), "DataStoreName") +
              "\", whose InitialValue and OutDataTypeStr are those of its Data Store Memory block, which the "
              "group does not give first");
}

/// Refuses a group that would leave an access of its store behind, reading or writing a
/// store that is gone. `gone` holds the handles of the groups before, whose blocks are gone
/// by then.
void checkWhole(DSMElimRequest& request, std::size_t g, const std::vector<qor::Component*>& comps,
                const std::unordered_set<double>& gone, DSMStoreAccesses& stores) {
  if (comps.empty()) return;
  const bool memoryGiven = getCompType(comps.front()) == KRBLK_DataStoreMemory;
  const KRBlock* first = KRBlock::Handle2Block(comps.front()->getSource(), false);
  const KRBlock* memory = memoryGiven || first == nullptr ? first : stores.memoryOf(first);
  if (memory == nullptr) return;
  std::unordered_set<double> group(request.handleGroups[g].begin(), request.handleGroups[g].end());
  for (double access : stores.accessesOf(memory)) {
    if (group.count(access) != 0 || gone.count(access) != 0) continue;
    const KRBlock* left = KRBlock::Handle2Block(access, false);
    refuse("1 (the stores)", g + 1,
           "block \"" +
               (left == nullptr ? fmt::format("{}", access) : krsvToStdString(left->getFullPath(false))) +
               "\" uses the store \"" + request.params.text(memory->getHandle(), "DataStoreName") +
               "\" too, but the group leaves it out");
  }
}

/// Refuses a mode or an element list that does not fit the store and its accesses, and puts
/// the group's element names in the order of the store's bus type, as the engine reads them.
void checkElements(DSMElimRequest& request, std::size_t g, const std::vector<qor::Component*>& comps) {
  if (comps.empty() || getCompType(comps.front()) != KRBLK_DataStoreMemory) return;
  const qor::Component* memory = comps.front();
  const std::string type = request.params.text(memory->getSource(), "OutDataTypeStr");
  // The engine is asked for the type's elements only when something needs them: a store taken
  // whole, with no element given or accessed, does not.
  std::optional<std::vector<std::string>> known;
  const auto elementsOfType = [&known, &type]() -> const std::vector<std::string>& {
    if (!known) known = dsmBusElementNames(type);
    return *known;
  };
  const double mode = wholeMode(request.modes[g]);
  // Whole values go from the writes to the reads as they are: an element read would take a
  // whole value, a whole read an element. A store that is never written is read from its
  // initial value, element or whole alike.
  const bool written = std::any_of(comps.begin() + 1, comps.end(), [](const qor::Component* c) {
    return getCompType(c) == KRBLK_DataStoreWrite && !DSMEliminator::isUnconnected(c);
  });
  for (std::size_t k = 1; k < comps.size(); ++k) {
    const std::string element = dsmTrimmed(request.params.text(comps[k]->getSource(), "DataStoreElements"));
    if (element.empty()) continue;
    if (mode >= 2.0 && written)
      refuse(
          "3 (the modes)", g + 1,
          fmt::format("mode {} takes the values of a written store whole, but block {} accesses the element "
                      "\"{}\"",
                      mode, dsmQuotedBlock(comps[k]), element));
    const std::vector<std::string>& elements = elementsOfType();
    if (std::find(elements.begin(), elements.end(), element) == elements.end())
      refuse("1 (the stores)", g + 1,
             fmt::format("block {} accesses \"{}\", which is no element of the type \"{}\" of the store",
                         dsmQuotedBlock(comps[k]), element, type));
  }
  if (mode < 2.0 && elementsOfType().empty())
    refuse(
        "3 (the modes)", g + 1,
        fmt::format("mode {} takes the store element by element, but {} is of the type \"{}\", no bus type",
                    mode, dsmQuotedBlock(memory), type));
  std::vector<std::string>& given = request.elementNames[g];
  if (mode >= 2.0 && given.empty()) return;
  const std::vector<std::string>& elements = elementsOfType();
  std::vector<std::string> seen;
  for (const std::string& name : given) {
    const std::string element = dsmTrimmed(name);
    if (std::find(elements.begin(), elements.end(), element) == elements.end())
      refuse("4 (the element names)", g + 1,
             fmt::format("\"{}\" is no element of the type \"{}\" of the store", element, type));
    if (std::find(seen.begin(), seen.end(), element) != seen.end())
      refuse("4 (the element names)", g + 1, "the element \"" + element + "\" is given twice");
    seen.push_back(element);
  }
  for (const std::string& element : elements)
    if (std::find(seen.begin(), seen.end(), element) == seen.end())
      refuse(
          "4 (the element names)", g + 1,
          fmt::format("the element names leave out \"{}\" of the type \"{}\" of the store", element, type));
  // A whole value is assembled in the order of its type.
  given = elements;
}

/// For each place in `comps`, true when the same component stands at an earlier place. Places
/// sorted by component, then by place, put each component's first place first: two allocations
/// for the group, where a set of the components seen would allocate once per component.
std::vector<bool> repeatedPlaces(const std::vector<qor::Component*>& comps) {
  std::vector<std::size_t> order(comps.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&comps](std::size_t a, std::size_t b) {
    return comps[a] != comps[b] ? std::less<>()(comps[a], comps[b]) : a < b;
  });
  std::vector<bool> repeated(comps.size(), false);
  for (std::size_t i = 1; i < order.size(); ++i)
    if (comps[order[i]] == comps[order[i - 1]]) repeated[order[i]] = true;
  return repeated;
}

/// Refuses a request that the eliminators could not run safely, before anything changes. The
/// trees are built in `state`, which no group has run in yet; when `first` is given, it keeps
/// the first group's eliminator, built on the context as that group will find it.
void checkRequest(DSMElimRequest& request, DSMElimState& state, std::unique_ptr<DSMEliminator>* first) {
  const std::size_t groups = request.handleGroups.size();
  if (request.context == nullptr || request.context->getTopNetwork() == nullptr)
    refuse("2 (the context)", 0, "no context of that name, or one without a top network");
  if (request.modes.size() < groups)
    refuse("3 (the modes)", 0,
           std::to_string(request.modes.size()) + " modes for " + std::to_string(groups) + " groups");
  if (request.elementNames.size() < groups)
    refuse("4 (the element names)", 0,
           std::to_string(request.elementNames.size()) + " element lists for " + std::to_string(groups) +
               " groups");
  const bool keeping = switchValue() == 0;
  // Away from 1 every block of a group goes when it runs, and a read without source becomes a
  // Constant of the store's initial value.
  const bool removing = switchValue() != 1;
  // The eliminators' trees are built once ahead, on the context as it is, so that what only
  // the tree shows is refused before any group changes it.
  // The blocks of the groups before, gone by the time a group runs.
  std::unordered_set<double> gone;
  DSMStoreAccesses stores(request.params);
  for (std::size_t g = 0; g < groups; ++g) {
    for (double handle : request.handleGroups[g])
      if (request.requestComps.count(handle) == 0)
        refuse("1 (the stores)", g + 1, fmt::format("no block of the context has the handle {}", handle));
    std::vector<qor::Component*> comps = handlesToComps(request, request.handleGroups[g]);
    if (removing)
      std::erase_if(comps, [&gone](const qor::Component* c) { return gone.count(c->getSource()) != 0; });
    const std::vector<bool> repeated = repeatedPlaces(comps);
    std::string store;
    for (std::size_t k = 0; k < comps.size(); ++k) {
      const qor::Component* c = comps[k];
      if (repeated[k]) refuse("1 (the stores)", g + 1, "block " + dsmQuotedBlock(c) + " is given twice");
      const int type = getCompType(c);
      const bool memory = k == 0 && type == KRBLK_DataStoreMemory;
      if (!memory && type != KRBLK_DataStoreRead && type != KRBLK_DataStoreWrite)
        refuse("1 (the stores)", g + 1,
               "block " + dsmQuotedBlock(c) +
                   " is neither the group's leading Data Store Memory nor a Data Store Read or Write");
      if (!memory && c->getNumIn() + c->getNumOut() > 1)
        refuse("1 (the stores)", g + 1,
               "block " + dsmQuotedBlock(c) + " has " + std::to_string(c->getNumIn() + c->getNumOut()) +
                   " ports; a read or write of the elimination has one");
      // One group is one store: a block of another store would take this store's values.
      const std::string& name = request.params.text(c->getSource(), "DataStoreName");
      if (k == 0) store = name;
      if (name != store) {
        std::string why = "block ";
        why += dsmQuotedBlock(c);
        why += " uses the store \"";
        why += name;
        why += "\", the group's store is \"";
        why += store;
        why += "\"";
        refuse("1 (the stores)", g + 1, why);
      }
    }
    if (removing) checkMemoryGiven(request, g, comps);
    // Only the passes keep what the diagram computes; the other values of the switch change
    // it by intent (ports for the caller to wire, Constants of the initial value).
    if (keeping) {
      checkHandled(request, g, comps);
      checkWhole(request, g, comps, gone, stores);
      checkElements(request, g, comps);
      // Refuses, as it builds its tree, an action subsystem whose If or SwitchCase block it
      // cannot find, and an order that no step runs.
      std::vector<qor::Component*> probe = comps;
      const double mode = wholeMode(request.modes[g]);
      if (g == 0 && first != nullptr) {
        // Building a tree changes nothing, and nothing runs before the first group: its run
        // would build the same tree again.
        *first = std::make_unique<DSMEliminator>(probe, state, request.elementNames[g], mode, g + 1, true);
      } else {
        const DSMEliminator eliminator(probe, state, request.elementNames[g], mode, g + 1, true);
      }
    }
    if (removing) gone.insert(request.handleGroups[g].begin(), request.handleGroups[g].end());
  }
}

/// Runs one group, on `built` when the group's eliminator was built already.
void runDSMElimGroup(DSMElimState& state, std::vector<qor::Component*>& components, double mode,
                     const std::vector<std::string>& elementNames, std::size_t group,
                     std::unique_ptr<DSMEliminator> built) {
  // The eliminator of a group stands on the stack: it is large, and the heap would take a large
  // block for each group.
  std::optional<DSMEliminator> local;
  if (built == nullptr) local.emplace(components, state, elementNames, mode, group, switchValue() == 0);
  DSMEliminator& eliminator = built != nullptr ? *built : *local;
  if (switchValue() == 1) eliminator.useGlobalMarks();
  if (switchValue() == 0 && eliminator.hasReads()) {
    eliminator.ensureFullWriteInRoot();
    eliminator.resolveAllReads();
  }
  eliminator.finalize();
}

}  // namespace

std::unordered_set<double> collectHandleSet(const std::vector<std::vector<double>>& groups) {
  std::unordered_set<double> handles;
  for (const auto& group : groups)
    handles.insert(group.begin(), group.end());
  return handles;
}

std::unordered_map<double, qor::Component*> mapHandlesToComps(
    qor::Ctx* context, const std::vector<std::vector<double>>& groups,
    std::unordered_multimap<double, qor::Component*>& instances) {
  std::unordered_map<double, qor::Component*> found;
  if (context == nullptr || context->getTopNetwork() == nullptr) return found;
  const std::unordered_set<double> wanted = collectHandleSet(groups);
  std::stack<qor::NetworkInstComp*> pending;
  auto scan = [&](const qor::Network* network) {
    for (auto it = network->comps_begin(); it != network->comps_end(); ++it) {
      qor::Component* c = *it;
      if (c == nullptr) break;
      if (c->isNetworkInstance()) {
        pending.push(static_cast<qor::NetworkInstComp*>(c));
        instances.emplace(c->getSource(), c);
      }
      if (wanted.count(c->getSource()) != 0) found.emplace(c->getSource(), c);
    }
  };
  scan(context->getTopNetwork());
  while (!pending.empty()) {
    qor::NetworkInstComp* instance = pending.top();
    pending.pop();
    if (instance->getReferenceNetwork() != nullptr) scan(instance->getReferenceNetwork());
  }
  return found;
}

void markGlobalDSMRWComps(DSMElimRequest& request, const std::vector<std::vector<double>>& globalGroups) {
  for (const auto& group : globalGroups) {
    if (group.size() != 1) continue;
    const auto found = request.requestComps.find(group.front());
    if (found != request.requestComps.end()) request.globalMarks[found->second] = true;
  }
}

std::vector<qor::Component*> handlesToComps(const DSMElimRequest& request,
                                            const std::vector<double>& handles) {
  std::vector<qor::Component*> comps;
  comps.reserve(handles.size());
  for (double handle : handles) {
    const auto found = request.requestComps.find(handle);
    if (found != request.requestComps.end()) comps.push_back(found->second);
  }
  return comps;
}

namespace {

/// The request for `args`, its handles mapped, not checked yet.
DSMElimRequest requestFor(const DSMElimArguments& args) {
  DSMElimRequest request;
  request.context = qor::QorIxtDriver::getQorGlobalCtx()->findCtx(args.contextName);
  if (request.context == nullptr)
    refuse("2 (the context)", 0, "the registry holds no context named \"" + args.contextName + "\"");
  request.handleGroups = args.groups;
  request.elementNames = args.elementNames;
  request.modes = args.modes;
  request.pathPrefix = args.pathPrefix;
  request.writeBusTypes = args.writeBusTypes;
  request.requestComps = mapHandlesToComps(request.context, request.handleGroups, request.networkInstances);
  request.params.reserve(request.requestComps.size());
  return request;
}

/// Checks `request` and runs every group; the lines gather in its result. The global groups,
/// when given, are marked once the check has passed.
void checkAndRun(DSMElimRequest& request, const std::vector<std::vector<double>>* globalGroups) {
  DSMCommandLines lines;
  {
    DSMElimState state(request.context, request.requestComps, request.networkInstances, lines,
                       request.pathPrefix, request.writeBusTypes, request.globalMarks, request.params);
    std::unique_ptr<DSMEliminator> first;
    checkRequest(request, state, &first);
    if (globalGroups != nullptr && switchValue() == 1) markGlobalDSMRWComps(request, *globalGroups);
    // The groups are taken in order; a component that an earlier group removed has left the
    // requested components by then, so its handle is dropped.
    const std::size_t groups = request.handleGroups.size();
    for (std::size_t g = 0; g < groups; ++g) {
      std::vector<qor::Component*> components = handlesToComps(request, request.handleGroups[g]);
      runDSMElimGroup(state, components, wholeMode(request.modes[g]), request.elementNames[g], g + 1,
                      g == 0 ? std::move(first) : nullptr);
      // A group's blocks are asked nothing more: the memory, reads and writes are gone. After
      // the last group the parameters go all at once.
      if (g + 1 < groups)
        for (double handle : request.handleGroups[g])
          request.params.forget(handle);
    }
  }
  // The lines become strings only once the state's indexes and the parameters are gone.
  request.params.clear();
  lines.moveInto(request.result.commands);
  request.handleGroups.clear();
  request.modes.clear();
  request.elementNames.clear();
}

}  // namespace

DSMElimRequest makeDSMElimRequest(const DSMElimArguments& args) {
  DSMElimRequest request = requestFor(args);
  {
    DSMCommandLines scratch;
    DSMElimState state(request.context, request.requestComps, request.networkInstances, scratch,
                       request.pathPrefix, request.writeBusTypes, request.globalMarks, request.params);
    checkRequest(request, state, nullptr);
  }
  if (switchValue() == 1) markGlobalDSMRWComps(request, args.globalGroups);
  return request;
}

ResultInfo runDSMElimAndCollectResults(DSMElimRequest& request) {
  checkAndRun(request, nullptr);
  return request.result;
}

ResultInfo eliminateDataStores(const DSMElimArguments& args) {
  // Nobody else sees the request's result: it is moved out, lines and all, in place of a copy.
  DSMElimRequest request = requestFor(args);
  checkAndRun(request, &args.globalGroups);
  return std::move(request.result);
}

}  // namespace kr_qor

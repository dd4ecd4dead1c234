// What the eliminators of one request share besides the context: the request's maps and
// command lines, and the indexes that keep every group's work in proportion to that group, not to
// the model (free names and signal counts per network, the set of network instances, the bus
// type texts of the stores).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dsm/action_routes.h"
#include "dsm/command_lines.h"
#include "dsm/flat_table.h"
#include "dsm/params.h"
#include "support/free_names.h"

namespace qor {
class Component;
class Ctx;
class Network;
class Port;
class Signal;
class Type;
}  // namespace qor

namespace kr_qor {

using DSMHandleMap = std::unordered_map<double, qor::Component*>;
using DSMInstanceMap = std::unordered_multimap<double, qor::Component*>;
using DSMGlobalMarks = std::unordered_map<qor::Component*, bool>;

/// The state of one request that every group's eliminator works on. It refers to the
/// request's own maps and command lines (not owned) and owns the indexes.
class DSMElimState {
 public:
  /// `pathPrefix`, `writeBusTypes` and `globalMarks` are read, the two maps and `lines` are
  /// changed; all must outlive the state.
  DSMElimState(qor::Ctx* ctx, DSMHandleMap& requestComps, DSMInstanceMap& instanceMap, DSMCommandLines& lines,
               const std::string& pathPrefix, const std::unordered_map<double, std::string>& writeBusTypes,
               const DSMGlobalMarks& globalMarks, DSMParamCache& params);
  DSMElimState(const DSMElimState&) = delete;
  DSMElimState& operator=(const DSMElimState&) = delete;

  qor::Ctx* ctx() const { return ctx_; }
  /// The command lines of the request so far.
  DSMCommandLines& lines() const { return lines_; }
  /// The block parameters of the request, each read once.
  DSMParamCache& params() const { return params_; }
  /// How action signals run from If and SwitchCase blocks to their subsystems.
  DSMActionRoutes& routes() { return routes_; }
  const std::string& pathPrefix() const { return pathPrefix_; }
  const std::unordered_map<double, std::string>& writeBusTypes() const { return writeBusTypes_; }
  /// True when the request marked `c` as a global read or write.
  bool isGlobal(qor::Component* c) const;

  /// A name for a new block or port of `network` that it and its diagram system do not hold
  /// yet: `wanted` when free, else the next free one. The name is taken from then on.
  std::string claimName(qor::Network* network, std::string_view wanted);

  /// "s" and the number of signals of `network` less one, as new signals are named.
  std::string newSignalName(qor::Network* network);
  /// The record type named `name`, without members, that new signals carry: the type manager
  /// keeps one per name.
  const qor::Type* getSignalRecordType(const std::string& name);
  /// A new signal in `network` named by `newSignalName`, driven by `driver`.
  qor::Signal* makeSignal(qor::Network* network, qor::Port* driver);
  /// A new signal in `network` with a given name, driven by `driver`.
  qor::Signal* makeNamedSignal(qor::Network* network, const std::string& name, qor::Port* driver);

  /// Enters a network instance that the elimination made into the instance map.
  void addInstance(qor::Component* instance);
  /// True when `c` is one of the instances of the instance map.
  bool isMappedInstance(const qor::Component* c) const { return instances_.contains(c); }

  /// True when `text` is "Bus: " followed by one of the bus type names of the writes.
  bool isStoreBusType(const std::string& text) const { return storeBusTypes_.count(text) != 0; }

  /// Records that an earlier group showed the else or default output of `control`: the
  /// diagram's parameter tells so only once the lines have run.
  void noteShownDefault(const qor::Component* control) { shownDefaults_.insert(control); }
  bool defaultShownEarlier(const qor::Component* control) const { return shownDefaults_.contains(control); }

  /// Remembers a port that the elimination added to a network, so that its owner's block
  /// (the port block named like the port) is found without a scan of the network's ports.
  void notePort(const qor::Port* port);
  /// The network port that the elimination added and `owner` owns, or null.
  const qor::Port* addedPortOf(const qor::Component* owner) const;

  /// The first receiver of `signal` that is a network port (an Out port of its network),
  /// or null; the port found is remembered while it stays on the signal.
  qor::Port* networkPortReceiver(qor::Signal* signal);
  /// The first receiver of `signal` that is a data input of `instance`, or null.
  qor::Port* instanceReceiver(qor::Signal* signal, const qor::Component* instance);
  /// Remembers `port` (a network port or an instance's input) as the receiver that the two
  /// look-ups above give for its signal, unless they know one already.
  void noteReceiver(qor::Port* port);

  /// Removes `c` from its network and from the requested components, so that a later group
  /// that names its handle again finds nothing.
  void removeComponent(qor::Component* c);

 private:
  /// What is known of one network, each part gathered the first time it is needed. The two
  /// share an entry: a network that takes new blocks mostly takes new signals too.
  struct NetworkIndex {
    FreeNames names;
    bool namesTaken = false;
    std::size_t signals = 0;
    bool signalsCounted = false;
  };
  /// The entry of `network`, made when it is met first. Valid until another network is met.
  NetworkIndex& indexOf(const qor::Network* network);
  FreeNames& namesOf(qor::Network* network);
  qor::Signal* makeTypedSignal(qor::Network* network, const std::string& name, const qor::Type* type,
                               qor::Port* driver);
  std::size_t& signalCountOf(qor::Network* network);

  qor::Ctx* ctx_;
  DSMHandleMap& requestComps_;
  DSMInstanceMap& instanceMap_;
  DSMCommandLines& lines_;
  const std::string& pathPrefix_;
  const std::unordered_map<double, std::string>& writeBusTypes_;
  const DSMGlobalMarks& globalMarks_;
  DSMParamCache& params_;
  DSMActionRoutes routes_;

  DSMFlatSet<const qor::Component*> instances_;
  std::unordered_set<std::string> storeBusTypes_;
  /// The networks met so far are numbered in the order they were met; their entries stand in
  /// that order, one after the other.
  DSMFlatTable<const qor::Network*, std::uint32_t> networkNumbers_;
  std::vector<NetworkIndex> networks_;
  /// The record type of the new signal named after each small count ("s" and the count less
  /// one).
  std::vector<const qor::Type*> signalTypes_;
  DSMFlatSet<const qor::Component*> shownDefaults_;
  DSMFlatTable<const qor::Component*, const qor::Port*> portsByOwner_;
  /// A signal's network-port receiver, and its receivers by owner, as last found or made.
  DSMFlatTable<const qor::Signal*, qor::Port*> portReceivers_;
  using SignalAndOwner = std::pair<const qor::Signal*, const qor::Component*>;
  DSMFlatTable<SignalAndOwner, qor::Port*> ownerReceivers_;
};

}  // namespace kr_qor

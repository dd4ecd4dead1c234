// The invariant checker. It first takes a census of every element it can reach through the
// lists that the context owns, then checks each reference against the census before it
// follows it, so that a broken context is reported, not dereferenced.
#include "harness/check.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "ir/qor.h"

namespace kr::harness {
namespace {

// A describe call reads its element, so a fault about a pointer outside the census names only the
// elements that lead to it.
std::string describe(const qor::Network* net) {
  return fmt::format("network '{}'", net->getName());
}

std::string describe(const qor::Component* comp) {
  return fmt::format("component '{}' ({})", comp->getName(), comp->getClassName());
}

std::string describe(const qor::Port* port) {
  // A network's input port drives signals inside the network, so here a driver is an input, while
  // on a component a driver is an output. Indices start at 0, and an unnamed component port gives
  // just "input 0 of component ...".
  if (port->isNetworkPort())
    return fmt::format("network {} port {} '{}'", port->isDriverPort() ? "input" : "output", port->getIndex(),
                       port->getName());
  return fmt::format("{} {}{} of {}", port->isDriverPort() ? "output" : "input", port->getIndex(),
                     port->getName().empty() ? "" : " '" + port->getName() + "'", describe(port->getOwner()));
}

std::string describe(const qor::Signal* signal) {
  return fmt::format("signal '{}'", signal->getName());
}

// Signals do not count: a network with signals but no components or ports is still empty, and
// checkInstance then does not compare its instances' ports.
bool isEmpty(const qor::Network* net) {
  return net->comps_begin() == net->comps_end() && net->getNumIn() == 0 && net->getNumOut() == 0;
}

// State for one check of one context. The census maps give the network that lists each element,
// and pointers are looked up in them by address, without reading the target. The context is held
// by reference and has to outlive the checker.
class Checker {
 public:
  explicit Checker(const qor::Ctx& ctx) : ctx_(ctx) {}

  // Runs once per Checker, since the maps are never cleared and faults_ is moved out. The census
  // must cover all networks before the checks start, or a reference into a later network would be
  // reported as outside the context. Signal faults of all networks come before the component, port
  // and instance faults.
  std::vector<std::string> run() {
    for (qor::Network* net = ctx_.getFirstNetwork(); net; net = net->nextNetwork())
      takeCensus(net);
    // A context without a top network passes.
    if (ctx_.getTopNetwork() && !networks_.contains(ctx_.getTopNetwork()))
      fault("the top network is not one of the context");
    // Every signal first: the ports' side of the check needs to know where each is listed.
    for (qor::Network* net = ctx_.getFirstNetwork(); net; net = net->nextNetwork())
      checkSignals(net);
    for (qor::Network* net = ctx_.getFirstNetwork(); net; net = net->nextNetwork()) {
      checkComponents(net);
      checkNetworkPorts(net);
      checkFirstInstance(net);
    }
    return std::move(faults_);
  }

 private:
  template <class... Args>
  void fault(fmt::format_string<Args...> format, Args&&... args) {
    faults_.push_back(fmt::format(format, std::forward<Args>(args)...));
  }

  // Records elements without following the links between them. emplace keeps the first entry, so
  // an element that two networks list stays with the earlier one.
  void takeCensus(const qor::Network* net) {
    networks_.insert(net);
    for (auto it = net->comps_begin(); it != net->comps_end(); ++it) {
      comps_.emplace(*it, net);
      for (int i = 0; i < (*it)->getNumIn(); ++i)
        ports_.emplace((*it)->getInPort(i), net);
      for (int i = 0; i < (*it)->getNumOut(); ++i)
        ports_.emplace((*it)->getOutPort(i), net);
    }
    for (int i = 0; i < net->getNumIn(); ++i)
      ports_.emplace(net->getInPort(i), net);
    for (int i = 0; i < net->getNumOut(); ++i)
      ports_.emplace(net->getOutPort(i), net);
    // The list ends at the header signal, not at null, and the header stays out of the census.
    for (qor::Signal* s = net->getFirstSignal(); s != net->getHeaderSignal(); s = s->getNextSignal())
      signals_.emplace(s, net);
  }

  /// Checks the ports a signal lists; each listed port of the census is remembered with its
  /// role, for the check from the port's side.
  void checkSignals(const qor::Network* net) {
    for (qor::Signal* s = net->getFirstSignal(); s != net->getHeaderSignal(); s = s->getNextSignal()) {
      if (!ctx_.getTypeManager()->owns(s->getType()))
        fault("{} of {}: its type is not one of the context", describe(s), describe(net));
      for (qor::Port* port : s->getDrivers())
        checkListed(net, s, port, true);
      for (qor::Port* port : s->getReceivers())
        checkListed(net, s, port, false);
    }
  }

  // Checks one entry of a signal's port list. A port outside the census ends the check, because
  // the later tests would read it; those tests are independent, so one bad entry can give several
  // faults.
  void checkListed(const qor::Network* net, const qor::Signal* s, const qor::Port* port, bool asDriver) {
    const char* role = asDriver ? "driver" : "receiver";
    auto it = ports_.find(port);
    if (it == ports_.end()) {
      fault("{} of {}: a {} is not in the context", describe(s), describe(net), role);
      return;
    }
    // emplace fails when the port is already recorded: listed by two signals, twice by one, or as
    // both driver and receiver. The first record stays.
    if (!listed_.emplace(port, std::make_pair(s, asDriver)).second)
      fault("{} of {}: {} is listed on a signal twice", describe(s), describe(net), describe(port));
    if (it->second != net)
      fault("{} of {}: {} {} lies in {}", describe(s), describe(net), role, describe(port),
            describe(it->second));
    if (port->getSignal() != s)
      fault("{} of {}: {} {} does not point back at it", describe(s), describe(net), role, describe(port));
    // For example, a network's output port is no driver, so finding it among a signal's drivers is
    // a fault.
    if (port->isDriverPort() != asDriver)
      fault("{} of {}: {} cannot be a {}", describe(s), describe(net), describe(port), role);
  }

  // The counterpart of checkListed, which finds ports that do not point back at their signal; this
  // finds signals that do not list their port. A port without a signal is accepted as unconnected.
  void checkPort(const qor::Network* net, const qor::Component* owner, const qor::Port* port, int index) {
    if (port->getOwner() != owner) fault("{}: its owner is another component", describe(port));
    if (port->getIndex() != index) fault("{}: its index is not its position {}", describe(port), index);
    const qor::Signal* s = port->getSignal();
    if (!s) return;
    auto it = signals_.find(s);
    if (it == signals_.end()) {
      fault("{} in {}: its signal is not in the context", describe(port), describe(net));
      return;
    }
    if (it->second != net)
      fault("{} in {}: it is on a signal of {}", describe(port), describe(net), describe(it->second));
    // If a port points at s2 but only s1 lists it, the record holds s1 and this reports that s2
    // does not list it; checkListed has by then reported the mismatch from the side of s1.
    auto listed = listed_.find(port);
    if (listed == listed_.end() || listed->second.first != s)
      fault("{} in {}: {} does not list it", describe(port), describe(net), describe(s));
  }

  void checkComponents(const qor::Network* net) {
    for (auto it = net->comps_begin(); it != net->comps_end(); ++it) {
      const qor::Component* comp = *it;
      if (comp->getNetwork() != net)
        fault("{} is listed in {} but lies elsewhere", describe(comp), describe(net));
      for (int i = 0; i < comp->getNumIn(); ++i)
        checkPort(net, comp, comp->getInPort(i), i);
      for (int i = 0; i < comp->getNumOut(); ++i)
        checkPort(net, comp, comp->getOutPort(i), i);
      if (comp->isNetworkInstance()) checkInstance(net, static_cast<const qor::NetworkInstComp*>(comp));
      if (comp->isCtxReference() && !static_cast<const qor::CtxRefComp*>(comp)->getReferenceCtx())
        fault("{} in {}: it refers to a removed context", describe(comp), describe(net));
    }
  }

  void checkInstance(const qor::Network* net, const qor::NetworkInstComp* inst) {
    const qor::Network* ref = inst->getReferenceNetwork();
    // A null reference fails this lookup too, because the census holds no null.
    if (!networks_.contains(ref)) {
      fault("{} in {}: its network is not in the context", describe(inst), describe(net));
      return;
    }
    if (isEmpty(ref)) return;
    // Matches data ports by position and name; ports of other kinds are not compared.
    auto compare = [&](const std::vector<qor::Port*>& outer, const std::vector<qor::Port*>& inner,
                       const char* side) {
      if (outer.size() != inner.size()) {
        fault("{} in {}: {} data {}s, its {} has {}", describe(inst), describe(net), outer.size(), side,
              describe(ref), inner.size());
        // With 3 ports outside and 2 inside, the loop below would read past the end of inner.
        return;
      }
      for (std::size_t i = 0; i < outer.size(); ++i)
        if (outer[i]->getName() != inner[i]->getName())
          fault("{} in {}: data {} {} is '{}', in {} '{}'", describe(inst), describe(net), side, i,
                outer[i]->getName(), describe(ref), inner[i]->getName());
    };
    compare(inst->getInPorts(qor::PortKind::Data), ref->getInPorts(qor::PortKind::Data), "input");
    compare(inst->getOutPorts(qor::PortKind::Data), ref->getOutPorts(qor::PortKind::Data), "output");
  }

  void checkNetworkPorts(const qor::Network* net) {
    // Direction 0 takes the inputs, which must be drivers, and direction 1 the outputs, which must
    // not be.
    for (int dir = 0; dir < 2; ++dir) {
      const int n = dir == 0 ? net->getNumIn() : net->getNumOut();
      for (int i = 0; i < n; ++i) {
        const qor::Port* port = dir == 0 ? net->getInPort(i) : net->getOutPort(i);
        if (!port->isNetworkPort() || port->isDriverPort() != (dir == 0))
          fault("{} of {}: it is not a network port of that side", describe(port), describe(net));
        if (port->getOwner()->getNetwork() != net)
          fault("{} of {}: its owner lies elsewhere", describe(port), describe(net));
        // The port's own owner is passed, so checkPort's owner test holds by itself here and only
        // the index and the signal are really checked.
        checkPort(net, port->getOwner(), port, i);
      }
    }
  }

  void checkFirstInstance(const qor::Network* net) {
    const qor::NetworkInstComp* first = net->getFirstInstance();
    if (!first) return;
    // The lookup comes before getReferenceNetwork, which reads the instance.
    if (!comps_.contains(first)) {
      fault("{}: its first instance is not in the context", describe(net));
      return;
    }
    if (first->getReferenceNetwork() != net)
      fault("{}: its first instance is of another network", describe(net));
  }

  const qor::Ctx& ctx_;
  std::unordered_set<const qor::Network*> networks_;
  std::unordered_map<const qor::Component*, const qor::Network*> comps_;
  std::unordered_map<const qor::Port*, const qor::Network*> ports_;
  std::unordered_map<const qor::Signal*, const qor::Network*> signals_;
  // The first signal found listing each port, written by checkListed and read by checkPort.
  std::unordered_map<const qor::Port*, std::pair<const qor::Signal*, bool>> listed_;
  std::vector<std::string> faults_;
};

}  // namespace

// A new Checker each time, so no census survives a change to the context between calls.
std::vector<std::string> checkContext(const qor::Ctx& ctx) {
  return Checker(ctx).run();
}

}  // namespace kr::harness

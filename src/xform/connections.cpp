// Rewiring: connections carried through the subsystems between a source and a destination,
// disconnections that follow unused system ports outward, and moving a signal to a new driver.
#include <algorithm>
#include <map>
#include <optional>
#include <stack>
#include <string>
#include <utility>
#include <vector>

#include "ir/qor.h"
#include "xform/model_xform.h"

namespace kr_qor {

namespace {

/// The first instance of the network that holds `c`, or null in a top network.
qor::NetworkInstComp* instanceHolding(const qor::Component* c) {
  qor::Network* network = c->getNetwork();
  return network == nullptr ? nullptr : network->getFirstInstance();
}

/// The instances from `nic` outward, each holding the one before, and a null one for the top
/// network last; the outermost lies on top.
std::stack<qor::NetworkInstComp*> instancesOutward(qor::NetworkInstComp* nic) {
  std::stack<qor::NetworkInstComp*> chain;
  for (;; nic = instanceHolding(nic)) {
    chain.push(nic);
    if (nic == nullptr) return chain;
  }
}

/// Like `instancesOutward`, but stops below the first instance into which an earlier
/// connection already brought the source (`cache`), and returns the port that did so, else
/// null. Only a port inside the instance will do: the instance's own output lies outside it.
qor::Port* instancesOutwardUntilReached(qor::NetworkInstComp* nic, const ModelXform::InstancePortMap& cache,
                                        std::stack<qor::NetworkInstComp*>& chain) {
  for (;; nic = instanceHolding(nic)) {
    if (auto found = cache.find(nic); found != cache.end() && found->second->isNetworkPort())
      return found->second;
    chain.push(nic);
    if (nic == nullptr) return nullptr;
  }
}

/// Pops the outer instances that both chains pass, leaving those that lie between the two
/// ends below their nearest common network.
void dropCommonOuterInstances(std::stack<qor::NetworkInstComp*>& a, std::stack<qor::NetworkInstComp*>& b) {
  while (!a.empty() && !b.empty() && a.top() == b.top()) {
    a.pop();
    b.pop();
  }
}

/// The signal that `src` drives; a port without one gets a new double signal named after
/// both ends.
qor::Signal* drivenSignal(qor::Port* src, const qor::Port* dst) {
  if (qor::Signal* signal = src->getSignal()) return signal;
  qor::Network* network = src->getOwner()->getNetwork();
  qor::Signal* signal = network->createSignal(network->getCtx()->getTypeManager()->getDoubleType(),
                                              src->getName() + "_" + dst->getName(), std::string());
  signal->addDriver(src);
  return signal;
}

/// Records a connection (`connect` true) or a disconnection in the output form of `xform`.
void recordRewiring(ModelXform& xform, qor::Port* src, qor::Port* dst, bool connect) {
  if (xform.isEngineForm())
    xform.createRewiringCmd(src, dst, connect);
  else
    xform.createRewiringNumoraCmd(src, dst, connect);
}

/// The free name of a new port of `net` and the reference port it is named and placed after:
/// that port's name, or `stem` without one, followed by `suffix`.
std::pair<std::string, qor::Port*> newSystemPort(ModelXform& xform, qor::Network* net, const char* stem,
                                                 const std::string& suffix,
                                                 const std::vector<qor::Port*>& refPorts) {
  qor::Port* ref = xform.getRefPortInNetwork(net, refPorts);
  return {xform.freeName(net, (ref == nullptr ? std::string(stem) : ref->getName()) + suffix), ref};
}

/// In text form, the line that inserts the port block of the new `networkPort` from
/// `libPath`, placed below the block of `ref` when there is one.
void recordPortBlock(ModelXform& xform, qor::Port* networkPort, qor::Port* ref, const std::string& libPath) {
  if (xform.isEngineForm()) return;
  xform.createInsertPortNumoraCmd(networkPort, libPath);
  if (ref != nullptr) xform.createPosRefNumoraCmd(networkPort, ref, "south");
}

/// The system port pair that `driver` belongs to, when the signal it drives comes from across a
/// subsystem boundary: a network input with the input of the network's instance, or an
/// instance output with the output of its network. Null when there is no such pair.
std::optional<ModelXform::OrphanEntry> systemPortPair(qor::Port* driver) {
  if (driver->isNetworkPort()) {
    qor::Network* net = driver->getOwner()->getNetwork();
    qor::NetworkInstComp* nic = net->getFirstInstance();
    qor::Port* instancePort = nic == nullptr ? nullptr : nic->getInPort(driver->getIndex());
    if (instancePort == nullptr) return std::nullopt;
    return ModelXform::OrphanEntry{net, {driver, instancePort}};
  }
  if (driver->getOwner()->isNetworkInstance()) {
    qor::Network* net = static_cast<qor::NetworkInstComp*>(driver->getOwner())->getReferenceNetwork();
    qor::Port* networkPort = net == nullptr ? nullptr : net->getOutPort(driver->getIndex());
    if (networkPort == nullptr) return std::nullopt;
    return ModelXform::OrphanEntry{net, {networkPort, driver}};
  }
  return std::nullopt;
}

/// Drops from `cache` every entry that names one of the two ports, and the ports' own entries:
/// a later connection must not take the source as brought in through a pair that is cut.
void forgetPair(std::map<qor::Port*, ModelXform::InstancePortMap>& cache, qor::Port* networkPort,
                qor::Port* instancePort) {
  for (auto& [source, made] : cache)
    std::erase_if(
        made, [&](const auto& item) { return item.second == networkPort || item.second == instancePort; });
  cache.erase(networkPort);
  cache.erase(instancePort);
}

/// True when a signal holds `p` and some other port: the port still carries something.
bool inUse(const qor::Port* p) {
  const qor::Signal* signal = p == nullptr ? nullptr : p->getSignal();
  if (signal == nullptr) return false;
  return signal->getDrivers().size() + signal->getReceivers().size() > 1;
}

}  // namespace

void ModelXform::connectPorts(qor::Port* src, qor::Port* dst, const std::string& suffix,
                              const std::vector<qor::Port*>& refPorts) {
  qor::NetworkInstComp* si = instanceHolding(src->getOwner());
  qor::NetworkInstComp* di = instanceHolding(dst->getOwner());
  if (si != di) {
    InstancePortMap& cache = samePortCache_[src];
    std::stack<qor::NetworkInstComp*> destinationChain;
    // Where an earlier connection already brought the source into an instance, start there.
    if (qor::Port* reached = instancesOutwardUntilReached(di, cache, destinationChain)) {
      src = reached;
    } else {
      std::stack<qor::NetworkInstComp*> sourceChain = instancesOutward(si);
      dropCommonOuterInstances(sourceChain, destinationChain);
      if (!sourceChain.empty()) src = wireFromSrcThroughSS(src, sourceChain, cache, suffix, refPorts);
    }
    if (!destinationChain.empty()) dst = wireToDstThroughSS(dst, destinationChain, cache, suffix, refPorts);
  }

  drivenSignal(src, dst)->addReceiver(dst);
  recordRewiring(*this, src, dst, true);
}

qor::Port* ModelXform::wireFromSrcThroughSS(qor::Port* src, std::stack<qor::NetworkInstComp*>& chain,
                                            InstancePortMap& cache, const std::string& suffix,
                                            const std::vector<qor::Port*>& refPorts) {
  qor::NetworkInstComp* nic = chain.top();
  chain.pop();
  qor::Network* net = nic->getReferenceNetwork();
  const auto [name, ref] = newSystemPort(*this, net, "Out", suffix, refPorts);
  qor::Port* networkPort = net->addOutPort(name);
  qor::Port* instancePort = nic->addOutPort(name);
  cache.emplace(nic, instancePort);
  recordPortBlock(*this, networkPort, ref, "built-in/Outport");
  // The inner levels are wired first.
  qor::Port* inner = chain.empty() ? src : wireFromSrcThroughSS(src, chain, cache, suffix, refPorts);
  connectPorts(inner, networkPort, std::string(), {});
  return instancePort;
}

qor::Port* ModelXform::wireToDstThroughSS(qor::Port* dst, std::stack<qor::NetworkInstComp*>& chain,
                                          InstancePortMap& cache, const std::string& suffix,
                                          const std::vector<qor::Port*>& refPorts) {
  qor::NetworkInstComp* nic = chain.top();
  chain.pop();
  qor::Network* net = nic->getReferenceNetwork();
  const auto [name, ref] = newSystemPort(*this, net, "In", suffix, refPorts);
  qor::Port* networkPort = net->addInPort(name);
  cache.emplace(nic, networkPort);
  recordPortBlock(*this, networkPort, ref, "built-in/Inport");
  qor::Port* instancePort = nic->addInPort(name);
  qor::Port* inner = chain.empty() ? dst : wireToDstThroughSS(dst, chain, cache, suffix, refPorts);
  connectPorts(networkPort, inner, std::string(), {});
  return instancePort;
}

qor::Port* ModelXform::getRefPortInNetwork(qor::Network* ntw, const std::vector<qor::Port*>& refPorts) const {
  for (std::size_t i = 0; i < refPorts.size(); ++i) {
    const qor::Port* ref = refPorts[i];
    if (ref == nullptr || ref->getOwner()->getNetwork() != ntw) continue;
    if (ref->isNetworkPort()) return refPorts[i];
    // A component port inside ntw: the port that carries it out of ntw is a later element,
    // an output of ntw's instance, though not always the very next one.
    for (std::size_t j = i + 1; j < refPorts.size(); ++j) {
      const qor::Component* owner = refPorts[j] == nullptr ? nullptr : refPorts[j]->getOwner();
      if (owner != nullptr && owner->isNetworkInstance() &&
          static_cast<const qor::NetworkInstComp*>(owner)->getReferenceNetwork() == ntw)
        return ntw->getOutPort(refPorts[j]->getIndex());
    }
    return nullptr;
  }
  return nullptr;
}

void ModelXform::cacheSamePort(qor::Port* src, qor::Component* instance, qor::Port* port) {
  samePortCache_[src].emplace(instance, port);
}

void ModelXform::disconnectPorts(qor::Port* stop, qor::Port* rcv) {
  qor::Signal* signal = rcv == nullptr ? nullptr : rcv->getSignal();
  if (signal == nullptr) return;
  qor::Port* drv = signal->getDriver();
  signal->disconnectReceiver(rcv);
  if (drv == nullptr) return;
  recordRewiring(*this, drv, rcv, false);
  if (signal->getFirstReceiver() != nullptr || drv == stop) return;

  // When the unused driver is one end of a system port pair, the pair goes unused too: what
  // feeds its other end is disconnected first, so that the pairs are listed deepest first.
  const std::optional<OrphanEntry> pair = systemPortPair(drv);
  if (!pair) return;
  qor::Port* networkPort = pair->second.first;
  qor::Port* instancePort = pair->second.second;
  disconnectPorts(stop, networkPort == drv ? instancePort : networkPort);
  // The pair no longer carries the source: a later connection from it must come in anew.
  forgetPair(samePortCache_, networkPort, instancePort);
  const bool listed = std::ranges::any_of(
      orphanedSysPorts_, [&](const OrphanEntry& entry) { return entry.second.first == networkPort; });
  if (!listed) orphanedSysPorts_.push_back(*pair);
}

void ModelXform::removeSystemPorts(const OrphanEntry& entry) {
  qor::Network* net = entry.first;
  qor::Port* networkPort = entry.second.first;
  qor::Port* instancePort = entry.second.second;
  // A later connection may have taken the pair up again; it is then no orphan any more.
  if (inUse(networkPort) || inUse(instancePort)) return;
  if (!isEngineForm()) createRemoveBlockNumoraCmd(networkPort);

  // Nothing may keep pointing at the ports once they are gone.
  forgetPair(samePortCache_, networkPort, instancePort);
  port2Blk_.erase(networkPort);
  portLabels_.erase(networkPort);

  net->removePort(networkPort);
  qor::NetworkInstComp* nic = net->getFirstInstance();
  if (nic != nullptr && instancePort->getOwner() == nic) {
    portLabels_.erase(instancePort);
    nic->delPort(instancePort);
  }
}

void ModelXform::redirectToSrcPort(qor::Port* oldPort, qor::Port* newPort) {
  qor::Signal* signal = oldPort->getSignal();
  if (signal == nullptr) return;
  for (qor::Port* r = signal->getFirstReceiver(); r != nullptr; r = r->getNextPort()) {
    recordRewiring(*this, oldPort, r, false);
    recordRewiring(*this, newPort, r, true);
  }
  createPortReplacementRecord(oldPort, newPort, false);
  if (qor::Signal* own = newPort->getSignal(); own != nullptr) {
    // A port drives one signal: the receivers join the one it has, as the records say.
    own->acquireReceivers(signal);
    return;
  }
  signal->disconnectDriver(oldPort);
  signal->addDriver(newPort);
}

}  // namespace kr_qor

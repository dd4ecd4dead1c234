// Rewiring: connections carried through the subsystems between a source and a destination,
// disconnections that follow unused system ports outward, and moving a signal to a new driver.
#include <set>

#include "ir/qor.h"
#include "xform/model_xform.h"

namespace kr_qor {

namespace {

qor::NetworkInstComp* instanceOf(const qor::Port* p) {
  qor::Network* network = p->getOwner()->getNetwork();
  return network == nullptr ? nullptr : network->getFirstInstance();
}

qor::NetworkInstComp* outerInstance(const qor::NetworkInstComp* nic) {
  qor::Network* network = nic->getNetwork();
  return network == nullptr ? nullptr : network->getFirstInstance();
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
  qor::NetworkInstComp* si = instanceOf(src);
  qor::NetworkInstComp* di = instanceOf(dst);
  if (si != di) {
    InstancePortMap& cache = samePortCache_[src];
    std::stack<qor::NetworkInstComp*> sourceChain;
    for (qor::NetworkInstComp* nic = si;; nic = outerInstance(nic)) {
      sourceChain.push(nic);
      if (nic == nullptr) break;
    }
    // Where an earlier connection already brought the source into an instance, start there.
    // Only a port inside the instance will do: the instance's own output lies outside it.
    std::stack<qor::NetworkInstComp*> destinationChain;
    bool reached = false;
    for (qor::NetworkInstComp* nic = di;; nic = outerInstance(nic)) {
      if (auto found = cache.find(nic); found != cache.end() && found->second->isNetworkPort()) {
        src = found->second;
        reached = true;
        break;
      }
      destinationChain.push(nic);
      if (nic == nullptr) break;
    }
    if (!reached) {
      while (!sourceChain.empty() && !destinationChain.empty() &&
             sourceChain.top() == destinationChain.top()) {
        sourceChain.pop();
        destinationChain.pop();
      }
      if (!sourceChain.empty()) src = wireFromSrcThroughSS(src, sourceChain, cache, suffix, refPorts);
    }
    if (!destinationChain.empty()) dst = wireToDstThroughSS(dst, destinationChain, cache, suffix, refPorts);
  }

  if (src->getSignal() == nullptr) {
    qor::Network* network = src->getOwner()->getNetwork();
    qor::Signal* signal = network->createSignal(network->getCtx()->getTypeManager()->getDoubleType(),
                                                src->getName() + "_" + dst->getName(), std::string());
    signal->addDriver(src);
  }
  src->getSignal()->addReceiver(dst);
  if (isEngineForm())
    createRewiringCmd(src, dst, true);
  else
    createRewiringNumoraCmd(src, dst, true);
}

qor::Port* ModelXform::wireFromSrcThroughSS(qor::Port* src, std::stack<qor::NetworkInstComp*>& chain,
                                            InstancePortMap& cache, const std::string& suffix,
                                            const std::vector<qor::Port*>& refPorts) {
  qor::NetworkInstComp* nic = chain.top();
  chain.pop();
  qor::Network* net = nic->getReferenceNetwork();
  qor::Port* ref = getRefPortInNetwork(net, refPorts);
  const std::string name = freeName(net, (ref == nullptr ? std::string("Out") : ref->getName()) + suffix);
  qor::Port* networkPort = net->addOutPort(name);
  qor::Port* instancePort = nic->addOutPort(name);
  cache.emplace(nic, instancePort);
  if (!isEngineForm()) {
    createInsertPortNumoraCmd(networkPort, "built-in/Outport");
    if (ref != nullptr) createPosRefNumoraCmd(networkPort, ref, "south");
  }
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
  qor::Port* ref = getRefPortInNetwork(net, refPorts);
  const std::string name = freeName(net, (ref == nullptr ? std::string("In") : ref->getName()) + suffix);
  qor::Port* networkPort = net->addInPort(name);
  cache.emplace(nic, networkPort);
  if (!isEngineForm()) {
    createInsertPortNumoraCmd(networkPort, "built-in/Inport");
    if (ref != nullptr) createPosRefNumoraCmd(networkPort, ref, "south");
  }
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
  if (isEngineForm())
    createRewiringCmd(drv, rcv, false);
  else
    createRewiringNumoraCmd(drv, rcv, false);
  if (signal->getFirstReceiver() != nullptr || drv == stop) return;

  auto orphan = [this](qor::Network* net, qor::Port* networkPort, qor::Port* instancePort) {
    for (const OrphanEntry& entry : orphanedSysPorts_)
      if (entry.second.first == networkPort) return;
    orphanedSysPorts_.push_back({net, {networkPort, instancePort}});
  };
  if (drv->isNetworkPort()) {
    qor::Network* net = drv->getOwner()->getNetwork();
    qor::NetworkInstComp* nic = net->getFirstInstance();
    qor::Port* ip = nic == nullptr ? nullptr : nic->getInPort(drv->getIndex());
    if (ip == nullptr) return;
    disconnectPorts(stop, ip);
    orphan(net, drv, ip);
  } else if (drv->getOwner()->isNetworkInstance()) {
    qor::Network* net = static_cast<qor::NetworkInstComp*>(drv->getOwner())->getReferenceNetwork();
    qor::Port* np = net == nullptr ? nullptr : net->getOutPort(drv->getIndex());
    if (np == nullptr) return;
    disconnectPorts(stop, np);
    orphan(net, np, drv);
  }
}

void ModelXform::removeSystemPorts(const OrphanEntry& entry) {
  qor::Network* net = entry.first;
  qor::Port* networkPort = entry.second.first;
  qor::Port* instancePort = entry.second.second;
  // A later connection may have taken the pair up again; it is then no orphan any more.
  if (inUse(networkPort) || inUse(instancePort)) return;
  if (!isEngineForm()) createRemoveBlockNumoraCmd(networkPort);

  // Nothing may keep pointing at the ports once they are gone.
  for (auto& [source, made] : samePortCache_)
    std::erase_if(
        made, [&](const auto& item) { return item.second == networkPort || item.second == instancePort; });
  samePortCache_.erase(networkPort);
  samePortCache_.erase(instancePort);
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
    if (isEngineForm()) {
      createRewiringCmd(oldPort, r, false);
      createRewiringCmd(newPort, r, true);
    } else {
      createRewiringNumoraCmd(oldPort, r, false);
      createRewiringNumoraCmd(newPort, r, true);
    }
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

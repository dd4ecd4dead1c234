// A network: making and removing its components, ports and signals.
#include "ir/network.h"

#include <algorithm>

#include "ir/components.h"
#include "ir/ctx.h"
#include "ir/port.h"
#include "ir/refusal.h"

namespace qor {
namespace {

/// The owner component of one network port.
class PortOwner : public Component {
 public:
  explicit PortOwner(Network& network) : Component(network) { setShouldDraw(true); }
  const char* getClassName() const override { return "port_comp"; }

 private:
  // This makes checkOwn refuse the owner, so it cannot be removed or replaced like a listed
  // component, and makes the public calls that add ports refuse it as well.
  bool ownsNetworkPort() const override { return true; }
};

template <class Ports>
std::vector<Port*> portsOfKind(const Ports& ports, PortKind kind) {
  std::vector<Port*> out;
  for (const auto& port : ports)
    if (port->getKind() == kind) out.push_back(port.get());
  return out;
}

template <class Ports>
Port* portAt(const Ports& ports, int i) {
  return i >= 0 && i < static_cast<int>(ports.size()) ? ports[i].get() : nullptr;
}

}  // namespace

// The header signal has no type and is kept outside signals_.
Network::Network(Ctx* ctx, std::size_t position, std::string name)
    : ctx_(ctx), position_(position), name_(std::move(name)), header_(new Signal(this, nullptr, {}, true)) {}

// Everything goes at once; no element is taken off another on the way.
Network::~Network() = default;

bool Network::dying() const {
  return ctx_->dying_;
}

bool Network::isModelgenRootNetwork() const {
  return ctx_->getTopNetwork() == this;
}

Network* Network::nextNetwork() const {
  // Networks are only ever appended to the context, so a position stays valid. With three
  // networks, position 1 leads to the one at 2, and position 2 gives null.
  return position_ + 1 < ctx_->networks_.size() ? ctx_->networks_[position_ + 1].get() : nullptr;
}

void Network::checkOwn(const Component* comp) const {
  if (!comp || comp->getNetwork() != this || comp->ownsNetworkPort())
    detail::refuse("NotInNetwork", "the component is not one of network " + name_);
}

Component* Network::newComp(const ComponentFactory& factory, const std::string& name) {
  std::unique_ptr<Component> comp = factory.make(*this);
  if (!comp) return nullptr;
  comp->setName(name);
  Component* made = comp.get();
  // The pointer was taken before the move, which leaves comp empty. The stored list iterator stays
  // valid while other components come and go, so removeComp can erase without a search.
  made->position_ = comps_.insert(comps_.end(), std::move(comp));
  if (made->isNetworkInstance()) {
    auto* instance = static_cast<NetworkInstComp*>(made);
    auto& instances = instance->getReferenceNetwork()->instances_;
    // The instance is listed in the network it refers to, not in the one it lies in.
    instance->instancePosition_ = instances.insert(instances.end(), instance);
  }
  return made;
}

void Network::removeComp(Component* comp) {
  checkOwn(comp);
  if (dying()) return;
  // The order matters: observers are told while everything is still connected, then the signals
  // let go of the ports, then the referenced network forgets the instance. The erase comes last
  // because comps_ owns the component and destroys it there.
  comp->notifyDeletedWithPorts();
  comp->disconnectAll();
  if (comp->isNetworkInstance()) {
    auto* instance = static_cast<NetworkInstComp*>(comp);
    instance->getReferenceNetwork()->instances_.erase(instance->instancePosition_);
  }
  comps_.erase(comp->position_);
}

void Network::replaceComp(Component* old, Component* replacement) {
  checkOwn(old);
  checkOwn(replacement);
  if (old == replacement) detail::refuse("NotInNetwork", "a component cannot replace itself");
  if (dying()) return;
  // Check every hand-over before making any, so that a refusal changes nothing.
  auto counterpart = [&](const Port* port) {
    // Ports are matched by direction and index, not by name or kind. If the old component has
    // three inputs and the replacement two, input 2 has no counterpart; it stays on its signal
    // until removeComp takes it off.
    return port->input_ ? replacement->getInPort(port->getIndex())
                        : replacement->getOutPort(port->getIndex());
  };
  for (const auto* ports : {&old->in_, &old->out_})
    for (const auto& port : *ports) {
      const Port* other = counterpart(port.get());
      // Only a clash is refused, where both ports are on a signal. A replacement port may be
      // connected already if the old port is free.
      if (port->getSignal() && other && other->getSignal())
        detail::refuse("PortIsConnected", "port " + std::to_string(other->getIndex()) + " of " +
                                              replacement->getName() + " is on a signal already");
    }
  for (const auto* ports : {&old->in_, &old->out_})
    for (const auto& port : *ports) {
      Port* other = counterpart(port.get());
      if (!other) continue;
      if (Signal* signal = port->getSignal()) signal->substitute(port.get(), other);
      // Observers of a free port are told of the move too, since the notice does not depend on a
      // signal.
      port->notifyMoved(other);
    }
  // Sent after the ports have been handed over and before the removal, while both components still
  // exist.
  old->notifyMoved(replacement);
  removeComp(old);
}

Port* Network::getInPort(int i) const {
  return portAt(in_, i);
}
Port* Network::getOutPort(int i) const {
  return portAt(out_, i);
}
std::vector<Port*> Network::getInPorts(PortKind kind) const {
  return portsOfKind(in_, kind);
}
std::vector<Port*> Network::getOutPorts(PortKind kind) const {
  return portsOfKind(out_, kind);
}

Port* Network::insertPort(bool input, PortKind kind, const std::string& name) {
  auto& ports = input ? in_ : out_;
  const int at = Port::slotFor(ports, input, kind, numDataIn_);
  auto owner = std::make_unique<PortOwner>(*this);
  auto port = std::unique_ptr<Port>(new Port(owner.get(), input, true, kind, name, at));
  // The port needs its owner when it is built, yet it also owns that owner. Moving the unique_ptr
  // does not move the object, so the pointer given to the constructor stays good, and the two are
  // destroyed together.
  port->ownOwner_ = std::move(owner);
  return Port::place(ports, std::move(port), numDataIn_);
}

Port* Network::addInPort(const std::string& name) {
  return insertPort(true, PortKind::Data, name);
}
Port* Network::addInPort(PortKind kind, const std::string& name) {
  return insertPort(true, kind, name);
}
Port* Network::addOutPort(const std::string& name) {
  return insertPort(false, PortKind::Data, name);
}

void Network::removePort(Port* port) {
  if (!port || !port->isNetworkPort() || port->getOwner()->getNetwork() != this)
    detail::refuse("NotInNetwork", "the port is not one of network " + name_);
  if (dying()) return;
  // The owner's observers are told before the port's, as in notifyDeletedAll. The port is taken
  // out of its vector last, because the steps before still use it.
  port->getOwner()->notifyDeleted();
  port->notifyDeleted();
  if (Signal* signal = port->getSignal()) signal->drop(port);
  Port::unplace(port->input_ ? in_ : out_, port, numDataIn_);
}

Signal* Network::getFirstSignal() const {
  // A network without signals gives its header signal, so callers do not get null here.
  return signals_.empty() ? header_.get() : signals_.front().get();
}

Signal* Network::createSignal(const Type* type, const std::string& name, const std::string& /*text*/) {
  // A type that this context's manager does not own gives null rather than a refusal, and nothing
  // is added.
  if (!ctx_->getTypeManager()->owns(type)) return nullptr;
  auto signal = std::unique_ptr<Signal>(new Signal(this, type, name, false));
  Signal* made = signal.get();
  made->position_ = signals_.insert(signals_.end(), std::move(signal));
  return made;
}

void Network::removeSignal(Signal* signal) {
  // The header signal is refused because it was never put in signals_ and so has no position to
  // erase.
  if (!signal || signal->network_ != this || signal->header_)
    detail::refuse("NotInNetwork", "the signal is not one of network " + name_);
  if (dying()) return;
  // Ports hold plain pointers to their signal, so the drivers' pointers are cleared before the
  // erase destroys it; the receivers are left to releaseReceivers.
  for (Port* port : signal->drivers_)
    port->signal_ = nullptr;
  signal->releaseReceivers();
  signals_.erase(signal->position_);
}

// This only tells and takes nothing apart. Ctx marks itself as dying beforehand, so a removal that
// an observer asks for returns early and does not disturb these loops.
void Network::notifyDeletedAll() {
  for (const auto& comp : comps_)
    comp->notifyDeletedWithPorts();
  for (const auto* ports : {&in_, &out_})
    for (const auto& port : *ports) {
      port->getOwner()->notifyDeleted();
      port->notifyDeleted();
    }
}

}  // namespace qor

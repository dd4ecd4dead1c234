// A component of a network: its ports, marks and properties.
#include "ir/component.h"

#include "ir/block_path_lookup.h"
#include "ir/network.h"
#include "ir/port.h"
#include "ir/refusal.h"
#include "ir/signal.h"

namespace qor {
namespace {

// Keeps a component's ports in two owning vectors, inputs and outputs, and answers queries by
// position in them. Ports are added through insertPort and taken out through delPort; both pass
// numDataIn_ to the Port helpers, because data inputs must stay ahead of control inputs. Queries
// give null or empty text for a missing port, while changes that break the ownership rules are
// refused. The path look-up is one object shared by all components, built on first use so that it
// can be installed at any time during start-up.
detail::BlockPathLookup& blockPathLookup() {
  static detail::BlockPathLookup lookup;
  return lookup;
}

template <class Ports>
Port* portAt(const Ports& ports, int i) {
  // The size is cast to int so that a negative i is not compared as a huge unsigned number. With
  // two ports, 0 and 1 give a port, while -1 and 2 give null.
  return i >= 0 && i < static_cast<int>(ports.size()) ? ports[i].get() : nullptr;
}

// A null kind lets every port through, which lets the getters with and without a kind share this
// loop.
template <class Ports>
std::vector<Port*> portsOf(const Ports& ports, const PortKind* kind) {
  std::vector<Port*> out;
  for (const auto& port : ports)
    if (!kind || port->getKind() == *kind) out.push_back(port.get());
  return out;
}

}  // namespace

void detail::setBlockPathLookup(BlockPathLookup lookup) {
  blockPathLookup() = std::move(lookup);
}

Component::Component(Network& network) : network_(&network) {}

// Ports go with the component; the network has taken them off their signals before, or is
// going as a whole.
Component::~Component() = default;

std::string Component::getBlockPath() const {
  // Calling an empty std::function would throw, so a missing look-up gives empty text instead. A
  // new component has source -1 and returns here too.
  if (getSynthetic() || !blockPathLookup()) return {};
  return blockPathLookup()(source_);
}

Port* Component::getInPort(int i) const {
  return portAt(in_, i);
}
Port* Component::getOutPort(int i) const {
  return portAt(out_, i);
}

Signal* Component::getInSignal(int i) const {
  Port* port = getInPort(i);
  return port ? port->getSignal() : nullptr;
}

Signal* Component::getOutSignal(int i) const {
  Port* port = getOutPort(i);
  return port ? port->getSignal() : nullptr;
}

std::string Component::getInPortName(int i) const {
  Port* port = getInPort(i);
  return port ? port->getName() : std::string();
}

std::string Component::getOutPortName(int i) const {
  Port* port = getOutPort(i);
  return port ? port->getName() : std::string();
}

std::vector<Port*> Component::getInPorts() const {
  return portsOf(in_, nullptr);
}
std::vector<Port*> Component::getInPorts(PortKind kind) const {
  return portsOf(in_, &kind);
}
std::vector<Port*> Component::getOutPorts() const {
  return portsOf(out_, nullptr);
}
std::vector<Port*> Component::getOutPorts(PortKind kind) const {
  return portsOf(out_, &kind);
}

Port* Component::insertPort(bool input, PortKind kind, const std::string& name) {
  auto& ports = input ? in_ : out_;
  // The slot is needed first because the port takes its index when it is built. With two data
  // inputs and one control input, a new data input goes to 2 and the control input moves to 3.
  const int at = Port::slotFor(ports, input, kind, numDataIn_);
  return Port::place(ports, std::unique_ptr<Port>(new Port(this, input, false, kind, name, at)), numDataIn_);
}

Port* Component::addInPort(const std::string& name) {
  if (ownsNetworkPort()) detail::refuse("PortOwnerHasNoPorts", "the owner of a network port takes no ports");
  return insertPort(true, PortKind::Data, name);
}

Port* Component::addOutPort(const std::string& name) {
  if (ownsNetworkPort()) detail::refuse("PortOwnerHasNoPorts", "the owner of a network port takes no ports");
  return insertPort(false, PortKind::Data, name);
}

void Component::addInPorts(int count, PortKind kind) {
  // Refusing before the loop means that no port has been added by then. A count of zero or less
  // adds nothing.
  if (ownsNetworkPort()) detail::refuse("PortOwnerHasNoPorts", "the owner of a network port takes no ports");
  for (int i = 0; i < count; ++i)
    insertPort(true, kind, {});
}

void Component::delPort(Port* port) {
  if (!port || port->getOwner() != this || port->isNetworkPort())
    detail::refuse("NotAPortOfThisComponent", "component " + name_ + " has no such port");
  if (network_->dying()) return;
  // Observers are told while the port is still connected and in its vector. It must leave its
  // signal before the vector gives it up, or the signal would keep a pointer to a port that is
  // gone.
  port->notifyDeleted();
  if (Signal* signal = port->getSignal()) signal->drop(port);
  Port::unplace(port->input_ ? in_ : out_, port, numDataIn_);
}

void Component::addProperty(const std::string& name, std::string text) {
  // Overwriting in place keeps each name unique, so the first match in getPropertyValueString is
  // the only one.
  for (auto& property : properties_)
    if (property.first == name) {
      property.second = std::move(text);
      return;
    }
  properties_.emplace_back(name, std::move(text));
}

std::string Component::getPropertyValueString(const std::string& name) const {
  for (const auto& property : properties_)
    if (property.first == name) return property.second;
  return std::string();
}

void Component::notifyDeletedWithPorts() {
  notifyDeleted();
  for (const auto& port : in_)
    port->notifyDeleted();
  for (const auto& port : out_)
    port->notifyDeleted();
}

// The ports themselves stay. Network::removeComp needs this step because destroying a component
// does not touch the signals.
void Component::disconnectAll() {
  for (const auto& port : in_)
    if (Signal* signal = port->getSignal()) signal->drop(port.get());
  for (const auto& port : out_)
    if (Signal* signal = port->getSignal()) signal->drop(port.get());
}

}  // namespace qor

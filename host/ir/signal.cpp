// A signal of a network and the calls that join ports to it and take them off.
#include "ir/signal.h"

#include <algorithm>
#include <iterator>

#include "ir/component.h"
#include "ir/ctx.h"
#include "ir/network.h"
#include "ir/port.h"
#include "ir/refusal.h"

namespace qor {

// Keeps the two directions of a connection in step: a signal's lists of ports, and each port's
// pointer back to its signal. Public joins pass one check before anything changes, so a refused
// call leaves both sides as they were. Receivers sit in a linked list and remember their own place
// in it, which makes removal direct; drivers sit in a vector and are searched for.
Signal::Signal(Network* network, const Type* type, std::string name, bool header)
    : network_(network), header_(header), type_(type), name_(std::move(name)) {}

// The network takes a signal's ports off before it destroys the signal, or goes as a whole.
Signal::~Signal() = default;

bool Signal::setType(const Type* type) {
  if (!network_->getCtx()->getTypeManager()->owns(type)) return false;
  type_ = type;
  return true;
}

void Signal::checkJoining(const Port* port, bool asDriver) const {
  // The order matters: the null test must come before the first use of the port.
  if (header_) detail::refuse("HeaderSignal", "the header signal takes no ports");
  if (!port) detail::refuse("NullPort", "no port given for signal " + name_);
  if (port->getOwner()->getNetwork() != network_)
    detail::refuse("OtherNetwork",
                   "port " + port->getName() + " lies outside the network of signal " + name_);
  if (port->signal_) detail::refuse("PortIsConnected", "port " + port->getName() + " is on a signal already");
  if (port->isDriverPort() != asDriver)
    detail::refuse("WrongPortRole",
                   "port " + port->getName() + (asDriver ? " cannot drive" : " cannot receive"));
}

void Signal::addDriver(Port* port) {
  checkJoining(port, true);
  drivers_.push_back(port);
  port->signal_ = this;
}

void Signal::addReceiver(Port* port) {
  checkJoining(port, false);
  port->receiverPosition_ = receivers_.insert(receivers_.end(), port);
  port->signal_ = this;
}

void Signal::disconnectDriver(Port* port) {
  // A null port or a receiver is never among the drivers, so both are refused here before the port
  // is dereferenced.
  auto it = std::find(drivers_.begin(), drivers_.end(), port);
  if (it == drivers_.end()) detail::refuse("NotOnSignal", "the port does not drive signal " + name_);
  drivers_.erase(it);
  port->signal_ = nullptr;
}

void Signal::disconnectReceiver(Port* port) {
  if (!port || port->signal_ != this || !port->isReceiverPort())
    detail::refuse("NotOnSignal", "the port does not receive signal " + name_);
  receivers_.erase(port->receiverPosition_);
  port->signal_ = nullptr;
}

void Signal::acquireReceivers(Signal* other) {
  if (!other || other->network_ != network_ || other->header_ || header_)
    detail::refuse("OtherNetwork", "signal " + name_ + " can take receivers only from its own network");
  // Splicing a list into itself is undefined, so this case must leave first.
  if (other == this) return;
  for (Port* port : other->receivers_)
    port->signal_ = this;
  // splice keeps the iterators that the ports hold valid.
  receivers_.splice(receivers_.end(), other->receivers_);
}

void Signal::releaseReceivers() {
  for (Port* port : receivers_)
    port->signal_ = nullptr;
  // The ports' stored positions dangle from here on; they are read only while a port's signal is
  // set.
  receivers_.clear();
}

// Unchecked: the port must be on this signal, or the erase is undefined.
void Signal::drop(Port* port) {
  if (port->isDriverPort())
    drivers_.erase(std::find(drivers_.begin(), drivers_.end(), port));
  else
    receivers_.erase(port->receiverPosition_);
  port->signal_ = nullptr;
}

void Signal::substitute(Port* port, Port* replacement) {
  if (port->isDriverPort()) {
    *std::find(drivers_.begin(), drivers_.end(), port) = replacement;
  } else {
    *port->receiverPosition_ = replacement;
    // The list node is reused, so the old position serves the replacement: a, b, c with x for b
    // becomes a, x, c.
    replacement->receiverPosition_ = port->receiverPosition_;
  }
  replacement->signal_ = this;
  port->signal_ = nullptr;
}

Signal* Signal::getNextSignal() const {
  // The walk is a ring (s1, s2, header, s1), so a loop must stop at the header itself.
  if (header_) return network_->getFirstSignal();
  auto next = std::next(position_);
  return next == network_->signals_.end() ? network_->getHeaderSignal() : next->get();
}

}  // namespace qor

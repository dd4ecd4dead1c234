// A port of a component or of a network.
#include "ir/port.h"

#include <iterator>

#include "ir/component.h"
#include "ir/signal.h"

namespace qor {

Port::Port(Component* owner, bool input, bool networkPort, PortKind kind, std::string name, int index)
    : owner_(owner),
      input_(input),
      networkPort_(networkPort),
      kind_(kind),
      name_(std::move(name)),
      index_(index) {}

// The owner of a network port goes with the port; nothing else is touched, since the network
// has already taken the port off its signal, or is going as a whole.
Port::~Port() = default;

Port* Port::getNextPort() const {
  if (!signal_ || !isReceiverPort()) return nullptr;
  auto next = std::next(receiverPosition_);
  return next == signal_->receivers_.end() ? nullptr : *next;
}

bool Port::getSynthetic() const {
  return owner_->getSynthetic();
}

bool Port::getNvtcgDraw() const {
  return owner_->getNvtcgDraw();
}

}  // namespace qor

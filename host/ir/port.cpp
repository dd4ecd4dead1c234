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

int Port::slotFor(const Side& side, bool input, PortKind kind, int numDataIn) {
  return input && !kind.isControl() ? numDataIn : static_cast<int>(side.size());
}

Port* Port::place(Side& side, std::unique_ptr<Port> port, int& numDataIn) {
  Port* placed = port.get();
  const int at = placed->index_;
  side.insert(side.begin() + at, std::move(port));
  for (int i = at + 1; i < static_cast<int>(side.size()); ++i)
    side[i]->index_ = i;
  if (placed->input_ && !placed->kind_.isControl()) ++numDataIn;
  return placed;
}

void Port::unplace(Side& side, const Port* port, int& numDataIn) {
  const int at = port->index_;
  if (port->input_ && !port->kind_.isControl()) --numDataIn;
  side.erase(side.begin() + at);
  for (int i = at; i < static_cast<int>(side.size()); ++i)
    side[i]->index_ = i;
}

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

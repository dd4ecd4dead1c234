// The kinds of component and their factories.
#include "ir/components.h"

#include "ir/ctx.h"
#include "ir/network.h"
#include "ir/port.h"

namespace qor {

// Builds the kinds of component together with their first ports. Factories that take counts judge
// their arguments in the constructor but report only in make, where bad ones give null, and
// Network::newComp passes that null on. Ports are added through insertPort before the network
// lists the component, so it is never listed half built.
BlockComp::Factory::Factory(int reserved1, int reserved2, int numIn, int numOut, std::string blockType)
    : valid_(reserved1 == 1 && reserved2 == 1 && numIn >= 0 && numOut >= 0),
      numIn_(numIn),
      numOut_(numOut),
      blockType_(std::move(blockType)) {}

std::unique_ptr<Component> BlockComp::Factory::make(Network& network) const {
  if (!valid_) return nullptr;
  // The constructor is private, so std::make_unique could not call it. Counts of zero are valid:
  // the arguments 1, 1, 2, 0 give two inputs and no output, while 1, 1, -1, 0 never get this far.
  std::unique_ptr<BlockComp> comp(new BlockComp(network, blockType_));
  for (int i = 0; i < numIn_; ++i)
    comp->insertPort(true, PortKind::Data, {});
  for (int i = 0; i < numOut_; ++i)
    comp->insertPort(false, PortKind::Data, {});
  return comp;
}

// The reference must not be null, which make checks first. Walking the inputs in index order and
// keeping each kind gives the instance the same numbering as the network, control inputs included.
NetworkInstComp::NetworkInstComp(Network& network, Network* reference)
    : Component(network), reference_(reference) {
  for (int i = 0; i < reference->getNumIn(); ++i) {
    const Port* port = reference->getInPort(i);
    insertPort(true, port->getKind(), port->getName());
  }
  for (int i = 0; i < reference->getNumOut(); ++i)
    insertPort(false, PortKind::Data, reference->getOutPort(i)->getName());
}

std::unique_ptr<Component> NetworkInstComp::Factory::make(Network& network) const {
  // An instance of a network of another context would outlive that context; one of its own
  // network would contain itself.
  if (!network_ || network_->getCtx() != network.getCtx() || network_ == &network) return nullptr;
  return std::unique_ptr<Component>(new NetworkInstComp(network, network_));
}

CtxRefComp::Factory::Factory(int reserved1, int reserved2, int numIn, int numOut, Ctx* ctx)
    : valid_(reserved1 == 1 && reserved2 == 1 && numIn >= 0 && numOut >= 0 && ctx),
      numIn_(numIn),
      numOut_(numOut),
      ctx_(ctx) {}

std::unique_ptr<Component> CtxRefComp::Factory::make(Network& network) const {
  if (!valid_) return nullptr;
  std::unique_ptr<CtxRefComp> comp(new CtxRefComp(network, ctx_));
  for (int i = 0; i < numIn_; ++i)
    comp->insertPort(true, PortKind::Data, {});
  for (int i = 0; i < numOut_; ++i)
    comp->insertPort(false, PortKind::Data, {});
  return comp;
}

CtxRefComp::CtxRefComp(Network& network, Ctx* target) : Component(network) {
  // The watch is the only record of the target; no separate pointer is kept that would have to be
  // cleared.
  target->attachObserver(&watch_);
}

// The watch is detached by the target's removal, so the reference never points at a context
// that is gone.
Ctx* CtxRefComp::getReferenceCtx() const {
  // The cast holds because the watch is only ever attached to a Ctx, in the constructor. A null
  // subject stays null.
  return static_cast<Ctx*>(watch_.getSubject());
}

GotoComp::GotoComp(Network& network) : Component(network) {
  insertPort(true, PortKind::Data, {});
}

FromComp::FromComp(Network& network) : Component(network) {
  insertPort(false, PortKind::Data, {});
}

BufferComp::BufferComp(Network& network) : Component(network) {
  insertPort(true, PortKind::Data, {});
  insertPort(false, PortKind::Data, {});
}

}  // namespace qor

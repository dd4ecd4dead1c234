// A context and its networks.
#include "ir/ctx.h"

#include "ir/refusal.h"

namespace qor {

// Makes the networks of a context, guards the choice of its top network, and announces the
// context's end to everything in it.
Ctx::~Ctx() = default;

void Ctx::setTopNetwork(Network* network) {
  if (network && network->getCtx() != this)
    detail::refuse("NotInContext", "the network is not one of context " + name_);
  top_ = network;
}

Network* Ctx::newNetwork() {
  return createNetwork(0, 0, {});
}

Network* Ctx::createNetwork(int reserved1, int reserved2, const std::string& name) {
  if (reserved1 != 0 || reserved2 != 0 || dying_) return nullptr;
  // The size before the insertion is the new network's index, so the first gets 0;
  // Network::nextNetwork relies on this.
  networks_.push_back(std::unique_ptr<Network>(new Network(this, networks_.size(), name)));
  return networks_.back().get();
}

void Ctx::notifyDeletedAll() {
  // Set before anyone is told, so that an observer can neither add a network nor remove elements
  // while the loop below runs.
  dying_ = true;
  notifyDeleted();
  for (const auto& network : networks_)
    network->notifyDeletedAll();
}

}  // namespace qor

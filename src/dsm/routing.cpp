// Connections across subsystem levels: from a source port up to the lowest network that
// holds both ends through new (or reused) output ports, then down to the receiver through new
// (or reused) input ports, each step made in the context and written as command lines.
#include "dsm/action_routes.h"
#include "dsm/eliminator.h"
#include "ir/qor.h"

namespace kr_qor {

namespace {

/// The lowest network that holds both `a` and `b` (each being its own holder).
const qor::Network* commonNetwork(const qor::Network* a, const qor::Network* b) {
  auto depth = [](const qor::Network* n) {
    int d = 0;
    for (const qor::Component* i = n->getFirstInstance(); i != nullptr;
         i = i->getNetwork()->getFirstInstance())
      ++d;
    return d;
  };
  auto up = [](const qor::Network* n) {
    const qor::Component* i = n->getFirstInstance();
    return i == nullptr ? nullptr : i->getNetwork();
  };
  int da = depth(a);
  int db = depth(b);
  for (; da > db; --da)
    a = up(a);
  for (; db > da; --db)
    b = up(b);
  while (a != b && a != nullptr && b != nullptr) {
    a = up(a);
    b = up(b);
  }
  return a == b ? a : nullptr;
}

/// `c`, then the instance of each network above it, up to the element that lies in `common`,
/// in place of what `chain` held.
void chainUpTo(qor::Component* c, const qor::Network* common, std::vector<qor::Component*>& chain) {
  chain.assign(1, c);
  while (chain.back()->getNetwork() != common) {
    qor::Component* up = chain.back()->getNetwork()->getFirstInstance();
    if (up == nullptr) break;
    chain.push_back(up);
  }
}

}  // namespace

void DSMEliminator::connectAcrossLevels(qor::Port* src, qor::Port* dst) {
  qor::Component* source = src->getOwner();
  qor::Component* receiver = dst->getOwner();
  const bool created = createdComps_.contains(receiver);
  // The ends meet in the lowest network that holds the two ports; an instance's own port
  // lies outside the instance's network.
  const qor::Network* common = commonNetwork(source->getNetwork(), receiver->getNetwork());
  // The two chains live in the eliminator, since every connection needs them: nothing on the
  // way connects again.
  chainUpTo(source, common, upChain_);
  chainUpTo(receiver, common, downChain_);
  routeUp(src, common, upChain_, created);
  routeDown(src, common, downChain_);
  if (src->getSignal() == nullptr) state_.makeSignal(src->getOwner()->getNetwork(), src);
  src->getSignal()->addReceiver(dst);
  state_.noteReceiver(dst);
  emitAddLine(src, dst);
}

void DSMEliminator::routeUp(qor::Port*& src, const qor::Network* common,
                            const std::vector<qor::Component*>& chain, bool created) {
  // A Merge that the elimination made takes its inputs through a copy of the value, made in
  // the outermost subsystem of the way that runs its own blocks: a copy in a virtual one
  // would run in every step, and the Merge would take it for the value of this step.
  std::size_t lastHop = chain.size();
  std::size_t lastSolid = chain.size();
  for (std::size_t k = 0; created && k < chain.size(); ++k) {
    const qor::Network* inner = chain[k]->getNetwork();
    const qor::Component* instance = inner->getFirstInstance();
    if (inner == common || instance == nullptr) continue;
    lastHop = k;
    if (!dsmIsVirtualSubsystem(instance)) lastSolid = k;
  }
  const std::size_t copyAt = lastSolid != chain.size() ? lastSolid : lastHop;
  for (std::size_t k = 0; k < chain.size(); ++k) {
    qor::Component* c = chain[k];
    qor::Network* inner = c->getNetwork();
    if (inner == common) continue;
    qor::Component* instance = inner->getFirstInstance();
    if (instance == nullptr) return;
    const bool convert = k == copyAt;
    if (src->getSignal() == nullptr) state_.makeSignal(src->getOwner()->getNetwork(), src);

    if (!convert) {
      // One source leaves a subsystem through one port.
      if (const qor::Port* reused = state_.networkPortReceiver(src->getSignal())) {
        src = instance->getOutPort(reused->getIndex());
        continue;
      }
    }

    const std::string name = state_.claimName(inner, "Out" + std::to_string(inner->getNumOut() + 1));
    qor::Port* out = inner->addOutPort(name);
    state_.notePort(out);
    if (convert) {
      qor::Component* copy = addSignalConversion(inner, src->getSignal()->getDriver()->getOwner());
      src->getSignal()->addReceiver(copy->getInPort(0));
      emitAddLine(src, copy->getInPort(0));
      src = copy->getOutPort(0);
      state_.makeSignal(inner, src);
    }
    emitAddOutport(inner, name, src->getOwner());
    src->getSignal()->addReceiver(out);
    state_.noteReceiver(out);
    emitAddLine(src, out);
    src = instance->addOutPort(name);
  }
}

void DSMEliminator::routeDown(qor::Port*& src, const qor::Network* common,
                              const std::vector<qor::Component*>& chain) {
  // The levels from the outermost one in; the receiver itself is no level.
  for (std::size_t k = chain.size(); k-- > 1;) {
    qor::Component* level = chain[k];
    if (level->getNetwork() != common && k + 1 == chain.size())
      break;  // the chain never met the common network
    auto* instance = static_cast<qor::NetworkInstComp*>(level);
    qor::Network* inner = instance->getReferenceNetwork();

    qor::Signal* signal = src->getSignal();
    qor::Component* owner = src->getOwner();
    if (owner->isNetworkInstance() && owner == level->getNetwork()->getFirstInstance() &&
        !src->isNetworkPort()) {
      // The source is an output of the subsystem that holds this level: its value inside.
      const qor::Port* inside =
          static_cast<qor::NetworkInstComp*>(owner)->getReferenceNetwork()->getOutPort(src->getIndex());
      signal = inside == nullptr ? nullptr : inside->getSignal();
    }
    if (signal == nullptr) signal = state_.makeSignal(owner->getNetwork(), src);

    if (const qor::Port* reused = state_.instanceReceiver(signal, level)) {
      src = inner->getInPort(reused->getIndex());
      continue;
    }

    const std::string name = state_.claimName(inner, "In" + std::to_string(inner->getNumIn() + 1));
    qor::Port* networkIn = inner->addInPort(name);
    state_.notePort(networkIn);
    qor::Port* instanceIn = level->addInPort(name);
    emitAddInport(inner, name, chain[k - 1]);
    qor::Port* driver = signal->getDriver();
    signal->addReceiver(instanceIn);
    state_.noteReceiver(instanceIn);
    emitAddLine(driver, instanceIn);
    src = networkIn;
  }
}

}  // namespace kr_qor

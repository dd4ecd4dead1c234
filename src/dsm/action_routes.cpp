// Following action signals through virtual subsystems and Goto/From pairs, both ways.
#include "dsm/action_routes.h"

#include <algorithm>
#include <cstring>

#include "dsm/flat_table.h"
#include "dsm/params.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

/// A route longer than this runs in a circle.
constexpr int kRouteLimit = 10000;

bool isClass(const qor::Component* c, const char* name) {
  return std::strcmp(c->getClassName(), name) == 0;
}

// Either sign is enough: the class name also recognises components that have no source block to
// give a type.
bool isGoto(const qor::Component* c) {
  return isClass(c, "goto_comp") || getCompType(c) == KRBLK_Goto;
}

bool isFrom(const qor::Component* c) {
  return isClass(c, "from_comp") || getCompType(c) == KRBLK_From;
}

/// True when `inner` is `outer` or lies inside it.
bool within(const qor::Network* inner, const qor::Network* outer) {
  // Climbs through first instances towards the top. If C is instantiated in B and B in A,
  // within(C, A) goes C, B, A and is true, while within(A, C) runs out at the top and is false.
  for (const qor::Network* n = inner; n != nullptr;) {
    if (n == outer) return true;
    const qor::Component* instance = n->getFirstInstance();
    n = instance == nullptr ? nullptr : instance->getNetwork();
  }
  return false;
}

}  // namespace

bool dsmIsVirtualSubsystem(const qor::Component* c) {
  // The source is tested before the handle is resolved, so a component without a block counts as
  // nonvirtual and stops a route.
  if (c == nullptr || !c->isNetworkInstance() || c->getSource() == -1.0) return false;
  const KRBlock* block = KRBlock::Handle2Block(c->getSource(), false);
  return block != nullptr && block->getBlockType() == KRBLK_SubSystem &&
         static_cast<const SubsystemBlock*>(block)->getSubsystemType() == KR_SS_VIRTUAL;
}

DSMActionRoutes::DSMActionRoutes(qor::Ctx* ctx, DSMParamCache& params) : ctx_(ctx), params_(params) {}

std::string DSMActionRoutes::tagOf(const qor::Component* c) {
  // A component without a source block carries its tag as a property; the others have it read from
  // the block's parameter.
  if (c->getSource() == -1.0) return c->getPropertyValueString("GotoTag");
  return params_.text(c->getSource(), "GotoTag");
}

void DSMActionRoutes::indexTags() {
  indexed_ = true;
  // Entries follow network order, then component order, and branchesOn follows matching Froms in
  // that order.
  for (const qor::Network* n = ctx_->getFirstNetwork(); n != nullptr; n = n->nextNetwork()) {
    for (auto it = n->comps_begin(); it != n->comps_end(); ++it) {
      const qor::Component* c = *it;
      if (c == nullptr) break;
      if (isGoto(c)) gotos_[tagOf(c)].push_back(c);
      if (isFrom(c)) froms_[tagOf(c)].push_back(c);
    }
  }
}

const qor::Component* DSMActionRoutes::gotoSeenBy(const qor::Component* from) {
  if (!indexed_) indexTags();
  const auto found = gotos_.find(tagOf(from));
  if (found == gotos_.end()) return nullptr;
  const qor::Network* here = from->getNetwork();
  std::vector<const qor::Component*> seen;
  for (const qor::Component* g : found->second) {
    // A Goto without a source block has no parameter to read and counts as visible everywhere.
    const std::string visibility =
        g->getSource() == -1.0 ? "global" : params_.text(g->getSource(), "TagVisibility");
    // A Goto beside the From is visible whatever its setting. A scoped one also serves networks
    // nested below its own.
    const bool visible = visibility == "global" || g->getNetwork() == here ||
                         (visibility == "scoped" && within(here, g->getNetwork()));
    if (visible) seen.push_back(g);
  }
  // Of several, the one beside the From.
  if (seen.size() > 1)
    std::erase_if(seen, [here](const qor::Component* g) { return g->getNetwork() != here; });
  // One Goto in this network and a global one elsewhere give the local one. Two global ones
  // elsewhere are both erased, and two local ones both remain; either way the answer is null.
  return seen.size() == 1 ? seen.front() : nullptr;
}

// Walks upstream from the last input, one boundary or Goto/From pair per step, until a driver is
// an ordinary component. The step limit turns a circular route into null.
const qor::Port* DSMActionRoutes::controlOutputOf(const qor::Component* instance) {
  if (instance == nullptr || instance->getNumIn() == 0) return nullptr;
  const qor::Port* port = instance->getInPort(instance->getNumIn() - 1);
  for (int step = 0; step < kRouteLimit; ++step) {
    const qor::Signal* signal = port->getSignal();
    const qor::Port* driver = signal == nullptr ? nullptr : signal->getDriver();
    if (driver == nullptr) return nullptr;
    if (driver->isNetworkPort()) {
      // An Inport of the subsystem: the signal comes from outside its block.
      const qor::Component* outer = driver->getOwner()->getNetwork()->getFirstInstance();
      // Port indexes match across the boundary: the inner network's input 1 continues at input 1
      // of the instance outside. An index the instance lacks ends the route.
      if (!dsmIsVirtualSubsystem(outer) || driver->getIndex() >= outer->getNumIn()) return nullptr;
      port = outer->getInPort(driver->getIndex());
      continue;
    }
    const qor::Component* owner = driver->getOwner();
    if (owner->isNetworkInstance()) {
      // An output of a subsystem: the signal comes from inside it.
      if (!dsmIsVirtualSubsystem(owner)) return nullptr;
      const qor::Network* inner = static_cast<const qor::NetworkInstComp*>(owner)->getReferenceNetwork();
      if (inner == nullptr || driver->getIndex() >= inner->getNumOut()) return nullptr;
      port = inner->getOutPort(driver->getIndex());
      continue;
    }
    if (isFrom(owner)) {
      const qor::Component* source = gotoSeenBy(owner);
      if (source == nullptr || source->getNumIn() == 0) return nullptr;
      port = source->getInPort(0);
      continue;
    }
    const double handle = owner->getSource();
    const std::string type =
        handle == -1.0 ? owner->getPropertyValueString("BlockType") : params_.text(handle, "BlockType");
    // The port itself is returned, not just its block, so the caller can tell which output of the
    // control block it is.
    return type == "If" || type == "SwitchCase" ? driver : nullptr;
  }
  return nullptr;
}

// The downstream counterpart of controlOutputOf. It keeps a stack of signals still to be searched,
// and the set of seen signals ends circular routes, so no step limit is needed.
std::vector<qor::Component*> DSMActionRoutes::branchesOn(const qor::Component* control, int i) {
  std::vector<qor::Component*> branches;
  DSMFlatSet<const qor::Signal*> seen;
  std::vector<const qor::Signal*> pending;
  auto follow = [&](const qor::Port* p) {
    if (p != nullptr && p->getSignal() != nullptr && seen.insert(p->getSignal()))
      pending.push_back(p->getSignal());
  };
  follow(control->getOutPort(i));
  // Depth first, receivers in order, so that the branches come in the order of their lines.
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    const qor::Signal* signal = pending.back();
    pending.pop_back();
    // Marks where this signal's own finds begin, so that the reversal below leaves older entries
    // in place.
    const std::size_t before = pending.size();
    for (const qor::Port* r = signal->getFirstReceiver(); r != nullptr; r = r->getNextPort()) {
      const qor::Component* owner = r->getOwner();
      if (r->isNetworkPort()) {
        // An Outport of a virtual subsystem: on along the subsystem's output outside.
        const qor::Component* outer = owner->getNetwork()->getFirstInstance();
        if (dsmIsVirtualSubsystem(outer) && r->getIndex() < outer->getNumOut())
          follow(outer->getOutPort(r->getIndex()));
      } else if (r->isSubsystemAction() && owner->isNetworkInstance()) {
        // Several routes may lead to the same subsystem; it is listed once, at the place where it
        // was first met. An action input ends its route, since this case is tested before the
        // virtual one.
        if (std::find(branches.begin(), branches.end(), owner) == branches.end())
          branches.push_back(const_cast<qor::Component*>(owner));
      } else if (dsmIsVirtualSubsystem(owner)) {
        const qor::Network* inner = static_cast<const qor::NetworkInstComp*>(owner)->getReferenceNetwork();
        if (inner != nullptr && r->getIndex() < inner->getNumIn()) follow(inner->getInPort(r->getIndex()));
      } else if (isGoto(owner)) {
        // The map of Froms is read directly here, possibly before any call to gotoSeenBy has built
        // it.
        if (!indexed_) indexTags();
        const auto froms = froms_.find(tagOf(owner));
        if (froms == froms_.end()) continue;
        // Sharing a tag is not enough. Asking from the From's side applies the same visibility
        // rules as the upstream walk, so both directions agree on the pairs.
        for (const qor::Component* from : froms->second)
          if (gotoSeenBy(from) == owner && from->getNumOut() > 0) follow(from->getOutPort(0));
      }
    }
    // If this signal led to s1 and then s2, the stack now ends in s1, s2; reversed, it ends in s2,
    // s1, and s1 with everything behind it is searched first.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(before), pending.end());
  }
  return branches;
}

}  // namespace kr_qor

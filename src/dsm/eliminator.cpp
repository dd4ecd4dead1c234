// The eliminator's tree: finding the memory, building the scopes of reads and writes, giving
// the branches of each If or SwitchCase block their sibling sets, and the queries on the tree.
#include "dsm/eliminator.h"

#include <algorithm>

#include "dsm/params.h"
#include "engine/block_type.h"
#include "ir/qor.h"
#include "support/path_form.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

/// The instance one level up from `c`: the first instance of the network that holds it.
qor::Component* instanceAbove(const qor::Component* c) {
  return c->getNetwork()->getFirstInstance();
}

/// The number of steps from the network of `c` up to the top network.
int depthOf(const qor::Component* c, const qor::Network* top) {
  int depth = 0;
  for (const qor::Component* x = c; x->getNetwork() != top; ++depth) {
    x = instanceAbove(x);
    // A network that no instance holds is taken as a top of its own.
    if (x == nullptr) break;
  }
  return depth;
}

}  // namespace

DSMEliminator::DSMEliminator(std::vector<qor::Component*>& components, DSMElimState& state,
                             const std::vector<std::string>& elementNames, double mode, std::size_t group)
    : state_(state), ctx_(state.ctx()), mode_(mode), elementNames_(elementNames), group_(group) {
  if (!components.empty() && getCompType(components.front()) == KRBLK_DataStoreMemory) {
    memoryComp_ = components.front();
    components.erase(components.begin());
  }
  if (components.empty()) {
    nothingToDo_ = true;
    return;
  }
  buildTree(components);
  groupActionSiblings();
  storeName_ = readStoreName();
  storePathName_ = pathForm(storeName_);
}

DSMEliminator::~DSMEliminator() = default;

namespace {

std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

std::size_t DSMEliminator::KeyHash::operator()(const MergeKey& key) const {
  std::size_t seed = std::hash<const AbstractDSMElimNode*>()(key.first);
  for (const AbstractDSMElimNode* n : key.second)
    seed = mix(seed, std::hash<const AbstractDSMElimNode*>()(n));
  return seed;
}

std::size_t DSMEliminator::KeyHash::operator()(const SelectorKey& key) const {
  return mix(std::hash<const AbstractDSMElimNode*>()(key.first), std::hash<std::string>()(key.second));
}

AbstractDSMElimNode* DSMEliminator::adopt(std::unique_ptr<AbstractDSMElimNode> node) {
  AbstractDSMElimNode* raw = node.get();
  nodes_.push_back(std::move(node));
  // The passes look for scopes alone (the root and branches, by instance); indexing every
  // read, write and made block too would fill a table as large as the model that nobody asks.
  const qor::Component* c = raw->getComponent();
  if (c == nullptr || c->isNetworkInstance()) nodeByComponent_.emplace(c, raw);
  return raw;
}

AbstractDSMElimNode* DSMEliminator::nodeFor(const qor::Component* c) const {
  if (c != nullptr && !c->isNetworkInstance()) {
    for (const auto& node : nodes_)
      if (node->getComponent() == c) return node.get();
    return nullptr;
  }
  const auto found = nodeByComponent_.find(c);
  return found == nodeByComponent_.end() ? nullptr : found->second;
}

void DSMEliminator::buildTree(const std::vector<qor::Component*>& components) {
  qor::Component* common = commonNetworkInstance(components);
  root_ = adopt(std::make_unique<DSMSubsysNode>(common, nullptr, state_.params()));
  rootNetwork_ = common == nullptr ? ctx_->getTopNetwork()
                                   : static_cast<qor::NetworkInstComp*>(common)->getReferenceNetwork();
  // Whether an instance stands for an action subsystem, asked of the host once per instance.
  std::unordered_map<const qor::Component*, bool> isBranch;

  for (qor::Component* c : components) {
    if (isUnconnected(c)) {
      isolatedComps_.push_back(c);
      continue;
    }
    std::unique_ptr<AbstractDSMElimNode> made;
    const int type = getCompType(c);
    if (type == KRBLK_DataStoreRead) {
      made = std::make_unique<DSRNode>(c, root_, state_.params());
      hasReads_ = true;
    } else if (type == KRBLK_DataStoreWrite) {
      made = std::make_unique<DSWNode>(c, root_, state_.params());
      hasWrites_ = true;
    } else {
      continue;  // the request lets nothing else through
    }
    AbstractDSMElimNode* cur = made.get();
    insertAfter(cur, nullptr);
    adopt(std::move(made));
    noteLinked(cur);

    // Up through the enclosing subsystems: each action subsystem becomes a scope (made once);
    // plain ones lend their contents to the scope around them.
    for (qor::Network* n = c->getNetwork(); n != rootNetwork_;) {
      qor::Component* instance = n->getFirstInstance();
      if (instance == nullptr) break;
      if (AbstractDSMElimNode* existing = nodeFor(instance)) {
        reparent(cur, existing);
        noteLinked(cur);
        break;
      }
      auto known = isBranch.find(instance);
      if (known == isBranch.end() || known->second) {
        auto scope = std::make_unique<DSMSubsysNode>(instance, cur->parent(), state_.params());
        const bool branch = isActionKind(scope->kind());
        isBranch.emplace(instance, branch);
        if (branch) {
          AbstractDSMElimNode* s = adopt(std::move(scope));
          interposeParent(cur, s);
          noteLinked(s);
          noteLinked(cur);
          cur = s;
        }
      }
      n = instance->getNetwork();
    }
  }
}

qor::Component* DSMEliminator::controlBlockOf(const AbstractDSMElimNode* branch) {
  const qor::Component* c = branch->getComponent();
  if (c == nullptr || c->getNumIn() == 0) return nullptr;
  const qor::Signal* signal = c->getInSignal(c->getNumIn() - 1);
  const qor::Port* driver = signal == nullptr ? nullptr : signal->getDriver();
  return driver == nullptr || driver->isNetworkPort() ? nullptr : driver->getOwner();
}

int DSMEliminator::controlOutputOf(const AbstractDSMElimNode* branch) {
  const qor::Component* c = branch->getComponent();
  if (c == nullptr || c->getNumIn() == 0) return -1;
  const qor::Signal* signal = c->getInSignal(c->getNumIn() - 1);
  const qor::Port* driver = signal == nullptr ? nullptr : signal->getDriver();
  return driver == nullptr ? -1 : driver->getIndex();
}

qor::Component* DSMEliminator::actionBranchOn(const qor::Component* control, int i) {
  const qor::Signal* signal = control->getOutSignal(i);
  if (signal == nullptr) return nullptr;
  // Only an action subsystem is a branch; a Terminator on the output is none.
  for (const qor::Port* r = signal->getFirstReceiver(); r != nullptr; r = r->getNextPort())
    if (r->isSubsystemAction() && !r->isNetworkPort() && r->getOwner()->isNetworkInstance())
      return r->getOwner();
  return nullptr;
}

void DSMEliminator::groupActionSiblings() {
  DSMNodeList work;
  for (const auto& node : nodes_)
    if (isActionKind(node->kind())) work.push_back(node.get());
  std::unordered_map<const qor::Component*, std::size_t> position;
  for (std::size_t i = 0; i < work.size(); ++i)
    position.emplace(work[i]->getComponent(), i);
  std::vector<bool> taken(work.size(), false);
  std::unordered_set<const qor::Component*> grouped;

  for (std::size_t last = work.size(); last > 0;) {
    if (taken[last - 1]) {
      --last;
      continue;
    }
    AbstractDSMElimNode* n = work[last - 1];
    const qor::Component* control = controlBlockOf(n);
    DSMNodeList group;
    for (int i = 0; control != nullptr && i < control->getNumOut(); ++i) {
      qor::Component* r = actionBranchOn(control, i);
      if (r == nullptr || !grouped.insert(r).second) continue;
      const auto found = position.find(r);
      if (found != position.end()) {
        group.push_back(work[found->second]);
        taken[found->second] = true;
        continue;
      }
      auto branch = std::make_unique<DSMSubsysNode>(r, n->parent(), state_.params());
      AbstractDSMElimNode* b = branch.get();
      insertAfter(b, n);
      adopt(std::move(branch));
      noteLinked(b);
      group.push_back(b);
    }
    // A branch that is not the first action receiver of its output still ends its turn.
    if (!taken[last - 1]) {
      taken[last - 1] = true;
      grouped.insert(n->getComponent());
      group.push_back(n);
    }
    for (AbstractDSMElimNode* g : group) {
      DSMNodeList others;
      for (AbstractDSMElimNode* o : group)
        if (o != g) others.push_back(o);
      g->setSiblings(std::move(others));
    }
  }
}

std::string DSMEliminator::readStoreName() const {
  for (const auto& node : nodes_)
    if (node->kind() == dsmBlockType::Read || node->kind() == dsmBlockType::Write)
      return state_.params().text(node->handle(), "DataStoreName");
  return {};
}

qor::Network* DSMEliminator::scopeNetwork(const AbstractDSMElimNode* scope) const {
  const qor::Component* c = scope->getComponent();
  return c == nullptr ? ctx_->getTopNetwork()
                      : static_cast<const qor::NetworkInstComp*>(c)->getReferenceNetwork();
}

bool DSMEliminator::isUnconnected(const qor::Component* c) {
  for (int i = 0; i < c->getNumIn(); ++i)
    if (c->getInPort(i)->getSignal() != nullptr) return false;
  for (int i = 0; i < c->getNumOut(); ++i)
    if (c->getOutPort(i)->getSignal() != nullptr) return false;
  return true;
}

bool DSMEliminator::stopsAt(const AbstractDSMElimNode* node, Walk walk) {
  const dsmBlockType kind = node->kind();
  if (kind == dsmBlockType::Write) return true;
  if (kind == dsmBlockType::Merge) return walk != EarlierWalk;
  return isActionKind(kind) && walk != InScopeWalk;
}

AbstractDSMElimNode* DSMEliminator::skipBack(AbstractDSMElimNode* from, Walk walk) {
  if (from == nullptr || stopsAt(from, walk)) return from;
  // The marks live in the nodes, which the walk reads anyway, rather than in tables that grow
  // with the model and are looked up at random.
  const std::uint64_t version = from->parent()->walkMarks().childrenVersion[walk];
  std::vector<AbstractDSMElimNode*> passed;
  AbstractDSMElimNode* n = from;
  while (n != nullptr && !stopsAt(n, walk)) {
    const AbstractDSMElimNode::WalkMarks& marks = n->walkMarks();
    if (marks.jumpVersion[walk] == version) {
      n = marks.jumpTarget[walk];
      break;
    }
    passed.push_back(n);
    n = n->prev();
  }
  for (AbstractDSMElimNode* p : passed) {
    p->walkMarks().jumpTarget[walk] = n;
    p->walkMarks().jumpVersion[walk] = version;
  }
  return n;
}

void DSMEliminator::noteLinked(const AbstractDSMElimNode* node) {
  for (Walk walk : {EarlierWalk, LastWriterWalk, InScopeWalk})
    if (stopsAt(node, walk)) ++node->parent()->walkMarks().childrenVersion[walk];
}

AbstractDSMElimNode* DSMEliminator::findLastWriterInScope(AbstractDSMElimNode* scope,
                                                          const std::string& element) {
  for (AbstractDSMElimNode* child = skipBack(scope->getLastChild(), InScopeWalk); child != nullptr;
       child = skipBack(child->prev(), InScopeWalk)) {
    const dsmBlockType kind = child->kind();
    if (kind != dsmBlockType::Write && kind != dsmBlockType::Merge) continue;
    if (child->elementName() == element || !child->isElementWise()) return child;
  }
  return nullptr;
}

AbstractDSMElimNode* DSMEliminator::findLastWriter(AbstractDSMElimNode* scope, const std::string& element) {
  for (AbstractDSMElimNode* child = skipBack(scope->getLastChild(), LastWriterWalk); child != nullptr;
       child = skipBack(child->prev(), LastWriterWalk)) {
    const dsmBlockType kind = child->kind();
    if (kind == dsmBlockType::Write || kind == dsmBlockType::Merge) {
      if ((!element.empty() && child->elementName() == element) || !child->isElementWise()) return child;
    } else if (isActionKind(kind)) {
      if (AbstractDSMElimNode* found = findLastWriter(child, element)) return found;
    }
  }
  return nullptr;
}

int DSMEliminator::relateNodes(const AbstractDSMElimNode* a, const AbstractDSMElimNode* b) const {
  auto pathOf = [this](const AbstractDSMElimNode* n) {
    std::vector<const AbstractDSMElimNode*> path;
    for (; n != nullptr && n != root_; n = n->parent())
      path.push_back(n);
    std::reverse(path.begin(), path.end());
    return path;
  };
  const auto pa = pathOf(a);
  const auto pb = pathOf(b);
  std::size_t i = 0;
  while (i < pa.size() && i < pb.size() && pa[i] == pb[i])
    ++i;
  if (i == pa.size() || i == pb.size()) return 3;
  const AbstractDSMElimNode* x = pa[i];
  const AbstractDSMElimNode* y = pb[i];
  if (x->hasSibling(y)) return 0;
  return y == x->prev() ? 2 : 1;
}

qor::Component* DSMEliminator::commonNetworkInstance(std::vector<qor::Component*> list) const {
  const qor::Network* top = ctx_->getTopNetwork();
  // A missing component stands for the top network, which holds everything.
  if (std::find(list.begin(), list.end(), nullptr) != list.end()) return nullptr;
  std::vector<int> depths;
  depths.reserve(list.size());
  for (const qor::Component* c : list)
    depths.push_back(depthOf(c, top));
  const int least = *std::min_element(depths.begin(), depths.end());
  for (std::size_t i = 0; i < list.size(); ++i)
    for (int d = depths[i]; d > least && list[i] != nullptr; --d)
      list[i] = instanceAbove(list[i]);
  auto allEqual = [&list] {
    return std::adjacent_find(list.begin(), list.end(), std::not_equal_to<>()) == list.end();
  };
  while (!allEqual()) {
    for (qor::Component*& c : list) {
      if (c == nullptr || c->getNetwork() == top) return nullptr;
      c = instanceAbove(c);
    }
  }
  for (qor::Component* c = list.front(); c != nullptr; c = instanceAbove(c)) {
    if (state_.isMappedInstance(c)) return c;
    if (c->getNetwork() == top) return nullptr;
  }
  return nullptr;
}

AbstractDSMElimNode* DSMEliminator::commonScopeOfComponents(std::vector<qor::Component*> components) const {
  return scopeOfInstance(commonNetworkInstance(std::move(components)));
}

AbstractDSMElimNode* DSMEliminator::scopeOfInstance(qor::Component* c) const {
  const qor::Network* top = ctx_->getTopNetwork();
  if (AbstractDSMElimNode* found = nodeFor(c)) return found;
  // Up to the nearest scope; a plain subsystem on the top network lies in a root that
  // stands for the top network.
  while (c != nullptr) {
    c = c->getNetwork() == top ? nullptr : instanceAbove(c);
    if (AbstractDSMElimNode* found = nodeFor(c)) return found;
  }
  return nullptr;
}

AbstractDSMElimNode* DSMEliminator::commonScope(const AbstractDSMElimNode* a,
                                                const AbstractDSMElimNode* b) const {
  return commonScopeOfComponents({a->getComponent(), b->getComponent()});
}

}  // namespace kr_qor

// The eliminator's tree: finding the memory, building the scopes of reads and writes, giving
// the branches of each If or SwitchCase block their sibling sets, and the queries on the tree.
#include "dsm/eliminator.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "creator/names.h"
#include "dsm/params.h"
#include "engine/block.h"
#include "engine/block_type.h"
#include "ir/qor.h"
#include "services/ustring.h"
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
                             const std::vector<std::string>& elementNames, double mode, std::size_t group,
                             bool resolving)
    : state_(state),
      ctx_(state.ctx()),
      mode_(mode),
      elementNames_(elementNames),
      group_(group),
      resolving_(resolving) {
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
  // Only the passes need the branches in an order that some step runs.
  if (resolving_) checkBranchOrder();
  storeName_ = readStoreName();
  // As the creator names components: the escaped name (where a line break stands as a blank),
  // in path form.
  storePathName_ = pathForm(escape_text(krsvToUString(storeName_)));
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
  if (c == nullptr || c->isNetworkInstance()) {
    const auto [slot, made] = nodeByComponent_.insert(c);
    if (made) *slot = raw;
  }
  return raw;
}

AbstractDSMElimNode* DSMEliminator::nodeFor(const qor::Component* c) const {
  if (c != nullptr && !c->isNetworkInstance()) {
    for (const auto& node : nodes_)
      if (node->getComponent() == c) return node.get();
    return nullptr;
  }
  AbstractDSMElimNode* const* found = nodeByComponent_.find(c);
  return found == nullptr ? nullptr : *found;
}

namespace {

/// True for an instance whose last input is an action port: an action subsystem.
bool isActionSubsystem(const qor::Component* c) {
  return c != nullptr && c->isNetworkInstance() && c->getNumIn() > 0 &&
         c->getInPort(c->getNumIn() - 1)->isSubsystemAction();
}

/// True when `c` lies in the network of the instance `root` or below it (null: the top).
bool lies(const qor::Component* c, const qor::Component* root) {
  if (root == nullptr) return true;
  const qor::Network* inside = static_cast<const qor::NetworkInstComp*>(root)->getReferenceNetwork();
  for (const qor::Component* x = c; x != nullptr; x = instanceAbove(x))
    if (x->getNetwork() == inside) return true;
  return false;
}

}  // namespace

void DSMEliminator::refuse(const std::string& why) const {
  throw std::invalid_argument("argument 1 (the stores), group " + std::to_string(group_) + ": " + why);
}

qor::Component* DSMEliminator::rootInstanceFor(const std::vector<qor::Component*>& components) {
  qor::Component* root = commonNetworkInstance(components);
  for (bool lifted = true; lifted;) {
    lifted = false;
    // A Delay in a subsystem whose Action Port resets its states would start again each time
    // the subsystem runs again, where the store keeps its value: the root stands above it.
    // A store whose memory lies in that subsystem starts again with it, as the Delay does.
    for (qor::Component* x = root; x != nullptr; x = instanceAbove(x)) {
      if (!isActionSubsystem(x) || x->getSource() == -1.0) continue;
      if (memoryComp_ != nullptr && lies(memoryComp_, x)) continue;
      const auto* block = static_cast<const SubsystemBlock*>(KRBlock::Handle2Block(x->getSource(), false));
      const KRBlock* port = block == nullptr ? nullptr : block->getActionPortBlock();
      if (port == nullptr || state_.params().text(port->getHandle(), "InitializeStates") != "reset") continue;
      root = instanceAbove(x);
      lifted = true;
    }
    // The If or SwitchCase block of every branch lies where the root's Merges can reach it.
    for (const qor::Component* c : components) {
      for (const qor::Component* x = instanceAbove(c); x != nullptr && x != root; x = instanceAbove(x)) {
        if (!isActionSubsystem(x)) continue;
        const qor::Port* out = state_.routes().controlOutputOf(x);
        if (out == nullptr || lies(out->getOwner(), root)) continue;
        const std::array<qor::Component*, 2> both{out->getOwner(), root};
        root = commonInstanceOf(std::span(both.data(), root == nullptr ? 1 : 2));
        lifted = true;
      }
    }
  }
  return root;
}

void DSMEliminator::buildTree(const std::vector<qor::Component*>& components) {
  qor::Component* common = rootInstanceFor(components);
  root_ = adopt(std::make_unique<DSMSubsysNode>(common, nullptr, state_.params()));
  rootNetwork_ = common == nullptr ? ctx_->getTopNetwork()
                                   : static_cast<qor::NetworkInstComp*>(common)->getReferenceNetwork();
  // Whether an instance stands for an action subsystem, asked of the host once per instance.
  DSMFlatTable<const qor::Component*, bool> isBranch;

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
      const bool* known = isBranch.find(instance);
      if (known == nullptr || *known) {
        auto scope =
            std::make_unique<DSMSubsysNode>(instance, cur->parent(), state_.params(), &state_.routes());
        const bool branch = isActionKind(scope->kind());
        // Taken for a plain subsystem, its contents would seem to run in every step.
        if (resolving_ && !branch && isActionSubsystem(instance))
          refuse("block " + dsmQuotedBlock(c) + " lies in the action subsystem " + dsmQuotedBlock(instance) +
                 ", whose action input comes from no If or SwitchCase output along lines, virtual subsystems "
                 "and Goto/From pairs");
        if (const auto [slot, first] = isBranch.insert(instance); first) *slot = branch;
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

qor::Component* DSMEliminator::controlBlockOf(const AbstractDSMElimNode* branch) const {
  if (const BranchPlace* known = placeOfBranch_.find(branch)) return known->control;
  const qor::Port* out = state_.routes().controlOutputOf(branch->getComponent());
  return out == nullptr ? nullptr : out->getOwner();
}

qor::Component* DSMEliminator::actionBranchOn(const qor::Component* control, int i) const {
  const std::vector<qor::Component*> branches = state_.routes().branchesOn(control, i);
  return branches.empty() ? nullptr : branches.front();
}

DSMEliminator::BranchPlace DSMEliminator::placeOf(const AbstractDSMElimNode* branch) const {
  const BranchPlace* known = placeOfBranch_.find(branch);
  return known == nullptr ? BranchPlace{} : *known;
}

void DSMEliminator::notePlace(AbstractDSMElimNode* branch, BranchPlace place) {
  placeOfBranch_[branch] = place;
  if (place.control != nullptr) branchesOfControl_[place.control].push_back(branch);
}

bool DSMEliminator::onOneOutput(const AbstractDSMElimNode* a, const AbstractDSMElimNode* b) const {
  const BranchPlace pa = placeOf(a);
  const BranchPlace pb = placeOf(b);
  return a != b && pa.control != nullptr && pa.control == pb.control && pa.output == pb.output;
}

void DSMEliminator::groupActionSiblings() {
  DSMNodeList work;
  for (const auto& node : nodes_)
    if (isActionKind(node->kind())) work.push_back(node.get());
  DSMFlatTable<const qor::Component*, std::size_t> position;
  position.reserve(work.size());
  for (std::size_t i = 0; i < work.size(); ++i)
    if (const auto [slot, made] = position.insert(work[i]->getComponent()); made) *slot = i;
  std::vector<bool> taken(work.size(), false);
  DSMFlatSet<const qor::Component*> grouped;

  for (std::size_t last = work.size(); last > 0;) {
    if (taken[last - 1]) {
      --last;
      continue;
    }
    AbstractDSMElimNode* n = work[last - 1];
    const qor::Port* chosenBy = state_.routes().controlOutputOf(n->getComponent());
    qor::Component* control = chosenBy == nullptr ? nullptr : chosenBy->getOwner();
    DSMNodeList group;
    std::vector<int> outputs;
    for (int i = 0; control != nullptr && i < control->getNumOut(); ++i) {
      // Every subsystem that the output reaches is a branch of it; those of one output run
      // one after the other in the step in which it is chosen.
      for (qor::Component* r : state_.routes().branchesOn(control, i)) {
        if (!grouped.insert(r)) continue;
        AbstractDSMElimNode* member = nullptr;
        if (const std::size_t* found = position.find(r)) {
          member = work[*found];
          taken[*found] = true;
        } else {
          auto branch = std::make_unique<DSMSubsysNode>(r, n->parent(), state_.params(), &state_.routes());
          member = branch.get();
          insertAfter(member, n);
          adopt(std::move(branch));
          noteLinked(member);
        }
        group.push_back(member);
        outputs.push_back(i);
      }
    }
    // A branch that its block's routes do not reach still ends its turn.
    if (!taken[last - 1]) {
      taken[last - 1] = true;
      grouped.insert(n->getComponent());
      group.push_back(n);
      outputs.push_back(chosenBy == nullptr ? -1 : chosenBy->getIndex());
    }
    for (std::size_t g = 0; g < group.size(); ++g) {
      DSMNodeList others;
      for (std::size_t o = 0; o < group.size(); ++o)
        if (outputs[o] != outputs[g]) others.push_back(group[o]);
      group[g]->setSiblings(std::move(others));
      notePlace(group[g], {control, outputs[g]});
    }
  }
}

void DSMEliminator::checkBranchOrder() const {
  for (const auto& node : nodes_) {
    const AbstractDSMElimNode* scope = node.get();
    if (scope != root_ && !isActionKind(scope->kind())) continue;
    DSMNodeList children;
    for (AbstractDSMElimNode* child = scope->getFirstChild(); child != nullptr; child = child->next())
      children.push_back(child);
    // Each block's branches stand together; the first of another kind between two of them
    // is what the order puts in the middle of that block's step.
    DSMFlatTable<const qor::Component*, std::size_t> lastOf;
    for (std::size_t i = 0; i < children.size(); ++i)
      if (const qor::Component* control = placeOf(children[i]).control) lastOf[control] = i;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const qor::Component* control = placeOf(children[i]).control;
      if (control == nullptr) continue;
      for (std::size_t k = i + 1; k < lastOf[control]; ++k) {
        if (placeOf(children[k]).control == control) continue;
        const AbstractDSMElimNode* between = children[k];
        while (between->getFirstChild() != nullptr)
          between = between->getFirstChild();
        refuse("the order puts block " + dsmQuotedBlock(between->getComponent()) +
               " between two branches of " + dsmQuotedBlock(control) +
               ", which runs its branches in its own step");
      }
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
  const std::uint32_t version = from->parent()->walkMarks().childrenVersion[walk];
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

qor::Component* DSMEliminator::commonNetworkInstance(std::vector<qor::Component*> components) const {
  return commonInstanceOf(components);
}

qor::Component* DSMEliminator::commonInstanceOf(std::span<qor::Component* const> components) const {
  const qor::Network* top = ctx_->getTopNetwork();
  // A missing component stands for the top network, which holds everything.
  if (std::find(components.begin(), components.end(), nullptr) != components.end()) return nullptr;
  // The entries climb in buffers that the eliminator keeps: nearly every Merge and connection
  // asks this.
  std::vector<qor::Component*>& list = commonList_;
  list.assign(components.begin(), components.end());
  std::vector<int>& depths = commonDepths_;
  depths.clear();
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
  return scopeOfInstance(commonInstanceOf(components));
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
  const std::array<qor::Component*, 2> both{a->getComponent(), b->getComponent()};
  return scopeOfInstance(commonInstanceOf(both));
}

}  // namespace kr_qor

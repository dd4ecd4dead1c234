// Node construction (the kind of a node follows from its component) and the four operations
// that change the shape of the tree.
#include "dsm/nodes.h"

#include <algorithm>

#include "dsm/action_routes.h"
#include "dsm/params.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

/// True when the block has an action input. The block's own ports say so as the "Ports"
/// counts would.
bool hasActionPort(double handle) {
  // A handle that resolves to no block gives false, so `computeNodeType` then takes the subsystem
  // for a plain `Subsystem` and never looks for a control block.
  const KRBlock* block = KRBlock::Handle2Block(handle, false);
  if (block == nullptr) return false;
  for (int i = 0; i < block->getNumInputPorts(); ++i)
    if (block->getInputPort(i)->getKind() == KR_PORT_ACTION) return true;
  return false;
}

}  // namespace

AbstractDSMElimNode::AbstractDSMElimNode(qor::Component* component, AbstractDSMElimNode* parent,
                                         DSMParamCache& params, DSMActionRoutes* routes)
    : component_(component),
      handle_(-1.0),
      parent_(parent),
      synthetic_(component != nullptr && component->getSource() == -1.0) {
  // Runs once the initializer list has set `component_`, `parent_` and `synthetic_`, which it
  // reads. `handle_` is still -1.0 at this point, so the classification has to ask the component
  // for its source instead.
  kind_ = computeNodeType(params, routes);
  if (component_ != nullptr) handle_ = component_->getSource();
}

AbstractDSMElimNode::~AbstractDSMElimNode() = default;

const std::string& AbstractDSMElimNode::elementName() const {
  // Static, because the function returns a reference that must outlive the call when the node has
  // no name.
  static const std::string none;
  const std::string* name = getElementName();
  return name == nullptr ? none : *name;
}

AbstractDSMElimNode* AbstractDSMElimNode::firstSource() {
  DSMNodeList* sources = getSrcNodes();
  return sources == nullptr || sources->empty() ? nullptr : sources->front();
}

dsmBlockType AbstractDSMElimNode::computeNodeType(DSMParamCache& params, DSMActionRoutes* routes) const {
  // What the elimination made says what it is; its blocks are not asked.
  if (synthetic_) return dsmBlockTypeOfText(component_->getPropertyValueString("DSMNodeType"));
  // Tested before the component, since a root may have none: a null component gives `Root` without
  // a parent, but `Other` below one.
  if (parent_ == nullptr) return dsmBlockType::Root;
  if (component_ == nullptr) return dsmBlockType::Other;
  if (!component_->isNetworkInstance()) {
    // Asked before the block type, so a component that reports a unit delay becomes `Delay`
    // whatever block stands behind it.
    if (component_->isUnitDelay()) return dsmBlockType::Delay;
    switch (getCompType(component_)) {
      case KRBLK_DataStoreRead:
        return dsmBlockType::Read;
      case KRBLK_DataStoreWrite:
        return dsmBlockType::Write;
      case KRBLK_DataStoreMemory:
        return dsmBlockType::Memory;
      case KRBLK_Merge:
        return dsmBlockType::Merge;
      default:
        return dsmBlockType::Other;
    }
  }
  if (getCompType(component_) != KRBLK_SubSystem) return dsmBlockType::Other;
  if (!hasActionPort(component_->getSource())) return dsmBlockType::Subsystem;
  return actionKind(params, routes);
}

dsmBlockType AbstractDSMElimNode::actionKind(DSMParamCache& params, DSMActionRoutes* routes) const {
  // The action port is the instance's last input; the block whose output reaches it decides.
  const qor::Port* driver = nullptr;
  // With `routes` given, their answer is final: a null driver from them is not looked up again
  // along the input line and ends as `Other`.
  if (routes != nullptr) {
    driver = routes->controlOutputOf(component_);
  } else {
    const int n = component_->getNumIn();
    const qor::Signal* signal = n > 0 ? component_->getInSignal(n - 1) : nullptr;
    driver = signal == nullptr ? nullptr : signal->getDriver();
  }
  if (driver == nullptr || driver->isNetworkPort()) return dsmBlockType::Other;
  const qor::Component* control = driver->getOwner();
  const int i = driver->getIndex();
  const int m = control->getNumOut();
  // `text` returns a copy, whose life this reference extends, so the further `params.text` calls
  // below cannot disturb it.
  const std::string& type = params.text(control->getSource(), "BlockType");
  if (type == "If") {
    // Output 0 is settled before the else test. With "ShowElse" on and three outputs, index 0 is
    // `If`, 1 is `ElseIf` and 2 is `Else`; with it off, index 2 is `ElseIf` too.
    if (i == 0) return dsmBlockType::If;
    const bool elseShown = params.text(control->getSource(), "ShowElse") == "on";
    return elseShown && i == m - 1 ? dsmBlockType::Else : dsmBlockType::ElseIf;
  }
  if (type == "SwitchCase") {
    // Unlike for an If block, index 0 has no fixed meaning: when the default is the only output, i
    // = 0 equals m - 1 = 0 and gives `SwitchDefault`.
    const bool defaultShown = params.text(control->getSource(), "ShowDefaultCase") == "on";
    return defaultShown && i == m - 1 ? dsmBlockType::SwitchDefault : dsmBlockType::SwitchCase;
  }
  return dsmBlockType::Other;
}

DSMRWNode::DSMRWNode(qor::Component* component, AbstractDSMElimNode* parent, DSMParamCache& params)
    : AbstractDSMElimNode(component, parent, params) {
  // Must come before the name, because `computeElementName` reads `elementWise_` and returns an
  // empty name when it is false. A later `setElementWise` changes the flag alone and leaves the
  // name as found here.
  elementWise_ = computeElementWise(params);
  elementName_ = computeElementName(params);
}

bool DSMRWNode::computeElementWise(DSMParamCache& params) const {
  if (kind() != dsmBlockType::Read && kind() != dsmBlockType::Write) return false;
  if (getComponent()->getSource() == -1.0)
    return getComponent()->getPropertyValueString("DSMElementWise") == "true";
  // A parameter that is empty, unreadable or only blanks means that the whole store is accessed.
  return !dsmTrimmed(params.text(handle(), "DataStoreElements")).empty();
}

std::string DSMRWNode::computeElementName(DSMParamCache& params) const {
  if ((kind() != dsmBlockType::Read && kind() != dsmBlockType::Write) || !elementWise_) return {};
  if (synthetic()) return getComponent()->getPropertyValueString("DSMElementName");
  // The engine reads an element without the blanks around it.
  return dsmTrimmed(params.text(handle(), "DataStoreElements"));
}

bool DSMSubsysNode::hasSibling(const AbstractDSMElimNode* node) const {
  return std::find(siblings_.begin(), siblings_.end(), node) != siblings_.end();
}

// Only the component is swapped: `handle()` and `synthetic()` keep describing the Delay that the
// node was built with.
qor::Component* DSMDelayNode::getComponent() const {
  return hasReplacement_ ? replacement_ : AbstractDSMElimNode::getComponent();
}

// Passing null undoes an earlier replacement, and `getComponent` gives the Delay again.
void DSMDelayNode::setReplacement(qor::Component* replacement) {
  replacement_ = replacement;
  hasReplacement_ = replacement != nullptr;
}

// The node's parent must already be set, and its own links must be null: the branch for an empty
// parent leaves them untouched. `walkMarks` are not changed here either.
void insertAfter(AbstractDSMElimNode* node, AbstractDSMElimNode* after) {
  AbstractDSMElimNode* p = node->parent();
  if (p->getFirstChild() == nullptr) {
    p->setFirstChild(node);
    p->setLastChild(node);
    return;
  }
  if (after == nullptr) after = p->getLastChild();
  node->setPrev(after);
  // The node takes over `after->next()` before that link is overwritten. Putting X after A in the
  // list A, B gives A, X, B, and the last child stays B; it moves to X only when `after` was the
  // last.
  node->setNext(after->next());
  if (after->next() != nullptr) after->next()->setPrev(node);
  after->setNext(node);
  if (p->getLastChild() == after) p->setLastChild(node);
}

// Turns the children A, N, B into A, S, B with N alone under S. The new scope must arrive without
// links, as `prev` and `next` are set only where a neighbour exists. Sibling sets are not
// adjusted.
void interposeParent(AbstractDSMElimNode* node, AbstractDSMElimNode* scope) {
  AbstractDSMElimNode* old = node->parent();
  scope->setParent(old);
  scope->setFirstChild(node);
  scope->setLastChild(node);
  node->setParent(scope);
  if (node->prev() != nullptr) {
    node->prev()->setNext(scope);
    scope->setPrev(node->prev());
    node->setPrev(nullptr);
  } else {
    // Without a neighbour on this side, the node was an end of the old parent's list, so that end
    // must now name the scope.
    old->setFirstChild(scope);
  }
  if (node->next() != nullptr) {
    node->next()->setPrev(scope);
    scope->setNext(node->next());
    node->setNext(nullptr);
  } else {
    old->setLastChild(scope);
  }
}

// Climbs the parent links, so the cost grows with depth, not with the number of children. A null
// `node` or `scope` gives false.
bool isWithin(const AbstractDSMElimNode* node, const AbstractDSMElimNode* scope) {
  for (const AbstractDSMElimNode* n = node; n != nullptr; n = n->parent())
    if (n == scope) return true;
  return false;
}

void reparent(AbstractDSMElimNode* node, AbstractDSMElimNode* newParent) {
  AbstractDSMElimNode* old = node->parent();
  // Closes the gap while the node still holds its old links. For an only child both ends of the
  // old parent become null, which `insertAfter` relies on to see an empty scope, even when
  // `newParent` is the old parent.
  if (node->prev() != nullptr) {
    node->prev()->setNext(node->next());
  } else {
    old->setFirstChild(node->next());
  }
  if (node->next() != nullptr) {
    node->next()->setPrev(node->prev());
  } else {
    old->setLastChild(node->prev());
  }
  // The parent is set and the links are cleared before `insertAfter`, which finds the list through
  // `node->parent()` and does not reset the links when that list is empty.
  node->setParent(newParent);
  node->setNext(nullptr);
  node->setPrev(nullptr);
  insertAfter(node, nullptr);
}

}  // namespace kr_qor

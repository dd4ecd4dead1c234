// The nodes of a data-store elimination tree. For one store, the tree mirrors the order in
// which its reads and writes run and the action subsystems (branches of If and SwitchCase
// blocks) that hold them; nodes also stand for the blocks that the elimination makes: reads,
// writes, Merges, Delays, Bus Selectors and Bus Creators.
//
// A scope node (the root or a branch) holds its children in execution order, linked by
// `next` and `prev`. The branches of one If or SwitchCase block are children of one scope and
// name each other in their sibling sets, which marks them as mutually exclusive. Nodes never
// own each other nor any component; the eliminator owns them all.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dsm/node_kind.h"

namespace qor {
class Component;
}

namespace kr_qor {

class AbstractDSMElimNode;
class DSMActionRoutes;
class DSMParamCache;
using DSMNodeList = std::vector<AbstractDSMElimNode*>;

/// A node of the tree. The kind, component, handle and synthetic mark are fixed when it is
/// made; its links, lists and element name change as the passes work.
class AbstractDSMElimNode {
 public:
  /// A node for `component` (null only for a root that stands for the top network) under the
  /// scope `parent` (null for the root). Reads the block behind a component that stands for a
  /// block of the diagram to find its kind; a component that the elimination made (source
  /// -1.0) is classified by its "DSMNodeType" property. The node is not linked anywhere yet.
  /// Block parameters are read through the request's `params`; the If or SwitchCase block of
  /// an action subsystem is found along `routes` (without them, by its action input's line).
  AbstractDSMElimNode(qor::Component* component, AbstractDSMElimNode* parent, DSMParamCache& params,
                      DSMActionRoutes* routes = nullptr);
  virtual ~AbstractDSMElimNode();
  AbstractDSMElimNode(const AbstractDSMElimNode&) = delete;
  AbstractDSMElimNode& operator=(const AbstractDSMElimNode&) = delete;

  dsmBlockType kind() const { return kind_; }
  /// The block handle of the component; -1.0 without component.
  double handle() const { return handle_; }
  /// The component exists and has the handle -1.0: the elimination made it.
  bool synthetic() const { return synthetic_; }

  AbstractDSMElimNode* parent() const { return parent_; }
  AbstractDSMElimNode* next() const { return next_; }
  AbstractDSMElimNode* prev() const { return prev_; }
  void setParent(AbstractDSMElimNode* node) { parent_ = node; }
  void setNext(AbstractDSMElimNode* node) { next_ = node; }
  void setPrev(AbstractDSMElimNode* node) { prev_ = node; }

  /// The component the node stands for (for a Delay followed by a Signal Specification, the
  /// Signal Specification).
  virtual qor::Component* getComponent() const { return component_; }
  /// The nodes whose value this node takes, or null for a kind without such a list.
  virtual DSMNodeList* getSrcNodes() { return nullptr; }
  /// The nodes that take this node's value, or null.
  virtual DSMNodeList* getDstNodes() { return nullptr; }
  virtual void setDstNodes(DSMNodeList&&) {}
  virtual void setSrcNodes(DSMNodeList&&) {}
  /// The bus element the node reads, writes or carries, or null for a kind without one.
  virtual const std::string* getElementName() const { return nullptr; }
  virtual void setElementName(std::string&&) {}
  virtual void setFirstChild(AbstractDSMElimNode*) {}
  virtual AbstractDSMElimNode* getFirstChild() const { return nullptr; }
  /// The last child, kept beside the first so that appending takes constant time.
  virtual void setLastChild(AbstractDSMElimNode*) {}
  virtual AbstractDSMElimNode* getLastChild() const { return nullptr; }
  virtual void setSiblings(DSMNodeList&&) {}
  /// The other branches of the same If or SwitchCase block, or null for a non-scope.
  virtual const DSMNodeList* getSiblings() const { return nullptr; }
  virtual bool hasSibling(const AbstractDSMElimNode*) const { return false; }
  virtual bool isElementWise() const { return false; }
  virtual void setElementWise(bool) {}

  /// What the eliminator's three backward walks over a scope's children keep at a node, one
  /// slot per walk: where the walk jumps to from here, and the version of the scope's children
  /// that the jump was made under (0 for none, as versions start at 1); for a scope, the
  /// version of its children, raised whenever a node that the walk stops at joins them (a few
  /// times per node at most, so 32 bits do not run over).
  struct WalkMarks {
    AbstractDSMElimNode* jumpTarget[3] = {};
    std::uint32_t jumpVersion[3] = {};
    std::uint32_t childrenVersion[3] = {1, 1, 1};
  };
  WalkMarks& walkMarks() { return walkMarks_; }

  /// The element name, empty for a node without one.
  const std::string& elementName() const;
  /// The only source, or the first one; null when there is none.
  AbstractDSMElimNode* firstSource();

 private:
  dsmBlockType computeNodeType(DSMParamCache& params, DSMActionRoutes* routes) const;
  dsmBlockType actionKind(DSMParamCache& params, DSMActionRoutes* routes) const;

  dsmBlockType kind_;
  qor::Component* component_;
  double handle_;
  AbstractDSMElimNode* parent_;
  AbstractDSMElimNode* next_ = nullptr;
  AbstractDSMElimNode* prev_ = nullptr;
  bool synthetic_;
  WalkMarks walkMarks_;
};

/// A Data Store Read or Write: whole, or one element of a bus store.
class DSMRWNode : public AbstractDSMElimNode {
 public:
  DSMRWNode(qor::Component* component, AbstractDSMElimNode* parent, DSMParamCache& params);

  const std::string* getElementName() const override { return &elementName_; }
  bool isElementWise() const override { return elementWise_; }
  void setElementWise(bool flag) override { elementWise_ = flag; }

 private:
  bool computeElementWise(DSMParamCache& params) const;
  std::string computeElementName(DSMParamCache& params) const;

  bool elementWise_;
  std::string elementName_;
};

/// A read: its one source once resolved.
class DSRNode : public DSMRWNode {
 public:
  using DSMRWNode::DSMRWNode;
  DSMNodeList* getSrcNodes() override { return &srcNodes_; }
  void setSrcNodes(DSMNodeList&& list) override { srcNodes_ = std::move(list); }

 private:
  DSMNodeList srcNodes_;
};

/// A write: the nodes that take the value it writes.
class DSWNode : public DSMRWNode {
 public:
  using DSMRWNode::DSMRWNode;
  DSMNodeList* getDstNodes() override { return &dstNodes_; }
  void setDstNodes(DSMNodeList&& list) override { dstNodes_ = std::move(list); }

 private:
  DSMNodeList dstNodes_;
};

/// The root or an action subsystem: a scope with children and, for a branch, its siblings.
class DSMSubsysNode : public AbstractDSMElimNode {
 public:
  using AbstractDSMElimNode::AbstractDSMElimNode;

  void setFirstChild(AbstractDSMElimNode* node) override { firstChild_ = node; }
  AbstractDSMElimNode* getFirstChild() const override { return firstChild_; }
  void setLastChild(AbstractDSMElimNode* node) override { lastChild_ = node; }
  AbstractDSMElimNode* getLastChild() const override { return lastChild_; }
  void setSiblings(DSMNodeList&& list) override { siblings_ = std::move(list); }
  const DSMNodeList* getSiblings() const override { return &siblings_; }
  bool hasSibling(const AbstractDSMElimNode* node) const override;
  /// Appends one sibling (a branch made later for the same control block).
  void addSibling(AbstractDSMElimNode* node) { siblings_.push_back(node); }

 private:
  AbstractDSMElimNode* firstChild_ = nullptr;
  AbstractDSMElimNode* lastChild_ = nullptr;
  DSMNodeList siblings_;
};

/// The base of the nodes of routing blocks that the elimination makes.
class DSMSigRoutingNode : public AbstractDSMElimNode {
 public:
  using AbstractDSMElimNode::AbstractDSMElimNode;
  DSMNodeList* getSrcNodes() override { return &srcNodes_; }
  DSMNodeList* getDstNodes() override { return &dstNodes_; }

 private:
  DSMNodeList srcNodes_;
  DSMNodeList dstNodes_;
};

/// A Merge of the last writers of sibling branches, in the order they were given.
class DSMMergeNode : public DSMSigRoutingNode {
 public:
  using DSMSigRoutingNode::DSMSigRoutingNode;
  const std::string* getElementName() const override { return &elementName_; }
  void setElementName(std::string&& name) override { elementName_ = std::move(name); }
  bool isElementWise() const override { return elementWise_; }
  void setElementWise(bool flag) override { elementWise_ = flag; }

 private:
  std::string elementName_;
  bool elementWise_ = false;
};

/// A Delay of one step, possibly followed by a Signal Specification that it then stands for.
class DSMDelayNode : public DSMSigRoutingNode {
 public:
  using DSMSigRoutingNode::DSMSigRoutingNode;
  qor::Component* getComponent() const override;
  const std::string* getElementName() const override { return &elementName_; }
  void setElementName(std::string&& name) override { elementName_ = std::move(name); }
  bool isElementWise() const override { return elementWise_; }
  void setElementWise(bool flag) override { elementWise_ = flag; }
  /// The Signal Specification behind the Delay; `getComponent` gives it from now on.
  void setReplacement(qor::Component* replacement);
  /// The Delay itself, whether or not a Signal Specification follows it.
  qor::Component* delayComponent() const { return AbstractDSMElimNode::getComponent(); }

 private:
  std::string elementName_;
  bool elementWise_ = false;
  bool hasReplacement_ = false;
  qor::Component* replacement_ = nullptr;
};

/// A Bus Creator that assembles a whole value from its elements.
class DSMBusCreatorNode : public DSMSigRoutingNode {
 public:
  DSMBusCreatorNode(qor::Component* component, AbstractDSMElimNode* parent, DSMParamCache& params,
                    int numInputs)
      : DSMSigRoutingNode(component, parent, params), numInputs_(numInputs) {}
  int numInputs() const { return numInputs_; }

 private:
  int numInputs_;
};

/// A Bus Selector that takes one element out of a whole value.
class DSMBusSelectorNode : public DSMSigRoutingNode {
 public:
  DSMBusSelectorNode(qor::Component* component, AbstractDSMElimNode* parent, DSMParamCache& params,
                     std::string element)
      : DSMSigRoutingNode(component, parent, params), elementName_(std::move(element)) {}
  const std::string* getElementName() const override { return &elementName_; }
  bool isElementWise() const override { return true; }

 private:
  std::string elementName_;
};

// ---- Changing the shape of the tree. Every node given has a scope as parent.

/// Links `node` into its parent's children after `after` (a child of the same parent), or at
/// the end when `after` is null. A parent without children takes the node as its only child.
void insertAfter(AbstractDSMElimNode* node, AbstractDSMElimNode* after);
/// Puts the new scope `scope` in `node`'s place among its siblings and makes `node` its only
/// child.
void interposeParent(AbstractDSMElimNode* node, AbstractDSMElimNode* scope);
/// True when `node` is `scope` or lies inside it.
bool isWithin(const AbstractDSMElimNode* node, const AbstractDSMElimNode* scope);
/// Moves `node` to the end of the children of the scope `newParent`.
void reparent(AbstractDSMElimNode* node, AbstractDSMElimNode* newParent);

}  // namespace kr_qor

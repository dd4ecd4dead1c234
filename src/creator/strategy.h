// Traversal strategies: which blocks a graph holds and which port drives each input of a block.
// The creator holds one strategy, chosen from the SourceApi of its options: graphical sources
// from the compiled diagram's topology, compiled (actual) sources, or graphical sources of the
// edited diagram. For each destination block the connect pass clones the strategy for that
// block and walks its cursors, one per input port.
#pragma once

#include <memory>
#include <vector>

#include "support/export.h"

class KRBlock;
class KRCompBD;
class krGraph;
class krPort;

namespace kr_qor {

/// The abstract strategy. A strategy made by a constructor or by `clone` has no root; the
/// creator sets the root (the compiled diagram of the diagram being built) before it asks for
/// blocks or sources. A cloned strategy is only walked with `begin` and `end`.
class KRQOR_EXPORT TraversalStrategy {
 public:
  /// A cursor over the inputs of one block: the destination input index and what drives it.
  /// Cursors read the topology of the compiled diagram that holds their block, not the
  /// strategy's root. A cursor may name a source block while `srcPortIdx` is -1 (a graphical
  /// source without an output index); such an input has no usable source.
  class KRQOR_EXPORT Ptr {
   public:
    Ptr(const KRBlock* block, int dstPortIdx) : block_(block), dst_(dstPortIdx) {}
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;

    /// The block that drives this input, or null when the input has no source.
    virtual KRBlock* block() const = 0;
    /// The engine port that drives this input, or null.
    virtual krPort* port() const = 0;
    /// The 0-based index of the driving port on its block; -1 when the input has no source.
    virtual int srcPortIdx() const = 0;
    /// The destination input index.
    virtual int dstPortIdx() const { return dst_; }
    virtual ~Ptr();
    /// Moves to the next input.
    virtual Ptr& operator++();
    /// Compares the destination input indices only, whatever the sources.
    virtual bool operator!=(const Ptr& other) const { return dst_ != other.dst_; }

   protected:
    const KRBlock* block_;
    int dst_;
  };

  /// Owns one cursor; movable, not copyable.
  class KRQOR_EXPORT Iterator {
   public:
    explicit Iterator(std::unique_ptr<Ptr> cursor) : cursor_(std::move(cursor)) {}
    Iterator(Iterator&&) noexcept = default;
    Iterator& operator=(Iterator&&) noexcept = default;
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;
    ~Iterator() = default;

    Ptr& operator*() const { return *cursor_; }
    Ptr* operator->() const { return cursor_.get(); }
    Iterator& operator++() {
      ++*cursor_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return *cursor_ != *other.cursor_; }

   private:
    std::unique_ptr<Ptr> cursor_;
  };

  TraversalStrategy() = default;
  TraversalStrategy(const TraversalStrategy&) = delete;
  TraversalStrategy& operator=(const TraversalStrategy&) = delete;

  /// A new strategy of the same class (owned by the caller) with no root, walking `block`.
  virtual std::unique_ptr<TraversalStrategy> clone(const KRBlock* block) const = 0;
  /// The block that drives input `input` of `block`, or null (also without a root).
  virtual KRBlock* getSrcBlock(const KRBlock* block, int input) const = 0;
  /// The engine port that drives input `input` of `block`, or null.
  virtual krPort* getSrcPort(const KRBlock* block, int input) const = 0;
  /// The blocks that `graph` holds, in the strategy's order; empty for a graph the strategy
  /// does not know.
  virtual std::vector<KRBlock*> getBlocks(const krGraph* graph) const = 0;
  /// Whether virtual subsystems are flattened into their enclosing network.
  virtual bool flattenVirtualSubsystem() const { return false; }
  /// A cursor at input 0 of the strategy's block.
  virtual Iterator begin() const = 0;
  /// A cursor at input n, n being the number of input ports of the strategy's block (0 for none).
  virtual Iterator end() const = 0;
  virtual ~TraversalStrategy();

  /// The compiled diagram whose topology the strategy reads; null until set.
  KRCompBD* getRoot() const { return root_; }
  void setRoot(KRCompBD* root) { root_ = root; }
  /// The block that `begin` and `end` walk; null except in a cloned strategy.
  const KRBlock* getBlock() const { return block_; }

 protected:
  explicit TraversalStrategy(const KRBlock* block) : block_(block) {}
  /// The number of inputs of the strategy's block (0 without a block).
  int inputCount() const;

 private:
  KRCompBD* root_ = nullptr;
  const KRBlock* block_ = nullptr;
};

/// Compiled (actual) sources: the search looks through virtual subsystems, post-compile
/// virtual blocks and Goto/From pairs. Flattens virtual subsystems. Blocks come from the
/// topology's hierarchy.
class KRQOR_EXPORT ActualStrategy : public TraversalStrategy {
 public:
  class Ptr;
  ActualStrategy() = default;
  std::unique_ptr<TraversalStrategy> clone(const KRBlock* block) const override;
  KRBlock* getSrcBlock(const KRBlock* block, int input) const override;
  krPort* getSrcPort(const KRBlock* block, int input) const override;
  std::vector<KRBlock*> getBlocks(const krGraph* graph) const override;
  bool flattenVirtualSubsystem() const override { return true; }
  Iterator begin() const override;
  Iterator end() const override;

 private:
  explicit ActualStrategy(const KRBlock* block) : TraversalStrategy(block) {}
};

/// Graphical sources from the compiled diagram's connectivity: a subsystem's ports are ends of
/// their own. Blocks come from the topology's hierarchy.
class GraphicalStrategy : public TraversalStrategy {
 public:
  class Ptr;
  GraphicalStrategy() = default;
  std::unique_ptr<TraversalStrategy> clone(const KRBlock* block) const override;
  KRBlock* getSrcBlock(const KRBlock* block, int input) const override;
  krPort* getSrcPort(const KRBlock* block, int input) const override;
  std::vector<KRBlock*> getBlocks(const krGraph* graph) const override;
  Iterator begin() const override;
  Iterator end() const override;

 private:
  explicit GraphicalStrategy(const KRBlock* block) : TraversalStrategy(block) {}
};

/// Graphical sources of the edited diagram, which need no compiled diagram. Blocks are those
/// of the graph as drawn.
class GraphicalContextStrategy : public TraversalStrategy {
 public:
  class Ptr;
  GraphicalContextStrategy() = default;
  std::unique_ptr<TraversalStrategy> clone(const KRBlock* block) const override;
  KRBlock* getSrcBlock(const KRBlock* block, int input) const override;
  krPort* getSrcPort(const KRBlock* block, int input) const override;
  std::vector<KRBlock*> getBlocks(const krGraph* graph) const override;
  Iterator begin() const override;
  Iterator end() const override;

 private:
  explicit GraphicalContextStrategy(const KRBlock* block) : TraversalStrategy(block) {}
};

}  // namespace kr_qor

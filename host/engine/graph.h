// The graph of a system (the root system or a subsystem) as the user edits it: its blocks in
// creation order and its full path.
#pragma once

#include <memory>
#include <vector>

#include "services/ustring.h"

class KRBlock;
class KRRootBD;

namespace krhost::engine {
struct GraphState;
}

/// The graph of one system. It belongs to its diagram (root graph) or its subsystem block.
class krGraph {
 public:
  explicit krGraph(KRRootBD* diagram, KRBlock* owner);
  ~krGraph();
  krGraph(const krGraph&) = delete;
  krGraph& operator=(const krGraph&) = delete;

  /// The root graph: the diagram's name. A subsystem's graph: the full path of the graph that
  /// holds the subsystem, "/" and the subsystem's name with every "/" doubled.
  KrUString getFullPath() const;
  /// The subsystem block that owns `graph`; null for a root graph or a null graph.
  static KRBlock* GraphGetOwner(const krGraph* graph);
  KRRootBD* getBlockDiagram() const { return diagram_; }
  /// The value that an upward walk through the hierarchy tests: 1 for an ordinary graph (every
  /// graph, unless a test gives it another value).
  int getGraphType() const;

  /// The blocks of this graph level, in creation order.
  const std::vector<KRBlock*>& getBlocks() const;
  /// The block named `name` (exact comparison), or null.
  KRBlock* findBlock(const KrUString& name) const;

  krhost::engine::GraphState& state() const { return *state_; }

 private:
  KRRootBD* diagram_;
  KRBlock* owner_;
  std::unique_ptr<krhost::engine::GraphState> state_;
};

namespace krgg {

/// The blocks of `graph`, in creation order; `levels` must be 1 (this level only; other values
/// also give this level). Empty for a null graph.
std::vector<KRBlock*> blocksOf(const krGraph* graph, int levels);
/// The blocks of `graph` as drawn, in creation order; empty for a null graph.
std::vector<KRBlock*> graphicalBlocksOf(const krGraph* graph);

}  // namespace krgg

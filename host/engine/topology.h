// The topology of a compiled diagram: which blocks each graph holds (the hierarchy) and which
// port drives each input (the connectivity). It is part of the compiled overlay: the
// engine-command visitor changes it, the edited diagram never sees those changes.
#pragma once

#include <memory>
#include <vector>

class KRBlock;
class krGraph;
class krPort;
namespace krhost::engine {
struct CompiledState;
}

namespace krtopo {

/// The blocks of each graph of a compiled diagram and the subsystem that holds each block.
class ArrangeableHierarchy {
 public:
  explicit ArrangeableHierarchy(krhost::engine::CompiledState* state) : state_(state) {}

  /// The direct children of `graph` (virtual subsystems and port blocks included), in
  /// creation order, blocks inserted by the visitor after the others; null when the hierarchy
  /// does not list the graph. The list stays valid until the visitor next changes the diagram.
  const std::vector<KRBlock*>* blocksOf(const krGraph* graph) const;
  /// The subsystem block that holds `block`; null for a block of the root level and for a
  /// block the hierarchy does not hold.
  KRBlock* parent(const KRBlock* block) const;
  /// Whether the hierarchy holds the block.
  bool holds(const KRBlock* block) const;
  /// Recomputes the sorted block list of the system that `graph` belongs to from the
  /// current topology (after blocks were inserted or removed). Unknown graphs are ignored.
  void resetOrdering(const krGraph* graph);

 private:
  krhost::engine::CompiledState* state_;
};

/// The connections of a compiled diagram, graphical in kind: they join ports of one graph, and
/// a subsystem's ports are ends of their own (compiled sources: `kreGetActSrcs`).
class Connectivity {
 public:
  explicit Connectivity(krhost::engine::CompiledState* state) : state_(state) {}

  /// The output port that drives an input port; null when undriven or unknown.
  krPort* getSrcPort(const krPort* input) const;
  /// The input ports that an output port drives, in the order they were connected.
  std::vector<krPort*> getDstPorts(const krPort* output) const;

 private:
  krhost::engine::CompiledState* state_;
};

/// A compiled diagram's topology. The stand-in always makes an `XformableTopo`.
class Topology {
 public:
  explicit Topology(krhost::engine::CompiledState* state) : hier_(state), conn_(state) {}
  virtual ~Topology() = default;
  Topology(const Topology&) = delete;
  Topology& operator=(const Topology&) = delete;

  ArrangeableHierarchy& getHierarchy() { return hier_; }
  Connectivity& getConnectivity() { return conn_; }

 private:
  ArrangeableHierarchy hier_;
  Connectivity conn_;
};

/// The transformable topology.
class XformableTopo : public Topology {
 public:
  using Topology::Topology;
  ArrangeableHierarchy* getHier() { return &getHierarchy(); }
  /// The block that owns a port; null for null.
  KRBlock* getPortOwner(const krPort* port) const;
};

/// The subsystem block that holds `block` in `topology`'s hierarchy; null at the root level,
/// for a block it does not hold, or a null topology.
KRBlock* blockParentOf(const Topology* topology, const KRBlock* block);

}  // namespace krtopo

// The three traversal strategies and their cursors.
#include "creator/strategy.h"

#include "engine/block.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "engine/graphical.h"
#include "engine/topology.h"

namespace kr_qor {

namespace {

/// What drives one input: the block, its port and the port's index (-1 for none).
struct Source {
  KRBlock* block = nullptr;
  krPort* port = nullptr;
  int index = -1;
};

/// The topology of the compiled diagram that holds `block`; null when it is not compiled.
krtopo::Topology* topologyOf(const KRBlock* block) {
  const KRRootBD* diagram = block->getGraph()->getBlockDiagram();
  return diagram == nullptr ? nullptr : diagram->getTopology();
}

krtopo::Topology* topologyOf(const KRCompBD* compiled) {
  return compiled == nullptr ? nullptr : compiled->getTopology();
}

/// The driving port that the topology's connectivity gives, with its owner block.
Source graphicalSource(krtopo::Topology* topology, const KRBlock* block, int input) {
  if (topology == nullptr || block == nullptr) return {};
  const krPort* in = block->getInputPort(input);
  if (in == nullptr) return {};
  krPort* driver = topology->getConnectivity().getSrcPort(in);
  if (driver == nullptr) return {};
  KRBlock* owner = nullptr;
  if (auto* xformable = dynamic_cast<krtopo::XformableTopo*>(topology))
    owner = xformable->getPortOwner(driver);
  else
    owner = driver->getOwner();
  if (owner == nullptr) return {};
  return {owner, driver, driver->getIndex()};
}

/// The bits of a compiled source's packed port that hold its output index; the host counts the
/// boundaries that the search passed in the bits above.
constexpr std::int32_t kActSrcPortBits = 0xFFFF;

/// The compiled source, with its output index unpacked.
Source actualSource(const KRBlock* block, int input) {
  if (block == nullptr) return {};
  const std::vector<KreActSrc> sources = kreGetActSrcs(block, input);
  if (sources.empty() || sources.front().block == nullptr) return {};
  const int index = sources.front().port & kActSrcPortBits;
  KRBlock* src = sources.front().block;
  return {src, src->getOutputPort(index), index};
}

/// The source in the edited diagram; the host reports a missing output index as -1.
Source contextSource(const KRBlock* block, int input) {
  if (block == nullptr) return {};
  int index = -1;
  KRBlock* src = KrDeploymentDiagramUtilities::getGraphicalSourceBlockAndPort(block, input, &index);
  if (src == nullptr) return {};
  return {src, index < 0 ? nullptr : src->getOutputPort(index), index < 0 ? -1 : index};
}

std::vector<KRBlock*> hierarchyBlocks(krtopo::Topology* topology, const krGraph* graph) {
  if (topology == nullptr || graph == nullptr) return {};
  krtopo::ArrangeableHierarchy* hierarchy = nullptr;
  if (auto* xformable = dynamic_cast<krtopo::XformableTopo*>(topology))
    hierarchy = xformable->getHier();
  else
    hierarchy = &topology->getHierarchy();
  const std::vector<KRBlock*>* blocks = hierarchy->blocksOf(graph);
  return blocks == nullptr ? std::vector<KRBlock*>{} : *blocks;
}

/// A cursor that asks for its source once per input and keeps the answer.
template <Source (*Resolve)(const KRBlock*, int)>
class CachedPtr : public TraversalStrategy::Ptr {
 public:
  using TraversalStrategy::Ptr::Ptr;
  KRBlock* block() const override { return source().block; }
  krPort* port() const override { return source().port; }
  int srcPortIdx() const override { return source().index; }

 private:
  const Source& source() const {
    if (resolvedAt_ != dst_) {
      source_ = Resolve(block_, dst_);
      resolvedAt_ = dst_;
    }
    return source_;
  }

  mutable Source source_;
  mutable int resolvedAt_ = -1;
};

Source cursorGraphicalSource(const KRBlock* block, int input) {
  return block == nullptr ? Source{} : graphicalSource(topologyOf(block), block, input);
}

}  // namespace

// ---- TraversalStrategy ----

TraversalStrategy::Ptr::~Ptr() = default;

TraversalStrategy::Ptr& TraversalStrategy::Ptr::operator++() {
  ++dst_;
  return *this;
}

TraversalStrategy::~TraversalStrategy() = default;

int TraversalStrategy::inputCount() const {
  return block_ == nullptr ? 0 : block_->getNumInputPorts();
}

// ---- ActualStrategy ----

class ActualStrategy::Ptr final : public CachedPtr<&actualSource> {
 public:
  using CachedPtr::CachedPtr;
};

KRBlock* ActualStrategy::getSrcBlock(const KRBlock* block, int input) const {
  return actualSource(block, input).block;
}

krPort* ActualStrategy::getSrcPort(const KRBlock* block, int input) const {
  return actualSource(block, input).port;
}

std::vector<KRBlock*> ActualStrategy::getBlocks(const krGraph* graph) const {
  return hierarchyBlocks(topologyOf(getRoot()), graph);
}

// ---- GraphicalStrategy ----

class GraphicalStrategy::Ptr final : public CachedPtr<&cursorGraphicalSource> {
 public:
  using CachedPtr::CachedPtr;
};

KRBlock* GraphicalStrategy::getSrcBlock(const KRBlock* block, int input) const {
  return graphicalSource(topologyOf(getRoot()), block, input).block;
}

krPort* GraphicalStrategy::getSrcPort(const KRBlock* block, int input) const {
  return graphicalSource(topologyOf(getRoot()), block, input).port;
}

std::vector<KRBlock*> GraphicalStrategy::getBlocks(const krGraph* graph) const {
  return hierarchyBlocks(topologyOf(getRoot()), graph);
}

// ---- GraphicalContextStrategy ----

class GraphicalContextStrategy::Ptr final : public CachedPtr<&contextSource> {
 public:
  using CachedPtr::CachedPtr;
};

KRBlock* GraphicalContextStrategy::getSrcBlock(const KRBlock* block, int input) const {
  return contextSource(block, input).block;
}

krPort* GraphicalContextStrategy::getSrcPort(const KRBlock* block, int input) const {
  return contextSource(block, input).port;
}

std::vector<KRBlock*> GraphicalContextStrategy::getBlocks(const krGraph* graph) const {
  return krgg::graphicalBlocksOf(graph);
}

// ---- What the three share ----

template <class Self>
std::unique_ptr<TraversalStrategy> StrategyWithCursors<Self>::clone(const KRBlock* block) const {
  return std::unique_ptr<TraversalStrategy>(new Self(block));
}

template <class Self>
TraversalStrategy::Iterator StrategyWithCursors<Self>::begin() const {
  return Iterator(std::make_unique<typename Self::Ptr>(getBlock(), 0));
}

template <class Self>
TraversalStrategy::Iterator StrategyWithCursors<Self>::end() const {
  return Iterator(std::make_unique<typename Self::Ptr>(getBlock(), inputCount()));
}

template class StrategyWithCursors<ActualStrategy>;
template class StrategyWithCursors<GraphicalStrategy>;
template class StrategyWithCursors<GraphicalContextStrategy>;

}  // namespace kr_qor

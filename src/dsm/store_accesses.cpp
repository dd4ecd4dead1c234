// One walk over a diagram that files its data-store reads and writes under their memories.
#include "dsm/store_accesses.h"

#include "dsm/params.h"
#include "engine/block.h"
#include "engine/graph.h"
#include "support/free_names.h"

namespace kr_qor {

namespace {

// Climbs through the owner blocks until a graph has none, so blocks at different depths of one
// diagram give the same key for walked_.
const krGraph* rootGraphOf(const KRBlock* block) {
  const krGraph* graph = block->getGraph();
  for (const KRBlock* owner = krGraph::GraphGetOwner(graph); owner != nullptr;
       owner = krGraph::GraphGetOwner(graph))
    graph = owner->getGraph();
  return graph;
}

bool isAccess(const KRBlock* block) {
  return block->getBlockType() == KRBLK_DataStoreRead || block->getBlockType() == KRBLK_DataStoreWrite;
}

}  // namespace

void DSMStoreAccesses::walk(const KRBlock* block) {
  const krGraph* root = rootGraphOf(block);
  // The root is marked before its walk, and a second walk would append each handle to accesses_
  // again.
  if (walked_.insert(root).second) walkGraph(root);
}

void DSMStoreAccesses::walkGraph(const krGraph* graph) {
  // The memories of a system first: its reads and writes and those below may use them.
  auto& here = memories_[graph];
  // When two memories in one system share a store name, emplace keeps the first.
  for (const KRBlock* block : graph->getBlocks())
    if (block->getBlockType() == KRBLK_DataStoreMemory)
      here.emplace(params_.text(block->getHandle(), "DataStoreName"), block);
  for (const KRBlock* block : graph->getBlocks()) {
    if (isAccess(block)) {
      const KRBlock* memory = memoryFrom(graph, params_.text(block->getHandle(), "DataStoreName"));
      // An access without a memory is filed with null here and gets no entry in accesses_.
      memoryOfAccess_[block] = memory;
      if (memory != nullptr) accesses_[memory].push_back(block->getHandle());
    }
    // The test against graph itself prevents endless recursion.
    if (const krGraph* inner = systemGraphOfHandle(block->getHandle()); inner != nullptr && inner != graph)
      walkGraph(inner);
  }
}

// Works outward from graph and stops at the first match: with "x" in both the root and subsystem
// A, a read inside A gets A's memory. This relies on walkGraph indexing a system before descending
// into it.
const KRBlock* DSMStoreAccesses::memoryFrom(const krGraph* graph, const std::string& name) const {
  for (const krGraph* g = graph; g != nullptr;) {
    if (const auto found = memories_.find(g); found != memories_.end()) {
      if (const auto memory = found->second.find(name); memory != found->second.end()) return memory->second;
    }
    const KRBlock* owner = krGraph::GraphGetOwner(g);
    g = owner == nullptr ? nullptr : owner->getGraph();
  }
  return nullptr;
}

const KRBlock* DSMStoreAccesses::memoryOf(const KRBlock* access) {
  walk(access);
  const auto found = memoryOfAccess_.find(access);
  return found == memoryOfAccess_.end() ? nullptr : found->second;
}

const std::vector<double>& DSMStoreAccesses::accessesOf(const KRBlock* memory) {
  // Shared empty list, so that a memory without accesses can also be answered by reference.
  static const std::vector<double> none;
  walk(memory);
  const auto found = accesses_.find(memory);
  return found == accesses_.end() ? none : found->second;
}

}  // namespace kr_qor

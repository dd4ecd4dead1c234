// Counting breakpoint searches over a whole diagram.
#include "harness/searches.h"

#include <string>
#include <vector>

#include "engine/engine.h"
#include "harness/view.h"

namespace krharness {

int countSearches(const DiagramView& view) {
  int searches = 0;
  // A list of systems still to visit rather than recursion: a deep hierarchy keeps its stack.
  std::vector<const krGraph*> graphs = {view.rootGraph()};
  while (!graphs.empty()) {
    const krGraph* graph = graphs.back();
    graphs.pop_back();
    for (KRBlock* block : view.blocks(graph)) {
      if (block->getBlockType() == KRBLK_Lookup)
        searches += std::stoi(view.param(block, "NumberOfTableDimensions"));
      if (block->getBlockType() == KRBLK_PreLookup) ++searches;
      if (const krGraph* inner = get_subsystem_graph_graphical_time(block)) graphs.push_back(inner);
    }
  }
  return searches;
}

}  // namespace krharness

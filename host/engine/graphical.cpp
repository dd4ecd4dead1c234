// Graphical connections of the edited diagram.

#include <algorithm>

#include "engine/graphical.h"
#include "engine/state.h"

using namespace krhost::engine;

krPort* kruGetGraphicalSourcePort(const krPort* input) {
  if (!input || !input->isInput()) return nullptr;
  return stateOf(input->getOwner()).inputSource[static_cast<std::size_t>(input->getIndex())];
}

KRBlock* kruGetGraphicalSourceBlockAndPort(const KRBlock* block, int input, int* srcPort, void*) {
  krPort* src = block ? kruGetGraphicalSourcePort(block->getInputPort(input)) : nullptr;
  if (srcPort) *srcPort = src ? src->getIndex() : -1;
  return src ? src->getOwner() : nullptr;
}

KRBlock* kruGetNextGraphicalDestBlockAndPort(const KRBlock* block, int output, void*, int* dstPort,
                                             KRBlock** dstBlock, int) {
  if (!block || !dstPort || !dstBlock) return nullptr;
  const krPort* port = block->getOutputPort(output);
  if (!port) return nullptr;
  const auto& dests = stateOf(block).outputDests[static_cast<std::size_t>(output)];
  std::size_t next = 0;
  if (*dstPort >= 0) {
    // Continue after the pair given.
    auto it = std::find_if(dests.begin(), dests.end(), [&](const krPort* d) {
      return d->getOwner() == *dstBlock && d->getIndex() == *dstPort;
    });
    if (it == dests.end()) return nullptr;
    next = static_cast<std::size_t>(it - dests.begin()) + 1;
  }
  if (next >= dests.size()) return nullptr;
  *dstBlock = dests[next]->getOwner();
  *dstPort = dests[next]->getIndex();
  return *dstBlock;
}

namespace KrDeploymentDiagramUtilities {

KRBlock* getGraphicalSourceBlockAndPort(const KRBlock* block, int input, int* srcPort) {
  return kruGetGraphicalSourceBlockAndPort(block, input, srcPort, nullptr);
}

}  // namespace KrDeploymentDiagramUtilities

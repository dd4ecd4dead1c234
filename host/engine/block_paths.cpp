// Tells the graph IR, when the engine is loaded, how to find the full path of a block from its
// handle, so that a component that stands for a block can name it.
#include "engine/block.h"
#include "ir/block_path_lookup.h"
#include "services/ustring.h"

namespace {

/// Installed once at load; the look-up reads the engine on every call and keeps no state.
const bool installed = [] {
  qor::detail::setBlockPathLookup([](double handle) -> std::string {
    const KRBlock* block = KRBlock::Handle2Block(handle, false);
    return block == nullptr ? std::string{} : krsvToStdString(block->getFullPath(false));
  });
  return true;
}();

}  // namespace

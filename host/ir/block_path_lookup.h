// How the graph IR learns the full paths of blocks from the block-diagram engine, which it
// does not include: the engine installs a look-up when it is loaded.
#pragma once

#include <functional>
#include <string>

namespace qor::detail {

/// Gives the full path of the block of a handle, or empty text when there is none.
using BlockPathLookup = std::function<std::string(double handle)>;

/// Installs the look-up used by `Component::getBlockPath`; an empty function removes it.
void setBlockPathLookup(BlockPathLookup lookup);

}  // namespace qor::detail

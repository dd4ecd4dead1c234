// The attribute tests that decide which dialog parameters a refactoring reads or copies, so
// that every reader of a block's dialog asks them the same way.
#pragma once

#include <array>
#include <span>

#include "engine/block_type.h"
#include "engine/dialog.h"

namespace kr_qor {

/// The attributes of a parameter that no block can be given: hidden, write-only, obsolete and
/// internal, in the order they are tested.
inline constexpr std::array<int, 4> kUnsettableAttributes = {
    krhost::engine::PRM_ATTR_HIDDEN, krhost::engine::PRM_ATTR_WRITE_ONLY, krhost::engine::PRM_ATTR_OBSOLETE,
    krhost::engine::PRM_ATTR_INTERNAL};

/// Whether `descriptor` has any of `attributes`; they are tested in order, up to the first held.
inline bool hasAnyAttribute(const KRPrmDesc& descriptor, std::span<const int> attributes) {
  for (int attribute : attributes)
    if (descriptor.hasAttribute(attribute)) return true;
  return false;
}

}  // namespace kr_qor

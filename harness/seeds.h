// The seeds of the seeded tests: a small fixed set by default, or the range that the
// environment variable KRQOR_SEEDS names, so that a failing seed can be run again alone.
#pragma once

#include <cstdint>
#include <vector>

namespace krharness {

/// The seeds 1 to `fixedCount`, or, when KRQOR_SEEDS is set, the `count` seeds from `first`
/// that its text "first:count" names ("first" alone is that one seed). Malformed text throws
/// std::invalid_argument or std::out_of_range.
std::vector<std::uint64_t> seeds(std::uint64_t fixedCount);

}  // namespace krharness

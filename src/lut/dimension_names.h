// The names of an n-D lookup table's parameters of one dimension.
#pragma once

#include <string>

namespace kr_qor {

/// The parameter `suffix` of dimension `k` (from 0) of an n-D lookup table:
/// "BreakpointsForDimension" with the dimension's number, 1 for the first, and the suffix.
inline std::string dimensionName(int k, const char* suffix = "") {
  return "BreakpointsForDimension" + std::to_string(k + 1) + suffix;
}

}  // namespace kr_qor

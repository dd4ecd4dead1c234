// Reading KRQOR_SEEDS for the seeded tests.
#include "harness/seeds.h"

#include <cstdlib>
#include <string>

namespace krharness {

std::vector<std::uint64_t> seeds(std::uint64_t fixedCount) {
  std::uint64_t first = 1;
  std::uint64_t count = fixedCount;
  if (const char* text = std::getenv("KRQOR_SEEDS")) {
    const std::string range(text);
    const std::size_t colon = range.find(':');
    first = std::stoull(range.substr(0, colon));
    // Without this test for npos, colon + 1 would wrap to 0 and the first number would be read
    // again as the count, turning "7" into seven seeds.
    count = colon == std::string::npos ? 1 : std::stoull(range.substr(colon + 1));
  }
  std::vector<std::uint64_t> out;
  // "5:3" gives 5, 6 and 7; a count of 0 gives an empty list.
  for (std::uint64_t i = 0; i < count; ++i)
    out.push_back(first + i);
  return out;
}

}  // namespace krharness

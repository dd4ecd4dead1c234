// The host's memory release routine.
#include "services/memory.h"

#include <cstdlib>

void utFree(void* memory) {
  std::free(memory);  // NOLINT(cppcoreguidelines-no-malloc): the host frees C allocations
}

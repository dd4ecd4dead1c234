// The C allocation of descriptions.
#include "objects/description.h"

#include <cstdlib>

#include "services/memory.h"

namespace nhos {

void* CAllocated::operator new(std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): descriptions live in C allocations
  void* memory = std::calloc(1, size);
  if (!memory) throw groundel::core::except::bad_alloc();
  return memory;
}

void CAllocated::operator delete(void* memory) noexcept {
  utFree(memory);
}

}  // namespace nhos

// The host's memory release routine and its out-of-memory exception.
#pragma once

#include <new>

/// Frees memory obtained from the C allocator (malloc, calloc); null is ignored.
void utFree(void* memory);

namespace groundel::core::except {

/// The host's out-of-memory exception.
class bad_alloc : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "groundel::core::except::bad_alloc"; }
};

}  // namespace groundel::core::except

// Storage of the descriptions that the library hands to the class-object system: packages,
// classes, methods and properties are allocated zero-filled with the C allocator and freed with
// the host's release routine.
#pragma once

#include <cstddef>

namespace nhos {

/// Base of every description type that the class-object system takes over and later deletes.
/// The library allocates a description with calloc and constructs it in place; the system
/// destroys it with `delete`, which runs its virtual destructor and frees the memory with
/// utFree. A description type may declare its own operator delete that does the same.
/// `new` on a description type also allocates zero-filled with the C allocator, so a test may
/// write `new MyClassInfo`.
class CAllocated {
 public:
  /// Zero-filled C allocation; throws groundel::core::except::bad_alloc when it fails.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  /// Frees with utFree.
  static void operator delete(void* memory) noexcept;
  static void operator delete(void*, void*) noexcept {}
};

}  // namespace nhos

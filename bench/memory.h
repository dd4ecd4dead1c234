// Heap accounting for the benchmarks. Global operator new and delete are replaced for the whole
// benchmark process, but they count only while a `HeapCount` lives: the timed calls run with the
// counting off, and the peak is taken in an untimed call of its own.
#pragma once

#include <cstddef>

namespace krbench {

/// Counts the heap from its construction to its destruction: the peak of the bytes allocated
/// and not yet freed, above what was live at construction, and the number of allocations.
/// Frees of older blocks count against the peak, so a call that frees what it replaces is
/// measured by what it holds at most. At most one lives at a time.
class HeapCount {
 public:
  HeapCount();
  ~HeapCount();
  HeapCount(const HeapCount&) = delete;
  HeapCount& operator=(const HeapCount&) = delete;

  std::size_t peakBytes() const;
  std::size_t allocations() const;
};

}  // namespace krbench

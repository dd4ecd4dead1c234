// Heap accounting for the benchmarks: global operator new and delete go straight to malloc and
// free, and keep a running total, its peak and an allocation count only while counting is on.
#include "memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Signed, since frees of blocks allocated before counting began take the total below zero.
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::size_t> allocationCount{0};
// Read on every allocation: while it is off, an allocation costs one load and one branch more
// than the library's own operator new.
std::atomic<bool> counting{false};

void count(void* p) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
  const std::int64_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
  std::int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void* allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  if (counting.load(std::memory_order_relaxed)) count(p);
  return p;
}

void release(void* p) noexcept {
  if (p && counting.load(std::memory_order_relaxed))
    live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}

namespace krbench {

HeapCount::HeapCount() {
  live.store(0);
  peak.store(0);
  allocationCount.store(0);
  counting.store(true);
}

HeapCount::~HeapCount() {
  counting.store(false);
}

std::size_t HeapCount::peakBytes() const {
  return static_cast<std::size_t>(peak.load());
}

std::size_t HeapCount::allocations() const {
  return allocationCount.load();
}

}  // namespace krbench

// Counts the heap: global operator new and delete keep a running total and its peak.
#include "memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const std::size_t now = live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void release(void* p) noexcept {
  if (!p) return;
  live.fetch_sub(malloc_usable_size(p));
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

std::size_t liveBytes() {
  return live.load();
}

PeakMemory::PeakMemory() : base_(live.load()) {
  peak.store(base_);
}

void PeakMemory::report(benchmark::State& state, std::size_t elements) const {
  const double bytes = static_cast<double>(peak.load() - base_);
  state.counters["peak_bytes"] = bytes;
  state.counters["bytes_per_element"] = elements ? bytes / static_cast<double>(elements) : 0.0;
}

}  // namespace krbench

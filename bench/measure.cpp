// How every benchmark measures: registration at two sizes, the counted call and the timed one.
#include "measure.h"

#include <cstdlib>

#include "memory.h"

namespace krbench {

namespace {

int timedCalls() {
  const char* text = std::getenv("KRBENCH_ITERATIONS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 3;
}

}  // namespace

void registerSizes(benchmark::internal::Benchmark* family, int small) {
  family->Arg(small)->Arg(10 * small)->Iterations(timedCalls())->Unit(benchmark::kMillisecond);
}

HeapUse countHeap(const std::function<void()>& call) {
  HeapCount heap;
  call();
  return {heap.peakBytes(), heap.allocations()};
}

// Kept out of line so that it stands in a profile as the one frame of every timed call.
[[gnu::noinline]] void timedCall(const std::function<void()>& call) {
  call();
}

void report(benchmark::State& state, std::size_t elements, const HeapUse& heap) {
  const auto per = [&](std::size_t value) {
    return elements ? static_cast<double>(value) / static_cast<double>(elements) : 0.0;
  };
  state.counters["peak_bytes"] = static_cast<double>(heap.peakBytes);
  state.counters["bytes_per_element"] = per(heap.peakBytes);
  state.counters["allocations_per_element"] = per(heap.allocations);
}

}  // namespace krbench

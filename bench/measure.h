// How every benchmark measures: both sizes of a family run the same number of timed calls, each
// on a state built the same way outside the time, and the heap is counted in an untimed call of
// its own, so that the counting costs the timed calls nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <benchmark/benchmark.h>

namespace krbench {

/// The heap that one call used at most (see `HeapCount`).
struct HeapUse {
  std::size_t peakBytes = 0;
  std::size_t allocations = 0;
};

/// Registers `family` at `small` and at ten times `small` elements, in milliseconds, both with
/// the same number of timed calls: 3, or the number in the environment variable
/// KRBENCH_ITERATIONS (callgrind runs take 1).
void registerSizes(benchmark::internal::Benchmark* family, int small);

/// `registerSizes` in the form that `Apply` takes: `BENCHMARK(f)->Apply(atTwoSizes<1000>)`.
template <int Small>
void atTwoSizes(benchmark::internal::Benchmark* family) {
  registerSizes(family, Small);
}

/// Runs `call` with the heap counted.
HeapUse countHeap(const std::function<void()>& call);

/// Runs `call`. Every timed call goes through this one function and nothing else does, so that
/// a profiler can collect it alone (`--toggle-collect=krbench::timedCall*`).
void timedCall(const std::function<void()>& call);

/// Sets the counters "peak_bytes", "bytes_per_element" and "allocations_per_element".
void report(benchmark::State& state, std::size_t elements, const HeapUse& heap);

/// What a call needs no step for, before or after it.
inline void nothing() {}

/// Runs the benchmark `state` of `elements` elements: first one untimed call with the heap
/// counted, which also warms the allocator and whatever the library keeps between calls, then
/// the timed calls. Before every call `prepare` builds its state and after it `finish` checks
/// and clears what the call left, both outside the time.
template <class Prepare, class Call, class Finish>
void runCalls(benchmark::State& state, std::size_t elements, Prepare prepare, Call call, Finish finish) {
  const std::function<void()> measured = call;
  prepare();
  const HeapUse heap = countHeap(measured);
  finish();
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    timedCall(measured);
    state.PauseTiming();
    finish();
    state.ResumeTiming();
  }
  report(state, elements, heap);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(elements));
}

}  // namespace krbench

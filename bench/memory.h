// Heap accounting for the benchmarks: every allocation of the benchmark process is counted, so
// that a benchmark can report the peak of what its timed part held.
#pragma once

#include <cstddef>

#include <benchmark/benchmark.h>

namespace krbench {

/// Bytes allocated and not yet freed.
std::size_t liveBytes();

/// Measures the peak of live bytes between its construction and `report`, above what was live
/// at construction.
class PeakMemory {
 public:
  PeakMemory();
  /// Sets the counters "peak_bytes" and "bytes_per_element" of the benchmark.
  void report(benchmark::State& state, std::size_t elements) const;

 private:
  std::size_t base_;
};

}  // namespace krbench

// The seeded generator of diagrams for the common-breakpoint refactoring. Each seed gives a
// diagram of lookup tables in clusters (tables fed by one source with one breakpoint setting),
// spread over virtual, atomic and enabled subsystems, with tables that must be left alone beside
// them, a stimulus that leaves the breakpoints on both sides, and the number of breakpoint
// searches that each output form must leave. The expectation is worked out from what the
// generator built, not from the refactoring.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "harness/builder.h"
#include "harness/simulator.h"

class KRCompBD;

namespace lut_test {

/// One generated diagram and what a correct refactoring does to it.
struct LutCase {
  std::uint32_t seed = 0;
  std::unique_ptr<krharness::Builder> builder;
  krharness::Stimulus stimulus;
  int steps = 0;
  /// Handles of the tables that the command-text form is told to leave alone.
  std::set<double> excluded;
  /// Compiled facts that the diagram needs after every compile (sample times that differ).
  std::function<void(KRCompBD*)> afterCompile;
  /// Breakpoint searches of the diagram as built, and after each form's refactoring.
  int searchesBefore = 0;
  int engineSearchesAfter = 0;
  int textSearchesAfter = 0;
  /// One line per table and cluster, for failure messages.
  std::string description;
};

/// The diagram of `seed`, named "lut_<seed>"; the same seed always gives the same diagram.
LutCase generateLutCase(std::uint32_t seed);

}  // namespace lut_test

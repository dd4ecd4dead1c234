// What the central test adds to the lookup-table fixture: the seeds to run, and the two ways of
// refactoring a whole diagram: compiling it with the plug-in's hooks (engine form), and running
// the command-text form on the context of the whole diagram before its lines are replayed.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/view.h"
#include "tests/lut/lut_fixture.h"
#include "tests/lut/lut_generator.h"

class KRCompBD;
class KRRootBD;

namespace lut_test {

/// The seeds of the seeded tests: a small fixed set, or those that KRQOR_SEEDS=first:count names.
std::vector<std::uint32_t> seeds();

/// The blocks of that type in the whole diagram.
int countBlocks(const krharness::DiagramView& view, const std::string& typeName);

/// Compiles `diagram` as a host does, with the plug-in's compiled-diagram events registered and
/// "OptimizeLUTsWithCommonBPs" set to `optimize`; `afterCompile` runs before the events.
KRCompBD* compileWithPlugin(KRRootBD* diagram, bool optimize,
                            const std::function<void(KRCompBD*)>& afterCompile = {});

/// The result of the command-text form on one diagram.
struct TextForm {
  std::vector<std::string> lines;
  /// The invariant checker's findings on the context after the refactoring.
  std::vector<std::string> faults;
};

/// Compiles `diagram` with the switch off, builds the context of the whole diagram, runs the
/// command-text form with `excluded` on it, checks the context and removes it, and terminates
/// the diagram so that its lines can be replayed.
TextForm runTextForm(KRRootBD* diagram, const std::set<double>& excluded = {},
                     const std::function<void(KRCompBD*)>& afterCompile = {});

}  // namespace lut_test

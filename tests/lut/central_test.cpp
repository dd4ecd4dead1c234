// The central test of the common-breakpoint refactoring: seeded diagrams are simulated,
// refactored in engine form (through the compile-time hook and the engine-command visitor) and
// in command-text form (through the replay of its lines), and simulated again. Each form must
// give the same outputs and leave exactly the breakpoint searches that the generator expects,
// so that a refactoring that does nothing fails as well as one that changes what is computed.
#include <exception>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness/replay.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "testing/engine.h"
#include "tests/lut/central_fixture.h"
#include "tests/lut/lut_generator.h"

namespace lut_test {
namespace {

using krharness::DiagramView;
using krharness::View;

/// A failing seed stops the run after a few more, so that one fault does not flood the output.
constexpr int kFailuresShown = 5;

class Central : public LutTest {
 protected:
  /// Runs `check` on the diagram of every seed, each from a fresh host.
  void forEachSeed(const std::function<void(LutCase&)>& check) {
    int failures = 0;
    for (const std::uint32_t seed : seeds()) {
      LutCase c = generateLutCase(seed);
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " (KRQOR_SEEDS=" << seed << ":1)\n"
                                        << c.description);
      const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
      const int partsBefore = result->total_part_count();
      try {
        check(c);
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
      krhost::testing::resetHost();
      if (result->total_part_count() > partsBefore) ++failures;
      if (failures >= kFailuresShown) break;
    }
  }

  /// The outputs of the case's diagram in `view` over its steps and stimulus.
  static krharness::Trace simulate(const LutCase& c, View view) {
    return krharness::simulate(c.builder->diagram(), view, c.steps, c.stimulus, c.builder->environment());
  }
};

TEST_F(Central, EngineFormThroughTheCompileHookComputesTheSameWithFewerSearches) {
  int expectedSaving = 0;
  forEachSeed([&](LutCase& c) {
    KRRootBD* diagram = c.builder->diagram();
    const auto before = simulate(c, View::Edited);
    compileWithPlugin(diagram, true, c.afterCompile);
    EXPECT_EQ(countSearches(DiagramView(diagram, View::Compiled)), c.engineSearchesAfter);
    const auto after = simulate(c, View::Compiled);
    EXPECT_EQ(krharness::compareTraces(before, after), "");
    expectedSaving += c.searchesBefore - c.engineSearchesAfter;
  });
  EXPECT_GT(expectedSaving, 0) << "the seeds leave the refactoring nothing to do";
}

TEST_F(Central, TextFormThroughTheReplayComputesTheSameWithFewerSearches) {
  int expectedSaving = 0;
  forEachSeed([&](LutCase& c) {
    KRRootBD* diagram = c.builder->diagram();
    const auto before = simulate(c, View::Edited);
    const TextForm text = runTextForm(diagram, c.excluded, c.afterCompile);
    EXPECT_THAT(text.faults, ::testing::IsEmpty());
    krharness::replay(diagram, text.lines);
    EXPECT_EQ(countSearches(DiagramView(diagram, View::Edited)), c.textSearchesAfter);
    const auto after = simulate(c, View::Edited);
    EXPECT_EQ(krharness::compareTraces(before, after), "");
    expectedSaving += c.searchesBefore - c.textSearchesAfter;
  });
  EXPECT_GT(expectedSaving, 0) << "the seeds leave the refactoring nothing to do";
}

TEST_F(Central, NothingChangesWithTheSwitchOff) {
  forEachSeed([](LutCase& c) {
    KRRootBD* diagram = c.builder->diagram();
    const auto before = simulate(c, View::Edited);
    compileWithPlugin(diagram, false, c.afterCompile);
    const DiagramView compiled(diagram, View::Compiled);
    EXPECT_EQ(krharness::listBlocks(compiled), krharness::listBlocks(DiagramView(diagram, View::Edited)));
    EXPECT_EQ(countSearches(compiled), c.searchesBefore);
    const auto after = simulate(c, View::Compiled);
    EXPECT_EQ(krharness::compareTraces(before, after), "");
  });
}

}  // namespace
}  // namespace lut_test

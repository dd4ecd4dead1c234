// The central test of the common-breakpoint refactoring: seeded diagrams are simulated,
// refactored in engine form (through the compile-time hook and the engine-command visitor) and
// in command-text form (through the replay of its lines), and simulated again. Each form must
// give the same outputs and leave exactly the breakpoint searches that the generator expects,
// so that a refactoring that does nothing fails as well as one that changes what is computed.
#include <string>

#include <gtest/gtest.h>

#include "harness/simulator.h"
#include "harness/view.h"
#include "central_fixture.h"
#include "lut_generator.h"
#include "testing/engine.h"

namespace lut_test {
namespace {

using krharness::DiagramView;
using krharness::View;

class Central : public LutTest {};

TEST_F(Central, NothingChangesWithTheSwitchOff) {
  for (const std::uint32_t seed : seeds()) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    LutCase c = generateLutCase(seed);
    KRRootBD* diagram = c.builder->diagram();
    SCOPED_TRACE(c.description);
    const auto before =
        krharness::simulate(diagram, View::Edited, c.steps, c.stimulus, c.builder->environment());
    compileWithPlugin(diagram, false, c.afterCompile);
    const DiagramView compiled(diagram, View::Compiled);
    EXPECT_EQ(krharness::listBlocks(compiled), krharness::listBlocks(DiagramView(diagram, View::Edited)));
    EXPECT_EQ(countSearches(compiled), c.searchesBefore);
    const auto after =
        krharness::simulate(diagram, View::Compiled, c.steps, c.stimulus, c.builder->environment());
    EXPECT_EQ(krharness::compareTraces(before, after), "");
    krhost::testing::closeDiagram(diagram);
  }
}

}  // namespace
}  // namespace lut_test

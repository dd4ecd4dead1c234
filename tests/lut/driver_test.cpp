// The compile-time driver: which systems it refactors, in which order, what it applies, and
// that it never touches a context that somebody else holds under a system's name.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "creator/util.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/view.h"
#include "ir/qor.h"
#include "lut/lut_driver.h"
#include "services/krsv.h"
#include "testing/engine.h"
#include "testing/services.h"
#include "tests/lut/central_fixture.h"

namespace lut_test {
namespace {

namespace kt = krhost::testing;
using krharness::DiagramView;
using krharness::SystemBuilder;
using krharness::View;
using ::testing::HasSubstr;
using ::testing::Not;

/// Two 1-D tables fed by one input of `system`, each to an Outport.
void twoTables(SystemBuilder& system, const std::string& stem) {
  system.add("Inport", stem + "_u");
  for (const char* t : {"a", "b"}) {
    system.add("Lookup_n-D", stem + "_" + t, {{"NumberOfTableDimensions", "1"}, {"Table", "[1 2 3]"}});
    system.add("Outport", stem + "_y" + t);
    system.connect({stem + "_u -> " + stem + "_" + t, stem + "_" + t + " -> " + stem + "_y" + t});
  }
}

/// The PreLookups that the compiled diagram holds in one system.
int prelookupsIn(KRRootBD* diagram, const krGraph* system) {
  int count = 0;
  for (KRBlock* block : DiagramView(diagram, View::Compiled).blocks(system))
    count += block->getBlockType() == KRBLK_PreLookup ? 1 : 0;
  return count;
}

/// The InsertBlock echo lines written while `compile` runs.
std::vector<std::string> insertions(const std::string& stderrText) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < stderrText.size()) {
    const std::size_t end = stderrText.find('\n', start);
    const std::string line = stderrText.substr(start, end - start);
    if (line.rfind("Command: InsertBlock", 0) == 0) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class Driver : public LutTest {
 protected:
  void SetUp() override {
    LutTest::SetUp();
    b = std::make_unique<krharness::Builder>("drive");
  }

  /// A root level with two tables and an atomic subsystem "inner" with two more.
  void rootAndSubsystem() {
    twoTables(b->root(), "r");
    SystemBuilder inner = b->root().subsystem("inner", krharness::SubsystemKind::Atomic);
    twoTables(inner, "s");
    b->root().add("Outport", "ys1");
    b->root().add("Outport", "ys2");
    b->root().connect({"r_u -> inner", "inner/1 -> ys1", "inner/2 -> ys2"});
  }
  krGraph* innerGraph() { return kt::inner(b->block("inner")); }

  std::unique_ptr<krharness::Builder> b;
};

TEST_F(Driver, RefactorsTheRootLevelFirstThenEachSubsystemInOneBatch) {
  rootAndSubsystem();
  kt::setTestingHook("GenEngineCommandDebug", 1);
  ::testing::internal::CaptureStderr();
  compileWithPlugin(b->diagram(), true);
  const std::vector<std::string> inserted = insertions(::testing::internal::GetCapturedStderr());

  EXPECT_EQ(prelookupsIn(b->diagram(), b->diagram()->getRootGraph()), 1);
  EXPECT_EQ(prelookupsIn(b->diagram(), innerGraph()), 1);
  // A PreLookup and two interpolation blocks per system; the root's come first, and the labels
  // of both systems come from one counter.
  ASSERT_EQ(inserted.size(), 6U);
  EXPECT_THAT(inserted[0], HasSubstr("PreLookup drive"));
  EXPECT_THAT(inserted[3], HasSubstr("PreLookup drive/inner"));
}

TEST_F(Driver, ACreatorBuildsTheContextOfTheDiagramAsTheRefactoringCompiledIt) {
  // Another library's creator at a later event sees the new blocks with their compiled types and
  // rates, those of the input that they search.
  rootAndSubsystem();
  compileWithPlugin(b->diagram(), true);
  qor::Ctx* ctx = buildContext(b->diagram(), true);
  ASSERT_NE(ctx, nullptr);
  const qor::Signal* input = ctx->getTopNetwork()->getInPort(0)->getSignal();
  ASSERT_NE(input, nullptr);
  int searches = 0;
  for (auto it = ctx->getTopNetwork()->comps_begin(); it != ctx->getTopNetwork()->comps_end(); ++it) {
    const KRBlock* block = KRBlock::Handle2Block((*it)->getSource(), false);
    if (block == nullptr || block->getBlockType() != KRBLK_PreLookup) continue;
    ++searches;
    EXPECT_TRUE(block->isSynthesized());
    for (const qor::Signal* output : {(*it)->getOutSignal(0), (*it)->getOutSignal(1)}) {
      ASSERT_NE(output, nullptr);
      EXPECT_EQ(output->getType(), ctx->getTypeManager()->getDoubleType()) << output->getName();
      EXPECT_EQ(output->getRate(), input->getRate()) << output->getName();
    }
  }
  EXPECT_EQ(searches, 1);
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx(ctx->getName());
}

TEST_F(Driver, SystemsWithOneTableEachRecordAndApplyNothing) {
  b->root().add("Inport", "u");
  // Both dimensions of the one table read "u" alike: on its own, the refactoring shares them.
  b->root().add("Lookup_n-D", "t",
                {{"NumberOfTableDimensions", "2"},
                 {"BreakpointsForDimension2", "[1 2 3]"},
                 {"Table", "[1 2 3; 4 5 6; 7 8 10]"}});
  b->root().add("Outport", "y");
  b->root().connect({"u -> t/1", "u -> t/2", "t -> y"});
  SystemBuilder inner = b->root().subsystem("inner", krharness::SubsystemKind::Atomic);
  inner.add("Inport", "v");
  // A PreLookup is not counted: one n-D table per system does not start a run.
  inner.add("PreLookup", "p", {{"BreakpointsData", "[1 2 3]"}});
  inner.add("Lookup_n-D", "t", {{"NumberOfTableDimensions", "1"}, {"Table", "[1 2 3]"}});
  inner.add("Interpolation_n-D", "ip", {{"NumberOfTableDimensions", "1"}, {"Table", "[1 2 3]"}});
  inner.add("Outport", "w");
  inner.add("Outport", "w2");
  inner.connect({"v -> p, t", "p/1 -> ip/1", "p/2 -> ip/2", "t -> w", "ip -> w2"});
  b->root().add("Outport", "z");
  b->root().add("Outport", "z2");
  b->root().connect({"u -> inner", "inner/1 -> z", "inner/2 -> z2"});

  kt::setTestingHook("GenEngineCommandDebug", 1);
  ::testing::internal::CaptureStderr();
  compileWithPlugin(b->diagram(), true);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), Not(HasSubstr("Command: ")));
  EXPECT_EQ(krharness::listBlocks(DiagramView(b->diagram(), View::Compiled)),
            krharness::listBlocks(DiagramView(b->diagram(), View::Edited)));

  // The twin: run on the root level, the refactoring would have shared the table's searches.
  kt::setTestingHook("GenEngineCommandDebug", 0);
  const EngineRun direct = refactorInEngineForm(*b);
  EXPECT_EQ(direct.searchesBefore - direct.searchesAfter, 1);
  EXPECT_EQ(direct.outputDifference, "");
}

TEST_F(Driver, ASubsystemDirectlyInAVariantSubsystemIsPassedOver) {
  SystemBuilder variant = b->root().subsystem("variant", krharness::SubsystemKind::Atomic);
  kt::setVariant(b->block("variant"), true);
  SystemBuilder choice = variant.subsystem("choice", krharness::SubsystemKind::Atomic);
  twoTables(choice, "c");
  variant.add("Inport", "vu");
  variant.add("Outport", "vy1");
  variant.add("Outport", "vy2");
  variant.connect({"vu -> choice", "choice/1 -> vy1", "choice/2 -> vy2"});
  // Two levels down the variant's reach ends: a subsystem inside "choice" is refactored.
  SystemBuilder deeper = choice.subsystem("deeper", krharness::SubsystemKind::Atomic);
  twoTables(deeper, "d");

  compileWithPlugin(b->diagram(), true);
  EXPECT_EQ(prelookupsIn(b->diagram(), kt::inner(b->block("variant/choice"))), 0);
  EXPECT_EQ(prelookupsIn(b->diagram(), kt::inner(b->block("variant/choice/deeper"))), 1);
}

TEST_F(Driver, AtDebugLevelTwoTheCommandsAreEchoedButNotApplied) {
  rootAndSubsystem();
  kt::setTestingHook("GenEngineCommandDebug", 2);
  ::testing::internal::CaptureStderr();
  compileWithPlugin(b->diagram(), true);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Command: InsertBlock"));
  EXPECT_EQ(krharness::listBlocks(DiagramView(b->diagram(), View::Compiled)),
            krharness::listBlocks(DiagramView(b->diagram(), View::Edited)));
}

TEST_F(Driver, AContextThatSomebodyElseHoldsUnderASystemsNameIsLeftAsItIs) {
  rootAndSubsystem();
  qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
  // Somebody else's contexts under the names of the root level and of the subsystem.
  qor::Ctx* rootCtx = registry->createCtx("drive", 0, 1);
  rootCtx->setTopNetwork(rootCtx->newNetwork());
  qor::Ctx* innerCtx = registry->createCtx(kr_qor::util::block_fullpath_name(b->block("inner")), 0, 1);
  innerCtx->setTopNetwork(innerCtx->newNetwork());

  compileWithPlugin(b->diagram(), true);
  EXPECT_EQ(registry->findCtx("drive"), rootCtx);
  EXPECT_EQ(registry->findCtx(kr_qor::util::block_fullpath_name(b->block("inner"))), innerCtx);
  EXPECT_EQ(rootCtx->getTopNetwork()->comps_begin(), rootCtx->getTopNetwork()->comps_end());
  EXPECT_EQ(prelookupsIn(b->diagram(), b->diagram()->getRootGraph()), 0);
  EXPECT_EQ(prelookupsIn(b->diagram(), innerGraph()), 0);

  // With the subsystem's name free again, only the root level stays someone else's.
  registry->removeCtx(kr_qor::util::block_fullpath_name(b->block("inner")));
  compileWithPlugin(b->diagram(), true);
  EXPECT_EQ(registry->findCtx("drive"), rootCtx);
  EXPECT_EQ(prelookupsIn(b->diagram(), b->diagram()->getRootGraph()), 0);
  EXPECT_EQ(prelookupsIn(b->diagram(), innerGraph()), 1);
  EXPECT_EQ(registry->findCtx(kr_qor::util::block_fullpath_name(b->block("inner"))), nullptr);
}

TEST_F(Driver, ASystemsContextIsRemovedAlsoWhenTheRefactoringFails) {
  rootAndSubsystem();
  // A dimension count that is no number stops the analysis of the subsystem.
  kt::setParam(b->block("inner/s_a"), "NumberOfTableDimensions", "one");
  EXPECT_ANY_THROW(compileWithPlugin(b->diagram(), true));
  qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
  EXPECT_EQ(registry->findCtx("drive"), nullptr);
  EXPECT_EQ(registry->findCtx(kr_qor::util::block_fullpath_name(b->block("inner"))), nullptr);
}

TEST_F(Driver, ABatchThatTheVisitorRefusesDoesNotLeaveTheDriver) {
  rootAndSubsystem();
  // The driver runs within compiling: a refused batch must neither escape as an exception nor
  // leave a change or a context behind.
  KRCompBD* compiled = nullptr;
  EXPECT_NO_THROW(compiled = compileWithPlugin(b->diagram(), true,
                                               [](KRCompBD* c) { kt::setVisitorRefusesBatches(c, true); }));
  ASSERT_NE(compiled, nullptr);
  EXPECT_EQ(prelookupsIn(b->diagram(), b->diagram()->getRootGraph()), 0);
  EXPECT_EQ(prelookupsIn(b->diagram(), innerGraph()), 0);
  EXPECT_TRUE(kt::compiledHolds(compiled, b->block("r_a")));
  qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
  EXPECT_EQ(registry->findCtx("drive"), nullptr);
  EXPECT_EQ(registry->findCtx(kr_qor::util::block_fullpath_name(b->block("inner"))), nullptr);
}

TEST_F(Driver, ABatchIsAppliedWholeOrNotAtAll) {
  rootAndSubsystem();
  KRCompBD* compiled = compileWithPlugin(b->diagram(), false);
  std::vector<std::unique_ptr<krQorToEngine::Command>> nothing;
  EXPECT_NO_THROW(kr_qor::applyEngineCmds(compiled, nothing));

  std::vector<std::unique_ptr<krQorToEngine::Command>> bad;
  bad.push_back(std::make_unique<krQorToEngine::LabelCommand>(0, "drive/r_a", -1.0));
  bad.push_back(std::make_unique<krQorToEngine::RemoveBlock>(0));
  bad.push_back(std::make_unique<krQorToEngine::RemoveBlock>(7));  // never bound
  EXPECT_THROW(kr_qor::applyEngineCmds(compiled, bad), krsv::IException);
  EXPECT_TRUE(kt::compiledHolds(compiled, b->block("r_a")));

  bad.pop_back();
  kr_qor::applyEngineCmds(compiled, bad);
  EXPECT_FALSE(kt::compiledHolds(compiled, b->block("r_a")));
}

}  // namespace
}  // namespace lut_test

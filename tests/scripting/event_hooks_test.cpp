// The event hooks as a host drives them: the registration functions connect them to a
// diagram's signals, compiling raises events 25, 34 and 47, removing a block raises event 13.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "creator/creator_impl.h"
#include "creator/handler.h"
#include "creator/options.h"
#include "creator/visitors.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/view.h"
#include "scripting/entry_points.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using kr_qor::handlerRegistryIfExists;

/// A native handler that records the models its compiled-diagram events name.
class Probe : public kr_qor::qor_base_handler {
 public:
  explicit Probe(std::uint32_t kind) : qor_base_handler(kind) { registerIfCpp(); }
  bool use_cpp() override { return true; }
  void invoke(KRRootBD* root) override { models.push_back(root); }
  void accept(kr_qor::qor_visitor& visitor) override { visitor.visit(static_cast<qor_base_handler&>(*this)); }
  std::vector<KRRootBD*> models;
};

class EventHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::resetHost();
    diagram = kt::newDiagram("hooks");
    in = kt::addBlock(diagram->getRootGraph(), "Inport", "u");
    gain = kt::addBlock(diagram->getRootGraph(), "Gain", "g");
    kt::addLine(diagram->getRootGraph(), in, 0, gain, 0);
  }
  void TearDown() override { kt::resetHost(); }

  /// Compiles with the compiled-diagram events registered `times` times, as a host would.
  void compileRegistered(int times = 1) {
    kt::compile(diagram, [times](KRCompBD* compiled) {
      for (int i = 0; i < times; ++i)
        kr_qor_cpp_regfcn::RegisterKRQORCompBdEvents(compiled);
    });
  }

  KRRootBD* diagram = nullptr;
  KRBlock* in = nullptr;
  KRBlock* gain = nullptr;
};

TEST_F(EventHooks, EventsWithoutHandlersMakeNoRegistry) {
  compileRegistered();
  EXPECT_EQ(handlerRegistryIfExists(), nullptr);

  kt::terminate(diagram);
  kr_qor_cpp_regfcn::RegisterKRQOREditBdEvents(diagram);
  kt::removeBlock(gain);
  EXPECT_EQ(handlerRegistryIfExists(), nullptr);
}

TEST_F(EventHooks, CompiledDiagramEventsReachTheHandlersOfTheirKindOncePerRegistration) {
  Probe sorting(kr_qor::event::PostBlockSortingModel);
  Probe compBlock(kr_qor::event::PostCompBlock);
  Probe removed(kr_qor::event::BlockRemoved);

  compileRegistered();
  EXPECT_EQ(sorting.models, std::vector<KRRootBD*>{diagram});
  EXPECT_EQ(compBlock.models, std::vector<KRRootBD*>{diagram});
  EXPECT_TRUE(removed.models.empty());

  // The plug-in keeps no record of registrations: a second one connects again.
  compileRegistered(2);
  EXPECT_EQ(sorting.models.size(), 3U);
  EXPECT_EQ(compBlock.models.size(), 3U);

  // Without registration the signals reach nothing of the plug-in.
  kt::compile(diagram);
  EXPECT_EQ(sorting.models.size(), 3U);
}

TEST_F(EventHooks, ARemovedBlockLeavesTheMapOfTheCreatorThatBuiltIt) {
  kr_qor::Context options;
  options.setFlag(kr_qor::Context::GraphicalContextSrc);
  kr_qor::qor_creator::Impl creator;
  creator.setCreatorCtx(options);
  creator.create(static_cast<const KRRootBD*>(diagram));
  const double removed = gain->getHandle();
  ASSERT_TRUE(creator.blockMap().contains(removed));

  kr_qor_cpp_regfcn::RegisterKRQOREditBdEvents(diagram);
  kt::removeBlock(gain);
  EXPECT_FALSE(creator.blockMap().contains(removed));
  EXPECT_TRUE(creator.blockMap().contains(in->getHandle()));
}

/// The settings that decide whether event 47 refactors the lookup tables.
struct LutHookCase {
  std::uint32_t optimize;
  bool slicer;
  std::int32_t synthesis;
  std::uint32_t fromNumora;
  bool refactors;
  /// The synthesized-block replacement runs instead: both tables become new blocks.
  bool synthesizes = false;
};

class LutHook : public ::testing::TestWithParam<LutHookCase> {
 protected:
  void SetUp() override { kt::resetHost(); }
  void TearDown() override { kt::resetHost(); }
};

TEST_P(LutHook, TheSwitchTheSlicerTheHookAndTheHostSwitchGateTheRefactoring) {
  const LutHookCase& c = GetParam();
  krharness::Builder b("gate");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Lookup_n-D", "a", {{"NumberOfTableDimensions", "1"}, {"Table", "[1 2 3]"}});
  top.add("Lookup_n-D", "b", {{"NumberOfTableDimensions", "1"}, {"Table", "[4 5 6]"}});
  top.add("Outport", "ya");
  top.add("Outport", "yb");
  top.connect({"u -> a, b", "a -> ya", "b -> yb"});
  kt::setFeature("OptimizeLUTsWithCommonBPs", c.optimize);
  kt::setTestingHook("ReplaceBlocksWithSynthesizedBlocks", c.synthesis);
  kt::setFeature("krqor2engineFromNumora", c.fromNumora);
  kt::setModelSlicerActive(b.diagram(), c.slicer);
  kt::compile(b.diagram(),
              [](KRCompBD* compiled) { kr_qor_cpp_regfcn::RegisterKRQORCompBdEvents(compiled); });

  const krharness::DiagramView compiled(b.diagram(), krharness::View::Compiled);
  int prelookups = 0;
  int synthesized = 0;
  for (KRBlock* block : compiled.blocks(compiled.rootGraph())) {
    prelookups += block->getBlockType() == KRBLK_PreLookup ? 1 : 0;
    synthesized += block->isSynthesized() ? 1 : 0;
  }
  EXPECT_EQ(prelookups, c.refactors ? 1 : 0);
  // The lookup-table refactoring makes blocks of its own.
  if (!c.refactors) {
    EXPECT_EQ(synthesized, c.synthesizes ? 2 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, LutHook,
                         ::testing::Values(
                             // Off, whatever the hook says.
                             LutHookCase{0, false, 0, 0, false}, LutHookCase{0, false, 1, 0, false},
                             LutHookCase{0, false, 2, 0, false},
                             // On: the lookup-table driver, unless the host switch is on.
                             LutHookCase{1, false, 0, 0, true}, LutHookCase{1, false, 2, 0, true},
                             LutHookCase{1, false, 0, 1, false}, LutHookCase{1, false, 2, 1, false},
                             // The slicer keeps the diagram as compiled.
                             LutHookCase{1, true, 0, 0, false},
                             // Hook 1 takes the synthesized-block branch, also with the host switch on.
                             LutHookCase{1, false, 1, 0, false, true},
                             LutHookCase{1, false, 1, 1, false, true}));

}  // namespace

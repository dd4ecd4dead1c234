// The three traversal strategies on one small diagram: a virtual subsystem, a Goto/From pair
// and an unconnected input. Each strategy must give its own sources and block lists.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/strategy.h"
#include "engine/engine.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

using kr_qor::TraversalStrategy;
namespace kt = krhost::testing;

/// m: In1 -> V (virtual: VIn -> G -> VOut) -> Goto [A] ... From [A] -> S (second input open) -> Out1
class StrategyDiagram : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::resetHost();
    diagram = kt::newDiagram("m");
    krGraph* root = diagram->getRootGraph();
    in = kt::addBlock(root, "Inport", "In1");
    sub = kt::addSubsystem(root, "V", kt::SubsystemKind::Virtual);
    vin = kt::addBlock(kt::inner(sub), "Inport", "VIn");
    gain = kt::addBlock(kt::inner(sub), "Gain", "G");
    vout = kt::addBlock(kt::inner(sub), "Outport", "VOut");
    gotoBlock = kt::addBlock(root, "Goto", "Goto", {{"GotoTag", "A"}});
    from = kt::addBlock(root, "From", "From", {{"GotoTag", "A"}});
    sum = kt::addBlock(root, "Sum", "S");
    out = kt::addBlock(root, "Outport", "Out1");
    kt::addLine(kt::inner(sub), vin, 0, gain, 0);
    kt::addLine(kt::inner(sub), gain, 0, vout, 0);
    kt::addLine(root, in, 0, sub, 0);
    kt::addLine(root, sub, 0, gotoBlock, 0);
    kt::addLine(root, from, 0, sum, 0);
    kt::addLine(root, sum, 0, out, 0);
  }
  void TearDown() override { kt::resetHost(); }

  struct Input {
    const KRBlock* block;
    int srcPortIdx;
  };
  /// The sources of every input of `block` as a cloned strategy's cursors walk them.
  static std::vector<Input> walk(const TraversalStrategy& strategy, const KRBlock* block) {
    const std::unique_ptr<TraversalStrategy> clone = strategy.clone(block);
    EXPECT_EQ(clone->getRoot(), nullptr);
    EXPECT_EQ(clone->getBlock(), block);
    std::vector<Input> inputs;
    int expectedIndex = 0;
    for (auto it = clone->begin(); it != clone->end(); ++it) {
      EXPECT_EQ(it->dstPortIdx(), expectedIndex++);
      const krPort* port = it->port();
      EXPECT_EQ(port == nullptr, it->block() == nullptr);
      if (port != nullptr) {
        EXPECT_EQ(port->getOwner(), it->block());
      }
      inputs.push_back({it->block(), it->srcPortIdx()});
    }
    return inputs;
  }

  static void expectInputs(const std::vector<Input>& actual, const std::vector<Input>& expected,
                           const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i].block, expected[i].block) << what << " input " << i;
      EXPECT_EQ(actual[i].srcPortIdx, expected[i].srcPortIdx) << what << " input " << i;
    }
  }

  KRRootBD* diagram = nullptr;
  KRBlock* in = nullptr;
  SubsystemBlock* sub = nullptr;
  KRBlock* vin = nullptr;
  KRBlock* gain = nullptr;
  KRBlock* vout = nullptr;
  KRBlock* gotoBlock = nullptr;
  KRBlock* from = nullptr;
  KRBlock* sum = nullptr;
  KRBlock* out = nullptr;
};

TEST_F(StrategyDiagram, EachStrategyGivesItsOwnSources) {
  KRCompBD* compiled = kt::compile(diagram);
  kr_qor::GraphicalStrategy graphical;
  kr_qor::ActualStrategy actual;
  kr_qor::GraphicalContextStrategy context;
  for (TraversalStrategy* s : std::initializer_list<TraversalStrategy*>{&graphical, &actual, &context})
    s->setRoot(compiled);

  // Graphical sources stop at every block: the subsystem's port blocks and the From are sources.
  expectInputs(walk(graphical, sum), {{from, 0}, {nullptr, -1}}, "graphical S");
  expectInputs(walk(graphical, gain), {{vin, 0}}, "graphical G");
  expectInputs(walk(graphical, sub), {{in, 0}}, "graphical V");
  // Compiled sources look through the Goto/From pair and the virtual subsystem's ports.
  expectInputs(walk(actual, sum), {{gain, 0}, {nullptr, -1}}, "actual S");
  expectInputs(walk(actual, gain), {{in, 0}}, "actual G");
  // The edited diagram gives the graphical sources too.
  expectInputs(walk(context, sum), {{from, 0}, {nullptr, -1}}, "context S");
  expectInputs(walk(context, gain), {{vin, 0}}, "context G");

  // The strategy-level queries agree with the cursors.
  EXPECT_EQ(actual.getSrcBlock(sum, 0), gain);
  EXPECT_EQ(actual.getSrcPort(sum, 0), gain->getOutputPort(0));
  EXPECT_EQ(graphical.getSrcBlock(sum, 0), from);
  EXPECT_EQ(graphical.getSrcPort(sum, 1), nullptr);
  EXPECT_EQ(context.getSrcPort(sum, 0), from->getOutputPort(0));

  EXPECT_FALSE(graphical.flattenVirtualSubsystem());
  EXPECT_TRUE(actual.flattenVirtualSubsystem());
  EXPECT_FALSE(context.flattenVirtualSubsystem());
}

TEST_F(StrategyDiagram, BlockListsComeFromTheHierarchyOrTheDrawnGraph) {
  const std::vector<KRBlock*> rootBlocks{in, sub, gotoBlock, from, sum, out};
  const std::vector<KRBlock*> innerBlocks{vin, gain, vout};
  kr_qor::GraphicalStrategy graphical;
  kr_qor::ActualStrategy actual;
  kr_qor::GraphicalContextStrategy context;

  // Before compiling there is no root: only the drawn graph is known.
  EXPECT_TRUE(graphical.getBlocks(diagram->getRootGraph()).empty());
  EXPECT_TRUE(actual.getBlocks(diagram->getRootGraph()).empty());
  EXPECT_EQ(context.getBlocks(diagram->getRootGraph()), rootBlocks);
  EXPECT_EQ(context.getBlocks(kt::inner(sub)), innerBlocks);

  KRCompBD* compiled = kt::compile(diagram);
  KRRootBD* other = kt::newDiagram("other");
  kt::addBlock(other->getRootGraph(), "Gain", "G");
  for (TraversalStrategy* s : std::initializer_list<TraversalStrategy*>{&graphical, &actual}) {
    s->setRoot(compiled);
    EXPECT_EQ(s->getBlocks(diagram->getRootGraph()), rootBlocks);
    EXPECT_EQ(s->getBlocks(kt::inner(sub)), innerBlocks);
    // A graph that the root's hierarchy does not list has no blocks.
    EXPECT_TRUE(s->getBlocks(other->getRootGraph()).empty());
  }
}

TEST_F(StrategyDiagram, CursorsOfABlockWithoutInputsAndEqualIndices) {
  kr_qor::ActualStrategy actual;
  actual.setRoot(kt::compile(diagram));
  const auto noInputs = actual.clone(from);
  EXPECT_FALSE(noInputs->begin() != noInputs->end());

  const auto two = actual.clone(sum);
  auto first = two->begin();
  auto second = two->begin();
  ++second;
  EXPECT_TRUE(first != second);
  ++first;
  // Equal input indices compare equal, whatever their sources.
  EXPECT_FALSE(first != second);
  EXPECT_EQ(first->block(), nullptr);
  EXPECT_EQ(first->srcPortIdx(), -1);
  ++first;
  EXPECT_FALSE(first != two->end());
}

TEST_F(StrategyDiagram, EditedDiagramSourcesNeedNoCompiledDiagram) {
  kr_qor::GraphicalContextStrategy context;
  expectInputs(walk(context, sum), {{from, 0}, {nullptr, -1}}, "uncompiled S");
  expectInputs(walk(context, out), {{sum, 0}}, "uncompiled Out1");
  // The other two read a compiled topology, which an uncompiled diagram lacks.
  kr_qor::GraphicalStrategy graphical;
  expectInputs(walk(graphical, out), {{nullptr, -1}}, "graphical, uncompiled");
}

}  // namespace

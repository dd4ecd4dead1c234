// Placement in model generation: generated Inports stacked below the copied ones, generated
// Outports beside their sources, synthesized subsystems right of the first block that feeds
// them, and the size a placed block is given.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "ir/qor.h"
#include "modelgen/model_generator.h"
#include "modelgen_fixture.h"
#include "testing/engine.h"

namespace {

namespace kt = krhost::testing;
using krharness::Builder;
using modelgen_test::generate;
using modelgen_test::HandCtx;
using modelgen_test::ModelgenTest;
using modelgen_test::positionOf;

std::string position(const std::string& path) {
  const KRBlock* block = kt::findBlock(path);
  return block == nullptr ? "(none)" : positionOf(block);
}

/// Inports a and b feed a block named Sum, c a block G; a copied Inport x (30 by 14) comes
/// first or not at all. Generated inports go below the copied ones, 40 apart after one that
/// feeds a block of the same name, else 80; without a copied one the first stays where the
/// host put it and the stand-in size 14 by 14 is used.
TEST_F(ModelgenTest, GeneratedInportsStackBelowTheCopiedOnes) {
  struct Case {
    const char* what;
    bool copiedFirst;
    std::vector<std::string> expected;  // x (when copied), a, b, c
  };
  const std::vector<Case> cases = {
      {"below a copied Inport",
       true,
       {"[100 50 130 64]", "[100 144 130 158]", "[100 198 130 212]", "[100 292 130 306]"}},
      {"no Inport copied", false, {"[30 30 44 44]", "[30 84 44 98]", "[30 178 44 192]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt::resetHost();
    Builder b("src");
    KRBlock* x = b.root().add("Inport", "x");
    kt::setParam(x, "Position", "[100 50 130 64]");
    KRBlock* sum = b.root().add("Sum", "Sum");
    KRBlock* g = b.root().add("Gain", "G");
    HandCtx h("src");
    if (c.copiedFirst) h.inPort(h.top, "x", x);
    qor::Component* sumComp = h.block(h.top, "Sum", sum, 2, 1);
    qor::Component* gComp = h.block(h.top, "G", g);
    h.wire(h.inPort(h.top, "a", nullptr), sumComp->getInPort(0));
    h.wire(h.inPort(h.top, "b", nullptr), sumComp->getInPort(1));
    h.wire(h.inPort(h.top, "c", nullptr), gComp->getInPort(0));
    kt::newDiagram("gen_src");

    EXPECT_EQ(generate(h.ctx), ".....Model Generation Complete!\n");
    std::vector<std::string> placed;
    for (const char* name : {"x", "a", "b", "c"})
      if (name != std::string("x") || c.copiedFirst)
        placed.push_back(position(std::string("gen_src/") + name));
    EXPECT_EQ(placed, c.expected);
  }
}

TEST_F(ModelgenTest, PlacedBlocksGoRightOfTheFirstBlockThatFeedsThem) {
  Builder b("src");
  KRBlock* u = b.root().add("Inport", "u");
  KRBlock* v = b.root().add("Inport", "v");
  KRBlock* g = b.root().add("Gain", "G");
  kt::setParam(u, "Position", "[100 40 130 54]");
  kt::setParam(v, "Position", "[100 140 130 154]");
  kt::setParam(g, "Position", "[200 100 230 130]");
  // Blocks that the engine synthesized stand where no user put them; instances that stand for
  // such blocks are placed.
  krQorToEngine::EngineCommandVisitor visitor(b.compile());
  krQorToEngine::InsertBlock(0, "syn", "built-in/Gain", "", -1.0, false, 0).accept(visitor);
  krQorToEngine::InsertBlock(1, "bare", "built-in/Gain", "", -1.0, false, 0).accept(visitor);
  krQorToEngine::ApplyChanges().accept(visitor);
  const KRBlock* syn = visitor.getInsertedBlocks().at(0);
  const KRBlock* bare = visitor.getInsertedBlocks().at(1);

  HandCtx h("src");
  qor::Port* uPort = h.inPort(h.top, "u", u);
  qor::Port* vPort = h.inPort(h.top, "v", v);
  qor::NetworkInstComp* named = h.instance(h.top, "syn", syn);
  h.instancePorts(named, {"abc", "d"}, {"out"});
  qor::NetworkInstComp* unnamed = h.instance(h.top, "bare", bare);
  h.instancePorts(unnamed, {""}, {});
  qor::Component* gComp = h.block(h.top, "G", g);
  h.wire(uPort, named->getInPort(0));
  h.wire(vPort, named->getInPort(1));
  h.wire(vPort, unnamed->getInPort(0));
  h.wire(uPort, gComp->getInPort(0));
  h.wire(gComp->getOutPort(0), h.outPort(h.top, "o", nullptr));
  kt::newDiagram("gen_src");

  EXPECT_EQ(generate(h.ctx), ".....Model Generation Complete!\n");
  struct Expected {
    const char* path;
    const char* position;
  };
  const std::vector<Expected> expected = {
      // Right of u, the first source reached; 5 wide per letter of "abc" and "out", 22 high per
      // input. Reached again from v, it stays.
      {"gen_src/syn", "[230 40 260 84]"},
      // Unnamed ports give no width: the block keeps its own.
      {"gen_src/bare", "[230 140 260 162]"},
      // Copied blocks stay where they were.
      {"gen_src/G", "[200 100 230 130]"},
      // A generated Outport: right of its source, centred on it, of the size of the copied Inports.
      {"gen_src/o", "[330 108 360 122]"},
  };
  for (const Expected& e : expected)
    EXPECT_EQ(position(e.path), e.position) << e.path;
}

TEST_F(ModelgenTest, BlockSizeCountsPortsAndTheLettersOfTheirLongestNames) {
  HandCtx h("m");
  struct Case {
    std::vector<std::string> inputs, outputs;
    double width, height;
  };
  const std::vector<Case> cases = {
      {{"a", "bb", "c"}, {"out"}, 25, 66},
      {{"xxxx", "y"}, {}, 20, 44},
      {{}, {"p", "q"}, 5, 44},
      {{}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    qor::Component* comp =
        h.block(h.top, "b", nullptr, static_cast<int>(c.inputs.size()), static_cast<int>(c.outputs.size()));
    for (std::size_t i = 0; i < c.inputs.size(); ++i)
      comp->getInPort(static_cast<int>(i))->setName(c.inputs[i]);
    for (std::size_t i = 0; i < c.outputs.size(); ++i)
      comp->getOutPort(static_cast<int>(i))->setName(c.outputs[i]);
    EXPECT_EQ(kr_qor::ModelGenerator::estimateBlockSize(comp), std::make_pair(c.width, c.height));
  }
}

}  // namespace

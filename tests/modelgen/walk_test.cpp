// The walk of model generation on contexts built by hand: which components get which blocks,
// under which names, which lines are drawn, and the closing line that says what failed.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "ir/qor.h"
#include "modelgen_fixture.h"
#include "testing/engine.h"

namespace {

namespace kt = krhost::testing;
using krharness::Builder;
using krharness::SubsystemKind;
using modelgen_test::generate;
using modelgen_test::HandCtx;
using modelgen_test::ModelgenTest;

/// The diagram "src" that hand-built contexts named "src" stand for: Inport in, gains G and H,
/// a Goto, Outport out (with a setting of its own).
struct Source {
  Builder b{"src"};
  KRBlock* in = b.root().add("Inport", "in");
  KRBlock* g = b.root().add("Gain", "G", {{"Gain", "3"}});
  KRBlock* h = b.root().add("Gain", "H");
  KRBlock* send = b.root().add("Goto", "send", {{"GotoTag", "T"}});
  KRBlock* out = b.root().add("Outport", "out", {{"OutMin", "-5"}});
};

/// The source of input `i` of the block at `path`, as "name/n"; "-" when undriven.
std::string sourceOf(const std::string& path, int i = 0) {
  const krPort* source = kt::graphicalSource(kt::findBlock(path)->getInputPort(i));
  if (source == nullptr) return "-";
  return krsvToStdString(source->getOwner()->getName()) + "/" + std::to_string(source->getIndex() + 1);
}

TEST_F(ModelgenTest, ClosingLineSaysWhatFailed) {
  struct Case {
    const char* what;
    bool diagram;
    std::function<void(Source&, HandCtx&)> build;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"all drawn", true, [](Source& s, HandCtx& h) { h.block(h.top, "G", s.g); },
       ".....Model Generation Complete!\n"},
      {"top network not marked to be drawn", true,
       [](Source& s, HandCtx& h) {
         h.block(h.top, "G", s.g);
         h.top->setShouldDraw(false);
       },
       ".....Model Generation Complete!\n"},
      {"no diagram", false,
       [](Source& s, HandCtx& h) {
         h.wire(h.inPort(h.top, "in", s.in), h.block(h.top, "G", s.g)->getInPort(0));
       },
       ".....Model Generation Failed: no diagram gen_src\n"},
      {"a block whose source is gone", true,
       [](Source&, HandCtx& h) { h.block(h.top, "gone", nullptr)->setSource(1e9); },
       ".....Model Generation Failed: 1 block refused in gen_src\n"},
      {"a synthetic plain component gets no block", true,
       [](Source&, HandCtx& h) { h.block(h.top, "ghost", nullptr); }, ".....Model Generation Complete!\n"},
      {"a synthetic context reference is tried all the same", true,
       [](Source&, HandCtx& h) {
         qor::Component* ref = h.top->newComp(qor::CtxRefComp::Factory(1, 1, 0, 0, h.ctx), "ref");
         ref->setShouldDraw(true);
       },
       ".....Model Generation Failed: 1 block refused in gen_src\n"},
      {"a port block that is not there, with the block behind it", true,
       [](Source& s, HandCtx& h) {
         h.wire(h.inPort(h.top, "missing", s.in), h.block(h.top, "G", s.g)->getInPort(0));
         h.outPort(h.top, "lost", s.out);
       },
       "no Position info:  gen_src/missing\n.....Model Generation Failed: 2 blocks refused in gen_src\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt::resetHost();
    Source s;
    HandCtx h("src");
    c.build(s, h);
    if (c.diagram) kt::newDiagram("gen_src");
    EXPECT_EQ(generate(h.ctx), c.output);
  }
  EXPECT_EQ(generate(nullptr), ".....Model Generation Failed: no context\n");
}

TEST_F(ModelgenTest, EachComponentGetsItsBlockAndItsLinesUnderTheNameTheHostGave) {
  Source s;
  HandCtx h("src");
  qor::Port* in = h.inPort(h.top, "in", s.in);
  qor::Component* unnamed = h.block(h.top, "", s.g);
  qor::Component* tabbed = h.block(h.top, "tab\tbed", s.g);
  qor::Component* first = h.block(h.top, "G", s.g);
  qor::Component* second = h.block(h.top, "G", s.g);
  qor::Component* ghost = h.block(h.top, "ghost", nullptr);
  qor::Component* codegen = h.block(h.top, "codegen", s.g);
  codegen->setNvtcgDraw(true);
  qor::Component* note = h.top->newComp(qor::CompFactory<qor::AnnotationComp>(), "note");
  note->setShouldDraw(true);
  note->setSource(s.g->getHandle());
  note->setGMHandle(7.0);  // left from an earlier drawing
  for (qor::Component* c : {unnamed, tabbed, first, second})
    h.wire(in, c->getInPort(0));
  h.wire(second->getOutPort(0), h.outPort(h.top, "out", s.out));
  KRRootBD* generated = kt::newDiagram("gen_src");

  EXPECT_EQ(generate(h.ctx), "drawing Annotation blocks....gen_src/note\n.....Model Generation Complete!\n");
  // An empty name becomes "t", control characters blanks, a taken name the next free one; the
  // lines follow the blocks made.
  for (const char* path : {"gen_src/t", "gen_src/tab bed", "gen_src/G", "gen_src/G1"}) {
    SCOPED_TRACE(path);
    ASSERT_NE(kt::findBlock(path), nullptr);
    EXPECT_EQ(kt::getParam(kt::findBlock(path), "Gain"), "3");
    EXPECT_EQ(sourceOf(path), "in/1");
  }
  EXPECT_EQ(sourceOf("gen_src/out"), "G1/1");
  EXPECT_EQ(first->getGMHandle(), kt::findBlock("gen_src/G")->getHandle());
  EXPECT_EQ(second->getGMHandle(), kt::findBlock("gen_src/G1")->getHandle());
  // Synthetic and code-generation components get no block, an annotation only its line; none
  // keeps a handle.
  EXPECT_EQ(generated->getRootGraph()->getBlocks().size(), 6u);
  EXPECT_EQ(ghost->getGMHandle(), -1.0);
  EXPECT_EQ(codegen->getGMHandle(), -1.0);
  EXPECT_EQ(note->getGMHandle(), -1.0);
}

TEST_F(ModelgenTest, OutputsOfInsertedGotosGetNewOutportsOthersCopies) {
  Source s;
  HandCtx h("src");
  qor::Component* g = h.block(h.top, "G", s.g);
  qor::Port* copied = h.outPort(h.top, "out", s.out);
  qor::Port* inserted = h.outPort(h.top, "CreatorInsertedGoto3", s.out);
  h.wire(g->getOutPort(0), copied);
  qor::Component* other = h.block(h.top, "H", s.h);
  h.wire(other->getOutPort(0), inserted);
  kt::newDiagram("gen_src");

  EXPECT_EQ(generate(h.ctx), ".....Model Generation Complete!\n");
  EXPECT_EQ(kt::getParam(kt::findBlock("gen_src/out"), "OutMin"), "-5");
  EXPECT_EQ(kt::getParam(kt::findBlock("gen_src/CreatorInsertedGoto3"), "OutMin"), "[]");
  EXPECT_FALSE(copied->getSignal()->getGeneratedOutport());
  EXPECT_TRUE(inserted->getSignal()->getGeneratedOutport());
  EXPECT_EQ(sourceOf("gen_src/CreatorInsertedGoto3"), "H/1");
}

TEST_F(ModelgenTest, LinesNeedADrawnDriverAndReachGotoAndFromBlocksThatExist) {
  Source s;
  HandCtx h("src");
  qor::Component* g = h.block(h.top, "G", s.g);
  h.wire(h.inPort(h.top, "in", s.in), g->getInPort(0));
  // Neither is marked to be drawn; blocks of their names stand in the diagram already.
  qor::Component* hidden = h.block(h.top, "H", s.h);
  hidden->setShouldDraw(false);
  qor::Component* send = h.block(h.top, "send", s.send, 1, 0);
  send->setShouldDraw(false);
  h.wire(g->getOutPort(0), send->getInPort(0));
  h.wire(hidden->getOutPort(0), h.outPort(h.top, "out", s.out));
  KRRootBD* generated = kt::newDiagram("gen_src");
  kt::addBlock(generated->getRootGraph(), "Gain", "H");
  kt::addBlock(generated->getRootGraph(), "Goto", "send");

  EXPECT_EQ(generate(h.ctx), ".....Model Generation Complete!\n");
  EXPECT_EQ(sourceOf("gen_src/G"), "in/1");
  EXPECT_EQ(sourceOf("gen_src/send"), "G/1");
  EXPECT_EQ(sourceOf("gen_src/out"), "-");
}

TEST_F(ModelgenTest, AComponentNotDrawnThisTimeKeepsNoHandleOfAnEarlierDrawing) {
  Source s;
  auto sub = s.b.root().subsystem("S", SubsystemKind::Atomic);
  KRBlock* inner = sub.add("Gain", "K");
  HandCtx h("src");
  qor::Component* g = h.block(h.top, "G", s.g);
  qor::NetworkInstComp* instance = h.instance(h.top, "S", sub.owner());
  qor::Component* k = h.block(instance->getReferenceNetwork(), "K", inner);
  const std::vector<qor::Component*> all = {g, instance, k};
  const auto handles = [&] {
    std::vector<double> out;
    for (const qor::Component* c : all)
      out.push_back(c->getGMHandle());
    return out;
  };
  KRRootBD* first = kt::newDiagram("gen_src");
  EXPECT_EQ(generate(h.ctx), ".....Model Generation Complete!\n");
  for (const qor::Component* c : all)
    EXPECT_GT(c->getGMHandle(), 0.0);
  kt::closeDiagram(first);

  // A raw "/" in the instance's name names a system that is not there: the subsystem block is
  // refused, and what it would have held is not drawn either.
  instance->setName("x/S");
  kt::newDiagram("gen_src");
  EXPECT_EQ(generate(h.ctx), ".....Model Generation Failed: 1 block refused in gen_src\n");
  EXPECT_EQ(handles(), (std::vector<double>{kt::findBlock("gen_src/G")->getHandle(), -1.0, -1.0}));

  // Without the diagram nothing is drawn.
  kt::closeDiagram(kt::findDiagram("gen_src"));
  EXPECT_EQ(generate(h.ctx), ".....Model Generation Failed: no diagram gen_src\n");
  EXPECT_EQ(handles(), (std::vector<double>{-1.0, -1.0, -1.0}));
}

TEST_F(ModelgenTest, ANetworkNotMarkedToBeDrawnAddsNoBlock) {
  Source s;
  auto sub = s.b.root().subsystem("S", SubsystemKind::Atomic);
  KRBlock* in = sub.add("Inport", "x");
  KRBlock* inner = sub.add("Gain", "K");
  HandCtx h("src");
  h.block(h.top, "G", s.g);
  qor::NetworkInstComp* instance = h.instance(h.top, "S", sub.owner());
  qor::Network* network = instance->getReferenceNetwork();
  h.wire(h.inPort(network, "x", in), h.block(network, "K", inner)->getInPort(0));
  instance->addInPort("x");
  const auto blocks = [](const char* system) { return kt::findSystem(system)->getBlocks().size(); };

  // The subsystem's network is not drawn: its block and port blocks come, its contents do not.
  network->setShouldDraw(false);
  KRRootBD* generated = kt::newDiagram("gen_src");
  EXPECT_EQ(generate(h.ctx), ".....Model Generation Complete!\n");
  EXPECT_EQ(blocks("gen_src"), 2u);
  EXPECT_EQ(blocks("gen_src/S"), 1u);
  EXPECT_NE(kt::findBlock("gen_src/S/x"), nullptr);

  // The top network not drawn: nothing at all.
  kt::closeDiagram(generated);
  h.top->setShouldDraw(false);
  generated = kt::newDiagram("gen_src");
  EXPECT_EQ(generate(h.ctx), ".....Model Generation Complete!\n");
  EXPECT_EQ(blocks("gen_src"), 0u);
}

}  // namespace

// Building contexts from one diagram that holds every kind of block the creator treats apart,
// under each of the three traversal strategies.
#include <gtest/gtest.h>

#include "creator/creator_impl.h"
#include "creator/qor_creator.h"
#include "creator_fixture.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/check.h"
#include "testing/engine.h"

namespace {

using creator_test::CreatorTest;
using kr_qor::Context;
using krharness::Builder;
using krharness::SubsystemKind;

/// The referenced model: u -> gain -> y.
void buildLeaf() {
  Builder leaf("leaf");
  leaf.root().add("Inport", "li");
  leaf.root().add("Gain", "lg");
  leaf.root().add("Outport", "lo");
  leaf.root().connect({"li -> lg", "lg -> lo"});
  leaf.compile();
}

/// Virtual and atomic subsystems, enable, trigger and action ports, a model reference, a bus
/// and, through a Goto/From pair, a connection across networks.
KRRootBD* buildPlant() {
  Builder b("plant");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Inport", "en");
  top.add("Inport", "tr");
  top.add("Gain", "pre");
  top.add("Goto", "goto", {{"GotoTag", "T"}});

  auto v = top.subsystem("V", SubsystemKind::Virtual);
  v.add("Inport", "a");
  v.add("Gain", "g");
  v.add("Outport", "b");
  v.connect({"a -> g", "g -> b"});

  auto a = top.subsystem("A", SubsystemKind::Atomic);
  a.add("Inport", "x1");
  a.add("Inport", "x2");
  krhost::testing::setParam(a["x1"], "Port", "2");  // listed first, numbered second
  a.add("Gain", "ga");
  a.add("Sum", "s");
  a.add("Outport", "y");
  a.add("From", "from", {{"GotoTag", "T"}});
  a.add("Gain", "gf");
  a.add("Outport", "y2");
  a.connect({"x1 -> ga", "ga -> s/1", "x2 -> s/2", "s -> y", "from -> gf", "gf -> y2"});

  auto et = top.subsystem("ET", SubsystemKind::Triggered);
  et.add("EnablePort", "Enable");  // listed after the trigger port
  et.add("Inport", "p");
  et.add("Gain", "ge");
  et.add("Outport", "q");
  et.connect({"p -> ge", "ge -> q"});

  top.add("If", "if");
  auto act = top.subsystem("Act", SubsystemKind::Action);
  act.add("Inport", "ai");
  act.add("Outport", "ao");
  act.connect("ai -> ao");

  top.add("ModelReference", "ref", {{"ModelName", "leaf"}});
  top.add("BusCreator", "bc");
  top.add("Outport", "r");
  top.add("Outport", "bus");

  top.connect({"u -> pre, A/2, if", "pre -> V, goto, Act", "V -> A/1", "A -> ET/1", "en -> ET/2",
               "tr -> ET/3", "if -> Act/Ifaction", "ET -> ref", "ref -> r", "A/2 -> bc/1", "Act -> bc/2",
               "bc -> bus"});
  b.compile();
  return b.diagram();
}

// The context is the same under both graphical strategies: the virtual subsystem keeps a
// network of its own and the From inside A is a block fed by nothing.
constexpr const char* kGraphical = R"(network plant [<in u>, <in en>, <in tr>, <out r>, <out bus>]
  block_comp pre (1 in, 1 out)
  block_comp goto (1 in, 0 out)
  network_inst_comp V (1 in, 1 out)
  network_inst_comp A (2 in, 2 out)
  network_inst_comp ET (3 in, 1 out)
  block_comp if (1 in, 2 out)
  network_inst_comp Act (2 in, 1 out)
  ctx_ref_comp ref (1 in, 1 out)
  block_comp bc (2 in, 1 out)
  signal u: <in u> -> pre:i0 A:i1 if:i0
  signal : pre:o0 -> goto:i0 V:i0 Act:i0
  signal b: V:o0 -> A:i0
  signal y: A:o0 -> ET:i0
  signal en: <in en> -> ET:i1(enable)
  signal tr: <in tr> -> ET:i2(trigger-rising)
  signal : if:o0 -> Act:i1(action)
  signal q: ET:o0 -> ref:i0
  signal y2: A:o1 -> bc:i0
  signal ao: Act:o0 -> bc:i1
  signal : ref:o0 -> <out r>
  signal : bc:o0 -> <out bus>
network plant_SLASH_V [<in a>, <out b>]
  block_comp g (1 in, 1 out)
  signal a: <in a> -> g:i0
  signal : g:o0 -> <out b>
network plant_SLASH_A [<in x2>, <in x1>, <out y>, <out y2>]
  block_comp ga (1 in, 1 out)
  block_comp s (2 in, 1 out)
  block_comp from (0 in, 1 out)
  block_comp gf (1 in, 1 out)
  signal x1: <in x1> -> ga:i0
  signal : ga:o0 -> s:i0
  signal x2: <in x2> -> s:i1
  signal : s:o0 -> <out y>
  signal : from:o0 -> gf:i0
  signal : gf:o0 -> <out y2>
network plant_SLASH_ET [<in p>, <trigger-rising Trigger>, <out q>]
  block_comp Enable (0 in, 0 out)
  block_comp ge (1 in, 1 out)
  block_comp Trigger (0 in, 0 out)
  signal Trigger: <trigger-rising Trigger> ->
  signal p: <in p> -> ge:i0
  signal : ge:o0 -> <out q>
network plant_SLASH_Act [<in ai>, <action Action Port>, <out ao>]
  signal ai: <in ai> -> <out ao>
)";

// Compiled sources flatten V into the top network and follow the Goto/From pair into A, where
// the creator's own pair carries the signal across.
constexpr const char* kActual = R"(network plant [<in u>, <in en>, <in tr>, <out r>, <out bus>]
  block_comp pre (1 in, 1 out)
  block_comp goto (1 in, 0 out)
  block_comp g (1 in, 1 out)
  network_inst_comp A (2 in, 2 out)
  network_inst_comp ET (3 in, 1 out)
  block_comp if (1 in, 2 out)
  network_inst_comp Act (2 in, 1 out)
  ctx_ref_comp ref (1 in, 1 out)
  block_comp bc (2 in, 1 out)
  goto_comp CreatorInsertedGoto0 (1 in, 0 out)
  signal u: <in u> -> pre:i0 A:i1 if:i0
  signal : pre:o0 -> goto:i0 Act:i0 CreatorInsertedGoto0:i0 g:i0
  signal : g:o0 -> A:i0
  signal y: A:o0 -> ET:i0
  signal en: <in en> -> ET:i1(enable)
  signal tr: <in tr> -> ET:i2(trigger-rising)
  signal : if:o0 -> Act:i1(action)
  signal q: ET:o0 -> ref:i0
  signal y2: A:o1 -> bc:i0
  signal ao: Act:o0 -> bc:i1
  signal : ref:o0 -> <out r>
  signal : bc:o0 -> <out bus>
network plant_SLASH_A [<in x2>, <in x1>, <out y>, <out y2>]
  block_comp ga (1 in, 1 out)
  block_comp s (2 in, 1 out)
  block_comp from (0 in, 1 out)
  block_comp gf (1 in, 1 out)
  from_comp CreatorInsertedGoto0 (0 in, 1 out)
  signal x1: <in x1> -> ga:i0
  signal : ga:o0 -> s:i0
  signal x2: <in x2> -> s:i1
  signal : s:o0 -> <out y>
  signal : CreatorInsertedGoto0:o0 -> gf:i0
  signal : gf:o0 -> <out y2>
network plant_SLASH_ET [<in p>, <trigger-rising Trigger>, <out q>]
  block_comp Enable (0 in, 0 out)
  block_comp ge (1 in, 1 out)
  block_comp Trigger (0 in, 0 out)
  signal Trigger: <trigger-rising Trigger> ->
  signal p: <in p> -> ge:i0
  signal : ge:o0 -> <out q>
network plant_SLASH_Act [<in ai>, <action Action Port>, <out ao>]
  signal ai: <in ai> -> <out ao>
)";

class PlantTest : public CreatorTest {};

TEST_F(PlantTest, EachStrategyGivesTheExpectedSoundContext) {
  const struct {
    Context::SourceApi api;
    const char* expected;
  } cases[] = {{Context::GraphicalSrc, kGraphical},
               {Context::ActualSrc, kActual},
               {Context::GraphicalContextSrc, kGraphical}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "source API " << c.api);
    krhost::testing::resetHost();
    buildLeaf();
    KRRootBD* plant = buildPlant();
    kr_qor::qor_creator creator;
    const Context o = creator_test::options(c.api);
    creator.init(&o);
    creator.create(krhost::testing::findDiagram("leaf")->getHandle());
    creator.create(plant->getHandle());

    const qor::Ctx* ctx = creator.getCurrentCtx();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->getName(), "plant");
    EXPECT_EQ(creator_test::listing(*ctx), c.expected);
    EXPECT_EQ(kr::harness::checkContext(*ctx), std::vector<std::string>{});

    // The model reference names the referenced model's context, which the creator built first.
    qor::Ctx* leaf = creator.getNamedCtx("leaf");
    const auto* ref =
        dynamic_cast<const qor::CtxRefComp*>(creator_test::findComp(*ctx->getTopNetwork(), "ref"));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->getReferenceCtx(), leaf);
    EXPECT_EQ(leaf->getModelName(), "gen_leaf");

    // Every block has its element, the flattened subsystem excepted.
    const kr_qor::qor_creator::Impl& impl = creator.impl();
    EXPECT_EQ(impl.blockMap().count(krhost::testing::findBlock("plant/V")),
              c.api == Context::ActualSrc ? 0u : 1u);
    for (const char* path :
         {"plant/pre", "plant/V/g", "plant/A/x1", "plant/ET/Enable", "plant/Act/Action Port"})
      EXPECT_EQ(impl.observerMap().count(krhost::testing::findBlock(path)), 1u) << path;
    EXPECT_EQ(impl.observerMap().size(), impl.blockMap().size());
  }
}

}  // namespace

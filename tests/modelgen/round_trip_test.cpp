// The round trip: a diagram becomes a context and is drawn into its empty "gen_" diagram,
// which then holds the same blocks and lines and computes the same outputs; and what a round
// trip does not bring back.
#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/simulator.h"
#include "ir/qor.h"
#include "modelgen_fixture.h"
#include "testing/engine.h"

namespace {

namespace kt = krhost::testing;
using krharness::Builder;
using krharness::SubsystemKind;
using krharness::View;
using modelgen_test::buildCtx;
using modelgen_test::describeDiagram;
using modelgen_test::generate;
using modelgen_test::ModelgenTest;
using ::testing::HasSubstr;
using ::testing::Not;

/// Inputs u and v. u is doubled by "a/b" (a "/" in its name), whose output fans out to a
/// virtual subsystem, a sum, a Goto and an Outport. The virtual "ctrl" holds an atomic "inner"
/// and multiplies; the masked atomic "scaled" multiplies by its mask parameter k; the enabled
/// "hold" passes u on while v is positive and holds it otherwise. A unit delay closes a loop
/// through the sum.
void buildPlant(Builder& b) {
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Inport", "v");
  top.add("Gain", "a/b", {{"Gain", "2"}});
  top.add("Sum", "sum", {{"Inputs", "+-"}});
  top.add("UnitDelay", "z", {{"InitialCondition", "1"}});
  top.add("Goto", "send", {{"GotoTag", "T"}});
  top.add("From", "receive", {{"GotoTag", "T"}});

  auto ctrl = top.subsystem("ctrl");
  ctrl.add("Inport", "in");
  ctrl.add("Inport", "w");
  auto inner = ctrl.subsystem("inner", SubsystemKind::Atomic);
  inner.add("Inport", "x");
  inner.add("Gain", "negate", {{"Gain", "-1"}});
  inner.add("Outport", "y");
  inner.connect({"x -> negate", "negate -> y"});
  ctrl.add("Product", "p", {{"Inputs", "***"}});
  ctrl.add("Outport", "out");
  ctrl.connect({"in -> inner, p/1", "inner -> p/2", "w -> p/3", "p -> out"});

  auto scaled = top.subsystem("scaled", SubsystemKind::Atomic).mask({{"k", "3"}});
  kt::setParam(scaled.owner(), "MaskType", "Scaler");
  scaled.add("Inport", "in");
  scaled.add("Gain", "by_k", {{"Gain", "k"}});
  scaled.add("Outport", "out");
  scaled.connect({"in -> by_k", "by_k -> out"});

  auto hold = top.subsystem("hold", SubsystemKind::Enabled);
  hold.add("Inport", "in");
  hold.add("Outport", "out", {{"OutputWhenDisabled", "held"}});
  hold.connect("in -> out");

  for (const char* name : {"y1", "y2", "y3", "y4", "y5"})
    top.add("Outport", name);
  top.connect({"u -> a//b/1, hold/1", "v -> ctrl/2, hold/Enable", "a//b/1 -> ctrl/1, sum/1, send, y1",
               "z -> sum/2", "sum -> z, scaled", "ctrl -> y2", "scaled -> y3", "hold -> y4",
               "receive -> y5"});
}

/// The component of that name in `network`; null when none.
const qor::Component* componentNamed(const qor::Network& network, const std::string& name) {
  for (auto it = network.comps_begin(); it != network.comps_end(); ++it)
    if ((*it)->getName() == name) return *it;
  return nullptr;
}

const krharness::Stimulus kStimulus = {{"u", {1, -2, 0.5, 4, 3, -1}}, {"v", {1, 1, -1, -1, 2, 0}}};

TEST_F(ModelgenTest, RoundTripDrawsTheSameBlocksAndLinesThatComputeTheSame) {
  Builder b("plant");
  buildPlant(b);
  b.compile();
  const modelgen_test::BuiltCtx built = buildCtx(b.diagram());
  KRRootBD* generated = kt::newDiagram("gen_plant");

  EXPECT_EQ(generate(built.ctx), ".....Model Generation Complete!\n");

  // Same blocks (types, positions, every dialog parameter, masks) and same lines, level by level.
  EXPECT_EQ(describeDiagram(generated), describeDiagram(b.diagram()));
  const auto before = krharness::simulate(b.diagram(), View::Edited, 6, kStimulus);
  const auto after = krharness::simulate(generated, View::Edited, 6, kStimulus);
  EXPECT_EQ(krharness::compareTraces(before, after), "");
  // The mask's parameter is at work in both: y3 is 3 times the sum.
  EXPECT_EQ(after.scalars("y3").front(), 3.0 * (2.0 - 1.0));
  EXPECT_EQ(kt::getParam(kt::findBlock("gen_plant/scaled"), "MaskType"), "Scaler");

  // Each component records the block drawn for it.
  const qor::Component* gain = componentNamed(*built.ctx->getTopNetwork(), "a//b");
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->getGMHandle(), kt::findBlock("gen_plant/a//b")->getHandle());
}

/// "[l t r b]" of the block at `path` as numbers.
std::array<double, 4> box(const std::string& path) {
  std::string text = modelgen_test::positionOf(kt::findBlock(path));
  for (char& c : text)
    if (c == '[' || c == ']') c = ' ';
  std::istringstream in(text);
  std::array<double, 4> edges{};
  for (double& edge : edges)
    in >> edge;
  return edges;
}

/// A port of the top network that a library added to the context, as refactorings add them:
/// it stands for no block, so generation makes one and places it.
void addedPort(qor::Ctx* ctx, qor::Port* port, qor::Port* driver) {
  qor::Signal* signal = driver->getSignal();
  if (signal == nullptr) {
    signal = ctx->getTopNetwork()->createSignal(ctx->getTypeManager()->getDoubleType(), "", "");
    signal->addDriver(driver);
  }
  signal->addReceiver(port);
}

TEST_F(ModelgenTest, RoundTripPlacesThePortsThatALibraryAddedBesideTheCopiedBlocks) {
  Builder b("plant");
  buildPlant(b);
  kt::setParam(b.block("u"), "Position", "[40 40 70 54]");
  kt::setParam(b.block("v"), "Position", "[20 100 50 114]");
  kt::setParam(b.block("sum"), "Position", "[300 60 330 90]");
  kt::setParam(kt::findBlock("plant/hold/in"), "Position", "[30 30 50 46]");
  b.compile();
  const modelgen_test::BuiltCtx built = buildCtx(b.diagram());
  qor::Network* top = built.ctx->getTopNetwork();
  // A probe of the sum, and an input passed straight out again.
  qor::Port* bias = top->addInPort("bias");
  qor::Port* echo = top->addOutPort("echo");
  addedPort(built.ctx, echo, bias);
  qor::Port* sumOutput = nullptr;
  for (auto it = top->comps_begin(); it != top->comps_end(); ++it)
    if ((*it)->getName() == "sum") sumOutput = (*it)->getOutPort(0);
  ASSERT_NE(sumOutput, nullptr);
  addedPort(built.ctx, top->addOutPort("probe"), sumOutput);
  ASSERT_TRUE(bias->getSynthetic() && echo->getSynthetic());
  kt::newDiagram("gen_plant");

  EXPECT_EQ(generate(built.ctx), ".....Model Generation Complete!\n");
  // The generated Inport goes below the box of the copied ones, 80 down as it shares no reader
  // with the Inport before it, in the size of the first copied one.
  const auto u = box("plant/u");
  const auto v = box("plant/v");
  const double width = u[2] - u[0];
  const double height = u[3] - u[1];
  const double below = std::max(u[3], v[3]) + 80;
  const double left = std::min(u[0], v[0]);
  EXPECT_EQ(box("gen_plant/bias"), (std::array<double, 4>{left, below, left + width, below + height}));
  EXPECT_EQ(box("gen_plant/bias"), (std::array<double, 4>{20, 194, 50, 208}));
  // Each generated Outport right of its source, centred on it, in the size of the Inport that
  // was copied last before the top network is laid out: the first of "hold", the last subsystem.
  const auto held = box("plant/hold/in");
  auto beside = [&](const std::array<double, 4>& source) {
    const double middle = (source[1] + source[3]) / 2;
    const double w = held[2] - held[0];
    const double h = held[3] - held[1];
    return std::array<double, 4>{source[2] + 100, middle - h / 2, source[2] + 100 + w, middle + h / 2};
  };
  EXPECT_EQ(box("gen_plant/probe"), (std::array<double, 4>{430, 67, 450, 83}));
  EXPECT_EQ(box("gen_plant/echo"), beside(box("gen_plant/bias")));
  EXPECT_EQ(box("gen_plant/probe"), beside(box("plant/sum")));
  // Copied blocks stay where they were, and the drawing computes what the diagram does.
  for (const char* name : {"u", "a//b", "sum", "ctrl", "y5"})
    EXPECT_EQ(box(std::string("gen_plant/") + name), box(std::string("plant/") + name)) << name;
  krharness::Stimulus inputs = kStimulus;
  inputs["bias"] = {5, 6, 7, 8, 9, 10};
  const auto before = krharness::simulate(b.diagram(), View::Edited, 6, kStimulus);
  const auto after = krharness::simulate(kt::findDiagram("gen_plant"), View::Edited, 6, inputs);
  for (const char* name : {"y1", "y2", "y3", "y4", "y5"})
    EXPECT_EQ(after.scalars(name), before.scalars(name)) << name;
  EXPECT_EQ(after.scalars("echo"), inputs["bias"]);
  // The probe reads the sum, which "scaled" triples into y3.
  std::vector<double> tripled = after.scalars("probe");
  for (double& value : tripled)
    value *= 3;
  EXPECT_EQ(tripled, before.scalars("y3"));
}

/// What a round trip leaves behind, each on a diagram that shows it, and what the generated
/// diagram holds in its place.
TEST_F(ModelgenTest, RoundTripLeavesActionPortsSignalNamesAndLinksBehind) {
  Builder b("lossy");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto act = b.root().subsystem("act", SubsystemKind::Action);
  act.add("Inport", "in");
  act.add("Outport", "out");
  act.connect("in -> out");
  auto linked = b.root().subsystem("linked").link("korvel/Ports & Subsystems/Subsystem");
  linked.add("Inport", "in");
  linked.add("Outport", "out");
  linked.connect("in -> out");
  top.add("Outport", "y");
  top.add("Outport", "z");
  top.connect({"u -> if, act/1, linked", "if -> act/Ifaction", "act -> y", "linked -> z"});
  kt::setSignalName(top["u"], 0, "speed");
  b.compile();
  const modelgen_test::BuiltCtx built = buildCtx(b.diagram());
  kt::newDiagram("gen_lossy");

  // The refused action line is silent: generation still completes.
  EXPECT_EQ(generate(built.ctx), ".....Model Generation Complete!\n");
  const std::vector<std::string> drawn = describeDiagram(kt::findDiagram("gen_lossy"));
  const std::vector<std::string> original = describeDiagram(b.diagram());
  // The Action Port block and the line into it are not drawn: "act" becomes a plain subsystem.
  EXPECT_THAT(original, testing::Contains(HasSubstr("block act/Action Port ActionPort")));
  EXPECT_THAT(drawn, Not(testing::Contains(HasSubstr("block act/Action Port"))));
  EXPECT_THAT(drawn, Not(testing::Contains(HasSubstr("-> act/2"))));
  // Neither the signal's name nor the subsystem's library link comes back.
  EXPECT_EQ(kt::graphicalSource(kt::findBlock("gen_lossy/if")->getInputPort(0))->getSignalName(), nullptr);
  EXPECT_EQ(kt::getParam(kt::findBlock("lossy/linked"), "ReferenceBlock"),
            "korvel/Ports & Subsystems/Subsystem");
  EXPECT_EQ(kt::getParam(kt::findBlock("gen_lossy/linked"), "ReferenceBlock"), "");
}

TEST_F(ModelgenTest, ASubsystemsContextIsDrawnIntoItsSubsystemOfTheGeneratedDiagram) {
  // The subsystem sums its inputs and accumulates their difference; y reads both.
  Builder b("m");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Inport", "v");
  auto sub = top.subsystem("sub", SubsystemKind::Atomic);
  sub.add("Inport", "a");
  sub.add("Inport", "c");
  sub.add("Sum", "add", {{"Inputs", "++"}});
  sub.add("Sum", "diff", {{"Inputs", "+-"}});
  sub.add("Sum", "acc", {{"Inputs", "++"}});
  sub.add("UnitDelay", "z", {{"InitialCondition", "2"}});
  sub.add("Outport", "s");
  sub.add("Outport", "d");
  sub.connect(
      {"a -> add/1, diff/1", "c -> add/2, diff/2", "diff -> acc/1", "z -> acc/2", "acc -> z, d", "add -> s"});
  top.add("Outport", "y1");
  top.add("Outport", "y2");
  top.connect({"u -> sub/1", "v -> sub/2", "sub/1 -> y1", "sub/2 -> y2"});
  b.compile();

  const modelgen_test::BuiltCtx built = buildCtx(sub.owner()->getHandle());
  qor::Ctx* ctx = built.ctx;
  ASSERT_EQ(ctx->getName(), "m/sub");

  // The generated diagram holds an empty subsystem of that path; drawing fills it.
  Builder g("gen_m");
  g.root().add("Inport", "u");
  g.root().add("Inport", "v");
  auto target = g.root().subsystem("sub", SubsystemKind::Atomic);
  g.root().add("Outport", "y1");
  g.root().add("Outport", "y2");
  EXPECT_EQ(generate(ctx), ".....Model Generation Complete!\n");
  ASSERT_EQ(target.owner()->getNumInputPorts(), 2);
  ASSERT_EQ(target.owner()->getNumOutputPorts(), 2);
  g.root().connect({"u -> sub/1", "v -> sub/2", "sub/1 -> y1", "sub/2 -> y2"});

  const krharness::Stimulus inputs = {{"u", {1, -2, 0.5, 4}}, {"v", {3, 1, -1, 0}}};
  const auto before = krharness::simulate(b.diagram(), View::Edited, 4, inputs);
  const auto after = krharness::simulate(g.diagram(), View::Edited, 4, inputs);
  EXPECT_EQ(krharness::compareTraces(before, after), "");
  EXPECT_EQ(after.scalars("y2"), (std::vector<double>{0, -3, -1.5, 2.5}));
  EXPECT_EQ(componentNamed(*ctx->getTopNetwork(), "acc")->getGMHandle(),
            kt::findBlock("gen_m/sub/acc")->getHandle());

  // A path that names no system still says so.
  kt::closeDiagram(g.diagram());
  EXPECT_EQ(generate(ctx), ".....Model Generation Failed: no diagram gen_m/sub\n");
}

TEST_F(ModelgenTest, RootPortsOutOfTheirListedOrderKeepTheirNumbersThroughARoundTrip) {
  // Each port block is listed before the one that the host numbers ahead of it.
  Builder b("ports");
  auto& top = b.root();
  top.add("Inport", "a");
  top.add("Inport", "b");
  kt::setParam(top["a"], "Port", "2");
  top.add("Sum", "diff", {{"Inputs", "+-"}});
  top.add("Gain", "twice", {{"Gain", "2"}});
  top.add("Outport", "p");
  top.add("Outport", "q");
  kt::setParam(top["p"], "Port", "2");
  top.connect({"a -> diff/1", "b -> diff/2, twice", "diff -> p", "twice -> q"});
  b.compile();
  ASSERT_EQ(kt::getParam(top["b"], "Port"), "1");
  ASSERT_EQ(kt::getParam(top["q"], "Port"), "1");

  const modelgen_test::BuiltCtx built = buildCtx(b.diagram());
  const qor::Network& network = *built.ctx->getTopNetwork();
  const auto names = [](const std::vector<qor::Port*>& ports) {
    std::vector<std::string> out;
    for (const qor::Port* port : ports)
      out.push_back(port->getName());
    return out;
  };
  EXPECT_EQ(names(network.getInPorts(qor::PortKind::Data)), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(names(network.getOutPorts(qor::PortKind::Data)), (std::vector<std::string>{"q", "p"}));

  KRRootBD* generated = kt::newDiagram("gen_ports");
  EXPECT_EQ(generate(built.ctx), ".....Model Generation Complete!\n");
  for (const char* name : {"a", "b", "p", "q"})
    EXPECT_EQ(kt::getParam(kt::findBlock(std::string("gen_ports/") + name), "Port"),
              kt::getParam(top[name], "Port"))
        << name;
  const krharness::Stimulus inputs = {{"a", {1, 5, -2}}, {"b", {3, 1, 4}}};
  const auto before = krharness::simulate(b.diagram(), View::Edited, 3, inputs);
  const auto after = krharness::simulate(generated, View::Edited, 3, inputs);
  EXPECT_EQ(krharness::compareTraces(before, after), "");
  EXPECT_EQ(after.scalars("p"), (std::vector<double>{-2, 4, -6}));
}

}  // namespace

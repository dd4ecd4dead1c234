// The traversal of the network hierarchy with its hooks, the paths of systems and ports, and
// the exclusion set.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "testing/engine.h"
#include "xform/queries.h"
#include "xform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using xform_test::HandCtx;
using xform_test::XformTest;

/// Writes down each hook call with the path at that moment.
class Recorder : public kr_qor::ModelXform {
 public:
  using ModelXform::ModelXform;
  std::vector<std::string> calls;
  void blockAnalysis(qor::Component* c) override {
    calls.push_back("analyse " + c->getName() + " @" + getCurrentPath());
  }
  void postTraversalProcessing(qor::Network*) override { calls.push_back("post @" + getCurrentPath()); }
  void walkIntoNtwInstComp(qor::NetworkInstComp* nic, XFORM_PHASE phase, bool skipLinked) override {
    calls.push_back("enter " + nic->getName());
    ModelXform::walkIntoNtwInstComp(nic, phase, skipLinked);
  }
};

/// m: u -> g1 -> S/1 (a -> h -> b) -> L (linked: c -> k -> d) -> g2 -> y, and a subsystem E
/// inside S/1 that holds nothing but a further subsystem.
void buildModel(krharness::Builder& b) {
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g1");
  auto s = top.subsystem("S/1");
  s.add("Inport", "a");
  auto e = s.subsystem("E");
  e.subsystem("F").add("Gain", "f");
  s.add("Gain", "h");
  s.add("Outport", "b");
  s.connect({"a -> h", "h -> b"});
  auto l = top.subsystem("L");
  l.add("Inport", "c");
  l.add("Gain", "k");
  l.add("Outport", "d");
  l.connect({"c -> k", "k -> d"});
  l.link("lib/L");
  top.add("Gain", "g2");
  top.add("Outport", "y");
  // A "/" in a name does not read as a line's port number, so these go by block.
  top.connect({"u -> g1", "L -> g2", "g2 -> y"});
  krhost::testing::addLine(top.graph(), top["g1"], 0, s.owner(), 0);
  krhost::testing::addLine(top.graph(), s.owner(), 0, top["L"], 0);
}

TEST_F(XformTest, EachNetworkIsAnalysedThenPostProcessedThenItsInstancesAreEnteredInOrder) {
  krharness::Builder b("m");
  buildModel(b);
  auto built = xform_test::buildCtx(b.diagram(), kr_qor::Context::GraphicalContextSrc);

  Recorder skipping(built.ctx);
  skipping.networkTraversal(built.ctx->getTopNetwork(), XFORM_PHASE_ANALYSIS, true);
  EXPECT_THAT(skipping.calls, ElementsAre("analyse g1 @m", "analyse g2 @m", "post @m", "enter S//1",
                                          "analyse h @m/S//1", "post @m/S//1", "enter E", "post @m/S//1/E",
                                          "enter F", "analyse f @m/S//1/E/F", "post @m/S//1/E/F"));
  EXPECT_EQ(skipping.getCurrentPath(), "m");

  Recorder entering(built.ctx);
  entering.networkTraversal(built.ctx->getTopNetwork(), XFORM_PHASE_ANALYSIS, false);
  EXPECT_THAT(std::vector<std::string>(entering.calls.end() - 3, entering.calls.end()),
              ElementsAre("enter L", "analyse k @m/L", "post @m/L"));
  EXPECT_EQ(entering.getCurrentPath(), "m");
}

TEST_F(XformTest, ComponentsWithoutBlockAndContextReferencesAreNeitherAnalysedNorEntered) {
  krharness::Builder b("m");
  KRBlock* gain = b.root().add("Gain", "g");
  HandCtx h("M");
  HandCtx other("other");
  h.block(h.top, "made");  // no block behind it
  qor::Component* ref = h.top->newComp(qor::CtxRefComp::Factory(1, 1, 0, 0, other.ctx), "ref");
  ref->setSource(gain->getHandle());
  Recorder x(h.ctx);
  x.networkTraversal(h.top, XFORM_PHASE_ANALYSIS, false);
  EXPECT_THAT(x.calls, ElementsAre("post @M"));
}

TEST_F(XformTest, SystemPathsDoubleASlashInEveryNameAndAreKept) {
  krharness::Builder b("m");
  buildModel(b);
  auto built = xform_test::buildCtx(b.diagram(), kr_qor::Context::GraphicalContextSrc);
  qor::Network* top = built.ctx->getTopNetwork();
  qor::Component* g1 = nullptr;
  qor::Component* h = nullptr;
  for (auto it = top->comps_begin(); it != top->comps_end(); ++it) {
    if ((*it)->getName() == "g1") g1 = *it;
    if ((*it)->getName() == "S//1") {
      qor::Network* inner = static_cast<qor::NetworkInstComp*>(*it)->getReferenceNetwork();
      for (auto jt = inner->comps_begin(); jt != inner->comps_end(); ++jt)
        if ((*jt)->getName() == "h") h = *jt;
    }
  }
  ASSERT_TRUE(g1 != nullptr && h != nullptr);
  kr_qor::ModelXform x(built.ctx);
  EXPECT_THAT(kr_qor::getCompFullPath(g1), IsEmpty());
  EXPECT_EQ(x.getCompPath(g1), "m");
  EXPECT_EQ(kr_qor::getCompFullPath(h), "m/S//1");
  EXPECT_EQ(x.getCompPath(h), "m/S//1");
  EXPECT_EQ(kr_qor::getPortFullName(h->getInPort(0)), "m/S//1/h/0");

  // Two levels of instances without blocks: the chain of names, the model name in front.
  HandCtx hand("M");
  qor::NetworkInstComp* outer = hand.instance(hand.top, "A");
  qor::NetworkInstComp* inner = hand.instance(outer->getReferenceNetwork(), "B");
  qor::Component* c = hand.block(inner->getReferenceNetwork(), "C", 3, 1);
  qor::Port* p = hand.inPort(inner, "p");
  kr_qor::ModelXform y(hand.ctx);
  EXPECT_EQ(kr_qor::getCompFullPath(c), "/A/B");
  EXPECT_EQ(y.getCompPath(c), "M/A/B");
  EXPECT_EQ(kr_qor::getPortFullName(c->getInPort(2)), "/A/B/C/2");
  EXPECT_EQ(kr_qor::getPortFullName(p), "/A/B/p/0");
  // The first answer is kept in the component, even when the hierarchy changes afterwards.
  EXPECT_EQ(c->getPropertyValueString("BlockPath"), "M/A/B");
  inner->setName("Renamed");
  EXPECT_EQ(y.getCompPath(c), "M/A/B");
  EXPECT_EQ(kr_qor::getCompFullPath(c), "/A/Renamed");
}

TEST_F(XformTest, TheExclusionSetComparesHandlesExactly) {
  HandCtx h("M");
  qor::Component* a = h.block(h.top, "a", 1, 1, 2.5);
  qor::Component* b = h.block(h.top, "b", 1, 1, 3.5);
  kr_qor::ModelXform x(h.ctx);
  x.setExclusionSet({2.5});
  EXPECT_TRUE(x.isExcluded(a));
  EXPECT_FALSE(x.isExcluded(b));
  x.setExclusionSet({});
  EXPECT_FALSE(x.isExcluded(a));
}

}  // namespace

// Rewiring across subsystem boundaries in both output forms, checked by the invariant checker,
// and, through the engine-command visitor and the simulator, on compiled diagrams.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/check.h"
#include "harness/replay.h"
#include "harness/simulator.h"
#include "testing/engine.h"
#include "xform/queries.h"
#include "xform_fixture.h"

namespace {

using krharness::View;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using xform_test::describeAll;
using xform_test::HandCtx;
using xform_test::Xform;
using xform_test::XformTest;

/// M: block S and T at the top; subsystem A with port blocks ra (in) and oa (out), block X and,
/// in subsystem B inside A, port blocks rb and ob and blocks D, D2 and E; sibling subsystem C
/// at the top with port rc and block K.
struct Nest {
  HandCtx h{"M"};
  qor::Component* s = h.block(h.top, "S");
  qor::Component* t = h.block(h.top, "T");
  qor::NetworkInstComp* a = h.instance(h.top, "A");
  qor::Network* an = a->getReferenceNetwork();
  qor::Port* ra = h.inPort(a, "ra");
  qor::Port* oa = h.outPort(a, "oa");
  qor::Component* x = h.block(an, "X");
  qor::NetworkInstComp* b = h.instance(an, "B");
  qor::Network* bn = b->getReferenceNetwork();
  qor::Port* rb = h.inPort(b, "rb");
  qor::Port* ob = h.outPort(b, "ob");
  qor::Component* d = h.block(bn, "D");
  qor::Component* d2 = h.block(bn, "D2");
  qor::Component* e = h.block(bn, "E");
  qor::NetworkInstComp* c = h.instance(h.top, "C");
  qor::Port* rc = h.inPort(c, "rc");
  qor::Component* k = h.block(c->getReferenceNetwork(), "K");

  std::vector<std::string> faults() const { return kr::harness::checkContext(*h.ctx); }
};

/// The port that drives `input`, followed out through network inputs and into instance
/// outputs: where the value really comes from.
qor::Port* origin(qor::Port* input) {
  qor::Port* p = input->getSignal() == nullptr ? nullptr : input->getSignal()->getDriver();
  while (p != nullptr) {
    if (p->isNetworkPort()) {
      qor::NetworkInstComp* nic = p->getOwner()->getNetwork()->getFirstInstance();
      p = nic == nullptr ? p : kr_qor::getCompDriver(nic, p->getIndex());
      if (nic == nullptr) return p;
    } else if (p->getOwner()->isNetworkInstance()) {
      qor::Port* inner =
          static_cast<qor::NetworkInstComp*>(p->getOwner())->getReferenceNetwork()->getOutPort(p->getIndex());
      p = inner->getSignal()->getDriver();
    } else {
      return p;
    }
  }
  return p;
}

TEST_F(XformTest, AConnectionInOneNetworkOnlyAddsTheReceiver) {
  Nest n;
  Xform text(n.h.ctx, REFACTOR_NUMORA_CMDS);
  text.connectPorts(n.s->getOutPort(0), n.t->getInPort(0), "_unused", {n.ra});
  EXPECT_THAT(text.getNumoraCmds(), ElementsAre("m2mObj.addLine('M', 'S', '0', 'T', '0');"));
  EXPECT_EQ(n.s->getOutSignal(0)->getName(), "_");
  EXPECT_EQ(n.h.top->getNumIn() + n.a->getNumIn(), 1);  // no port made
  Xform engine(n.h.ctx);
  engine.connectPorts(n.d->getOutPort(0), n.e->getInPort(0), "", {});
  EXPECT_THAT(describeAll(engine),
              ElementsAre("Label 0 M/A/B/D -1", "Label 1 M/A/B/E -1", "Connect 0 0 1 0"));
  EXPECT_THAT(n.faults(), IsEmpty());
}

TEST_F(XformTest, AConnectionTwoLevelsDownMakesAnInputOnEachInstanceOutermostFirst) {
  Nest n;
  Xform x(n.h.ctx, REFACTOR_NUMORA_CMDS);
  x.connectPorts(n.s->getOutPort(0), n.d->getInPort(0), "_BpIdx+7", {n.ra, n.rb});
  EXPECT_THAT(x.getNumoraCmds(), ElementsAre("m2mObj.addBlock('built-in/Inport', 'M/A/ra_BpIdx+7');",
                                             "m2mObj.setPosRefTo('M/A/ra_BpIdx+7','M/A/ra','south');",
                                             "m2mObj.addBlock('built-in/Inport', 'M/A/B/rb_BpIdx+7');",
                                             "m2mObj.setPosRefTo('M/A/B/rb_BpIdx+7','M/A/B/rb','south');",
                                             "m2mObj.addLine('M/A/B', 'rb_BpIdx+7', '0', 'D', '0');",
                                             "m2mObj.addLine('M/A', 'ra_BpIdx+7', '0', 'B', '1');",
                                             "m2mObj.addLine('M', 'S', '0', 'A', '1');"));
  EXPECT_EQ(n.a->getNumIn(), 2);
  EXPECT_EQ(n.b->getInPortName(1), "rb_BpIdx+7");
  EXPECT_EQ(n.a->getNumOut() + n.b->getNumOut(), 2);  // no output made
  EXPECT_EQ(origin(n.d->getInPort(0)), n.s->getOutPort(0));
  EXPECT_THAT(n.faults(), IsEmpty());

  // A second destination inside B reuses the port made the first time.
  x.clearNumoraCmds();
  x.connectPorts(n.s->getOutPort(0), n.d2->getInPort(0), "_BpIdx+9", {n.ra, n.rb});
  EXPECT_THAT(x.getNumoraCmds(), ElementsAre("m2mObj.addLine('M/A/B', 'rb_BpIdx+7', '0', 'D2', '0');"));
  EXPECT_EQ(n.b->getNumIn(), 2);
  EXPECT_THAT(n.faults(), IsEmpty());
}

TEST_F(XformTest, TheEngineFormMakesTheSamePortsWithoutPortBlockLines) {
  Nest n;
  Xform x(n.h.ctx);
  x.connectPorts(n.s->getOutPort(0), n.d->getInPort(0), "_BpIdx+7", {n.ra, n.rb});
  EXPECT_TRUE(x.getNumoraCmds().empty());
  // New network ports are labelled by the path of the port block they stand for.
  EXPECT_THAT(describeAll(x),
              ElementsAre("Label 0 M/A/B/rb_BpIdx+7 -1", "Label 1 M/A/B/D -1", "Connect 0 0 1 0",
                          "Label 2 M/A/ra_BpIdx+7 -1", "Label 3 M/A/B -1", "Connect 2 0 3 1",
                          "Label 4 M/S -1", "Label 5 M/A -1", "Connect 4 0 5 1"));
  EXPECT_EQ(n.b->getInPortName(1), "rb_BpIdx+7");
  EXPECT_EQ(origin(n.d->getInPort(0)), n.s->getOutPort(0));
  EXPECT_THAT(n.faults(), IsEmpty());
}

TEST_F(XformTest, FromInsideOneSubsystemIntoASiblingTheSourceSideIsWiredFirst) {
  Nest n;
  // The reference of A's new output is carried out by A's output oa, which is listed after an
  // element of another network.
  Xform x(n.h.ctx, REFACTOR_NUMORA_CMDS);
  const std::vector<qor::Port*> path = {n.x->getOutPort(0), n.s->getInPort(0), n.a->getOutPort(0), n.rc};
  x.connectPorts(n.x->getOutPort(0), n.k->getInPort(0), "_1", path);
  EXPECT_THAT(x.getNumoraCmds(), ElementsAre("m2mObj.addBlock('built-in/Outport', 'M/A/oa_1');",
                                             "m2mObj.setPosRefTo('M/A/oa_1','M/A/oa','south');",
                                             "m2mObj.addLine('M/A', 'X', '0', 'oa_1', '0');",
                                             "m2mObj.addBlock('built-in/Inport', 'M/C/rc_1');",
                                             "m2mObj.setPosRefTo('M/C/rc_1','M/C/rc','south');",
                                             "m2mObj.addLine('M/C', 'rc_1', '0', 'K', '0');",
                                             "m2mObj.addLine('M', 'A', '1', 'C', '1');"));
  EXPECT_EQ(origin(n.k->getInPort(0)), n.x->getOutPort(0));
  EXPECT_THAT(n.faults(), IsEmpty());
}

TEST_F(XformTest, AnOutputMadeForTheSourceIsNoWayIntoTheSubsystemThatHoldsIt) {
  Nest n;
  Xform x(n.h.ctx, REFACTOR_NUMORA_CMDS);
  // First out of A to the top, which leaves A's new output in the cache for X's port.
  x.connectPorts(n.x->getOutPort(0), n.t->getInPort(0), "_1", {n.x->getOutPort(0), n.a->getOutPort(0)});
  // Then down into B, inside A: the signal must stay inside A.
  x.clearNumoraCmds();
  x.connectPorts(n.x->getOutPort(0), n.d->getInPort(0), "_2", {n.rb});
  EXPECT_THAT(x.getNumoraCmds(), ElementsAre("m2mObj.addBlock('built-in/Inport', 'M/A/B/rb_2');",
                                             "m2mObj.setPosRefTo('M/A/B/rb_2','M/A/B/rb','south');",
                                             "m2mObj.addLine('M/A/B', 'rb_2', '0', 'D', '0');",
                                             "m2mObj.addLine('M/A', 'X', '0', 'B', '1');"));
  EXPECT_EQ(origin(n.d->getInPort(0)), n.x->getOutPort(0));
  EXPECT_EQ(origin(n.t->getInPort(0)), n.x->getOutPort(0));
  EXPECT_THAT(n.faults(), IsEmpty());
}

TEST_F(XformTest, NewPortNamesAreFreeInTheirSystemAndAMissingReferenceIsNoCrash) {
  Nest n;
  n.h.block(n.bn, "rb_BpIdx+7");  // a block of B already holds the wanted name
  Xform x(n.h.ctx, REFACTOR_NUMORA_CMDS);
  x.connectPorts(n.s->getOutPort(0), n.d->getInPort(0), "_BpIdx+7", {n.rb});
  EXPECT_EQ(n.a->getInPortName(1), "In_BpIdx+7");  // no reference port in A's network
  EXPECT_EQ(n.b->getInPortName(1), "rb_BpIdx+8");
  EXPECT_EQ(x.getNumoraCmds()[0], "m2mObj.addBlock('built-in/Inport', 'M/A/In_BpIdx+7');");
  EXPECT_EQ(x.getNumoraCmds()[1], "m2mObj.addBlock('built-in/Inport', 'M/A/B/rb_BpIdx+8');");
  EXPECT_EQ(origin(n.d->getInPort(0)), n.s->getOutPort(0));
  EXPECT_THAT(n.faults(), IsEmpty());

  // A component port with no later element of its instance names no reference either.
  EXPECT_EQ(x.getRefPortInNetwork(n.an, {n.x->getOutPort(0), n.b->getOutPort(0)}), nullptr);
  EXPECT_EQ(x.getRefPortInNetwork(n.an, {n.x->getOutPort(0), n.s->getInPort(0), n.a->getOutPort(0)}), n.oa);
  EXPECT_EQ(x.getRefPortInNetwork(n.bn, {n.ra, n.rb}), n.rb);
}

TEST_F(XformTest, DisconnectingFollowsUnusedSystemPortsOutwardAndTheyAreRemovedInBothPlaces) {
  Nest n;
  // S -> A/ra -> B/rb -> D, and E -> B/ob -> A/oa -> T.
  n.h.wire(n.s->getOutPort(0), n.a->getInPort(0));
  n.h.wire(n.ra, n.b->getInPort(0));
  n.h.wire(n.rb, n.d->getInPort(0));
  n.h.wire(n.e->getOutPort(0), n.ob);
  n.h.wire(n.b->getOutPort(0), n.oa);
  n.h.wire(n.a->getOutPort(0), n.t->getInPort(0));
  ASSERT_THAT(n.faults(), IsEmpty());

  Xform x(n.h.ctx, REFACTOR_NUMORA_CMDS);
  x.disconnectPorts(n.s->getOutPort(0), n.d->getInPort(0));
  EXPECT_THAT(x.getNumoraCmds(), ElementsAre("m2mObj.deleteLine('M/A/B', 'rb', '0', 'D', '0');",
                                             "m2mObj.deleteLine('M/A', 'ra', '0', 'B', '0');",
                                             "m2mObj.deleteLine('M', 'S', '0', 'A', '0');"));
  // What the cascade finds later, further out here, comes first.
  ASSERT_EQ(x.getOrphanedSystemPorts().size(), 2u);
  EXPECT_EQ(x.getOrphanedSystemPorts()[0].second.first, n.ra);
  EXPECT_EQ(x.getOrphanedSystemPorts()[0].second.second, n.a->getInPort(0));
  EXPECT_EQ(x.getOrphanedSystemPorts()[1].second.first, n.rb);

  x.disconnectPorts(n.e->getOutPort(0), n.t->getInPort(0));
  ASSERT_EQ(x.getOrphanedSystemPorts().size(), 4u);
  EXPECT_EQ(x.getOrphanedSystemPorts()[2].second.first, n.ob);
  EXPECT_EQ(x.getOrphanedSystemPorts()[3].second.first, n.oa);

  x.clearNumoraCmds();
  for (const auto& entry : std::vector(x.getOrphanedSystemPorts()))
    x.removeSystemPorts(entry);
  EXPECT_THAT(x.getNumoraCmds(),
              ElementsAre("m2mObj.deleteBlock('M/A/ra');", "m2mObj.deleteBlock('M/A/B/rb');",
                          "m2mObj.deleteBlock('M/A/B/ob');", "m2mObj.deleteBlock('M/A/oa');"));
  EXPECT_EQ(n.a->getNumIn() + n.a->getNumOut() + n.b->getNumIn() + n.b->getNumOut(), 0);
  EXPECT_EQ(n.an->getNumIn() + n.an->getNumOut() + n.bn->getNumIn() + n.bn->getNumOut(), 0);
  EXPECT_THAT(n.faults(), IsEmpty());
}

TEST_F(XformTest, DisconnectingFromTheStopPortOrOneOfSeveralReceiversLeavesNoOrphan) {
  Nest n;
  n.h.wire(n.rb, n.d->getInPort(0));
  n.h.wire(n.rb, n.d2->getInPort(0));
  n.h.wire(n.s->getOutPort(0), n.t->getInPort(0));
  Xform x(n.h.ctx);
  x.disconnectPorts(n.rb, n.d->getInPort(0));
  x.disconnectPorts(n.s->getOutPort(0), n.t->getInPort(0));
  x.disconnectPorts(n.rb, n.d2->getInPort(0));               // the last receiver, but rb is where to stop
  x.disconnectPorts(n.s->getOutPort(0), n.t->getInPort(0));  // no signal any more: nothing
  EXPECT_TRUE(x.getOrphanedSystemPorts().empty());
  EXPECT_EQ(describeAll(x).size(), 8u);  // five labels and three disconnections
}

TEST_F(XformTest, APortPairThatACutLeavesUnusedIsNotReusedByALaterConnection) {
  // S reaches D two levels down; cutting D leaves both new input pairs unused. A later
  // connection from S into the same subsystems must come in from outside again, not through
  // the cut pairs, which nothing drives any more.
  Nest n;
  Xform x(n.h.ctx, REFACTOR_NUMORA_CMDS);
  x.connectPorts(n.s->getOutPort(0), n.d->getInPort(0), "_1", {n.ra, n.rb});
  x.disconnectPorts(n.s->getOutPort(0), n.d->getInPort(0));
  ASSERT_EQ(x.getOrphanedSystemPorts().size(), 2u);
  x.clearNumoraCmds();
  x.connectPorts(n.s->getOutPort(0), n.d2->getInPort(0), "_2", {n.ra, n.rb});
  EXPECT_EQ(origin(n.d2->getInPort(0)), n.s->getOutPort(0));
  EXPECT_THAT(x.getNumoraCmds(), Contains("m2mObj.addLine('M', 'S', '0', 'A', '2');"));

  // The cut pairs go, the new ones stay.
  const std::vector<kr_qor::ModelXform::OrphanEntry> orphans = x.getOrphanedSystemPorts();
  for (const auto& orphan : orphans)
    x.removeSystemPorts(orphan);
  EXPECT_EQ(n.a->getNumIn(), 2);
  EXPECT_EQ(n.b->getNumIn(), 2);
  EXPECT_EQ(n.a->getInPortName(1), "ra_2");
  EXPECT_EQ(origin(n.d2->getInPort(0)), n.s->getOutPort(0));
  EXPECT_THAT(n.faults(), IsEmpty());
}

TEST_F(XformTest, RedirectingMovesEveryReceiverInOrderOntoTheSameSignal) {
  HandCtx h("M");
  qor::Component* old = h.block(h.top, "old");
  qor::Component* fresh = h.block(h.top, "new");
  qor::Component* r[3] = {h.block(h.top, "r0"), h.block(h.top, "r1", 2, 1), h.block(h.top, "r2")};
  h.wire(old->getOutPort(0), r[0]->getInPort(0));
  h.wire(old->getOutPort(0), r[1]->getInPort(1));
  h.wire(old->getOutPort(0), r[2]->getInPort(0));
  qor::Signal* signal = old->getOutSignal(0);

  Xform x(h.ctx);
  x.redirectToSrcPort(old->getOutPort(0), fresh->getOutPort(0));
  EXPECT_THAT(describeAll(x), ElementsAre("Label 0 M/old -1", "Label 1 M/r0 -1", "Disconnect 0 0 1 0",
                                          "Label 2 M/new -1", "Connect 2 0 1 0", "Label 3 M/r1 -1",
                                          "Disconnect 0 0 3 1", "Connect 2 0 3 1", "Label 4 M/r2 -1",
                                          "Disconnect 0 0 4 0", "Connect 2 0 4 0", "PortRepl 0 0 2 0 false"));
  EXPECT_EQ(fresh->getOutSignal(0), signal);
  EXPECT_EQ(old->getOutSignal(0), nullptr);
  EXPECT_EQ(signal->getReceivers().size(), 3u);

  // A new driver that has a signal of its own takes the receivers onto it.
  qor::Component* third = h.block(h.top, "third");
  qor::Component* own = h.block(h.top, "own");
  h.wire(third->getOutPort(0), own->getInPort(0));
  Xform y(h.ctx, REFACTOR_NUMORA_CMDS);
  y.redirectToSrcPort(fresh->getOutPort(0), third->getOutPort(0));
  EXPECT_EQ(y.getNumoraCmds().size(), 6u);
  EXPECT_EQ(third->getOutSignal(0)->getReceivers().size(), 4u);
  EXPECT_EQ(kr_qor::getCompDriver(r[1], 1), third->getOutPort(0));
  EXPECT_THAT(kr::harness::checkContext(*h.ctx), IsEmpty());
}

/// The records of `x` applied to the compiled diagram in one batch.
void apply(KRRootBD* diagram, kr_qor::ModelXform& x) {
  krQorToEngine::EngineCommandVisitor visitor(diagram->getCompBd(false));
  for (auto& command : x.getEngineCmds())
    command->accept(visitor);
  krQorToEngine::ApplyChanges done;
  visitor.visit(done);
}

qor::Component* named(const qor::Network* network, const std::string& name) {
  for (auto it = network->comps_begin(); it != network->comps_end(); ++it)
    if ((*it)->getName() == name) return *it;
  return nullptr;
}

TEST_F(XformTest, RedirectedReceiversReadTheNewDriverInTheCompiledDiagram) {
  krharness::Builder b("m");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "twice", {{"Gain", "2"}});
  top.add("Gain", "thrice", {{"Gain", "3"}});
  top.add("Terminator", "end");
  top.add("Outport", "y");
  top.add("Outport", "z");
  top.connect({"u -> twice, thrice", "twice -> y, z", "thrice -> end"});
  b.compile();
  const krharness::Stimulus inputs{{"u", {1, -2, 4}}};
  ASSERT_THAT(krharness::simulate(b.diagram(), View::Compiled, 3, inputs).scalars("z"),
              ElementsAre(2, -4, 8));

  auto built = xform_test::buildCtx(b.diagram(), kr_qor::Context::GraphicalSrc);
  qor::Network* net = built.ctx->getTopNetwork();
  Xform x(built.ctx);
  x.buildPort2BlkMap(net);
  x.redirectToSrcPort(named(net, "twice")->getOutPort(0), named(net, "thrice")->getOutPort(0));
  EXPECT_THAT(kr::harness::checkContext(*built.ctx), IsEmpty());
  ASSERT_NO_THROW(apply(b.diagram(), x));

  const auto after = krharness::simulate(b.diagram(), View::Compiled, 3, inputs);
  EXPECT_THAT(after.scalars("y"), ElementsAre(3, -6, 12));
  EXPECT_THAT(after.scalars("z"), ElementsAre(3, -6, 12));
  // The edited diagram is the user's and stays as it was.
  EXPECT_THAT(krharness::simulate(b.diagram(), View::Edited, 3, inputs).scalars("y"), ElementsAre(2, -4, 8));
}

/// Adds the virtual subsystem A holding the atomic subsystem B, whose Gain g doubles what
/// enters: a -> B (b -> g -> o) -> ao.
void addNestedDoubler(krharness::SystemBuilder& top) {
  auto a = top.subsystem("A");
  a.add("Inport", "a");
  auto inner = a.subsystem("B", krharness::SubsystemKind::Atomic);
  inner.add("Inport", "b");
  inner.add("Gain", "g", {{"Gain", "2"}});
  inner.add("Outport", "o");
  inner.connect({"b -> g", "g -> o"});
  a.add("Outport", "ao");
  a.connect({"a -> B", "B -> ao"});
}

TEST_F(XformTest, ASourceTwoLevelsUpReachesANewBlockThroughThePortThatCarriesIt) {
  // u -> A (a -> B (b -> g -> o) -> ao) -> y, with A virtual and B atomic.
  krharness::Builder b("m");
  auto& top = b.root();
  top.add("Inport", "u");
  addNestedDoubler(top);
  top.add("Outport", "y");
  top.connect({"u -> A", "A -> y"});
  b.compile();
  const krharness::Stimulus inputs{{"u", {1, 2, -3}}};
  ASSERT_THAT(krharness::simulate(b.diagram(), View::Compiled, 3, inputs).scalars("y"),
              ElementsAre(2, 4, -6));

  auto built = xform_test::buildCtx(b.diagram(), kr_qor::Context::GraphicalSrc);
  qor::Network* topNet = built.ctx->getTopNetwork();
  auto* instA = static_cast<qor::NetworkInstComp*>(named(topNet, "A"));
  auto* instB = static_cast<qor::NetworkInstComp*>(named(instA->getReferenceNetwork(), "B"));
  qor::Network* bNet = instB->getReferenceNetwork();

  // A new Gain of 3 inside B takes over g's output and reads u, which B's port b carries.
  Xform x(built.ctx);
  std::string name = "h";
  qor::Component* h = x.insertBlkComp(bNet, name, "Gain", 1, 1, false, 0);
  x.setStrParam(h, KRBLK_Gain, krhost::engine::findBlockType(KRBLK_Gain)->paramIndex("Gain"), "3");
  x.redirectToSrcPort(named(bNet, "g")->getOutPort(0), h->getOutPort(0));
  x.cacheSamePort(topNet->getInPort(0), instB, bNet->getInPort(0));
  x.connectPorts(topNet->getInPort(0), h->getInPort(0), "_1", {});
  EXPECT_EQ(bNet->getNumIn(), 1);  // no port made: the cached one carries u
  EXPECT_THAT(kr::harness::checkContext(*built.ctx), IsEmpty());
  const auto& insert = static_cast<krQorToEngine::InsertBlock&>(*x.getEngineCmds().front());
  EXPECT_EQ(insert.getParentHandle(), b.block("A/B")->getHandle());
  ASSERT_NO_THROW(apply(b.diagram(), x));

  EXPECT_THAT(krharness::simulate(b.diagram(), View::Compiled, 3, inputs).scalars("y"),
              ElementsAre(3, 6, -9));
}

TEST_F(XformTest, TheTextFormCarriesASourceDownTwoLevelsAndTheReplayComputesIt) {
  // u -> A (a -> B (b -> g -> o) -> ao) -> y, A virtual and B atomic; u -> k -> z beside it.
  krharness::Builder b("m");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "k", {{"Gain", "5"}});
  addNestedDoubler(top);
  top.add("Outport", "y");
  top.add("Outport", "z");
  top.connect({"u -> A, k", "A -> y", "k -> z"});
  const krharness::Stimulus inputs{{"u", {1, 2, -3}}};
  ASSERT_THAT(krharness::simulate(b.diagram(), View::Edited, 3, inputs).scalars("y"), ElementsAre(2, 4, -6));

  auto built = xform_test::buildCtx(b.diagram(), kr_qor::Context::GraphicalContextSrc);
  qor::Network* topNet = built.ctx->getTopNetwork();
  auto* instA = static_cast<qor::NetworkInstComp*>(named(topNet, "A"));
  qor::Network* aNet = instA->getReferenceNetwork();
  auto* instB = static_cast<qor::NetworkInstComp*>(named(aNet, "B"));
  qor::Network* bNet = instB->getReferenceNetwork();

  // A new Gain of 3 inside B takes over g's output and reads k, two levels up.
  Xform x(built.ctx, REFACTOR_NUMORA_CMDS);
  std::string name = "h";
  qor::Component* h = x.insertBlkComp(bNet, name, "Gain", 1, 1, false, 0);
  x.setStrParam(h, "Gain", "3");
  x.redirectToSrcPort(named(bNet, "g")->getOutPort(0), h->getOutPort(0));
  x.connectPorts(named(topNet, "k")->getOutPort(0), h->getInPort(0), "_1",
                 {aNet->getInPort(0), bNet->getInPort(0)});
  EXPECT_THAT(kr::harness::checkContext(*built.ctx), IsEmpty());
  EXPECT_EQ(x.getNumoraCmds().size(), 11u);

  krharness::replay(b.diagram(), x.getNumoraCmds());
  const auto after = krharness::simulate(b.diagram(), View::Edited, 3, inputs);
  EXPECT_THAT(after.scalars("y"), ElementsAre(15, 30, -45));
  EXPECT_THAT(after.scalars("z"), ElementsAre(5, 10, -15));
  EXPECT_EQ(krhost::testing::getParam(b.block("A/a_1"), "Port"), "2");
  EXPECT_EQ(krhost::testing::getParam(b.block("A/B/b_1"), "Port"), "2");
}

}  // namespace

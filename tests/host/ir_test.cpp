// The graph IR's observers, the rules that later code relies on without saying so, and the
// invariant checker's verdicts on contexts broken on purpose.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness/check.h"
#include "ir/qor.h"
#include "testing/ir.h"
#include "testing/services.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

qor::QorGlobalCtx& registry() {
  return *qor::QorIxtDriver::getQorGlobalCtx();
}

class IrTest : public ::testing::Test {
 protected:
  void TearDown() override { krhost::testing::resetHost(); }
};

/// Writes what it is told into a shared log under its label. When told `willBeDeleted` it runs
/// `onDeleted`, which may destroy this observer or others.
class Recorder : public qor::Observer {
 public:
  Recorder(std::vector<std::string>& log, std::string label) : log_(log), label_(std::move(label)) {}
  void subjectMoved(qor::Subject* to) override {
    log_.push_back(label_ + " moved");
    if (onMoved) onMoved(to);
  }
  void willBeDeleted(qor::Subject*) override {
    log_.push_back(label_ + " deleted");
    if (onDeleted) onDeleted();
  }
  std::function<void(qor::Subject*)> onMoved;
  std::function<void()> onDeleted;

 private:
  std::vector<std::string>& log_;
  std::string label_;
};

qor::Component* newBlock(qor::Network* net, const std::string& name, int nIn, int nOut) {
  return net->newComp(qor::BlockComp::Factory(1, 1, nIn, nOut, "built-in/Gain"), name);
}

qor::Signal* wire(qor::Port* from, qor::Port* to) {
  qor::Network* net = from->getOwner()->getNetwork();
  qor::Signal* s = net->createSignal(net->getCtx()->getTypeManager()->getDoubleType(), from->getName(), "");
  s->addDriver(from);
  s->addReceiver(to);
  return s;
}

TEST_F(IrTest, RemovingAContextTellsObserversOfItAndOfItsContentsWhileAllStillExist) {
  qor::Ctx* ctx = registry().createCtx("m", 0, 1);
  qor::Network* top = ctx->newNetwork();
  ctx->setTopNetwork(top);
  qor::Port* in = top->addInPort("In1");
  qor::Component* gain = newBlock(top, "Gain", 1, 1);
  wire(in, gain->getInPort(0));

  std::vector<std::string> log;
  Recorder onCtx(log, "ctx"), onGain(log, "gain"), onGainIn(log, "gain.in"), onOwner(log, "owner"),
      onIn(log, "in");
  ctx->attachObserver(&onCtx);
  gain->attachObserver(&onGain);
  gain->getInPort(0)->attachObserver(&onGainIn);
  in->getOwner()->attachObserver(&onOwner);
  in->attachObserver(&onIn);
  // Each reads something of the elements when told: under the sanitizer a freed one would show.
  onCtx.onDeleted = [&] { EXPECT_EQ(registry().findCtx("m"), nullptr); };
  onGain.onDeleted = [&] { EXPECT_EQ(gain->getInSignal(0)->getDriver(), in); };
  onIn.onDeleted = [&] { EXPECT_EQ(in->getSignal()->getFirstReceiver(), gain->getInPort(0)); };

  registry().removeCtx("m");

  EXPECT_THAT(log,
              ElementsAre("ctx deleted", "gain deleted", "gain.in deleted", "owner deleted", "in deleted"));
  EXPECT_EQ(onGain.getSubject(), nullptr);
  EXPECT_EQ(onIn.getSubject(), nullptr);
}

TEST_F(IrTest, ObserversMayDestroyThemselvesAndEachOtherWhenTold) {
  qor::Ctx* ctx = registry().createCtx("m", 0, 1);
  qor::Network* top = ctx->newNetwork();
  qor::Component* a = newBlock(top, "A", 0, 1);
  qor::Component* b = newBlock(top, "B", 1, 0);
  qor::Component* c = newBlock(top, "C", 1, 0);

  std::vector<std::string> log;
  auto* first = new Recorder(log, "first");
  auto* second = new Recorder(log, "second");
  auto* third = new Recorder(log, "third");
  first->onDeleted = [first] { delete first; };
  second->onDeleted = [second, third] {
    delete third;  // a sibling that has not been told yet
    delete second;
  };
  for (Recorder* r : {first, second, third})
    b->attachObserver(r);
  top->removeComp(b);
  EXPECT_THAT(log, ElementsAre("first deleted", "second deleted"));

  // Moved by a replacement, then gone with the context.
  log.clear();
  auto* mover = new Recorder(log, "mover");
  mover->onDeleted = [mover] { delete mover; };
  a->attachObserver(mover);
  qor::Component* a2 = newBlock(top, "A2", 0, 1);
  top->replaceComp(a, a2);
  EXPECT_EQ(mover->getSubject(), a2);
  auto* onPort = new Recorder(log, "port");
  onPort->onDeleted = [onPort] { delete onPort; };
  c->getInPort(0)->attachObserver(onPort);
  registry().removeCtx("m");
  EXPECT_THAT(log, ElementsAre("mover moved", "port deleted", "mover deleted"));
}

TEST_F(IrTest, AContextReferenceOutlivesItsTarget) {
  qor::Ctx* lib = registry().createCtx("lib", 0, 1);
  qor::Ctx* ctx = registry().createCtx("m", 0, 1);
  qor::Network* top = ctx->newNetwork();
  auto* toLib = static_cast<qor::CtxRefComp*>(top->newComp(qor::CtxRefComp::Factory(1, 1, 1, 1, lib), "ref"));
  auto* toSelf =
      static_cast<qor::CtxRefComp*>(top->newComp(qor::CtxRefComp::Factory(1, 1, 0, 0, ctx), "self"));
  ASSERT_EQ(toLib->getReferenceCtx(), lib);

  registry().removeCtx("lib");
  EXPECT_EQ(toLib->getReferenceCtx(), nullptr);
  registry().createCtx("lib", 0, 1);
  EXPECT_EQ(toLib->getReferenceCtx(), nullptr) << "a namesake is another context";

  // A reference removed before its target, and one that points at its own context.
  qor::Ctx* other = registry().createCtx("other", 0, 1);
  top->removeComp(top->newComp(qor::CtxRefComp::Factory(1, 1, 0, 0, other), "gone"));
  registry().removeCtx("other");
  EXPECT_EQ(toSelf->getReferenceCtx(), ctx);
  registry().removeCtx("m");
}

TEST_F(IrTest, ReplacingAComponentHandsOverItsSignalsAndItsObservers) {
  qor::Ctx* ctx = registry().createCtx("m", 0, 1);
  qor::Network* top = ctx->newNetwork();
  qor::Component* src = newBlock(top, "Src", 0, 1);
  qor::Component* old = newBlock(top, "Old", 2, 1);
  qor::Component* dst = newBlock(top, "Dst", 1, 0);
  qor::Component* other = newBlock(top, "Other", 1, 0);
  qor::Signal* in = wire(src->getOutPort(0), old->getInPort(0));
  in->addReceiver(other->getInPort(0));
  in->addReceiver(old->getInPort(1));  // no counterpart on the replacement
  qor::Signal* out = wire(old->getOutPort(0), dst->getInPort(0));
  qor::Component* fresh = newBlock(top, "New", 1, 1);

  std::vector<std::string> log;
  Recorder onComp(log, "comp"), onPort(log, "port");
  old->attachObserver(&onComp);
  old->getOutPort(0)->attachObserver(&onPort);
  top->replaceComp(old, fresh);

  EXPECT_THAT(log, ElementsAre("port moved", "comp moved"));
  EXPECT_EQ(onComp.getSubject(), fresh);
  EXPECT_EQ(onPort.getSubject(), fresh->getOutPort(0));
  EXPECT_THAT(in->getReceivers(), ElementsAre(fresh->getInPort(0), other->getInPort(0)));
  EXPECT_EQ(out->getDriver(), fresh->getOutPort(0));
  std::vector<qor::Component*> comps(top->comps_begin(), top->comps_end());
  EXPECT_THAT(comps, ElementsAre(src, dst, other, fresh));
  EXPECT_THAT(kr::harness::checkContext(*ctx), IsEmpty());
}

// Later code keeps port indices and takes "the last input" to be the action port.
TEST_F(IrTest, PortsAreNumberedByPositionDataBeforeControl) {
  qor::Ctx* ctx = registry().createCtx("m", 0, 1);
  qor::Network* top = ctx->newNetwork();
  qor::Network* sub = ctx->createNetwork(0, 0, "sub");
  sub->addInPort("a");
  sub->addInPort(qor::PortKind::SubsystemAction(), "act");
  auto* inst = static_cast<qor::NetworkInstComp*>(top->newComp(qor::NetworkInstComp::Factory(sub), "S"));
  ASSERT_EQ(inst->getNumIn(), 2);
  EXPECT_TRUE(inst->getInPort(1)->isSubsystemAction());

  EXPECT_EQ(sub->addInPort("b")->getIndex(), 1);
  EXPECT_EQ(inst->addInPort("b")->getIndex(), 1);
  for (qor::Port* last : {sub->getInPort(2), inst->getInPort(2)}) {
    EXPECT_TRUE(last->isSubsystemAction());
    EXPECT_EQ(last->getIndex(), 2);
  }
  inst->addInPorts(1, qor::PortKind::SubsystemEnable());
  EXPECT_EQ(inst->getInPort(3)->getKind(), qor::PortKind::SubsystemEnable());

  // Removal moves the later ports up, on both sides, and touches nobody else's observers.
  std::vector<std::string> log;
  Recorder onAct(log, "act");
  inst->getInPort(2)->attachObserver(&onAct);
  inst->delPort(inst->getInPort(0));
  sub->removePort(sub->getInPort(0));
  EXPECT_EQ(inst->getInPort(0)->getName(), "b");
  EXPECT_EQ(inst->getInPort(1)->getIndex(), 1);
  EXPECT_TRUE(inst->getInPort(1)->isSubsystemAction());
  EXPECT_EQ(sub->getInPort(1)->getName(), "act");
  EXPECT_EQ(sub->getInPort(1)->getIndex(), 1);
  EXPECT_THAT(log, IsEmpty());
  EXPECT_THAT(kr::harness::checkContext(*ctx), IsEmpty());
}

TEST_F(IrTest, CreatingAContextDestroysItsNamesake) {
  qor::Ctx* old = registry().createCtx("m", 0, 1);
  old->newNetwork();
  std::vector<std::string> log;
  Recorder onOld(log, "old");
  old->attachObserver(&onOld);

  qor::Ctx* fresh = registry().createCtx("m", 0, 1);
  EXPECT_THAT(log, ElementsAre("old deleted"));
  EXPECT_EQ(registry().findCtx("m"), fresh);
  EXPECT_EQ(fresh->getFirstNetwork(), nullptr);
  EXPECT_EQ(registry().createCtx("m", 0, 0), nullptr);
  EXPECT_EQ(registry().findCtx("m"), fresh);
}

/// A small sound context: a top network with a block feeding a subsystem instance whose
/// network has ports and a block, a Goto/From pair into that network, an instance of a network
/// left empty, and a reference to another context.
struct Sound {
  Sound() {
    registry().createCtx("lib", 0, 1)->newNetwork();
    ctx = registry().createCtx("m", 0, 1);
    top = ctx->newNetwork();
    ctx->setTopNetwork(top);
    sub = ctx->createNetwork(0, 0, "sub");
    src = newBlock(top, "Src", 0, 2);
    sub->addInPort("u");
    sub->addOutPort("y");
    inner = newBlock(sub, "Inner", 1, 1);
    wire(sub->getInPort(0), inner->getInPort(0));
    wire(inner->getOutPort(0), sub->getOutPort(0));
    inst = static_cast<qor::NetworkInstComp*>(top->newComp(qor::NetworkInstComp::Factory(sub), "Sub"));
    topSignal = wire(src->getOutPort(0), inst->getInPort(0));
    sink = newBlock(top, "Sink", 1, 0);
    wire(inst->getOutPort(0), sink->getInPort(0));
    auto* go = static_cast<qor::GotoComp*>(top->newComp(qor::CompFactory<qor::GotoComp>(), "G"));
    auto* from = static_cast<qor::FromComp*>(sub->newComp(qor::CompFactory<qor::FromComp>(), "F"));
    go->setTag("t");
    from->setTag("t");
    wire(src->getOutPort(1), go->getInPort(0));
    innerSink = newBlock(sub, "InnerSink", 1, 0);
    wire(from->getOutPort(0), innerSink->getInPort(0));
    auto* hollow = static_cast<qor::NetworkInstComp*>(
        top->newComp(qor::NetworkInstComp::Factory(ctx->createNetwork(0, 0, "hollow")), "Hollow"));
    hollow->addInPort();
    top->newComp(qor::CtxRefComp::Factory(1, 1, 0, 0, registry().findCtx("lib")), "Ref");
  }
  qor::Ctx* ctx;
  qor::Network* top;
  qor::Network* sub;
  qor::Component* src;
  qor::Component* inner;
  qor::Component* sink;
  qor::Component* innerSink;
  qor::NetworkInstComp* inst;
  qor::Signal* topSignal;
  std::unique_ptr<qor::Component> unlinked;
};

using krhost::testing::IrTamper;

struct Breakage {
  const char* what;
  std::function<void(Sound&)> apply;
  const char* expected;
};

TEST_F(IrTest, CheckerRejectsEachBreakageAndAcceptsTheSoundContext) {
  EXPECT_THAT(kr::harness::checkContext(*Sound().ctx), IsEmpty());

  const std::vector<Breakage> breakages = {
      {"a port claims a signal that does not list it",
       [](Sound& s) { IrTamper::setSignalOfPort(*s.sink->getInPort(0), s.topSignal); }, "does not list it"},
      {"a signal lists a port that does not point back",
       [](Sound& s) { IrTamper::setSignalOfPort(*s.inst->getInPort(0), nullptr); }, "does not point back"},
      {"a signal reaches into another network",
       [](Sound& s) { IrTamper::listReceiver(*s.topSignal, *s.sub->addOutPort("z")); },
       "lies in network 'sub'"},
      {"a driver is listed as a receiver",
       [](Sound& s) { IrTamper::listReceiver(*s.topSignal, *s.src->addOutPort()); }, "cannot be a receiver"},
      {"a signal keeps a port of a component that left the network",
       [](Sound& s) { s.unlinked = IrTamper::unlinkComp(*s.top, *s.sink); }, "is not in the context"},
      {"an instance has a data input that its network lacks", [](Sound& s) { s.inst->addInPort("extra"); },
       "2 data inputs"},
      {"a network has a data output that its instance lacks", [](Sound& s) { s.sub->addOutPort("extra"); },
       "1 data outputs"},
      {"an instance's data port is named otherwise", [](Sound& s) { s.inst->getOutPort(0)->setName("w"); },
       "is 'w'"},
      {"a context reference outlives its target", [](Sound&) { registry().removeCtx("lib"); },
       "removed context"},
  };
  for (const Breakage& b : breakages) {
    SCOPED_TRACE(b.what);
    Sound sound;
    b.apply(sound);
    const std::vector<std::string> faults = kr::harness::checkContext(*sound.ctx);
    ASSERT_FALSE(faults.empty());
    EXPECT_THAT(faults, Contains(HasSubstr(b.expected)));
  }
}

}  // namespace

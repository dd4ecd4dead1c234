// Keeping the map in step after a build: options and the context list, clearing, buffer
// removal, and the refresh of types and rates from a recompiled diagram.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/creator_impl.h"
#include "creator/qor_creator.h"
#include "creator/strategy.h"
#include "creator_fixture.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/check.h"
#include "testing/engine.h"

namespace {

using creator_test::CreatorTest;
using kr_qor::Context;
using kr_qor::qor_creator;
using krharness::Builder;
using krharness::SubsystemKind;
namespace kt = krhost::testing;

/// u -> g -> y, compiled.
KRRootBD* simple(const std::string& name) {
  Builder b(name);
  b.root().add("Inport", "u");
  b.root().add("Gain", "g");
  b.root().add("Outport", "y");
  b.root().connect({"u -> g", "g -> y"});
  b.compile();
  // The Builder ends here while callers go on using the diagram, so the diagram must not depend on
  // it.
  return b.diagram();
}

class CreatorMap : public CreatorTest {};

// Of the four source API values only 1 selects a flattening strategy and sets the post-compile
// option. The value 5 stands for an unknown API, which on a new creator leaves the non-flattening
// strategy in place.
TEST_F(CreatorMap, OptionsChooseTheStrategy) {
  qor_creator fresh;
  EXPECT_EQ(fresh.getCurrentCtx(), nullptr);
  EXPECT_EQ(*fresh.getCreatorCtx(), Context());

  const struct {
    std::uint32_t api;
    bool flattens;
    std::uint32_t postCompileVirtual;
  } cases[] = {{0, false, 0}, {1, true, 1}, {2, false, 0}, {5, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.api);
    qor_creator creator;
    Context o;
    // The cast lets a value through that the creator has no strategy for, such as 5.
    o.setFlag(static_cast<Context::SourceApi>(c.api));
    // A second, unrelated option is set to show that init() takes over the whole context and not
    // just the source API.
    o.setDescendLibrarySubsystem(Context::DoNotDescendLibrarySub);
    creator.init(&o);
    EXPECT_EQ(creator.impl().strategy().flattenVirtualSubsystem(), c.flattens);
    EXPECT_EQ(creator.getCreatorCtx()->getPostCompileVirtual(), c.postCompileVirtual);
    // The source API is reported as given, even for 5, although no strategy belongs to it.
    EXPECT_EQ(static_cast<std::uint32_t>(creator.getCreatorCtx()->getSourceApi()), c.api);
    EXPECT_FALSE(creator.getCreatorCtx()->shouldDescendLibrarySubsystem());
  }
  // An unknown source API keeps the strategy that was chosen before.
  qor_creator creator;
  const Context compiled = creator_test::options(Context::ActualSrc);
  creator.init(&compiled);
  Context unknown;
  unknown.setFlag(static_cast<Context::SourceApi>(5));
  creator.init(&unknown);
  // The same value 5 gave no flattening on a new creator; here flattening stays on because the
  // earlier init() had chosen it.
  EXPECT_TRUE(creator.impl().strategy().flattenVirtualSubsystem());
}

TEST_F(CreatorMap, TheContextListMovesAContextToTheFront) {
  qor_creator creator;
  std::vector<qor::Ctx*> built;
  // Each build puts its context at the front, so after a, b and c the list reads c, b, a, and the
  // current context is the one built last.
  for (const char* name : {"a", "b", "c"}) {
    creator.create(simple(name)->getHandle());
    built.push_back(creator.getCurrentCtx());
  }
  auto& impl = creator.impl();
  EXPECT_EQ(std::vector<qor::Ctx*>(impl.contextList().begin(), impl.contextList().end()),
            (std::vector<qor::Ctx*>{built[2], built[1], built[0]}));
  // With Search the existing entry is moved instead of repeated: c, b, a becomes a, c, b, still
  // three entries.
  impl.insertCtx(built[0], qor_creator::Impl::Search);
  EXPECT_EQ(std::vector<qor::Ctx*>(impl.contextList().begin(), impl.contextList().end()),
            (std::vector<qor::Ctx*>{built[0], built[2], built[1]}));
  // NoSearch inserts without looking for an existing entry, so the list grows from three to four.
  impl.insertCtx(built[0], qor_creator::Impl::NoSearch);  // listed twice
  EXPECT_EQ(impl.contextList().size(), 4u);

  // Another creator finds these contexts by name, but does not list them.
  qor_creator other;
  // Lookup by name reaches contexts that other creators built, whereas the current context comes
  // from the creator's own list, which is empty here.
  EXPECT_EQ(other.getNamedCtx("b"), built[1]);
  EXPECT_EQ(other.getCurrentCtx(), nullptr);
  // Removing a context listed twice takes both entries.
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx("a");
  // Four entries less the two for a leave c and b; an entry left behind would point to a removed
  // context.
  EXPECT_EQ(impl.contextList().size(), 2u);
}

TEST_F(CreatorMap, ClearingKeepsOrDropsWhatItSays) {
  KRRootBD* m = simple("m");
  qor_creator creator;
  creator.create(m->getHandle());
  auto& impl = creator.impl();
  // An Inport's element is the component that owns its network port.
  KRBlock* u = kt::findBlock("m/u");
  EXPECT_EQ(creator.getComponentForBlock(u),
            creator.getCurrentCtx()->getTopNetwork()->getInPort(0)->getOwner());
  // One observer for each of the blocks u, g and y.
  EXPECT_EQ(impl.observerMap().size(), 3u);

  // Only the block entries and their observers go. The context stays listed and observed, so its
  // removal would still reach the creator.
  impl.clearComponentMap();
  EXPECT_EQ(impl.blockMap().size(), 0u);
  EXPECT_EQ(impl.observerMap().size(), 0u);
  EXPECT_EQ(impl.observerList().size(), 1u);  // the context's
  EXPECT_NE(creator.getCurrentCtx(), nullptr);
  // A block that was observed before is no longer followed: removing its element changes nothing.
  qor::Network* top = creator.getCurrentCtx()->getTopNetwork();
  // The IR component is removed, not the diagram's block. With the block observers gone, the count
  // has to stay at the one that belongs to the context.
  top->removeComp(creator_test::findComp(*top, "g"));
  EXPECT_EQ(impl.observerList().size(), 1u);

  // This drops the last observer along with the listing, but does not delete the context itself.
  impl.clearCtx();
  EXPECT_EQ(impl.observerList().size(), 0u);
  EXPECT_EQ(creator.getCurrentCtx(), nullptr);
  // The context stays in the registry and nothing follows it any more.
  ASSERT_NE(creator.getNamedCtx("m"), nullptr);
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx("m");
  EXPECT_EQ(creator.getCurrentCtx(), nullptr);
}

TEST_F(CreatorMap, AnEnablePortWithoutOutputsIsObservedThroughItsInstance) {
  Builder b("e");
  auto e = b.root().subsystem("E", SubsystemKind::Enabled);
  e.add("Inport", "in");
  b.compile();
  qor_creator creator;
  creator.create(b.diagram()->getHandle());
  KRBlock* enable = kt::findBlock("e/E/Enable");
  auto& impl = creator.impl();
  qor::Component* instance = creator.getComponentForBlock(kt::findBlock("e/E"));
  // An Enable block without an output has no element of its own inside the subsystem, so it is
  // mapped to the port that it controls from outside: the last input of the instance, behind the
  // one for `in`.
  EXPECT_EQ(impl.getSubject(enable), instance->getInPort(instance->getNumIn() - 1));
  EXPECT_EQ(impl.observerMap().count(enable->getHandle()), 1u);

  // The instance goes, and with it the port that the entry names.
  creator.getCurrentCtx()->getTopNetwork()->removeComp(instance);
  EXPECT_EQ(impl.blockMap().count(enable->getHandle()), 0u);
  EXPECT_EQ(impl.blockMap().count(kt::findBlock("e/E")->getHandle()), 0u);
}

/// A network with a block component `a` feeding `b` through what `wire` puts between them.
struct Buffers {
  // All four pointers are borrowed: the context and its network own what they point to.
  qor::Ctx* ctx;
  qor::Network* net;
  qor::Component* a;
  qor::Component* b;
  // Joins two ports with a new signal of type double. A null `to` leaves the signal with a driver
  // and no receiver.
  qor::Signal* signal(qor::Port* from, qor::Port* to) {
    qor::Signal* s = net->createSignal(ctx->getTypeManager()->getDoubleType(), "", "");
    s->addDriver(from);
    if (to != nullptr) s->addReceiver(to);
    return s;
  }
  // A new buffer has one input and one output, which the wirings below connect or delete.
  qor::Component* buffer(const std::string& name) {
    return net->newComp(qor::CompFactory<qor::BufferComp>(), name);
  }
};

TEST_F(CreatorMap, RedundantBuffersGo) {
  const struct {
    const char* what;
    std::function<void(Buffers&)> wire;
    std::vector<std::string> comps;  ///< what remains, in order
    bool direct;                     ///< whether a's signal reaches b directly
  } cases[] = {
      {"one buffer",
       [](Buffers& w) {
         // Once the buffer is gone, b has to read the very signal that a drives, not a copy of it.
         qor::Component* buf = w.buffer("buf");
         w.signal(w.a->getOutPort(0), buf->getInPort(0));
         w.signal(buf->getOutPort(0), w.b->getInPort(0));
       },
       {"a", "b"},
       true},
      {"a chain of two",
       [](Buffers& w) {
         // Removing one buffer makes the other the direct neighbour of a or b, so the rewiring
         // must still hold when it is applied twice in a row.
         qor::Component* b1 = w.buffer("b1");
         qor::Component* b2 = w.buffer("b2");
         w.signal(w.a->getOutPort(0), b1->getInPort(0));
         w.signal(b1->getOutPort(0), b2->getInPort(0));
         w.signal(b2->getOutPort(0), w.b->getInPort(0));
       },
       {"a", "b"},
       true},
      {"a buffer without ports",
       [](Buffers& w) {
         qor::Component* buf = w.buffer("bare");
         // With both ports deleted there is no signal to pass on, so the removal must not rely on
         // port 0 being there. The signal from a to b exists already and stays.
         buf->delPort(buf->getInPort(0));
         buf->delPort(buf->getOutPort(0));
         w.signal(w.a->getOutPort(0), w.b->getInPort(0));
       },
       {"a", "b"},
       true},
      {"a buffer with two inputs",
       [](Buffers& w) {
         qor::Component* buf = w.buffer("two");
         // The second input stays unconnected, but its presence alone makes the buffer count as
         // not redundant. It is kept, and b goes on reading the buffer's output.
         buf->addInPort();
         w.signal(w.a->getOutPort(0), buf->getInPort(0));
         w.signal(buf->getOutPort(0), w.b->getInPort(0));
       },
       {"a", "b", "two"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case builds a diagram named m, so the host has to forget the one from the case before.
    kt::resetHost();
    qor_creator creator;
    creator.create(simple("m")->getHandle());
    qor::Ctx* ctx = creator.getCurrentCtx();
    // A separate network holds nothing but what the case puts there, so the list of components can
    // be compared in full.
    qor::Network* net = ctx->createNetwork(0, 0, "work");
    // Initializers in braces are evaluated from left to right, so a is created before b and both
    // before any buffer. The expected component order relies on this.
    Buffers w{ctx, net, net->newComp(qor::BlockComp::Factory(1, 1, 0, 1, "Constant"), "a"),
              net->newComp(qor::BlockComp::Factory(1, 1, 1, 0, "Terminator"), "b")};
    c.wire(w);
    creator.impl().kill_redundant_buffer_comps();

    std::vector<std::string> comps;
    for (auto it = net->comps_begin(); it != net->comps_end(); ++it)
      comps.push_back((*it)->getName());
    EXPECT_EQ(comps, c.comps);
    // Compares the signals by identity: equal only if a's output and b's input share one signal.
    EXPECT_EQ(w.b->getInSignal(0) == w.a->getOutSignal(0), c.direct);
    EXPECT_EQ(kr::harness::checkContext(*ctx), std::vector<std::string>{});
  }
}

TEST_F(CreatorMap, ABufferWithTwoDriversLeavesItsNetworkAsItWas) {
  qor_creator creator;
  creator.create(simple("m")->getHandle());
  qor::Ctx* ctx = creator.getCurrentCtx();
  qor::Network* net = ctx->createNetwork(0, 0, "work");
  Buffers w{ctx, net, net->newComp(qor::BlockComp::Factory(1, 1, 0, 1, "Constant"), "a"),
            net->newComp(qor::BlockComp::Factory(1, 1, 1, 0, "Terminator"), "b")};
  // This buffer is redundant and could be removed by itself. It comes before the faulty one to
  // show whether the work is partly done when the error is raised.
  qor::Component* good = w.buffer("good");
  qor::Component* bad = w.buffer("bad");
  qor::Component* k = net->newComp(qor::BlockComp::Factory(1, 1, 0, 1, "Constant"), "k");
  w.signal(w.a->getOutPort(0), good->getInPort(0));
  qor::Signal* mid = w.signal(good->getOutPort(0), bad->getInPort(0));
  qor::Signal* out = w.signal(bad->getOutPort(0), w.b->getInPort(0));
  // The output signal of `bad` now has two drivers, `bad` and k, so there is no single source left
  // to connect b to.
  out->addDriver(k->getOutPort(0));
  const std::string before = creator_test::listing(*ctx);

  EXPECT_EQ(creator_test::raisedBy([&] { creator.impl().kill_redundant_buffer_comps(); }).key(),
            "SignalWithMultipleDrivers");
  EXPECT_EQ(creator_test::listing(*ctx), before);
  // Beyond the equal listing, the buffer must still drive the same signal object as before the
  // failed call.
  EXPECT_EQ(good->getOutSignal(0), mid);
}

TEST_F(CreatorMap, UpdateRefreshesTypesAndRatesFromTheCompiledDiagram) {
  Builder b("up");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g");
  top.add("Sum", "s");
  top.add("Outport", "y/1");  // its network port is named y//1
  auto a = top.subsystem("A", SubsystemKind::Atomic);
  a.add("Inport", "x");
  a.add("Gain", "ga");
  a.add("Outport", "z");
  a.connect({"x -> ga", "ga -> z"});
  // Only the second input of the Sum is connected; the first is left open on purpose for the check
  // after the update.
  top.connect({"u -> g", "g -> s/2", "s -> A"});
  // In connect() a slash selects a port, as in s/2, so a block whose own name contains one is
  // wired by block and port index instead.
  kt::addLine(top.graph(), top["A"], 0, top["y/1"], 0);
  b.compile();

  qor_creator creator;
  EXPECT_FALSE(creator.update(b.diagram()->getHandle()));  // no context yet
  EXPECT_FALSE(creator.update(kt::findBlock("up/g")->getHandle()));
  creator.create(b.diagram()->getHandle());
  qor::Ctx* ctx = creator.getCurrentCtx();
  qor::TypeManager& types = *ctx->getTypeManager();
  // Taken before the update to prove that no component or connection changes. The comparison works
  // only as long as the listing leaves out types and rates, which do change.
  const std::string structure = creator_test::listing(*ctx);

  // Recompiled with other types and rates: the signals follow, the structure stays.
  kt::setCompiledOutput(top["g"], 0, "single", {1});
  // The change is made in the compiled diagram alone; the signals of the context keep their old
  // values until update() is called.
  kt::setCompiledOutputSampleTime(top["g"], 0, KrSampleTime::KIND_DISCRETE, 0.5);
  kt::setCompiledOutput(top["A"], 0, "int16", {3});
  kt::setCompiledOutput(kt::findBlock("up/A/x"), 0, "boolean", {1});
  // A triggered block has no period of its own, so NaN is given here; the signal's rate is
  // expected to read -1 and not NaN.
  kt::setCompiledOutputSampleTime(kt::findBlock("up/A/ga"), 0, KrSampleTime::KIND_TRIGGERED, std::nan(""));
  EXPECT_TRUE(creator.update(b.diagram()->getHandle()));
  EXPECT_EQ(creator_test::listing(*ctx), structure);

  const qor::Network& net = *ctx->getTopNetwork();
  // The Sum's first input has no signal: its second input is left as it was.
  const qor::Signal* intoSum = creator_test::findComp(net, "s")->getInSignal(1);
  // The block g now puts out single, yet the signal into the Sum still has the double it was built
  // with.
  EXPECT_EQ(intoSum->getType(), types.getDoubleType());
  // The Gain reads through the topology, the network output through its Outport block, found
  // by the name of the port made for it.
  EXPECT_EQ(creator_test::findComp(net, "g")->getInSignal(0)->getType(), types.getDoubleType());
  // The expected type is put together by hand: int16 with dimension 3 becomes an array of three
  // 16-bit fixed-point elements.
  qor::ArrayTypeFactory three(types.getFixedPtType(true, 16, 0, true));
  three.setVectorOrientation(1);
  three.addDim(3);
  EXPECT_EQ(net.getOutPort(0)->getSignal()->getType(), types.getArrayType(three));
  // The network is named after the block's path up/A, with the slash spelled out.
  const qor::Network* inA = creator_test::findNetwork(*ctx, "up_SLASH_A");
  EXPECT_EQ(creator_test::findComp(*inA, "ga")->getInSignal(0)->getType(), types.getBooleanType());
  // The output of ga drives this port, so the rate comes from the triggered sample time set above.
  EXPECT_EQ(inA->getOutPort(0)->getSignal()->getRate(), -1.0);
}

}  // namespace

TEST_F(CreatorMap, UpdateFindsTheContextByTheNameItWasBuiltUnder) {
  // A line break in the diagram's name is escaped: the context is named "two lines".
  Builder b("two\nlines");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g");
  top.add("Outport", "y");
  top.connect({"u -> g", "g -> y"});
  b.compile();
  qor_creator creator;
  creator.create(b.diagram()->getHandle());
  qor::Ctx* ctx = creator.getCurrentCtx();
  // The rest makes sense only if the stored name differs from the diagram's own, which still
  // contains the line break.
  ASSERT_EQ(ctx->getName(), "two lines");

  kt::setCompiledOutput(top["u"], 0, "single", {1});
  // A search by the raw name would find no context and return false; the name has to be escaped in
  // the same way as in create().
  EXPECT_TRUE(creator.update(b.diagram()->getHandle()));
  const qor::Component* gain = creator_test::findComp(*ctx->getTopNetwork(), "g");
  // The return value alone would not show that this context was refreshed; the type of the signal
  // from u, now single, does.
  EXPECT_EQ(gain->getInSignal(0)->getType(), ctx->getTypeManager()->getSingleType());
}

// The creator's diagnostics, each with its key and arguments, and what a failed build leaves
// behind: nothing of it in the registry or in the creator's maps, and a creator that builds the
// next diagram.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/creator_helper.h"
#include "creator/creator_impl.h"
#include "creator/messages.h"
#include "creator/qor_creator.h"
#include "creator_fixture.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "testing/engine.h"

namespace {

using creator_test::CreatorTest;
using creator_test::raisedBy;
using creator_test::ScriptedStrategy;
using creator_test::textArgs;
using kr_qor::Context;
using kr_qor::qor_creator;
using krharness::Builder;
using krharness::SubsystemKind;
namespace kt = krhost::testing;

/// u -> g -> y, with an atomic subsystem S (x -> gs -> z) between g and y when asked.
KRRootBD* simple(const std::string& name, bool compiled = true, bool withSubsystem = false) {
  Builder b(name);
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g");
  top.add("Outport", "y");
  if (withSubsystem) {
    auto s = top.subsystem("S", SubsystemKind::Atomic);
    s.add("Inport", "x");
    s.add("Gain", "gs");
    s.add("Outport", "z");
    s.connect({"x -> gs", "gs -> z"});
    top.connect({"u -> g", "g -> S", "S -> y"});
  } else {
    top.connect({"u -> g", "g -> y"});
  }
  if (compiled) b.compile();
  // The builder goes out of scope here; the diagram stays in the host, where callers use this
  // pointer or find it by name.
  return b.diagram();
}

/// The bus of addBusThroughSubsystems in a diagram "b" of its own.
void busThroughSubsystems() {
  Builder b("b");
  creator_test::addBusThroughSubsystems(b);
  b.compile();
}

void use(qor_creator& creator, Context::SourceApi api, bool descend = true) {
  // Must run before the first create, since init on a creator already in use raises
  // CreatorIsAlreadyInitialized.
  const Context o = creator_test::options(api, descend);
  creator.init(&o);
}

void script(qor_creator& creator, const std::shared_ptr<ScriptedStrategy::Script>& s) {
  // The script stays shared with the case, which can still add sources or a hidden predicate after
  // the strategy has been handed over.
  creator.impl().setStrategy(std::make_unique<ScriptedStrategy>(s));
}

/// Builds m and joins, in its top network, the driving port of `from` to the receiving port of
/// `to`: of a component by its name, else of the network (its input or output of that name).
/// "k" is a new constant whose output drives nothing.
void connectInBuiltContext(qor_creator& c, const std::string& from, const std::string& to) {
  c.create(kt::findDiagram("m")->getHandle());
  qor::Network* top = c.getCurrentCtx()->getTopNetwork();
  top->newComp(qor::BlockComp::Factory(1, 1, 0, 1, "Constant"), "k");
  // Components are searched first. A name that matches none means the network, whose input drives
  // inside it and whose output receives, hence the swapped sides. Port 0 is taken without checking
  // the name: for u and y, the pair becomes the network's input 0 and output 0, two ports with
  // different signals.
  const auto port = [top](const std::string& name, bool driving) {
    if (qor::Component* comp = creator_test::findComp(*top, name))
      return driving ? comp->getOutPort(0) : comp->getInPort(0);
    return driving ? top->getInPort(0) : top->getOutPort(0);
  };
  std::vector<const KRBlock*> journal;
  kr_qor::detail::qor_creator_helper helper(c.impl(), top, kt::findDiagram("m"), journal);
  helper.connect_ports(port(from, true), port(to, false), kt::findBlock("m/g")->getOutputPort(0));
}

// One row of the table: the call gets a new creator and a host in which the diagram m is compiled,
// and must let the named diagnostic escape.
struct Case {
  const char* what;
  const char* key;
  std::vector<std::string> args;
  /// Sets up and makes the call that must raise.
  std::function<void(qor_creator&)> call;
};

const std::vector<Case>& cases() {
  // Built once and reused, while the host is reset for each case. The lambdas therefore look up
  // diagrams and blocks by name when they run and capture no pointers, which a reset could leave
  // dangling.
  static const std::vector<Case> all = {
      {"init after a failed create",
       "CreatorIsAlreadyInitialized",
       {},
       [](qor_creator& c) {
         simple("n", false);
         // This exception is absorbed, so the one that escapes comes from init: even a failed
         // create counts as use.
         EXPECT_THROW(c.create(kt::findDiagram("n")->getHandle()), krsv::IException);
         const Context o = creator_test::options(Context::ActualSrc);
         c.init(&o);
       }},
      {"a block that is no subsystem",
       "HandleIsNotABlockDiagramOrSubsystem",
       {},
       [](qor_creator& c) { c.create(kt::findBlock("m/g")->getHandle()); }},
      {"a handle that names nothing",
       "HandleIsNotABlockDiagramOrSubsystem",
       {},
       [](qor_creator& c) { c.create(123456.5); }},
      {"an uncompiled diagram",
       "RequireCphaseCompBlocks",
       {},
       [](qor_creator& c) {
         simple("n", false);
         c.create(kt::findDiagram("n")->getHandle());
       }},
      {"compile stage 14 under compiled sources",
       "RequireCphaseCompBlocks",
       {},
       [](qor_creator& c) {
         use(c, Context::ActualSrc);
         kt::setCompileStage(kt::findDiagram("m"), 14);
         c.create(kt::findDiagram("m")->getHandle());
       }},
      {"a subsystem of an uncompiled diagram",
       "RequireCphaseCompBlocks",
       {},
       [](qor_creator& c) {
         simple("n", false, true);
         c.create(kt::findBlock("n/S")->getHandle());
       }},
      {"no graph",
       "FailedToGetRootGraph",
       {},
       [](qor_creator& c) {
         // Calls createCore directly to pass a null graph with a valid diagram, which leaves the
         // graph as the one thing to complain about.
         c.impl().createCore(nullptr, "nograph", "nograph", -1.0, kt::findDiagram("m"));
       }},
      {"an enable port block already in the map",
       "MapIncomplete",
       {},
       [](qor_creator& c) {
         Builder b("e");
         b.root().subsystem("E", SubsystemKind::Enabled);
         b.compile();
         // The first create enters E's enable port block in the map as part of e; the second, with
         // E as its own top, meets that entry and cannot complete its map.
         c.create(b.diagram()->getHandle());
         c.create(kt::findBlock("e/E")->getHandle());
       }},
      {"a source that the build left out",
       "FailedToFindBlock",
       {"f/A/gi"},
       [](qor_creator& c) {
         Builder b("f");
         auto a = b.root().subsystem("A", SubsystemKind::Atomic);
         a.add("Constant", "k");
         a.add("Gain", "gi");
         a.add("Goto", "goto", {{"GotoTag", "T"}});
         a.connect({"k -> gi", "gi -> goto"});
         b.root().add("From", "from", {{"GotoTag", "T"}});
         b.root().add("Gain", "gt");
         b.root().connect("from -> gt");
         b.compile();
         // ActualSrc looks through the From and Goto pair, so the source of gt is gi inside A.
         // With descending off A's contents are not built, and the lookup of f/A/gi fails.
         use(c, Context::ActualSrc, false);
         c.create(b.diagram()->getHandle());
       }},
      {"an entry without the port a connection needs",
       "PortNotInitialized",
       {},
       [](qor_creator& c) {
         auto s = std::make_shared<ScriptedStrategy::Script>();
         script(c, s);
         // An Outport drives nothing: its entry has no port to drive with.
         s->sources[{kt::findBlock("m/y"), 0}] = {kt::findBlock("m/y"), 0,
                                                  kt::findBlock("m/g")->getOutputPort(0)};
         c.create(kt::findDiagram("m")->getHandle());
       }},
      {"a bus from a subsystem without the matching Outport",
       "BusSignalWithUnknownBlockType",
       {"b/S1"},
       [](qor_creator& c) {
         busThroughSubsystems();
         auto s = std::make_shared<ScriptedStrategy::Script>();
         // Only the Outport is hidden. S1 itself is still listed, so the bus leads back to S1 but
         // no Outport there matches its output, and the error names the subsystem.
         s->hidden = [](const KRBlock* block) { return block == kt::findBlock("b/S1/o"); };
         script(c, s);
         c.create(kt::findDiagram("b")->getHandle());
       }},
      {"a bus whose walk back finds no block",
       "RanIntoNullBlock",
       {},
       [](qor_creator& c) {
         busThroughSubsystems();
         auto s = std::make_shared<ScriptedStrategy::Script>();
         // An empty source is a scripted answer: block null and index -1. Without the entry the
         // graphical source bi would be found and the walk would go on.
         s->sources[{kt::findBlock("b/S2/sc"), 0}] = {};
         script(c, s);
         c.create(kt::findDiagram("b")->getHandle());
       }},
      {"a bus whose walk back goes round a loop",
       "RanIntoNullBlock",
       {},
       [](qor_creator& c) {
         busThroughSubsystems();
         auto s = std::make_shared<ScriptedStrategy::Script>();
         // sc is its own source, so following sources would return to it for ever; the walk has to
         // end in the same error as a missing block.
         s->sources[{kt::findBlock("b/S2/sc"), 0}] = {kt::findBlock("b/S2/sc"), 0};
         script(c, s);
         c.create(kt::findDiagram("b")->getHandle());
       }},
      {"a referenced model this creator did not build",
       "UnknownContext",
       {"m"},
       [](qor_creator& c) {
         qor_creator other;
         // The context of m now exists, but it was built by other; c accepts only those it built
         // itself, so existence alone does not help.
         other.create(kt::findDiagram("m")->getHandle());
         Builder b("r");
         b.root().add("ModelReference", "ref", {{"ModelName", "m"}});
         b.compile();
         c.create(b.diagram()->getHandle());
       }},
      {"a block of a context built before",
       "MapInsertionFailed",
       {"s/S/x"},
       [](qor_creator& c) {
         simple("s", true, true);
         c.create(kt::findDiagram("s")->getHandle());
         // S was already built as part of s, so its block x has an entry when S is built again as
         // a context of its own.
         c.create(kt::findBlock("s/S")->getHandle());
       }},
      {"an element of a block never mapped",
       "NoSuchBlockFound",
       {"m/g"},
       [](qor_creator& c) { c.getComponentForBlock(kt::findBlock("m/g")); }},
      {"observing a block never mapped",
       "NoSuchBlockFound",
       {"m/g"},
       [](qor_creator& c) { c.impl().insertBlk(kt::findBlock("m/g")); }},
      {"an enable port block without outputs",
       "ElementIsNotABlock",
       {"e/E/Enable"},
       [](qor_creator& c) {
         Builder b("e");
         auto e = b.root().subsystem("E", SubsystemKind::Enabled);
         e.add("Inport", "in");
         b.compile();
         // The build enters the Enable block in the map, so the lookup finds it and fails only
         // because there is no component behind the entry; an unmapped block would give
         // NoSuchBlockFound.
         c.create(b.diagram()->getHandle());
         c.getComponentForBlock(kt::findBlock("e/E/Enable"));
       }},
      {"a port whose dimensions give no type",
       "FailedToCreateASignal",
       {"m/g"},
       [](qor_creator& c) {
         kt::setCompiledOutput(kt::findBlock("m/g"), 0, "double", {0});
         c.create(kt::findDiagram("m")->getHandle());
       }},
      {"joining an undriven source to a driven input",
       "AddingDriverToConnectedInPort",
       {},
       [](qor_creator& c) { connectInBuiltContext(c, "k", "g"); }},
      {"joining two ports that have different signals",
       "PortsAreConnected",
       {},
       [](qor_creator& c) { connectInBuiltContext(c, "u", "y"); }},
      {"a buffer whose output has two drivers",
       "SignalWithMultipleDrivers",
       {},
       [](qor_creator& c) {
         c.create(kt::findDiagram("m")->getHandle());
         qor::Network* top = c.getCurrentCtx()->getTopNetwork();
         // The parts form a closed ring so that their ports are connected: extra drives in, in
         // feeds buf, buf drives out, and out feeds extra. The constant k is then the second
         // driver of out, the one irregularity in the ring.
         qor::Component* buffer = top->newComp(qor::CompFactory<qor::BufferComp>(), "buf");
         qor::Component* extra = top->newComp(qor::BlockComp::Factory(1, 1, 1, 1, "Gain"), "extra");
         qor::Signal* in = top->createSignal(c.getCurrentCtx()->getTypeManager()->getDoubleType(), "in", "");
         qor::Signal* out =
             top->createSignal(c.getCurrentCtx()->getTypeManager()->getDoubleType(), "out", "");
         in->addDriver(extra->getOutPort(0));
         in->addReceiver(buffer->getInPort(0));
         out->addDriver(buffer->getOutPort(0));
         out->addDriver(top->newComp(qor::BlockComp::Factory(1, 1, 0, 1, "Constant"), "k")->getOutPort(0));
         out->addReceiver(extra->getInPort(0));
         c.impl().kill_redundant_buffer_comps();
       }},
  };
  return all;
}

class CreatorDiagnostics : public CreatorTest {};

TEST_F(CreatorDiagnostics, EachIsRaisedWithItsKeyAndArguments) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole test, so each case resets the host itself; m is made after the
    // reset, and the creator is destroyed at the end of the turn, before the next reset.
    kt::resetHost();
    simple("m");
    qor_creator creator;
    const krsv::BaseMsgID id = raisedBy([&] { c.call(creator); });
    EXPECT_EQ(id.component(), "kr_qor_cpp:creator");
    EXPECT_EQ(id.key(), c.key);
    EXPECT_EQ(textArgs(id), c.args);
  }
}

TEST_F(CreatorDiagnostics, InitAfterUseKeepsTheOptions) {
  simple("m");
  qor_creator creator;
  creator.create(kt::findDiagram("m")->getHandle());
  const Context compiled = creator_test::options(Context::ActualSrc);
  EXPECT_EQ(raisedBy([&] { creator.init(&compiled); }).key(), "CreatorIsAlreadyInitialized");
  // The creator was never given options before, so it must still equal a default Context and show
  // nothing of the refused ones.
  EXPECT_EQ(*creator.getCreatorCtx(), Context());
}

TEST_F(CreatorDiagnostics, AnExistingContextIsAWarningAndBecomesCurrent) {
  KRRootBD* m = simple("m");
  simple("other");
  qor_creator creator;
  creator.create(m->getHandle());
  qor::Ctx* first = creator.getCurrentCtx();
  // Building other moves the current context away from m, so that the return to first below proves
  // something.
  creator.create(kt::findDiagram("other")->getHandle());
  // Discards what the builds so far have reported, so the count below is that of the repeated
  // create.
  kt::takeWarnings();

  creator.create(m->getHandle());
  const std::vector<krsv::Diagnostic> warnings = kt::takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].id().identifier(), "kr_qor_cpp:creator:QorContextAlreadyExists");
  EXPECT_EQ(textArgs(warnings[0].id()), (std::vector<std::string>{"m", "m"}));
  EXPECT_EQ(creator.getCurrentCtx(), first);
  EXPECT_EQ(creator.impl().contextList().size(), 2u);
}

// ---- Failed builds ----

/// The entries and observers of one creator, by the blocks they are for.
struct Maps {
  std::size_t entries, observed, observers, contexts;
  bool operator==(const Maps&) const = default;
};

Maps maps(const qor_creator& creator) {
  const auto& impl = creator.impl();
  return {impl.blockMap().size(), impl.observerMap().size(), impl.observerList().size(),
          impl.contextList().size()};
}

/// An implementation whose observation of the n-th inserted block throws something that is
/// no host exception.
class ThrowingImpl : public qor_creator::Impl {
 public:
  explicit ThrowingImpl(int after) : after_(after) {}
  void insertBlk(const KRBlock* block) override {
    // Counts down before observing: with 5, four calls leave 4, 3, 2 and 1 and pass on, and the
    // fifth reaches 0 and throws before its block is observed.
    if (--after_ == 0) throw 42;
    Impl::insertBlk(block);
  }

 private:
  int after_;
};

TEST_F(CreatorDiagnostics, AFailedBuildLeavesNothingBehind) {
  // ctxName is the context that must not exist after fail. prepare runs first on the same creator,
  // and what it has built there must survive.
  struct Failure {
    const char* what;
    const char* ctxName;
    Context options;
    std::function<void(qor_creator&)> prepare;  ///< builds that work
    std::function<void(qor_creator&)> fail;     ///< the build that fails
  };
  const Failure failures[] = {
      {"map incomplete", "e/E", Context(),
       [](qor_creator& c) {
         Builder b("e");
         b.root().subsystem("E", SubsystemKind::Enabled);
         b.compile();
         c.create(b.diagram()->getHandle());
       },
       [](qor_creator& c) { c.create(kt::findBlock("e/E")->getHandle()); }},
      {"a block mapped before", "s/S", Context(),
       [](qor_creator& c) { c.create(simple("s", true, true)->getHandle()); },
       [](qor_creator& c) { c.create(kt::findBlock("s/S")->getHandle()); }},
      {"contents mapped before their subsystem", "w", Context(),
       [](qor_creator& c) {
         simple("w", true, true);
         // The reverse order of the case before: S is built first, and the later build of w runs
         // into its mapped contents.
         c.create(kt::findBlock("w/S")->getHandle());
       },
       [](qor_creator& c) { c.create(kt::findDiagram("w")->getHandle()); }},
      {"a source left out", "f", creator_test::options(Context::ActualSrc, false),
       [](qor_creator&) {
         Builder b("f");
         auto a = b.root().subsystem("A", SubsystemKind::Atomic);
         a.add("Constant", "k");
         a.add("Goto", "goto", {{"GotoTag", "T"}});
         a.connect("k -> goto");
         b.root().add("From", "from", {{"GotoTag", "T"}});
         b.root().add("Gain", "gt");
         b.root().connect("from -> gt");
         b.compile();
       },
       [](qor_creator& c) { c.create(kt::findDiagram("f")->getHandle()); }},
      {"no signal made", "t", Context(),
       [](qor_creator&) {
         simple("t", true, true);
         kt::setCompiledOutput(kt::findBlock("t/S/gs"), 0, "double", {0});
       },
       [](qor_creator& c) { c.create(kt::findDiagram("t")->getHandle()); }},
      {"an unlisted referenced model", "r", Context(),
       [](qor_creator&) {
         qor_creator other;
         other.create(simple("o")->getHandle());
         Builder b("r");
         b.root().add("Gain", "before");
         b.root().add("ModelReference", "ref", {{"ModelName", "o"}});
         b.compile();
       },
       [](qor_creator& c) { c.create(kt::findDiagram("r")->getHandle()); }},
      {"a subsystem of a diagram built by another creator", "s/S", Context(),
       [](qor_creator&) {
         qor_creator other;
         other.create(simple("s", true, true)->getHandle());
         // Set only after other has built s, which needs the type; the failure is then left to
         // this creator's build of S.
         kt::setCompiledOutput(kt::findBlock("s/S/gs"), 0, "double", {0});
       },
       [](qor_creator& c) { c.create(kt::findBlock("s/S")->getHandle()); }},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    kt::resetHost();
    qor_creator creator;
    creator.init(&f.options);
    // m is built before anything fails, so there is earlier work whose loss would show.
    creator.create(simple("m")->getHandle());
    f.prepare(creator);
    const Maps before = maps(creator);
    const std::vector<qor::Ctx*> listed(creator.impl().contextList().begin(),
                                        creator.impl().contextList().end());
    EXPECT_THROW(f.fail(creator), krsv::IException);

    // What came before the failing build stays; nothing of the failing build does.
    EXPECT_EQ(creator.getNamedCtx(f.ctxName), nullptr);
    EXPECT_EQ(maps(creator), before);
    EXPECT_EQ(
        std::vector<qor::Ctx*>(creator.impl().contextList().begin(), creator.impl().contextList().end()),
        listed);
    for (const auto& [block, entry] : creator.impl().blockMap()) {
      // An entry may hold a component, a port or only an outer port. The port is used only when
      // there is no component, and its owner then leads to the network and context, which must be
      // among those listed before the failure. An entry left pointing into a discarded context
      // would be caught here.
      const qor::Port* port = entry.port != nullptr ? entry.port : entry.outerPort;
      const qor::Component* element = entry.comp != nullptr ? entry.comp : port->getOwner();
      const qor::Ctx* ctx = element->getNetwork()->getCtx();
      EXPECT_NE(std::find(listed.begin(), listed.end(), ctx), listed.end());
    }

    // The creator must still be usable: a state left half-open by the failure would show in the
    // next build.
    creator.create(simple("next")->getHandle());
    ASSERT_NE(creator.getCurrentCtx(), nullptr);
    EXPECT_EQ(creator.getCurrentCtx()->getName(), "next");
  }
}

TEST_F(CreatorDiagnostics, AFailureWithoutDiagnosticStillUndoesTheBuildAndLeaves) {
  KRRootBD* m = simple("m", true, true);
  // m with its subsystem has seven blocks, so a throw at the fifth insertion comes in the middle
  // of the build, with entries already made to undo.
  qor_creator creator(new ThrowingImpl(5));
  try {
    creator.create(m->getHandle());
    ADD_FAILURE() << "the build returned as if it had worked";
  } catch (int thrown) {
    // The int arrives unchanged, so the cleanup passes the exception on instead of turning it into
    // a diagnostic.
    EXPECT_EQ(thrown, 42);
  }
  EXPECT_EQ(creator.getNamedCtx("m"), nullptr);
  EXPECT_EQ(creator.getCurrentCtx(), nullptr);
  EXPECT_EQ(maps(creator), (Maps{0, 0, 0, 0}));
}

}  // namespace

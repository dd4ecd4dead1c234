// The synthesized-block replacement as the host starts it: compiling with the plug-in's events
// registered, "OptimizeLUTsWithCommonBPs" on and the testing hook at 1. Every eligible block of
// every level becomes a new block of its type and name that computes alike; each exclusion
// rule keeps its block.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "creator/util.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "ir/qor.h"
#include "scripting/entry_points.h"
#include "testing/engine.h"
#include "testing/services.h"
#include "tests/lut/lut_fixture.h"

namespace lut_test {
namespace {

namespace kt = krhost::testing;
using krharness::Builder;
using krharness::DiagramView;
using krharness::SubsystemKind;
using krharness::View;

/// Compiles as a host does with the plug-in registered, the switch on and the hook at 1;
/// `beforeEvents` runs on the new compiled diagram before its events.
void compileWithSynthesis(Builder& b, const std::function<void(KRCompBD*)>& beforeEvents = {}) {
  kt::setFeature("OptimizeLUTsWithCommonBPs", 1);
  kt::setTestingHook("ReplaceBlocksWithSynthesizedBlocks", 1);
  kt::compile(b.diagram(), [&](KRCompBD* compiled) {
    if (beforeEvents) beforeEvents(compiled);
    kr_qor_cpp_regfcn::RegisterKRQORCompBdEvents(compiled);
  });
}

/// The blocks of the compiled diagram by full path, nested levels included.
std::map<std::string, KRBlock*> compiledBlocks(KRRootBD* diagram) {
  const DiagramView view(diagram, View::Compiled);
  std::map<std::string, KRBlock*> found;
  std::vector<const krGraph*> graphs = {view.rootGraph()};
  while (!graphs.empty()) {
    const krGraph* graph = graphs.back();
    graphs.pop_back();
    for (KRBlock* block : view.blocks(graph)) {
      found[krharness::blockPath(block)] = block;
      if (block->isSubsystem()) graphs.push_back(kt::inner(block));
    }
  }
  return found;
}

/// The paths of the blocks that the engine made, i.e. the replacements.
std::set<std::string> synthesizedPaths(KRRootBD* diagram) {
  std::set<std::string> paths;
  for (const auto& [path, block] : compiledBlocks(diagram))
    if (block->isSynthesized()) paths.insert(path);
  return paths;
}

/// A chain of computing blocks inside `system` from its Inport to its Outport, with a delay that
/// must stay; names start with `stem`.
void computingChain(krharness::SystemBuilder system, const std::string& stem) {
  system.add("Inport", stem + "in");
  system.add("Gain", stem + "gain", {{"Gain", "-2"}});
  system.add("UnitDelay", stem + "delay", {{"InitialCondition", "1"}});
  system.add("Sum", stem + "sum", {{"Inputs", "+-"}});
  system.add(
      "Lookup_n-D", stem + "table",
      {{"NumberOfTableDimensions", "1"}, {"BreakpointsForDimension1", "[-10 0 10]"}, {"Table", "[3 -1 4]"}});
  system.add("Outport", stem + "out");
  system.connect({stem + "in -> " + stem + "gain, " + stem + "delay", stem + "gain -> " + stem + "sum/1",
                  stem + "delay -> " + stem + "sum/2", stem + "sum -> " + stem + "table",
                  stem + "table -> " + stem + "out"});
}

TEST_F(LutTest, EveryEligibleBlockOfEveryLevelIsReplacedAndTheDiagramComputesAlike) {
  Builder b("levels");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Inport", "sel");
  top.add("Product", "p", {{"Inputs", "2"}});
  top.add("MultiPortSwitch", "mps", {{"Inputs", "2"}});
  top.add("Outport", "y");
  top.add("Outport", "yv");
  top.add("Outport", "ya");
  top.add("Outport", "yl");
  auto virtualSystem = top.subsystem("v");
  computingChain(virtualSystem, "v_");
  auto atomic = virtualSystem.subsystem("a", SubsystemKind::Atomic);
  computingChain(atomic, "a_");
  virtualSystem.add("Outport", "v_aout");
  virtualSystem.connect({"v_in -> a", "a -> v_aout"});
  auto linked = top.subsystem("l", SubsystemKind::Atomic);
  computingChain(linked, "l_");
  linked.link("shared/chain");
  // A choice between two action subsystems: the If and the Merge are replaced, and so are the
  // blocks inside each branch.
  top.add("If", "sign", {{"IfExpression", "u1 > 0"}, {"ShowElse", "on"}});
  for (const char* branch : {"pos", "neg"}) {
    auto action = top.subsystem(branch, SubsystemKind::Action);
    action.add("Inport", "in");
    action.add("Gain", std::string(branch) + "_gain", {{"Gain", branch == std::string("pos") ? "2" : "-3"}});
    action.add("Outport", "out");
    action.connect({"in -> " + std::string(branch) + "_gain", std::string(branch) + "_gain -> out"});
  }
  top.add("Merge", "merge", {{"Inputs", "2"}});
  top.add("Outport", "ym");
  top.connect({"u -> p/1, p/2, v, l, sign, pos/1, neg/1", "sel -> mps/1", "p -> mps/2", "v/1 -> mps/3",
               "mps -> y", "v/1 -> yv", "v/2 -> ya", "l -> yl", "sign/1 -> pos/Ifaction",
               "sign/2 -> neg/Ifaction", "pos -> merge/1", "neg -> merge/2", "merge -> ym"});

  krharness::Stimulus inputs = {{"u", sweep()}, {"sel", {}}};
  for (std::size_t i = 0; i < sweep().size(); ++i)
    inputs["sel"].push_back(1.0 + static_cast<double>(i % 2));
  const int steps = static_cast<int>(sweep().size());
  const auto before = krharness::simulate(b.diagram(), View::Edited, steps, inputs, b.environment());
  compileWithSynthesis(b);

  std::set<std::string> expected = {"levels/p",     "levels/mps",          "levels/sign",
                                    "levels/merge", "levels/pos/pos_gain", "levels/neg/neg_gain"};
  for (const std::string system : {"levels/v/v_", "levels/v/a/a_", "levels/l/l_"})
    for (const char* block : {"gain", "sum", "table"})
      expected.insert(system + block);
  EXPECT_EQ(synthesizedPaths(b.diagram()), expected);
  const auto after = krharness::simulate(b.diagram(), View::Compiled, steps, inputs, b.environment());
  EXPECT_EQ(krharness::compareTraces(before, after), "");

  // Each system's execution order knows its new blocks.
  KRCompBD* compiled = b.diagram()->getCompBd(false);
  std::set<const KRBlock*> sorted;
  for (const krGraph* system :
       {b.diagram()->getRootGraph(), kt::inner(b.block("v/a")), kt::inner(b.block("l")),
        kt::inner(b.block("pos")), kt::inner(b.block("neg"))})
    for (const KRBlock* block : *compiled->getSortedBlockList(system))
      sorted.insert(block);
  for (const auto& [path, block] : compiledBlocks(b.diagram()))
    if (block->isSynthesized()) {
      EXPECT_TRUE(sorted.count(block)) << path << " is not in its system's order";
    }
}

TEST_F(LutTest, EachExclusionRuleKeepsItsBlockAndSaysWhyUnderTheDebugHook) {
  struct Rule {
    const char* block;
    const char* reason;
  };
  const std::vector<Rule> rules = {
      {"made", "Synthesized block"},
      {"reader", "State Access block"},
      {"write", "DSM access block"},
      {"unit", "UnitDelay block"},
      {"delay", "Direct Feedthrough is False"},
      {"masked", "Masked Block"},
      {"goto", "Virtual block"},
      {"rates", "Different sample time"},
      {"source", "Block with no input"},
  };
  Builder b("rules");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "plain");
  top.add("StateReader", "reader");
  top.add("DataStoreMemory", "A");
  top.add("DataStoreWrite", "write");
  top.add("UnitDelay", "unit");
  top.add("Delay", "delay", {{"DelayLength", "1"}});
  top.add("Gain", "masked");
  kt::setMask(top["masked"], {{"k", "2"}});
  top.add("Goto", "goto", {{"GotoTag", "T"}});
  top.add("From", "from", {{"GotoTag", "T"}});
  top.add("Sum", "rates");
  top.add("Inport", "w", {{"SampleTime", "2"}});
  // Of the rate of what it feeds: a source of its own rate would differ from it.
  top.add("Constant", "source", {{"SampleTime", "1"}});
  for (const char* name : {"plain", "reader", "unit", "delay", "masked", "from", "rates", "source"})
    top.add("Outport", std::string("y") + name);
  top.connect({"u -> plain, write, unit, delay, masked, goto, rates/1", "w -> rates/2", "plain -> yplain",
               "reader -> yreader", "unit -> yunit", "delay -> ydelay", "masked -> ymasked", "from -> yfrom",
               "rates -> yrates", "source -> ysource"});

  kt::setTestingHook("GenEngineCommandDebug", 1);
  ::testing::internal::CaptureStderr();
  compileWithSynthesis(b, [&](KRCompBD* compiled) {
    // A block that the engine made before the refactoring runs, fed by u.
    krQorToEngine::EngineCommandVisitor visitor(compiled);
    krQorToEngine::LabelCommand source(0, "rules/u", -1.0);
    krQorToEngine::InsertBlock made(1, "made", "Gain", "", -1.0, false, 0);
    krQorToEngine::ConnectPorts in(0, 0, 1, 0);
    source.accept(visitor);
    made.accept(visitor);
    in.accept(visitor);
    krQorToEngine::ApplyChanges apply;
    visitor.visit(apply);
  });
  const std::string log = ::testing::internal::GetCapturedStderr();

  const std::set<std::string> replaced = synthesizedPaths(b.diagram());
  EXPECT_TRUE(replaced.count("rules/plain")) << "doing nothing must fail";
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.block);
    const std::string path = std::string("rules/") + rule.block;
    const KRBlock* kept = compiledBlocks(b.diagram()).at(path);
    EXPECT_EQ(kept->isSynthesized(), std::string(rule.block) == "made");
    EXPECT_THAT(log, ::testing::HasSubstr(
                         fmt::format(" Exclude Block : {}\n        Reason : {}\n", path, rule.reason)));
  }
  EXPECT_THAT(log, ::testing::HasSubstr("<<< Replaced Blocks in system [rules] >>>\n    rules/plain\n" +
                                        std::string(59, '=') + "\n"));
}

TEST_F(LutTest, AtTheDebugHookTwoTheReplacementsAreOnlyEchoed) {
  Builder b("echo");
  b.root().add("Inport", "u");
  b.root().add("Gain", "g");
  b.root().add("Outport", "y");
  b.root().connect({"u -> g", "g -> y"});
  kt::setTestingHook("GenEngineCommandDebug", 2);
  ::testing::internal::CaptureStderr();
  compileWithSynthesis(b);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // One replacement: the new block of the old one's name and type, every dialog parameter that a
  // block can be given by its index, the input moved, the reader moved, the old block removed.
  EXPECT_EQ(log,
            "Command: InsertBlock 0 g Gain echo\n"
            "Command: SetStrParam 0 0 1\n"
            "Command: SetEnumParam 0 1 0\n"
            "Command: SetStrParam 0 2 []\n"
            "Command: SetStrParam 0 3 []\n"
            "Command: SetStrParam 0 4 Inherit: Same as input\n"
            "Command: SetStrParam 0 5 []\n"
            "Command: SetStrParam 0 6 []\n"
            "Command: SetStrParam 0 7 Inherit: Same as input\n"
            "Command: SetStrParam 0 8 Inherit: Same as input\n"
            "Command: SetEnumParam 0 9 0\n"
            "Command: SetEnumParam 0 10 2\n"
            "Command: SetEnumParam 0 11 0\n"
            "Command: SetStrParam 0 12 -1\n"
            "Command: Label 1 echo/u\n"
            "Command: Label 2 echo/g\n"
            "Command: DisconnectPorts 1 0 2 0\n"
            "Command: ConnectPorts 1 0 0 0\n"
            "Command: Label 3 echo/y\n"
            "Command: DisconnectPorts 2 0 3 0\n"
            "Command: ConnectPorts 0 0 3 0\n"
            "Command: RecordPortReplacement 2 0 0 0\n"
            "Command: RemoveBlock 2\n"
            "<<< Replaced Blocks in system [echo] >>>\n"
            "    echo/g\n" +
                std::string(59, '=') + "\n");
  EXPECT_THAT(synthesizedPaths(b.diagram()), ::testing::IsEmpty());
}

TEST_F(LutTest, ASystemWhoseContextSomebodyElseHoldsIsPassedOver) {
  Builder b("held");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g");
  top.add("Outport", "y");
  auto inner = top.subsystem("s", SubsystemKind::Atomic);
  inner.add("Inport", "in");
  inner.add("Gain", "h");
  inner.add("Outport", "out");
  inner.connect({"in -> h", "h -> out"});
  top.add("Outport", "ys");
  top.connect({"u -> g, s", "g -> y", "s -> ys"});

  // Somebody else's context of the root level, under the name the driver would use.
  qor::Ctx* held = qor::QorIxtDriver::getQorGlobalCtx()->createCtx("held", 0, 1);
  held->setTopNetwork(held->newNetwork());

  compileWithSynthesis(b);
  EXPECT_EQ(qor::QorIxtDriver::getQorGlobalCtx()->findCtx("held"), held);
  EXPECT_EQ(synthesizedPaths(b.diagram()), std::set<std::string>{"held/s/h"});
}

}  // namespace
}  // namespace lut_test

// With "GlobalDSMRwElim" at 1 the elimination turns the reads and writes that the caller marks
// as global into ports of their system: a read into an input port and a write into an output
// port, named after the store. Unmarked accesses stay, and so does the memory while any does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "creator/qor_creator.h"
#include "dsm_fixture.h"
#include "engine/block.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "harness/agree.h"
#include "harness/builder.h"
#include "harness/check.h"
#include "harness/replay.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "ir/qor.h"
#include "request.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class GlobalPortsTest : public ::testing::Test {
 protected:
  void TearDown() override { kt::resetHost(); }
};

/// The names of the blocks of one type in a system, in creation order.
std::vector<std::string> namesOf(const krGraph* graph, InternalBlockTypeEnum type) {
  std::vector<std::string> names;
  for (const KRBlock* block : graph->getBlocks())
    if (block->getBlockType() == type) names.push_back(krsvToStdString(block->getName()));
  return names;
}

/// The blocks of the store A whose loop a test eliminates, and the handles of the request.
struct StoreLoop {
  KRBlock* read = nullptr;
  KRBlock* write = nullptr;
  /// The memory, the read and the write, then the unmarked read when there is one.
  std::vector<double> handles;
};

/// u -> ctrl -> y, where ctrl adds its input to the store A every step and shows the store's
/// value before; with `unmarkedRead`, a plain read of A at the root as well, shown at z.
StoreLoop buildStoreLoop(krharness::Builder& b, bool unmarkedRead) {
  auto& top = b.root();
  top.add("Inport", "u");
  KRBlock* mem = top.add("DataStoreMemory", "mem", {{"DataStoreName", "A"}, {"InitialValue", "2"}});
  auto ctrl = top.subsystem("ctrl", krharness::SubsystemKind::Atomic);
  ctrl.add("Inport", "u");
  KRBlock* read = ctrl.add("DataStoreRead", "read", {{"DataStoreName", "A"}});
  ctrl.add("Sum", "next", {{"Inputs", "++"}});
  KRBlock* write = ctrl.add("DataStoreWrite", "write", {{"DataStoreName", "A"}});
  ctrl.add("Outport", "y");
  ctrl.connect({"read -> next/1, y", "u -> next/2", "next -> write"});
  top.add("Outport", "y");
  top.connect({"u -> ctrl", "ctrl -> y"});
  StoreLoop loop{read, write, {mem->getHandle(), read->getHandle(), write->getHandle()}};
  if (unmarkedRead) {
    loop.handles.push_back(top.add("DataStoreRead", "plain", {{"DataStoreName", "A"}})->getHandle());
    top.add("Outport", "z");
    top.connect("plain -> z");
  }
  return loop;
}

/// The system `inner` reads the store from a new input and writes it to a new output, both
/// named after it (the two cannot share the name), and keeps no access of its own.
void expectStoreBecamePortsOf(const krGraph* inner) {
  const auto ins = namesOf(inner, KRBLK_Inport);
  const auto outs = namesOf(inner, KRBLK_Outport);
  ASSERT_EQ(ins.size(), 2u);
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(ins[1], "A");
  EXPECT_TRUE(outs[1].starts_with("A") && outs[1] != "A") << outs[1];
  EXPECT_THAT(namesOf(inner, KRBLK_DataStoreRead), IsEmpty());
  EXPECT_THAT(namesOf(inner, KRBLK_DataStoreWrite), IsEmpty());
}

TEST_F(GlobalPortsTest, MarkedReadsAndWritesBecomePortsOfTheirSystem) {
  struct Case {
    const char* what;
    bool unmarkedRead;  ///< a read of the store at the root that is not marked
  };
  for (const Case c : {Case{"every access marked", false}, Case{"an unmarked read beside them", true}}) {
    SCOPED_TRACE(c.what);
    krharness::Builder b("glob");
    auto& top = b.root();
    const StoreLoop loop = buildStoreLoop(b, c.unmarkedRead);
    const krharness::Stimulus inputs{{"u", {1, 2, -1, 0.5}}};
    const auto before = krharness::simulate(b.diagram(), krharness::View::Edited, 4, inputs, b.environment());

    kr_qor::qor_creator creator;
    qor::Ctx& ctx = *dsm_test::buildEditTimeCtx(creator, b.diagram());

    kt::setFeature("GlobalDSMRwElim", 1);
    dsmtest::Request request;
    request.context = ctx.getName();
    request.groups.push_back({loop.handles, 0, {}});
    request.global = {{loop.read->getHandle()}, {loop.write->getHandle()}};
    const auto lines = dsmtest::eliminate(request);

    EXPECT_THAT(kr::harness::checkContext(ctx), IsEmpty());
    ASSERT_NO_THROW(krharness::replay(b.diagram(), lines)) << fmt::format("{}", fmt::join(lines, "\n"));
    EXPECT_THAT(krharness::compareWithDiagram(*ctx.getTopNetwork(), *b.diagram()->getRootGraph()), IsEmpty());

    expectStoreBecamePortsOf(kt::inner(top["ctrl"]));
    if (c.unmarkedRead) {
      EXPECT_THAT(namesOf(top.graph(), KRBLK_DataStoreMemory), ElementsAre("mem"));
      EXPECT_THAT(namesOf(top.graph(), KRBLK_DataStoreRead), ElementsAre("plain"));
    } else {
      EXPECT_THAT(namesOf(top.graph(), KRBLK_DataStoreMemory), IsEmpty());
    }

    // Closing the loop outside through a delay of the store's initial value gives ctrl the
    // store back, so that it computes what it did.
    top.add("UnitDelay", "held", {{"InitialCondition", "2"}});
    top.connect({"ctrl/2 -> held", "held -> ctrl/2"});
    const auto after = krharness::simulate(b.diagram(), krharness::View::Edited, 4, inputs, b.environment());
    EXPECT_EQ(before.scalars("y"), after.scalars("y"));
    kt::resetHost();
  }
}

}  // namespace

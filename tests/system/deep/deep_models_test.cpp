// Models that are deep or long: a hierarchy of 200 nested subsystems and a long chain of blocks.
// Building the context, the lookup-table driver, the data-store elimination, the I/O-port
// refactoring, model generation, compiling and simulating each go through them without running
// out of stack, and the refactorings still do their work and keep what the model computes.
//
// Each test runs on a thread with a stack of its own size. The chain has 3,125 blocks on 256 KiB:
// each block has the share of stack that a chain of 100,000 has on the usual 8 MiB, so that a
// step that recursed along the chain would overflow here as there, and the run stays short
// under the sanitizers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "creator/options.h"
#include "creator/qor_creator.h"
#include "dsm/request.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/check.h"
#include "harness/replay.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "ir/qor.h"
#include "lut/lut_driver.h"
#include "modelgen/model_generation.h"
#include "refactor/ioports_xform.h"
#include "services/krsv.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using krharness::Builder;
using krharness::SubsystemKind;
using krharness::SystemBuilder;
using krharness::View;
using ::testing::IsEmpty;

constexpr int kSteps = 3;

/// The shape of a model: `depth` atomic subsystems nested one in the other, and in the deepest
/// a chain of `length` gains from its input to two lookup tables that share their breakpoints;
/// and the stack that its tests run on.
struct Shape {
  const char* name;
  int depth;
  int length;
  std::size_t stackBytes;
};

void PrintTo(const Shape& shape, std::ostream* out) {
  *out << shape.name;
}

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr Shape kDeep{"deep", 200, 1, 8 * kMiB};
constexpr Shape kLong{"long", 1, 3125, kMiB / 4};

/// Runs `body` on a new thread with a stack of `bytes` and waits for it; what it throws is
/// thrown here.
void onStack(std::size_t bytes, const std::function<void()>& body) {
  struct Job {
    const std::function<void()>* body;
    std::exception_ptr error;
  } job{&body, nullptr};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  const int made = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        auto* running = static_cast<Job*>(argument);
        try {
          (*running->body)();
        } catch (...) {
          running->error = std::current_exception();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(made, 0);
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

/// The root reads u into the nesting and gives its output as y. The deepest system adds the two
/// tables into its output, writes its input to the store S, whose memory and read sit at the
/// root (the read, as y2, after the nesting), and gives the chain's first gain to an Outport
/// "extra" that no level above connects: a loose port.
/// The handles of the memory, the write and the read go to `store`, in that order.
std::vector<double> build(Builder& b, const Shape& shape) {
  SystemBuilder& top = b.root();
  KRBlock* u = top.add("Inport", "u");
  KRBlock* memory = top.add("DataStoreMemory", "mem", {{"DataStoreName", "S"}, {"InitialValue", "0"}});
  // Each level's input first; the lines out of the nesting once its deepest output exists.
  std::vector<SystemBuilder> levels = {top};
  KRBlock* feed = u;
  for (int d = 1; d <= shape.depth; ++d) {
    SystemBuilder inner = levels.back().subsystem("L" + std::to_string(d), SubsystemKind::Atomic);
    KRBlock* in = inner.add("Inport", "in");
    kt::addLine(levels.back().graph(), feed, 0, inner.owner(), 0);
    feed = in;
    levels.push_back(inner);
  }
  SystemBuilder& level = levels.back();
  KRBlock* write = level.add("DataStoreWrite", "w", {{"DataStoreName", "S"}});
  kt::addLine(level.graph(), feed, 0, write, 0);
  KRBlock* first = nullptr;
  for (int g = 0; g < shape.length; ++g) {
    KRBlock* gain = level.add("Gain", "g" + std::to_string(g), {{"Gain", "1"}});
    kt::addLine(level.graph(), feed, 0, gain, 0);
    if (first == nullptr) first = gain;
    feed = gain;
  }
  const krharness::Params breakpoints = {{"NumberOfTableDimensions", "1"},
                                         {"BreakpointsForDimension1", "[0 1 2]"}};
  krharness::Params rising = breakpoints, falling = breakpoints;
  rising.push_back({"Table", "[0 10 20]"});
  falling.push_back({"Table", "[5 3 1]"});
  KRBlock* t1 = level.add("Lookup_n-D", "t1", rising);
  KRBlock* t2 = level.add("Lookup_n-D", "t2", falling);
  KRBlock* sum = level.add("Sum", "sum", {{"Inputs", "++"}});
  KRBlock* out = level.add("Outport", "out");
  KRBlock* extra = level.add("Outport", "extra");
  kt::addLine(level.graph(), feed, 0, t1, 0);
  kt::addLine(level.graph(), feed, 0, t2, 0);
  kt::addLine(level.graph(), t1, 0, sum, 0);
  kt::addLine(level.graph(), t2, 0, sum, 1);
  kt::addLine(level.graph(), sum, 0, out, 0);
  kt::addLine(level.graph(), first, 0, extra, 0);

  for (int d = shape.depth - 1; d >= 0; --d) {
    KRBlock* through = levels[static_cast<std::size_t>(d)].add("Outport", d == 0 ? "y" : "out");
    kt::addLine(levels[static_cast<std::size_t>(d)].graph(), levels[static_cast<std::size_t>(d) + 1].owner(),
                0, through, 0);
  }
  KRBlock* read = top.add("DataStoreRead", "r", {{"DataStoreName", "S"}});
  top.add("Outport", "y2");
  kt::addLine(top.graph(), read, 0, top["y2"], 0);
  return {memory->getHandle(), write->getHandle(), read->getHandle()};
}

const krharness::Stimulus& stimulus() {
  static const krharness::Stimulus inputs = {{"u", {-1.0, 0.5, 3.0}}};
  return inputs;
}

/// The number of blocks of that type in the whole diagram, as seen through `view`.
int countOf(const krharness::DiagramView& view, const std::string& type) {
  int count = 0;
  std::vector<const krGraph*> graphs = {view.rootGraph()};
  while (!graphs.empty()) {
    const krGraph* graph = graphs.back();
    graphs.pop_back();
    for (KRBlock* block : view.blocks(graph)) {
      if (krharness::typeName(block) == type) ++count;
      if (block->isSubsystem()) graphs.push_back(kt::inner(block));
    }
  }
  return count;
}

/// A context of the whole diagram, built from its graphical sources.
struct BuiltCtx {
  explicit BuiltCtx(KRRootBD* diagram) {
    options.setFlag(kr_qor::Context::GraphicalContextSrc);
    creator.init(&options);
    creator.create(diagram);
    ctx = creator.getCurrentCtx();
  }
  kr_qor::Context options;
  kr_qor::qor_creator creator;
  qor::Ctx* ctx = nullptr;
};

class DeepModels : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    kt::resetHost();
    onStack([&] {
      b = std::make_unique<Builder>(GetParam().name);
      store = build(*b, GetParam());
      before = krharness::simulate(b->diagram(), View::Edited, kSteps, stimulus());
    });
  }
  void TearDown() override { kt::resetHost(); }

  void onStack(const std::function<void()>& body) const { ::onStack(GetParam().stackBytes, body); }
  KRRootBD* diagram() const { return b->diagram(); }
  krharness::Trace simulated(View view = View::Edited) const {
    return krharness::simulate(diagram(), view, kSteps, stimulus());
  }

  std::unique_ptr<Builder> b;
  std::vector<double> store;
  krharness::Trace before;
};

TEST_P(DeepModels, TheContextIsSoundAndGenerationDrawsItBack) {
  onStack([&] {
    BuiltCtx built(diagram());
    ASSERT_NE(built.ctx, nullptr);
    EXPECT_THAT(kr::harness::checkContext(*built.ctx), IsEmpty());

    KRRootBD* generated = kt::newDiagram("gen_" + built.ctx->getName());
    std::ostringstream out;
    kr_qor::generateModelFromCtx(built.ctx, out);
    EXPECT_EQ(out.str(), ".....Model Generation Complete!\n");
    const krharness::DiagramView view(generated, View::Edited);
    EXPECT_EQ(countOf(view, "SubSystem"), GetParam().depth);
    EXPECT_EQ(countOf(view, "Gain"), GetParam().length);
    EXPECT_EQ(
        krharness::compareTraces(before, krharness::simulate(generated, View::Edited, kSteps, stimulus())),
        "");
  });
}

TEST_P(DeepModels, TheLookupTableDriverSharesTheSearchOfTheDeepestTables) {
  onStack([&] {
    KRCompBD* compiled = b->compile();
    kr_qor::lutXformUsingQor2Engine_Mk2(compiled);
    const krharness::DiagramView view(diagram(), View::Compiled);
    EXPECT_EQ(countOf(view, "PreLookup"), 1);
    EXPECT_EQ(countOf(view, "Lookup_n-D"), 0);
    EXPECT_EQ(krharness::compareTraces(before, simulated(View::Compiled)), "");
  });
}

TEST_P(DeepModels, TheStoreIsEliminatedAcrossEveryLevel) {
  onStack([&] {
    BuiltCtx built(diagram());
    kr_qor::DSMElimArguments args;
    args.contextName = built.ctx->getName();
    args.groups = {store};
    args.modes = {2};
    args.elementNames = {{}};
    const kr_qor::ResultInfo result = kr_qor::eliminateDataStores(args);
    EXPECT_THAT(kr::harness::checkContext(*built.ctx), IsEmpty());
    krharness::replay(diagram(), result.commands);

    const krharness::DiagramView view(diagram(), View::Edited);
    for (const char* type : {"DataStoreMemory", "DataStoreWrite", "DataStoreRead"})
      EXPECT_EQ(countOf(view, type), 0) << type;
    EXPECT_EQ(krharness::compareTraces(before, simulated()), "");
  });
}

TEST_P(DeepModels, TheLoosePortIsCarriedToTheTop) {
  onStack([&] {
    kr_qor::IOPortsXform xform(diagram()->getRootGraph());
    xform.refactorIOPorts();
    krharness::replay(diagram(), xform.getXformXCommandResults().commands);

    // The root gains an Outport that gives the first gain, a copy of u; the rest stays.
    const krharness::Trace after = simulated();
    ASSERT_EQ(after.outports.size(), before.outports.size() + 1);
    for (const auto& series : before.outports)
      EXPECT_EQ(after.at(series.name).steps, series.steps) << series.name;
    const std::vector<std::vector<double>> copyOfU = {{-1.0}, {0.5}, {3.0}};
    EXPECT_EQ(after.outports.back().steps, copyOfU);
  });
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepModels, ::testing::Values(kDeep, kLong),
                         [](const auto& shape) { return std::string(shape.param.name); });

}  // namespace

// The stand-in itself: building, compiling and closing a diagram, and building and removing a
// QOR network, must grow in proportion to their size so that they never dominate a benchmark of
// the library.
#include <string>

#include <benchmark/benchmark.h>

#include "harness/builder.h"
#include "ir/qor.h"
#include "measure.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

// Times two round trips, one for a diagram and one for a network. Each timed call creates its
// structure from nothing, links the elements in a chain and removes it again, so the prepare and
// finish steps stay empty and the fixed name "bench" can serve every call.
constexpr int kChain = 100;

/// Subsystems of `kChain` gains each, chained from one root Inport to one root Outport.
void buildDiagram(krharness::Builder& b, int blocks) {
  auto& top = b.root();
  top.add("Inport", "u");
  std::string previous = "u";
  // Rounds up to whole subsystems: 250 blocks give three, 10000 give 100. The subsystem blocks and
  // the two root ports come on top of that count.
  for (int s = 0; s * kChain < blocks; ++s) {
    const std::string name = "s" + std::to_string(s);
    auto sub = top.subsystem(name, krharness::SubsystemKind::Atomic);
    sub.add("Inport", "in");
    std::string inner = "in";
    // The Inport and Outport take two of the hundred places, which leaves 98 gains, g0 to g97.
    for (int i = 0; i < kChain - 2; ++i) {
      const std::string gain = "g" + std::to_string(i);
      sub.add("Gain", gain);
      sub.connect(inner + " -> " + gain);
      inner = gain;
    }
    sub.add("Outport", "out");
    sub.connect(inner + " -> out");
    top.connect(previous + " -> " + name);
    previous = name;
  }
  top.add("Outport", "y");
  // With zero blocks the loop adds nothing and this line joins u straight to y.
  top.connect(previous + " -> y");
}

void hostDiagram(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  krbench::runCalls(
      state, static_cast<std::size_t>(blocks), krbench::nothing,
      [&] {
        krharness::Builder b("bench");
        buildDiagram(b, blocks);
        krhost::testing::compile(b.diagram());
        krhost::testing::closeDiagram(b.diagram());
      },
      krbench::nothing);
  krhost::testing::resetHost();
}

void hostNetwork(benchmark::State& state) {
  const int comps = static_cast<int>(state.range(0));
  krbench::runCalls(
      state, static_cast<std::size_t>(comps), krbench::nothing,
      [&] {
        auto* registry = qor::QorIxtDriver::getQorGlobalCtx();
        qor::Ctx* ctx = registry->createCtx("bench", 0, 1);
        qor::Network* top = ctx->newNetwork();
        ctx->setTopNetwork(top);
        const qor::Type* type = ctx->getTypeManager()->getDoubleType();
        qor::Component* previous = nullptr;
        for (int i = 0; i < comps; ++i) {
          qor::Component* c =
              top->newComp(qor::BlockComp::Factory(1, 1, 1, 1, "Gain"), "g" + std::to_string(i));
          // The first component has no predecessor, so n components get n - 1 signals: 10000
          // components are joined by s1 to s9999, each signal named after its receiver's index.
          if (previous) {
            qor::Signal* s = top->createSignal(type, "s" + std::to_string(i), "");
            s->addDriver(previous->getOutPort(0));
            s->addReceiver(c->getInPort(0));
          }
          previous = c;
        }
        // Removal belongs to the measured work, and it frees the name for the next call's
        // createCtx.
        registry->removeCtx("bench");
      },
      krbench::nothing);
}

}  // namespace

BENCHMARK(hostDiagram)->Name("host_diagram")->Apply(krbench::atTwoSizes<10000>);
BENCHMARK(hostNetwork)->Name("host_network")->Apply(krbench::atTwoSizes<10000>);

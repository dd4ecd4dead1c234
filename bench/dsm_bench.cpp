// The data-store elimination on one system: `dsm_stores` eliminates n stores, each written in
// the branch of an If of its own and read after it; `dsm_accesses` eliminates one store written
// in n such branches and read after each. The time covers one request over the context; the
// diagram is built once and the context is built afresh, untimed, before every request.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "creator/options.h"
#include "creator/qor_creator.h"
#include "dsm/request.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "ir/qor.h"
#include "measure.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;

/// One store group of the request: the memory's handle, then its accesses in execution order.
using Group = std::vector<double>;

/// Adds, at the root, an If on u whose one branch writes `store` and a read of it after the
/// If; appends the write and the read to `group`.
void writeInBranchThenRead(krharness::SystemBuilder& top, const std::string& store, int i, Group& group) {
  const std::string n = std::to_string(i);
  KRBlock* control = top.add("If", "if" + n, {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  auto branch = top.subsystem("then" + n, krharness::SubsystemKind::Action);
  KRBlock* value = branch.add("Constant", "k", {{"Value", n}});
  KRBlock* write = branch.add("DataStoreWrite", "w", {{"DataStoreName", store}});
  kt::addLine(branch.graph(), value, 0, write, 0);
  KRBlock* read = top.add("DataStoreRead", "r" + n, {{"DataStoreName", store}});
  KRBlock* out = top.add("Outport", "y" + n);
  kt::addLine(top.graph(), top["u"], 0, control, 0);
  kt::addLine(top.graph(), control, 0, top["then" + n], 0);
  kt::addLine(top.graph(), read, 0, out, 0);
  group.push_back(write->getHandle());
  group.push_back(read->getHandle());
}

KRRootBD* storesDiagram(int stores, std::vector<Group>& groups) {
  krharness::Builder b("stores" + std::to_string(stores));
  auto& top = b.root();
  top.add("Inport", "u");
  for (int i = 0; i < stores; ++i) {
    const std::string store = "S" + std::to_string(i);
    groups.push_back({top.add("DataStoreMemory", "mem" + std::to_string(i),
                              {{"DataStoreName", store}, {"InitialValue", "0"}})
                          ->getHandle()});
    writeInBranchThenRead(top, store, i, groups.back());
  }
  return b.diagram();
}

KRRootBD* accessesDiagram(int pairs, std::vector<Group>& groups) {
  krharness::Builder b("accesses" + std::to_string(pairs));
  auto& top = b.root();
  top.add("Inport", "u");
  groups.push_back(
      {top.add("DataStoreMemory", "mem", {{"DataStoreName", "S"}, {"InitialValue", "0"}})->getHandle()});
  for (int i = 0; i < pairs; ++i)
    writeInBranchThenRead(top, "S", i, groups.back());
  return b.diagram();
}

/// The context of `diagram`, built at edit time; a context of that name goes first.
void buildContext(KRRootBD* diagram) {
  qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
  registry->removeCtx(krsvToStdString(diagram->getName()));
  kr_qor::Context options;
  options.setFlag(kr_qor::Context::GraphicalContextSrc);
  kr_qor::qor_creator creator;
  creator.init(&options);
  creator.create(diagram);
}

/// One request over every group, each store taken whole; the number of command lines.
std::size_t eliminate(KRRootBD* diagram, const std::vector<Group>& groups) {
  kr_qor::DSMElimArguments args;
  args.contextName = krsvToStdString(diagram->getName());
  args.groups = groups;
  args.modes.assign(groups.size(), 2);
  args.elementNames.assign(groups.size(), {});
  return kr_qor::eliminateDataStores(args).commands.size();
}

void run(benchmark::State& state, KRRootBD* (*make)(int, std::vector<Group>&)) {
  const int n = static_cast<int>(state.range(0));
  kt::resetHost();
  std::vector<Group> groups;
  KRRootBD* diagram = make(n, groups);
  std::size_t lines = 0;
  krbench::runCalls(
      state, static_cast<std::size_t>(n), [&] { buildContext(diagram); },
      [&] { lines = eliminate(diagram, groups); }, krbench::nothing);
  state.counters["lines"] = static_cast<double>(lines);
  kt::resetHost();
}

void dsmStores(benchmark::State& state) {
  run(state, storesDiagram);
}
void dsmAccesses(benchmark::State& state) {
  run(state, accessesDiagram);
}

BENCHMARK(dsmStores)->Name("dsm_stores")->Apply(krbench::atTwoSizes<1000>);
BENCHMARK(dsmAccesses)->Name("dsm_accesses")->Apply(krbench::atTwoSizes<1000>);

}  // namespace

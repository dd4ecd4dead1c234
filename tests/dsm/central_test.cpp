// The central test of the data-store elimination. For each seed a program over one to three
// stores becomes a diagram; the diagram is simulated, its context built, all its stores are
// eliminated in one request, and the returned lines are replayed on the diagram. Then no
// store block may be left, the outputs must be those of the original over every step, the
// context must be sound and must still stand for the replayed diagram. A failing seed is made
// as small as it goes while it fails in the same way, and both programs are printed.
//
// KRQOR_SEEDS=first:count runs other seeds than the fixed set; KRQOR_SHRINK=0 leaves failing
// programs as they are.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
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
#include "harness/seeds.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "ir/qor.h"
#include "request.h"
#include "services/krsv.h"
#include "store_program.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

using dsmtest::Program;
using krharness::View;

/// Where a run stopped; the stages in the order in which they run.
enum class Stage {
  Build,       ///< the program makes no diagram (a fault of the generator)
  Simulate,    ///< the original diagram does not simulate (a fault of the generator)
  Create,      ///< the fresh context is unsound or does not stand for the diagram
  Refused,     ///< the request was refused before anything changed
  Changed,     ///< the request was refused, but the context had changed
  Eliminate,   ///< the request threw once it ran
  Check,       ///< the changed context is unsound
  Replay,      ///< a line was refused
  StoresLeft,  ///< a store block is left in the diagram or the context
  Resimulate,  ///< the replayed diagram does not simulate
  Outputs,     ///< the outputs differ
  Agreement,   ///< the context does not stand for the replayed diagram
  Crash,       ///< the process died (a sanitizer's report, a signal)
  Passed,
};

const char* name(Stage stage) {
  switch (stage) {
    case Stage::Build:
      return "the program builds no diagram";
    case Stage::Simulate:
      return "the original diagram does not simulate";
    case Stage::Create:
      return "the fresh context does not stand for the diagram";
    case Stage::Refused:
      return "refused before any change";
    case Stage::Changed:
      return "refused after the context changed";
    case Stage::Eliminate:
      return "the request throws once it runs";
    case Stage::Check:
      return "the changed context is unsound";
    case Stage::Replay:
      return "the replay refuses a line";
    case Stage::StoresLeft:
      return "a store block is left";
    case Stage::Resimulate:
      return "the replayed diagram does not simulate";
    case Stage::Outputs:
      return "the outputs differ";
    case Stage::Agreement:
      return "the context disagrees with the replayed diagram";
    case Stage::Crash:
      return "the process dies";
    case Stage::Passed:
      return "passed";
  }
  return "?";
}

struct Outcome {
  Stage stage = Stage::Passed;
  std::string detail;
  /// The request placed a read between two branches of one If or SwitchCase.
  bool misplaced = false;
  std::vector<std::string> lines;
};

std::string joined(const std::vector<std::string>& items) {
  return fmt::format("{}", fmt::join(items, "\n"));
}

bool isStoreBlock(const KRBlock* block) {
  const auto type = block->getBlockType();
  return type == KRBLK_DataStoreRead || type == KRBLK_DataStoreWrite || type == KRBLK_DataStoreMemory;
}

/// The store blocks of a system and every system below it, by path.
void storeBlocks(const krGraph* graph, std::vector<std::string>& out) {
  for (const KRBlock* block : graph->getBlocks()) {
    if (isStoreBlock(block)) out.push_back(krharness::blockPath(block));
    if (block->isSubsystem())
      storeBlocks(static_cast<const SubsystemBlock*>(block)->getSubsystemGraph(), out);
  }
}

/// The names of the context's components that stand for store blocks, or carry their kind.
std::vector<std::string> storeComponents(const qor::Ctx& ctx) {
  std::vector<std::string> out;
  for (qor::Network* net = ctx.getFirstNetwork(); net; net = net->nextNetwork()) {
    for (auto it = net->comps_begin(); it != net->comps_end(); ++it) {
      const qor::Component* comp = *it;
      const KRBlock* block = comp->getSynthetic() ? nullptr : KRBlock::Handle2Block(comp->getSource(), false);
      const std::string type = comp->getPropertyValueString("BlockType");
      if ((block && isStoreBlock(block)) || type.starts_with("DataStore")) out.push_back(comp->getName());
    }
  }
  return out;
}

/// The If or SwitchCase of the root that chooses the subsystem `top` of the root (an action
/// subsystem "if5_2", one on the same output "if5_2x1", or a virtual one around it "vif5_2"),
/// by the names the program gives them; empty for any other block.
std::string rootControlOf(const KRBlock* top) {
  static const std::regex branch("v?((if|sw)[0-9]+)_[0-9]+(x[0-9]+)?");
  std::smatch match;
  const std::string name = top == nullptr ? "" : krsvToStdString(top->getName());
  return std::regex_match(name, match, branch) ? match[1].str() : "";
}

/// The subsystem of the root that holds `block`; null for a block of the root.
const KRBlock* topOf(const KRBlock* block, const krGraph* root) {
  const KRBlock* top = nullptr;
  for (const krGraph* g = block->getGraph(); g != root; g = top->getGraph())
    top = krGraph::GraphGetOwner(g);
  return top;
}

/// Moves the last read of the root in `handles` between two runs of accesses in different
/// subsystems chosen by one If or SwitchCase of the root; true when it found such a place.
bool misplaceRead(std::vector<double>& handles, const krGraph* root) {
  auto blockOf = [](double h) { return KRBlock::Handle2Block(h, false); };
  std::size_t read = handles.size();
  for (std::size_t i = handles.size(); i-- > 1;) {
    const KRBlock* b = blockOf(handles[i]);
    if (b->getBlockType() == KRBLK_DataStoreRead && topOf(b, root) == nullptr) {
      read = i;
      break;
    }
  }
  if (read == handles.size()) return false;
  const double moved = handles[read];
  std::vector<double> rest = handles;
  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(read));
  for (std::size_t i = 1; i + 1 < rest.size(); ++i) {
    const KRBlock* a = topOf(blockOf(rest[i]), root);
    const KRBlock* b = topOf(blockOf(rest[i + 1]), root);
    const std::string control = rootControlOf(a);
    if (a == b || control.empty() || control != rootControlOf(b)) continue;
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(i + 1), moved);
    handles = std::move(rest);
    return true;
  }
  return false;
}

/// The request over every store of the program: the memory first, then its reads and writes
/// in the order in which one step runs them (but for a misplaced read, which `misplaced` tells).
dsmtest::Request requestFor(const Program& p, KRRootBD* diagram, const krharness::Environment& environment,
                            bool& misplaced) {
  krharness::Simulator simulator(diagram, View::Edited, environment);
  const std::vector<KRBlock*> order = simulator.executionOrder();
  krharness::DiagramView view(diagram, View::Edited);

  dsmtest::Request request;
  request.context = krsvToStdString(diagram->getName());
  for (const dsmtest::Store& store : p.stores) {
    dsmtest::StoreGroup group;
    group.handles.push_back(
        diagram->getRootGraph()->findBlock(krsvToUString("mem_" + store.name))->getHandle());
    for (const KRBlock* block : order) {
      if (!isStoreBlock(block) || view.param(block, "DataStoreName") != store.name) continue;
      group.handles.push_back(block->getHandle());
      if (store.bus && block->getBlockType() == KRBLK_DataStoreWrite &&
          view.param(block, "DataStoreElements").empty())
        request.writeBusTypes.emplace(block->getHandle(), "Pair");
    }
    if (p.misorder && misplaceRead(group.handles, diagram->getRootGraph())) misplaced = true;
    group.mode = dsmtest::modeOf(store);
    group.elements = dsmtest::elementsOf(store);
    request.groups.push_back(std::move(group));
  }
  return request;
}

std::string describeException() {
  try {
    throw;
  } catch (const krsv::IException& e) {
    return std::string("krsv::IException: ") + e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

/// The invariant checker's findings on `ctx`, one a line; empty when it is sound.
std::string unsound(const qor::Ctx& ctx) {
  return joined(kr::harness::checkContext(ctx));
}

/// Where `ctx` no longer stands for the root system of `diagram`, one a line; empty when it does.
std::string disagreement(const qor::Ctx& ctx, KRRootBD* diagram) {
  return joined(krharness::compareWithDiagram(*ctx.getTopNetwork(), *diagram->getRootGraph()));
}

/// The store blocks left in `diagram` and the components of `ctx` that still stand for stores,
/// one a line; empty when none is left.
std::string storesLeft(KRRootBD* diagram, const qor::Ctx& ctx) {
  std::vector<std::string> left;
  storeBlocks(diagram->getRootGraph(), left);
  for (const std::string& comp : storeComponents(ctx))
    left.push_back("component " + comp);
  return joined(left);
}

/// One program from diagram to comparison, in a host of its own.
Outcome run(const Program& p) {
  struct Reset {
    ~Reset() { krhost::testing::resetHost(); }
  } reset;
  Outcome outcome;
  auto stop = [&](Stage stage, std::string detail) {
    outcome.stage = stage;
    outcome.detail = std::move(detail);
    return outcome;
  };

  std::unique_ptr<krharness::Builder> b;
  try {
    b = std::make_unique<krharness::Builder>("gen");
    dsmtest::build(p, *b);
  } catch (...) {
    return stop(Stage::Build, describeException());
  }
  KRRootBD* diagram = b->diagram();
  krharness::Trace before;
  dsmtest::Request request;
  try {
    before = krharness::simulate(diagram, View::Edited, p.steps, p.stimulus, b->environment());
    request = requestFor(p, diagram, b->environment(), outcome.misplaced);
  } catch (...) {
    return stop(Stage::Simulate, describeException());
  }

  kr_qor::qor_creator creator;
  qor::Ctx* ctx = nullptr;
  try {
    ctx = dsm_test::buildEditTimeCtx(creator, diagram);
  } catch (...) {
    return stop(Stage::Create, describeException());
  }
  if (ctx == nullptr) return stop(Stage::Create, "no context");
  if (std::string faults = unsound(*ctx); !faults.empty()) return stop(Stage::Create, faults);
  if (std::string faults = disagreement(*ctx, diagram); !faults.empty()) return stop(Stage::Create, faults);

  // A refusal comes before any change: the context is as the creator left it.
  const std::set<std::string> fresh = dsm_test::contents(*ctx);
  kr_qor::DSMElimRequest prepared;
  try {
    prepared = dsmtest::prepare(request);
  } catch (const std::invalid_argument& e) {
    if (dsm_test::contents(*ctx) != fresh) return stop(Stage::Changed, e.what());
    return stop(Stage::Refused, e.what());
  } catch (...) {
    return stop(Stage::Eliminate, describeException());
  }
  try {
    outcome.lines = kr_qor::runDSMElimAndCollectResults(prepared).commands;
  } catch (...) {
    return stop(Stage::Eliminate, describeException());
  }
  if (std::string faults = unsound(*ctx); !faults.empty()) return stop(Stage::Check, faults);
  try {
    krharness::replay(diagram, outcome.lines);
  } catch (const krharness::ReplayError& e) {
    return stop(Stage::Replay, e.what());
  }
  if (std::string left = storesLeft(diagram, *ctx); !left.empty()) return stop(Stage::StoresLeft, left);

  krharness::Trace after;
  try {
    after = krharness::simulate(diagram, View::Edited, p.steps, p.stimulus, b->environment());
  } catch (...) {
    return stop(Stage::Resimulate, describeException());
  }
  if (std::string diff = krharness::compareTraces(before, after); !diff.empty())
    return stop(Stage::Outputs,
                diff + "\nbefore:\n" + krharness::toString(before) + "after:\n" + krharness::toString(after));
  if (std::string faults = disagreement(*ctx, diagram); !faults.empty())
    return stop(Stage::Agreement, faults);
  return outcome;
}

/// Everything that `fd` gives until it closes.
std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

/// `run` in a child process, so that a sanitizer's abort or a signal becomes an outcome too.
Outcome runIsolated(const Program& p) {
  int result[2];
  int errors[2];
  if (::pipe(result) != 0 || ::pipe(errors) != 0) throw std::runtime_error("no pipe");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(result[0]);
    ::close(errors[0]);
    ::dup2(errors[1], STDERR_FILENO);
    const Outcome o = run(p);
    std::string text =
        std::to_string(static_cast<int>(o.stage)) + '\x1e' + o.detail + '\x1e' + (o.misplaced ? "1" : "0");
    for (const std::string& line : o.lines)
      text += '\x1e' + line;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(result[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(result[1]);
  ::close(errors[1]);
  const std::string text = readAll(result[0]);
  const std::string stderrText = readAll(errors[0]);
  ::close(result[0]);
  ::close(errors[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Outcome o;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
    o.stage = Stage::Crash;
    // The sanitizer's first line names the fault and where it is.
    for (std::size_t at = 0; at < stderrText.size();) {
      const std::size_t end = std::min(stderrText.find('\n', at), stderrText.size());
      const std::string line = stderrText.substr(at, end - at);
      if (line.find("runtime error") != std::string::npos ||
          line.find("ERROR: AddressSanitizer") != std::string::npos ||
          line.find("#0 ") != std::string::npos || line.find("#1 ") != std::string::npos) {
        o.detail += line + "\n";
      }
      at = end + 1;
    }
    if (o.detail.empty()) o.detail = fmt::format("exit status {}", status);
    return o;
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\x1e', at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  o.stage = static_cast<Stage>(std::stoi(parts[0]));
  o.detail = parts.size() > 1 ? parts[1] : "";
  o.misplaced = parts.size() > 2 && parts[2] == "1";
  o.lines.assign(parts.begin() + std::min<std::ptrdiff_t>(3, static_cast<std::ptrdiff_t>(parts.size())),
                 parts.end());
  return o;
}

/// The shapes of a program and of its request that the README lists as refused.
std::vector<std::string> unhandled(const Program& p, const Outcome& o) {
  std::vector<std::string> shapes = dsmtest::unhandledOf(p);
  if (o.misplaced) shapes.emplace_back("read between branches");
  return shapes;
}

/// Empty when the run kept what the diagram computes and no shape of it is listed as refused,
/// or was refused before any change for a listed shape; otherwise what tells this fault from
/// another while a program is made smaller: the stage, and for a refused line the command
/// that it calls.
std::string verdict(const Program& p, const Outcome& o) {
  const bool listed = !unhandled(p, o).empty();
  if (o.stage == Stage::Passed) return listed ? "kept a shape that the README lists as refused" : "";
  if (o.stage == Stage::Refused) return listed ? "" : "refused a shape that the README says is handled";
  std::string key = name(o.stage);
  if (o.stage == Stage::Replay) {
    const std::size_t colon = o.detail.rfind(": ");
    const std::string line = colon == std::string::npos ? "" : o.detail.substr(colon + 2);
    key += " " + line.substr(0, line.find('('));
  }
  if (o.stage == Stage::Crash) key += " " + o.detail.substr(0, o.detail.find('\n'));
  if (o.stage == Stage::Resimulate) {
    // The reason after the block's path: "its input is not a bus", "is in an algebraic loop".
    const std::size_t colon = o.detail.find(": ");
    key += " " + (colon == std::string::npos ? o.detail : o.detail.substr(colon + 2));
  }
  return key;
}

/// The smallest program reached from `p` by steps that keep the run failing with `key`.
Program shrink(Program p, const std::string& key) {
  for (bool progress = true; progress;) {
    progress = false;
    for (Program& candidate : dsmtest::smaller(p)) {
      if (verdict(candidate, runIsolated(candidate)) == key) {
        p = std::move(candidate);
        progress = true;
        break;
      }
    }
  }
  return p;
}

constexpr std::uint64_t kFixedSeeds = 80;

class CentralTest : public ::testing::Test {
 protected:
  void TearDown() override { krhost::testing::resetHost(); }
};

/// Each seed either keeps every output with no store left, or is refused before any change;
/// a refusal is right exactly for the shapes that the README lists. The counts of both, by
/// the conditions the seeds show, are printed at the end.
TEST_F(CentralTest, EliminatingEveryStoreKeepsWhatTheDiagramComputesOrIsRefused) {
  std::map<std::string, std::pair<int, int>> counts;  // kept, refused
  int kept = 0;
  int refused = 0;
  for (const std::uint64_t seed : krharness::seeds(kFixedSeeds)) {
    const Program p = dsmtest::generate(seed);
    const Outcome outcome = runIsolated(p);
    const std::string key = verdict(p, outcome);
    if (key.empty()) {
      const bool wasRefused = outcome.stage == Stage::Refused;
      (wasRefused ? refused : kept) += 1;
      std::vector<std::string> shown = dsmtest::conditionsOf(p);
      if (outcome.misplaced) shown.emplace_back("read between branches");
      for (const std::string& condition : shown)
        (wasRefused ? counts[condition].second : counts[condition].first) += 1;
      continue;
    }
    // KRQOR_SHRINK=0 reports the seeds' own programs, for a quick survey of many seeds.
    const char* shrinking = std::getenv("KRQOR_SHRINK");
    const Program small = shrinking && std::string(shrinking) == "0" ? p : shrink(p, key);
    const Outcome smallOutcome = runIsolated(small);
    ADD_FAILURE() << fmt::format(
        "seed {}: {}\n{}\n--- program:\n{}--- smallest program that fails so:\n{}--- its failure:\n{}\n"
        "--- its lines:\n{}\n",
        seed, key, outcome.detail, dsmtest::toString(p), dsmtest::toString(small), smallOutcome.detail,
        joined(smallOutcome.lines));
  }
  std::string table = fmt::format("kept {}, refused before any change {}\n", kept, refused);
  for (const auto& [condition, count] : counts)
    table += fmt::format("  {:<45} kept {:>6}  refused {:>6}\n", condition, count.first, count.second);
  std::printf("%s", table.c_str());
}

/// The fixed seeds show every condition that the elimination must keep what a diagram
/// computes under, so that a change of the generator cannot quietly narrow the test.
TEST_F(CentralTest, TheFixedSeedsShowEveryCondition) {
  std::set<std::string> seen;
  for (std::uint64_t seed = 1; seed <= kFixedSeeds; ++seed)
    for (std::string& condition : dsmtest::conditionsOf(dsmtest::generate(seed)))
      seen.insert(std::move(condition));
  EXPECT_THAT(seen, ::testing::IsSupersetOf({"if 3 deep",
                                             "switch 3 deep",
                                             "if without else",
                                             "if with else",
                                             "switch without default",
                                             "switch with default",
                                             "open output",
                                             "terminated output",
                                             "plain subsystem",
                                             "read before write",
                                             "read after write",
                                             "whole bus access",
                                             "element access",
                                             "read-only store",
                                             "write-only store",
                                             "read feeds write",
                                             "stores share a branch",
                                             "action input through a virtual subsystem",
                                             "action input through Goto/From",
                                             "several subsystems on one output",
                                             "action port that resets",
                                             "action port that holds",
                                             "odd names",
                                             "element list in another order",
                                             "element text with blanks",
                                             "mode 0 or 1 on a double",
                                             "element access in mode 2 or up",
                                             "element list that is not the bus type's"}));
}

/// The comparison on a context fresh from the creator, and after one change to either side.
TEST_F(CentralTest, TheComparisonFindsEachKindOfDifference) {
  struct Case {
    const char* what;
    std::function<void(krharness::Builder&, qor::Ctx&)> change;
    const char* expected;  ///< a part of a line reported; empty for none
  };
  auto comp = [](qor::Network* net, const std::string& name) -> qor::Component* {
    for (auto it = net->comps_begin(); it != net->comps_end(); ++it)
      if ((*it)->getName() == name) return *it;
    throw std::invalid_argument("no component " + name);
  };
  auto inner = [&](qor::Ctx& ctx) {
    return static_cast<qor::NetworkInstComp*>(comp(ctx.getTopNetwork(), "s"))->getReferenceNetwork();
  };
  const std::vector<Case> cases = {
      {"nothing", [](auto&, auto&) {}, ""},
      {"a renamed component", [&](auto&, qor::Ctx& ctx) { comp(ctx.getTopNetwork(), "g")->setName("h"); },
       "component 'h' stands for no block"},
      {"a line taken away in the diagram",
       [](krharness::Builder& b, auto&) {
         krhost::testing::removeLine(b.root().graph(), b.root()["s"], 0, b.root()["y"], 0);
       },
       "gen: y/1 is fed by s/1 in the context and unconnected in the diagram"},
      {"a receiver taken away in a subsystem's network",
       [&](auto&, qor::Ctx& ctx) {
         qor::Port* out = inner(ctx)->getOutPort(0);
         out->getSignal()->disconnectReceiver(out);
       },
       "gen/s: o/1 is fed by k/1 in the diagram and unconnected in the context"},
      {"a port added to a network only", [&](auto&, qor::Ctx& ctx) { inner(ctx)->addOutPort("Out2"); },
       "the network's outputs are [o, Out2], the system's Outports [o]"},
      {"a port added to an instance only",
       [&](auto&, qor::Ctx& ctx) { comp(ctx.getTopNetwork(), "s")->addOutPort("Out2"); },
       "instance 's' has the ports in [i] out [o, Out2] and 0 control, its subsystem in [i] out [o] and 0 "
       "control"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    krharness::Builder b("gen");
    auto& top = b.root();
    top.add("Inport", "u");
    top.add("Gain", "g");
    auto s = top.subsystem("s", krharness::SubsystemKind::Atomic);
    s.add("Inport", "i");
    s.add("Constant", "k");
    s.add("Outport", "o");
    s.connect("k -> o");
    top.add("Outport", "y");
    top.connect({"u -> g, s", "s -> y"});

    kr_qor::qor_creator creator;
    qor::Ctx& ctx = *dsm_test::buildEditTimeCtx(creator, b.diagram());
    c.change(b, ctx);
    const auto faults = krharness::compareWithDiagram(*ctx.getTopNetwork(), *b.diagram()->getRootGraph());
    if (*c.expected == 0)
      EXPECT_THAT(faults, ::testing::IsEmpty());
    else
      EXPECT_THAT(faults, ::testing::Contains(::testing::HasSubstr(c.expected)));
    krhost::testing::resetHost();
  }
}

}  // namespace

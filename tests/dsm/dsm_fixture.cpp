// The shared run of the data-store elimination's tests.
#include "dsm_fixture.h"

#include <cstring>
#include <functional>
#include <stdexcept>

#include <gmock/gmock.h>

#include "creator/options.h"
#include "engine/engine.h"
#include "harness/check.h"
#include "harness/replay.h"
#include "harness/view.h"
#include "services/ustring.h"
#include "testing/engine.h"

namespace dsm_test {

Built buildCtx(KRRootBD* diagram) {
  // The creator reads a compiled diagram; the replay edits an uncompiled one.
  krhost::testing::compile(diagram);
  Built built;
  // Held on the heap, so that moving a Built hands over the pointer and leaves the creator itself,
  // from which ctx is taken, in place.
  built.creator = std::make_unique<kr_qor::qor_creator>();
  kr_qor::Context options;
  built.creator->init(&options);
  built.creator->create(diagram);
  built.ctx = built.creator->getCurrentCtx();
  // Ends the compile before the caller gets the context, since the diagram must be open to edits
  // when the lines are replayed.
  krhost::testing::terminate(diagram);
  return built;
}

// Unlike buildCtx, this neither compiles nor terminates the diagram. The caller owns the creator
// and must keep it for as long as it uses the returned context.
qor::Ctx* buildEditTimeCtx(kr_qor::qor_creator& creator, KRRootBD* diagram) {
  kr_qor::Context options;
  options.setFlag(kr_qor::Context::GraphicalContextSrc);
  creator.init(&options);
  creator.create(diagram);
  return creator.getCurrentCtx();
}

double handle(const krharness::Builder& b, const std::string& path) {
  return b.block(path)->getHandle();
}

std::vector<double> handles(const krharness::Builder& b, const std::vector<std::string>& paths) {
  std::vector<double> out;
  out.reserve(paths.size());
  for (const std::string& path : paths)
    out.push_back(handle(b, path));
  return out;
}

// groups, modes and elementNames run in parallel, one entry per group, so the plain store still
// needs its one empty list of element names. contextName stays unset here.
kr_qor::DSMElimArguments oneStore(const krharness::Builder& b, const std::vector<std::string>& paths) {
  kr_qor::DSMElimArguments args;
  args.groups = {handles(b, paths)};
  args.modes = {2};
  args.elementNames = {{}};
  return args;
}

// The order matters. The first simulation must run before the replay edits the diagram, and the
// context's contents must be taken as text before that context is removed to make room for the
// fresh one. args is a copy, so setting the context name leaves the caller's arguments alone.
Outcome eliminateAndReplay(krharness::Builder& b, kr_qor::DSMElimArguments args, int steps,
                           const krharness::Stimulus& inputs) {
  Outcome outcome;
  outcome.before = krharness::simulate(b.diagram(), krharness::View::Edited, steps, inputs, b.environment());
  Built built = buildCtx(b.diagram());
  args.contextName = built.ctx->getName();
  outcome.result = kr_qor::eliminateDataStores(args);
  outcome.faults = kr::harness::checkContext(*built.ctx);
  const std::set<std::string> changed = contents(*built.ctx);
  // A refused line leaves the diagram half edited, so nothing after it could be compared: the
  // failure is recorded with its text, and the rethrow ends the run.
  try {
    krharness::replay(b.diagram(), outcome.result.commands);
  } catch (const krharness::ReplayError& e) {
    ADD_FAILURE() << e.what();
    throw;
  }
  outcome.storeBlocks = storeBlocks(b.diagram());
  // The context of the replayed diagram, built afresh in place of the changed one.
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx(built.ctx->getName());
  // The temporary Built lives until the end of this statement, so its context is still there while
  // contents reads it.
  const std::set<std::string> replayed = contents(*buildCtx(b.diagram()).ctx);
  // Both directions are needed to see every difference. With {A, B} replayed and {B, C} changed,
  // this loop reports A as only in the diagram and the next reports C as only in the context.
  for (const std::string& line : replayed)
    if (changed.count(line) == 0) outcome.mismatches.push_back("only in the diagram: " + line);
  for (const std::string& line : changed)
    if (replayed.count(line) == 0) outcome.mismatches.push_back("only in the context: " + line);
  outcome.after = krharness::simulate(b.diagram(), krharness::View::Edited, steps, inputs, b.environment());
  return outcome;
}

namespace {

// A block's port reads "g:o0" or "g:i0", a port of the network itself "<Out1>"; the brackets keep
// it apart from a block of the same name.
std::string endName(const qor::Port* p) {
  if (p->isNetworkPort()) return "<" + p->getName() + ">";
  return p->getOwner()->getName() + ":" + (p->isDriverPort() ? "o" : "i") + std::to_string(p->getIndex());
}

bool isCreatorPair(const qor::Component* c) {
  return std::strcmp(c->getClassName(), "goto_comp") == 0 || std::strcmp(c->getClassName(), "from_comp") == 0;
}

// Writes one network and then, by recursion, the network of each instance in it. The root has an
// empty path and shows as "/", an instance "then" in it as "/then".
void describe(const qor::Network& n, const std::string& path, std::set<std::string>& out) {
  const std::string at = (path.empty() ? "/" : path) + ": ";
  // Connections are recorded from the receiving end, so a signal with three receivers gives three
  // lines. An input with no signal, or a signal with no driver, gives none.
  auto line = [&](const qor::Signal* s, const qor::Port* to) {
    if (s != nullptr && s->getDriver() != nullptr)
      out.insert(at + "line " + endName(s->getDriver()) + " -> " + endName(to));
  };
  for (int i = 0; i < n.getNumIn(); ++i)
    out.insert(at + "in " + n.getInPort(i)->getName());
  for (int i = 0; i < n.getNumOut(); ++i) {
    out.insert(at + "out " + n.getOutPort(i)->getName());
    line(n.getOutPort(i)->getSignal(), n.getOutPort(i));
  }
  for (auto it = n.comps_begin(); it != n.comps_end(); ++it) {
    const qor::Component* c = *it;
    if (isCreatorPair(c)) continue;
    // The port counts, as in "block g 1/1", reveal a port that was added or lost even when nothing
    // is connected to it.
    out.insert(at + "block " + c->getName() + " " + std::to_string(c->getNumIn()) + "/" +
               std::to_string(c->getNumOut()));
    for (int i = 0; i < c->getNumIn(); ++i)
      line(c->getInSignal(i), c->getInPort(i));
    if (c->isNetworkInstance())
      describe(*static_cast<const qor::NetworkInstComp*>(c)->getReferenceNetwork(), path + "/" + c->getName(),
               out);
  }
}

// Visits a subsystem block before the blocks inside it, to any depth.
void walk(const krharness::DiagramView& view, const krGraph* graph,
          const std::function<void(KRBlock*)>& visit) {
  for (KRBlock* block : view.blocks(graph)) {
    visit(block);
    if (block->isSubsystem()) walk(view, krhost::testing::inner(block), visit);
  }
}

}  // namespace

// A sorted set makes the order in which a context holds its blocks irrelevant to a comparison.
std::set<std::string> contents(const qor::Ctx& ctx) {
  std::set<std::string> out;
  describe(*ctx.getTopNetwork(), "", out);
  return out;
}

std::vector<std::string> storeBlocks(KRRootBD* diagram) {
  krharness::DiagramView view(diagram, krharness::View::Edited);
  std::vector<std::string> found;
  walk(view, view.rootGraph(), [&](KRBlock* block) {
    const auto type = block->getBlockType();
    if (type == KRBLK_DataStoreMemory || type == KRBLK_DataStoreRead || type == KRBLK_DataStoreWrite)
      found.push_back(krharness::blockPath(block));
  });
  return found;
}

int countBlocks(KRRootBD* diagram, const std::string& typeName) {
  krharness::DiagramView view(diagram, krharness::View::Edited);
  int count = 0;
  walk(view, view.rootGraph(), [&](KRBlock* block) {
    if (krharness::typeName(block) == typeName) ++count;
  });
  return count;
}

std::vector<std::string> linesStartingWith(const kr_qor::ResultInfo& result, const std::string& start) {
  std::vector<std::string> lines;
  // rfind with position 0 can match only at the very start of the line, so the text further along
  // is not searched.
  for (const std::string& line : result.commands)
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  return lines;
}

// These are EXPECT checks, so one failing run still reports all four findings. An empty text from
// compareTraces means equal traces.
void expectClean(const Outcome& outcome) {
  EXPECT_EQ(krharness::compareTraces(outcome.before, outcome.after), "")
      << "before:\n"
      << krharness::toString(outcome.before) << "after:\n"
      << krharness::toString(outcome.after);
  EXPECT_TRUE(outcome.storeBlocks.empty()) << ::testing::PrintToString(outcome.storeBlocks);
  EXPECT_TRUE(outcome.faults.empty()) << ::testing::PrintToString(outcome.faults);
  EXPECT_TRUE(outcome.mismatches.empty()) << ::testing::PrintToString(outcome.mismatches);
}

// args must already name ctx, as nothing is filled in here. Only what contents lists is compared,
// so a changed block parameter would not show. An exception of another type passes through to the
// test.
void expectRefusedUnchanged(const kr_qor::DSMElimArguments& args, const qor::Ctx& ctx,
                            const std::vector<const char*>& says) {
  const std::set<std::string> before = contents(ctx);
  try {
    kr_qor::eliminateDataStores(args);
    ADD_FAILURE() << "not refused";
  } catch (const std::invalid_argument& e) {
    // An empty list checks the exception's type alone.
    for (const char* text : says)
      EXPECT_THAT(e.what(), ::testing::HasSubstr(text));
  }
  EXPECT_EQ(contents(ctx), before) << "the context changed before the refusal";
}

}  // namespace dsm_test

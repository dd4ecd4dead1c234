// Creator, context, block and handler go in every order, also while a dispatch runs; the
// creator never holds on to what has gone (the sanitizers watch the rest).
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/creator_impl.h"
#include "creator/handler.h"
#include "creator/qor_creator.h"
#include "creator/visitors.h"
#include "creator_fixture.h"
#include "engine/engine.h"
#include "engine/plugin.h"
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

/// A native handler whose reaction to a compiled-diagram event the test sets.
class Reaction : public kr_qor::qor_base_handler {
 public:
  explicit Reaction(std::uint32_t kind) : qor_base_handler(kind) { registerIfCpp(); }
  bool use_cpp() override { return true; }
  void invoke(KRRootBD* root) override {
    if (react) react(root);
  }
  void accept(kr_qor::qor_visitor& visitor) override { visitor.visit(static_cast<qor_base_handler&>(*this)); }
  std::function<void(KRRootBD*)> react;
};

/// An uncompiled diagram whose removed blocks reach the handler registry as the event hook
/// passes them on: u -> g -> S(x -> gs -> z) -> y.
KRRootBD* editable(const std::string& name) {
  Builder b(name);
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g");
  auto s = top.subsystem("S", SubsystemKind::Atomic);
  s.add("Inport", "x");
  s.add("Gain", "gs");
  s.add("Outport", "z");
  s.connect({"x -> gs", "gs -> z"});
  top.add("Outport", "y");
  top.connect({"u -> g", "g -> S", "S -> y"});
  krplugin::addEditBdBlockSignal(b.diagram(), krplugin::EDITBD_BLOCK_REMOVED,
                                 [](KRRootBD* root, KRBlock* block) {
                                   kr_qor::qorBlockRemoveVisitor visitor(root, block);
                                   kr_qor::dispatchEvent(kr_qor::event::BlockRemoved, visitor);
                                 });
  return b.diagram();
}

std::unique_ptr<qor_creator> inContextCreator() {
  auto creator = std::make_unique<qor_creator>();
  const Context o = creator_test::options(Context::GraphicalContextSrc);
  creator->init(&o);
  return creator;
}

/// Every entry of the creator names an element of a context that the registry still holds.
void expectNothingStale(const qor_creator& creator) {
  const auto& impl = creator.impl();
  for (const qor::Ctx* ctx : impl.contextList()) {
    ASSERT_EQ(creator.getNamedCtx(ctx->getName()), ctx);
    EXPECT_EQ(kr::harness::checkContext(*ctx), std::vector<std::string>{});
  }
  EXPECT_EQ(impl.blockMap().size(), impl.observerMap().size());
  for (const auto& [block, entry] : impl.blockMap()) {
    const qor::Port* port = entry.port != nullptr ? entry.port : entry.outerPort;
    const qor::Component* element = entry.comp != nullptr ? entry.comp : port->getOwner();
    const auto& list = impl.contextList();
    EXPECT_NE(std::find(list.begin(), list.end(), element->getNetwork()->getCtx()), list.end());
  }
}

class CreatorLifetime : public CreatorTest {};

TEST_F(CreatorLifetime, AnyOrderOfCreatorContextBlockAndHandler) {
  enum Step { DropCreator, RemoveContext, RemoveBlock, DropHandler };
  std::array<Step, 4> order{DropCreator, RemoveContext, RemoveBlock, DropHandler};
  int orders = 0;
  do {
    ++orders;
    kt::resetHost();
    KRRootBD* diagram = editable("life");
    std::unique_ptr<qor_creator> creator = inContextCreator();
    creator->create(diagram->getHandle());
    auto handler = std::make_unique<Reaction>(kr_qor::event::BlockRemoved);
    KRBlock* g = kt::findBlock("life/g");
    const std::size_t mapped = creator->impl().blockMap().size();

    for (const Step step : order) {
      switch (step) {
        case DropCreator:
          creator.reset();
          break;
        case RemoveContext:
          qor::QorIxtDriver::getQorGlobalCtx()->removeCtx("life");
          break;
        case RemoveBlock:
          kt::removeBlock(kt::findBlock("life/S"));
          break;
        case DropHandler:
          handler.reset();
          break;
      }
      if (!creator) continue;
      expectNothingStale(*creator);
      if (step == RemoveBlock && creator->getCurrentCtx() != nullptr) {
        EXPECT_EQ(creator->impl().blockMap().size(), mapped - 4);  // S and its three blocks
      }
      if (step == RemoveContext) {
        EXPECT_EQ(creator->getCurrentCtx(), nullptr);
        EXPECT_EQ(creator->impl().observerList().size(), 0u);
        EXPECT_THROW(creator->getComponentForBlock(g), krsv::IException);
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 24);
  EXPECT_EQ(kr_qor::handlerRegistryIfExists(), nullptr);
}

TEST_F(CreatorLifetime, ABlockRemovedDuringADispatchLeavesTheMap) {
  KRRootBD* diagram = editable("nested");
  auto creator = inContextCreator();
  creator->create(diagram->getHandle());
  KRBlock* gain = kt::findBlock("nested/g");
  const double removed = gain->getHandle();
  ASSERT_EQ(creator->impl().observerMap().count(removed), 1u);

  // A compiled-diagram event whose handler removes a block: the removal is dispatched inside.
  Reaction remover(kr_qor::event::PostBlockSortingModel);
  remover.react = [&](KRRootBD*) { kt::removeBlock(gain); };
  kr_qor::qorBlockSortingVisitor visitor(diagram);
  kr_qor::dispatchEvent(kr_qor::event::PostBlockSortingModel, visitor);

  EXPECT_EQ(creator->impl().blockMap().count(removed), 0u);
  EXPECT_EQ(creator->impl().observerMap().count(removed), 0u);
  expectNothingStale(*creator);
  // An unobserved block changes nothing.
  const std::size_t before = creator->impl().blockMap().size();
  kt::addBlock(diagram->getRootGraph(), "Gain", "later");
  kt::removeBlock(kt::findBlock("nested/later"));
  EXPECT_EQ(creator->impl().blockMap().size(), before);
}

TEST_F(CreatorLifetime, ACreatorDestroyedDuringTheDispatchThatTellsIt) {
  KRRootBD* diagram = editable("gone");
  // A handler of the removal, subscribed before the creator, destroys the creator before the
  // dispatch reaches its block handler.
  Reaction killer(kr_qor::event::BlockRemoved);
  auto first = inContextCreator();
  first->create(diagram->getHandle());
  auto second = std::make_unique<qor_creator>();
  struct Killer : kr_qor::qor_visitor {
    std::unique_ptr<qor_creator>* victim;
    kr_qor::qorBlockRemoveVisitor inner;
    Killer(std::unique_ptr<qor_creator>* v, KRRootBD* root, KRBlock* block) : victim(v), inner(root, block) {}
    void visit(kr_qor::qor_base_handler&) override { victim->reset(); }
    void visit(kr_qor::qor_creator::Impl::block_handler& h) override { inner.visit(h); }
  } visitor(&first, diagram, kt::findBlock("gone/g"));
  kr_qor::dispatchEvent(kr_qor::event::BlockRemoved, visitor);
  EXPECT_EQ(first, nullptr);

  // The context stays in the registry; removing it now tells nobody.
  ASSERT_NE(qor::QorIxtDriver::getQorGlobalCtx()->findCtx("gone"), nullptr);
  qor::QorIxtDriver::getQorGlobalCtx()->removeCtx("gone");
  second.reset();
}

TEST_F(CreatorLifetime, TheIrReplacingAnObservedComponentMovesTheEntry) {
  KRRootBD* diagram = editable("moved");
  auto creator = inContextCreator();
  creator->create(diagram->getHandle());
  KRBlock* gain = kt::findBlock("moved/g");
  qor::Component* old = creator->getComponentForBlock(gain);
  qor::Network* top = creator->getCurrentCtx()->getTopNetwork();
  qor::Component* replacement = top->newComp(qor::BlockComp::Factory(1, 1, 1, 1, "Gain"), "g2");
  top->replaceComp(old, replacement);
  EXPECT_EQ(creator->getComponentForBlock(gain), replacement);

  // Removing the replacement takes the entry with it.
  top->removeComp(replacement);
  EXPECT_EQ(creator->impl().blockMap().count(gain->getHandle()), 0u);
  expectNothingStale(*creator);
}

}  // namespace

/// Under the address sanitizer freed memory waits in a quarantine before it is handed out
/// again; draining it lets new blocks take the places of closed ones, as they do in a host.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

namespace {

void closeAndLetItsPlacesBeTaken(KRRootBD* diagram) {
  kt::closeDiagram(diagram);
  if (__sanitizer_purge_allocator != nullptr) __sanitizer_purge_allocator();
}

/// The blocks of `editable(name)`, by path below the diagram.
std::vector<KRBlock*> blocksOf(const std::string& name) {
  std::vector<KRBlock*> blocks;
  for (const char* path : {"u", "g", "S", "S/x", "S/gs", "S/z", "y"})
    blocks.push_back(kt::findBlock(name + "/" + path));
  return blocks;
}

TEST_F(CreatorLifetime, ACreatorOutlivesTheDiagramsItBuilt) {
  // Closing a diagram tells the creator nothing; the blocks of later diagrams may take the
  // places of the closed ones.
  qor_creator creator;
  KRRootBD* first = editable("first");
  kt::compile(first);
  creator.create(first->getHandle());
  closeAndLetItsPlacesBeTaken(first);

  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "round" + std::to_string(round);
    KRRootBD* diagram = editable(name);
    kt::compile(diagram);
    const std::vector<KRBlock*> blocks = blocksOf(name);
    for (KRBlock* block : blocks)
      EXPECT_EQ(creator_test::raisedBy([&] { creator.getComponentForBlock(block); }).key(),
                "NoSuchBlockFound")
          << krsvToStdString(block->getName());

    ASSERT_NO_THROW(creator.create(diagram->getHandle()));
    qor::Ctx* ctx = creator.getCurrentCtx();
    ASSERT_EQ(ctx->getName(), name);
    for (KRBlock* block : blocks) {
      const qor::Component* comp = creator.getComponentForBlock(block);
      EXPECT_EQ(comp->getNetwork()->getCtx(), ctx);
      EXPECT_EQ(comp->getSource(), block->getHandle());
    }
    closeAndLetItsPlacesBeTaken(diagram);
  }
}

}  // namespace

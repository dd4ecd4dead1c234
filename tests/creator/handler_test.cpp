// The handler registry: subscription order, handlers that leave or join while a dispatch runs,
// nested dispatches and exceptions, and the registry's life from first handler to last.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "creator/handler.h"
#include "creator/visitors.h"
#include "services/krsv.h"

namespace {

using kr_qor::dispatchEvent;
using kr_qor::handlerRegistryIfExists;
using kr_qor::qor_base_handler;

/// A native handler with a name and a reaction that the test sets.
class Probe : public qor_base_handler {
 public:
  // Registration happens in this body, where virtual calls already reach Probe's own overrides;
  // made from the base constructor they would not. The vector is held by reference, so it must
  // outlive the probe.
  Probe(std::string name, std::uint32_t kind, std::vector<std::string>& visits)
      : qor_base_handler(kind), name_(std::move(name)), visits_(visits) {
    registerIfCpp();
  }
  bool use_cpp() override { return true; }
  // The visitor has one overload for general handlers and one for block handlers; the cast names
  // the general one, which ProbeVisitor turns back into a Probe.
  void accept(kr_qor::qor_visitor& visitor) override { visitor.visit(static_cast<qor_base_handler&>(*this)); }

  // The name is recorded before the reaction runs, so a probe that throws or detaches itself still
  // shows up in the list. A reaction may detach its own probe but must not destroy it, because
  // that would end the std::function being executed.
  void visited() {
    visits_.push_back(name_);
    if (react) react();
  }
  std::function<void()> react;

 private:
  std::string name_;
  std::vector<std::string>& visits_;
};

class ProbeVisitor : public kr_qor::qor_visitor {
 public:
  // The downcast is unchecked: every handler subscribed to a kind that is dispatched with this
  // visitor has to be a Probe.
  void visit(qor_base_handler& handler) override { static_cast<Probe&>(handler).visited(); }
  void visit(kr_qor::qor_creator::Impl::block_handler& /*handler*/) override {}
};

class Registry : public ::testing::Test {
 public:
  void TearDown() override {
    // The probes have to go before the check, since as members they would otherwise live until the
    // fixture's destructor and keep the registry in being.
    probes.clear();
    EXPECT_EQ(handlerRegistryIfExists(), nullptr) << "a test left handlers registered";
  }

  // The reference names the Probe itself, not its slot in the vector, so it stays valid when a
  // later add() makes the vector grow, even from inside a reaction.
  Probe& add(const std::string& name, std::uint32_t kind = kr_qor::event::PostBlockSortingModel) {
    probes.push_back(std::make_unique<Probe>(name, kind, visits));
    return *probes.back();
  }
  /// Dispatches `kind` and returns the names visited.
  std::vector<std::string> dispatch(std::uint32_t kind = kr_qor::event::PostBlockSortingModel) {
    // Clearing makes the result cover one dispatch only. A reaction that dispatches again must
    // therefore call dispatchEvent() directly, or it would wipe the names gathered by the outer
    // walk.
    visits.clear();
    ProbeVisitor visitor;
    dispatchEvent(kind, visitor);
    return visits;
  }
  // Gives the ids in the order the registry holds its handlers, and an empty list when there is no
  // registry.
  std::vector<std::uint32_t> ids() const {
    std::vector<std::uint32_t> out;
    if (auto* registry = handlerRegistryIfExists())
      for (const qor_base_handler* h : registry->handlers())
        out.push_back(h->getId());
    return out;
  }

  // Declared before the probes and so destroyed after them, because each probe refers to this
  // vector.
  std::vector<std::string> visits;
  std::vector<std::unique_ptr<Probe>> probes;
};

using Names = std::vector<std::string>;

TEST_F(Registry, DispatchWithoutRegistryMakesNone) {
  EXPECT_EQ(dispatch(), Names{});
  EXPECT_EQ(handlerRegistryIfExists(), nullptr);
}

TEST_F(Registry, MatchingHandlersRunInSubscriptionOrder) {
  add("a");
  add("c", kr_qor::event::PostCompBlock);
  add("b");
  add("removed", kr_qor::event::BlockRemoved);
  // Ids are numbered across all kinds, not per kind: the two handlers of other kinds take 1 and 3.
  EXPECT_EQ(ids(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(dispatch(), (Names{"a", "b"}));
  EXPECT_EQ(dispatch(kr_qor::event::PostCompBlock), Names{"c"});
  EXPECT_EQ(dispatch(kr_qor::event::TGCreated), Names{});

  // A new kind keeps the handler's id and place.
  probes[1]->setEvent(kr_qor::event::PostBlockSortingModel);
  // The order a, c, b shows that c still sits between the other two; had it been subscribed anew
  // it would have come last.
  EXPECT_EQ(dispatch(), (Names{"a", "c", "b"}));
  EXPECT_EQ(probes[1]->getId(), 1U);
}

// Each case registers a, b and c and lets one of them react. A handler removed ahead of the walk
// is skipped, while one that has already run stays in the list of visits and is missing only from
// the next dispatch.
TEST_F(Registry, HandlersLeavingDuringDispatch) {
  struct Case {
    const char* what;
    int reactor;  // which of a, b, c reacts
    std::function<void(Registry&)> reaction;
    Names visited;
    Names next;  // the dispatch after it
  };
  const std::vector<Case> cases = {
      {"a leaves", 0, [](Registry& t) { t.probes[0]->detach(); }, {"a", "b", "c"}, {"b", "c"}},
      {"a removes b", 0, [](Registry& t) { t.probes[1]->detach(); }, {"a", "c"}, {"a", "c"}},
      {"a destroys b", 0, [](Registry& t) { t.probes[1].reset(); }, {"a", "c"}, {"a", "c"}},
      {"b removes a and c",
       1,
       [](Registry& t) {
         // One removal lies behind the walk and one ahead of it: a has been visited already, c
         // never is.
         t.probes[0]->detach();
         t.probes[2]->detach();
       },
       {"a", "b"},
       {"b"}},
      {"a removes b by id",
       0,
       [](Registry& t) { kr_qor::handlerRegistryRemove(handlerRegistryIfExists(), t.probes[1]->getId()); },
       {"a", "c"},
       {"a", "c"}},
  };
  for (const Case& c : cases) {
    // Destroying the probes of the previous case empties the registry, so every case starts with
    // its own three handlers.
    probes.clear();
    add("a");
    add("b");
    add("c");
    probes[c.reactor]->react = [this, &c] { c.reaction(*this); };
    EXPECT_EQ(dispatch(), c.visited) << c.what;
    // The reactions are switched off so that the second dispatch shows membership alone. The
    // pointer is null for b in the case that destroys it.
    for (auto& p : probes)
      if (p) p->react = nullptr;
    EXPECT_EQ(dispatch(), c.next) << c.what;
  }
}

TEST_F(Registry, HandlersJoiningDuringDispatch) {
  // The first newcomer joins while b is still to come, so the same walk reaches it. It is then the
  // last to run, and the handler that it adds has to wait for the next dispatch.
  add("a").react = [this] { add("joined while a ran").react = [this] { add("joined while the last ran"); }; };
  add("b");
  // A handler that joins while the last one runs lies past the end the walk has seen.
  EXPECT_EQ(dispatch(), (Names{"a", "b", "joined while a ran"}));
  // Without this the second dispatch would add further probes and the list would not settle at
  // four.
  for (auto& p : probes)
    p->react = nullptr;
  EXPECT_EQ(dispatch(), (Names{"a", "b", "joined while a ran", "joined while the last ran"}));
}

TEST_F(Registry, LastHandlerLeavingKeepsTheRegistryUntilTheDispatchEnds) {
  Probe& only = add("only");
  kr_qor::HandlerRegistry* during = nullptr;
  only.react = [&] {
    only.detach();
    // The pointer may be used only inside the reaction, as the registry is deleted when the
    // dispatch returns.
    during = handlerRegistryIfExists();
    // A failed ASSERT returns from the lambda only; the test body goes on after the dispatch.
    ASSERT_NE(during, nullptr);
    EXPECT_TRUE(during->busy());
    EXPECT_EQ(during->size(), 0U);
  };
  EXPECT_EQ(dispatch(), Names{"only"});
  EXPECT_EQ(handlerRegistryIfExists(), nullptr);

  // The next registration starts a new registry, numbering from 0 again.
  only.registerIfCpp();
  EXPECT_EQ(only.getId(), 0U);
  ASSERT_NE(handlerRegistryIfExists(), nullptr);
  EXPECT_EQ(handlerRegistryIfExists()->nextId(), 1U);
}

TEST_F(Registry, HandlerRemovedByIdForgetsTheRegistry) {
  Probe& a = add("a");
  Probe& b = add("b");
  // The removal goes through the registry and not through b, yet b must learn of it, or it would
  // go on believing itself registered.
  kr_qor::handlerRegistryRemove(handlerRegistryIfExists(), b.getId());
  EXPECT_FALSE(b.isRegistered());
  a.detach();  // the registry goes with its last handler
  EXPECT_EQ(handlerRegistryIfExists(), nullptr);
  probes.clear();  // b's destructor must not reach the deleted registry
}

TEST_F(Registry, NestedDispatchLeavesTheOuterOneBusy) {
  Probe& a = add("a");
  add("b");
  // Index 1 is b. Its detaching happens in the inner walk while the outer one is still at a, so
  // the outer walk never visits b.
  add("inner", kr_qor::event::PostCompBlock).react = [this] { probes[1]->detach(); };
  bool nested = false;
  a.react = [&] {
    // std::exchange sets the flag and returns its former value, so the body runs on the first
    // visit only.
    if (std::exchange(nested, true)) return;
    ProbeVisitor inner;
    dispatchEvent(kr_qor::event::PostCompBlock, inner);
    ASSERT_NE(handlerRegistryIfExists(), nullptr);
    EXPECT_TRUE(handlerRegistryIfExists()->busy());
    // The inner dispatch took b away; the last two now leave from inside a nested dispatch.
    ProbeVisitor leave;
    // The reaction is replaced between two dispatches, after the former one has returned;
    // assigning from within it would destroy the function that is running.
    probes[2]->react = [this] {
      probes[0]->detach();
      probes[2]->detach();
    };
    dispatchEvent(kr_qor::event::PostCompBlock, leave);
    // No handler is left at this point, but the outer walk still stands at a, so only the end of
    // the outermost dispatch may delete the registry.
    EXPECT_NE(handlerRegistryIfExists(), nullptr) << "deleted inside the outer dispatch";
  };
  EXPECT_EQ(dispatch(), (Names{"a", "inner", "inner"}));
  EXPECT_EQ(handlerRegistryIfExists(), nullptr);
}

TEST_F(Registry, ExceptionFromTheSecondOfThreeEndsTheWalk) {
  add("a");
  add("b").react = [] { throw std::runtime_error("invoke failed"); };
  add("c");
  visits.clear();
  ProbeVisitor visitor;
  try {
    // Called directly so that the exception can be examined: the std::runtime_error is expected to
    // arrive as a krsv::IException with its own identifier.
    dispatchEvent(kr_qor::event::PostBlockSortingModel, visitor);
    ADD_FAILURE() << "the exception was swallowed";
  } catch (const krsv::IException& e) {
    EXPECT_EQ(e.diagnostic().id().identifier(), "krsv:StdException");
  }
  EXPECT_EQ(visits, (Names{"a", "b"}));
  ASSERT_NE(handlerRegistryIfExists(), nullptr);
  // The busy state has to end on the exception path too; otherwise a registry emptied later would
  // be taken for one still in use.
  EXPECT_FALSE(handlerRegistryIfExists()->busy());

  probes[1]->react = nullptr;
  EXPECT_EQ(dispatch(), (Names{"a", "b", "c"}));
}

TEST_F(Registry, FailedDispatchThatEmptiedTheRegistryDeletesIt) {
  Probe& only = add("only");
  only.react = [&] {
    only.detach();
    throw krsv::IException(std::make_shared<krsv::Diagnostic>(krsv::BaseMsgID("test", "Boom"), ""));
  };
  // The deletion put off by the running dispatch must also take place when that dispatch ends by
  // an exception. The probe itself lives on, unregistered, until TearDown.
  EXPECT_THROW(dispatch(), krsv::IException);
  EXPECT_EQ(handlerRegistryIfExists(), nullptr);
}

TEST_F(Registry, OnlyNativeHandlersRegisterThemselves) {
  kr_qor::qor_handler scripting(kr_qor::event::PostBlockSortingModel);
  scripting.registerIfCpp();
  EXPECT_FALSE(scripting.isRegistered());
  EXPECT_EQ(handlerRegistryIfExists(), nullptr);

  Probe& native = add("native");
  native.registerIfCpp();  // twice changes nothing
  EXPECT_EQ(ids(), std::vector<std::uint32_t>{0});
  native.detach();
  EXPECT_FALSE(native.isRegistered());
  native.detach();  // not registered: nothing
}

}  // namespace

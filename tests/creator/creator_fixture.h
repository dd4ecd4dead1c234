// What the creator's tests share: a fresh host for every test, a readable listing of a
// context to compare whole, and the identifier of the diagnostic that a call raises.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/options.h"
#include "creator/strategy.h"
#include "ir/qor.h"
#include "services/krsv.h"
#include "testing/services.h"

namespace krharness {
class Builder;
}

namespace creator_test {

/// Graphical sources, except where a test says otherwise: scripted sources of chosen inputs
/// and blocks that the strategy does not list. Clones share the script.
class ScriptedStrategy : public kr_qor::TraversalStrategy {
 public:
  struct Source {
    KRBlock* block = nullptr;
    int index = -1;          ///< the output index the cursor reports; -1 for none
    krPort* port = nullptr;  ///< the port the cursor reports; by default output `index` of `block`
  };
  struct Script {
    std::map<std::pair<const KRBlock*, int>, Source> sources;
    std::function<bool(const KRBlock*)> hidden;
  };

  explicit ScriptedStrategy(std::shared_ptr<Script> script, const KRBlock* block = nullptr);
  std::unique_ptr<TraversalStrategy> clone(const KRBlock* block) const override;
  KRBlock* getSrcBlock(const KRBlock* block, int input) const override;
  krPort* getSrcPort(const KRBlock* block, int input) const override;
  std::vector<KRBlock*> getBlocks(const krGraph* graph) const override;
  Iterator begin() const override;
  Iterator end() const override;

  /// The source of an input: the scripted one, else the graphical one.
  Source sourceOf(const KRBlock* block, int input) const;

 private:
  std::shared_ptr<Script> script_;
};

/// Every test starts from the stand-in as it was loaded.
class CreatorTest : public ::testing::Test {
 protected:
  void SetUp() override { krhost::testing::resetHost(); }
  void TearDown() override { krhost::testing::resetHost(); }
};

/// Adds to the root of `b` a bus made in an atomic subsystem S1 of two constants whose signals
/// are named a and b (c1, c2 -> inner -> o) and passed, in a second one S2, through a signal
/// conversion (bi -> sc -> t); S1 feeds S2. The caller compiles.
void addBusThroughSubsystems(krharness::Builder& b);

/// Creation options with a source API and, optionally, both descend fields off.
kr_qor::Context options(kr_qor::Context::SourceApi api, bool descend = true);

/// How a port reads in a listing: "name:i0" / "name:o0" for a component's port, "<in u>" or
/// "<out y>" for a network's, the kind added for control ports ("<trigger-rising T>").
std::string describe(const qor::Port* port);

/// The context, one line per network, component and signal, in their orders:
///   network top [in u | out y]
///     block_comp gain (1 in, 1 out)
///     signal u: <in u> -> gain:i0
std::string listing(const qor::Ctx& ctx);

/// The network of a context with that name; null when none.
qor::Network* findNetwork(const qor::Ctx& ctx, const std::string& name);
/// The component of a network with that name; null when none.
qor::Component* findComp(const qor::Network& network, const std::string& name);
/// The signals of a network in order.
std::vector<qor::Signal*> signalsOf(const qor::Network& network);

/// The identifier of the host exception that `call` throws; a failure of the test when it
/// throws none (the identifier is then empty).
krsv::BaseMsgID raisedBy(const std::function<void()>& call);
/// The text arguments of an identifier.
std::vector<std::string> textArgs(const krsv::BaseMsgID& id);

}  // namespace creator_test

// What the tests of the refactoring base share: a fresh host per test, a refactoring whose
// inner state a test may read, contexts built by hand in the IR, and engine records as text.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ir/qor.h"
#include "testing/services.h"
#include "xform/model_xform.h"

namespace xform_test {

/// The base class as a refactoring that adds nothing, with its members in reach.
class Xform : public kr_qor::ModelXform {
 public:
  explicit Xform(qor::Ctx* ctx, int form = REFACTOR_ENGINE_CMDS) : ModelXform(ctx) { outputForm_ = form; }
  using ModelXform::compLabels_;
  using ModelXform::parentSystemHandle_;
  using ModelXform::port2Blk_;
  using ModelXform::portLabels_;
};

/// Every test starts from the stand-in as it was loaded.
class XformTest : public ::testing::Test {
 protected:
  void SetUp() override { krhost::testing::resetHost(); }
  void TearDown() override { krhost::testing::resetHost(); }
};

/// A context built by hand: its top network, and calls that add blocks, subsystem instances
/// and connections without any diagram behind them.
struct HandCtx {
  explicit HandCtx(const std::string& name);

  qor::Ctx* ctx;
  qor::Network* top;

  /// A block component named `name` with `numIn` inputs and `numOut` outputs; its source is
  /// `handle` (-1.0: no block).
  qor::Component* block(qor::Network* in, const std::string& name, int numIn = 1, int numOut = 1,
                        double handle = -1.0);
  /// An instance named `name` in `in` of a new network named after it.
  qor::NetworkInstComp* instance(qor::Network* in, const std::string& name);
  /// Adds a data input (output) port named `name` to an instance and to its network.
  qor::Port* inPort(qor::NetworkInstComp* nic, const std::string& name);
  qor::Port* outPort(qor::NetworkInstComp* nic, const std::string& name);
  /// Connects `from` to `to`, making `from`'s signal when it has none.
  void wire(qor::Port* from, qor::Port* to);
};

/// One engine record as a line: "Label 0 m/a -1", "Connect 0 1 2 0", ...
std::string describe(krQorToEngine::Command& command);
/// All records of a refactoring as lines.
std::vector<std::string> describeAll(kr_qor::ModelXform& xform);

}  // namespace xform_test

#include <memory>

#include "creator/options.h"
#include "creator/qor_creator.h"

class KRRootBD;

namespace xform_test {

/// A context that a creator built from a diagram; the creator lives as long as this does.
struct BuiltCtx {
  std::unique_ptr<kr_qor::qor_creator> creator;
  qor::Ctx* ctx = nullptr;
};

/// Builds the context of `diagram` with the given source traversal, descending into
/// subsystems.
BuiltCtx buildCtx(KRRootBD* diagram, kr_qor::Context::SourceApi api);

/// The line with every quoted operand taken out ("'it''s'" and "['a', char(10), 'b']" each
/// count as one operand, written "#"): what a caller would run as code.
std::string outsideQuotes(const std::string& line);

}  // namespace xform_test

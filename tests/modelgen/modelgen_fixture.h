// What the tests of model generation share: a fresh host for every test, a context built from
// a diagram, one generation with its progress lines, and a diagram written out as its blocks
// and lines so that two diagrams can be compared whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/qor_creator.h"
#include "testing/services.h"

class KRBlock;
class KRRootBD;
namespace qor {
class Component;
class Ctx;
class Network;
class NetworkInstComp;
class Port;
}  // namespace qor

namespace modelgen_test {

class ModelgenTest : public ::testing::Test {
 protected:
  void SetUp() override { krhost::testing::resetHost(); }
  void TearDown() override { krhost::testing::resetHost(); }
};

/// The context of a diagram as the creator builds it with graphical sources, descending into
/// subsystems; the creator lives as long as this does.
struct BuiltCtx {
  std::unique_ptr<kr_qor::qor_creator> creator;
  qor::Ctx* ctx = nullptr;
};
BuiltCtx buildCtx(KRRootBD* diagram);
/// The same for the root diagram or subsystem block of `handle`.
BuiltCtx buildCtx(double handle);

/// A context built by hand, every element marked to be drawn: what another library might hand
/// to generation. Sources are blocks of some diagram, or none (null: synthetic).
struct HandCtx {
  explicit HandCtx(const std::string& name);

  qor::Ctx* ctx;
  qor::Network* top;

  /// A block component with `numIn` inputs and `numOut` outputs standing for `source`.
  qor::Component* block(qor::Network* in, const std::string& name, const KRBlock* source, int numIn = 1,
                        int numOut = 1);
  /// A data input (output) port of a network, standing for the port block `source`.
  qor::Port* inPort(qor::Network* of, const std::string& name, const KRBlock* source);
  qor::Port* outPort(qor::Network* of, const std::string& name, const KRBlock* source);
  /// An instance of a new network, both standing for the subsystem block `source`; its ports
  /// are added with `instancePorts`.
  qor::NetworkInstComp* instance(qor::Network* in, const std::string& name, const KRBlock* source);
  /// Gives an instance and its network `inputs` data inputs and `outputs` outputs, named as
  /// listed (the instance's ports too).
  void instancePorts(qor::NetworkInstComp* instance, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs);
  /// Connects `from` to `to`, making `from`'s signal when it has none.
  void wire(qor::Port* from, qor::Port* to);
};

/// Runs model generation on `ctx` and returns the lines it wrote.
std::string generate(qor::Ctx* ctx);

/// The diagram as sorted lines, paths below the diagram's name:
///   block ctrl/inner/g Gain [30 30 60 60] Gain=2 ...   (every dialog parameter)
///   mask scaled k=3
///   line ctrl: in/1 -> inner/1
std::vector<std::string> describeDiagram(KRRootBD* diagram);

/// The position of a block as "[l t r b]".
std::string positionOf(const KRBlock* block);

}  // namespace modelgen_test

// Test-only access to the graph IR: the registry's reset, and breaking a context on purpose
// so that tests of the invariant checker can show that it notices.
#pragma once

#include <memory>

#include "ir/qor.h"

namespace krhost::testing {

/// Changes that the IR's own calls refuse to make.
class IrTamper {
 public:
  /// Points `port` at `signal` (or at none) without telling the signal.
  static void setSignalOfPort(qor::Port& port, qor::Signal* signal);
  /// Makes `port` a receiver of `signal`, on both sides, whatever its network or role.
  static void listReceiver(qor::Signal& signal, qor::Port& port);
  /// Takes `comp` out of its network's list and hands it over, leaving every signal and
  /// instance list that holds it, or its ports, as it was.
  static std::unique_ptr<qor::Component> unlinkComp(qor::Network& network, qor::Component& comp);

  /// Removes every context, as `resetHost` does.
  static void clearRegistry();
};

}  // namespace krhost::testing

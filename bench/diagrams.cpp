// Diagrams that several benchmarks build outside their timed parts.
#include "diagrams.h"

#include "harness/builder.h"
#include "testing/engine.h"

namespace krbench {

// Builds one independent chain per subsystem and fans the root Inport out to all of them. The
// division drops a remainder: 1000 blocks give 100 subsystems and 1001 blocks with the root
// Inport, while fewer than ten give the Inport alone. Callers use the returned diagram after the
// local Builder is gone.
KRRootBD* subsystemsOfTen(const std::string& name, int blocks) {
  namespace kt = krhost::testing;
  krharness::Builder b(name);
  auto& top = b.root();
  KRBlock* u = top.add("Inport", "u");
  for (int s = 0; s < blocks / 10; ++s) {
    const std::string subsystem = "S" + std::to_string(s);
    auto sub = top.subsystem(subsystem, krharness::SubsystemKind::Atomic);
    KRBlock* previous = sub.add("Inport", "in");
    for (int g = 0; g < 7; ++g) {
      KRBlock* gain = sub.add("Gain", "g" + std::to_string(g));
      kt::addLine(sub.graph(), previous, 0, gain, 0);
      previous = gain;
    }
    KRBlock* out = sub.add("Outport", "out");
    kt::addLine(sub.graph(), previous, 0, out, 0);
    kt::addLine(top.graph(), u, 0, top[subsystem], 0);
  }
  b.compile();
  return b.diagram();
}

}  // namespace krbench

// Diagrams that several benchmarks build outside their timed parts.
#pragma once

#include <string>

class KRRootBD;

namespace krbench {

/// A compiled diagram named `name` of about `blocks` blocks in atomic subsystems of ten (the
/// subsystem, its Inport, seven gains in a chain, its Outport), all fed by one root Inport.
KRRootBD* subsystemsOfTen(const std::string& name, int blocks);

}  // namespace krbench

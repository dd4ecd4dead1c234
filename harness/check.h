// The invariant checker: says whether a QOR context is sound. Tests run it after every pass.
#pragma once

#include <string>
#include <vector>

#include "ir/ctx.h"

namespace kr::harness {

/// The faults of `ctx`, one line each, in the order of its networks; empty when it is sound:
/// - ports and signals point at each other, in the right roles, and each component lists its
///   ports at their indices;
/// - a signal, and every port on it, stay in one network;
/// - the data ports of a network instance match those of its network in number and names,
///   unless that network was left empty (no components, no ports);
/// - nothing refers to an element that is not in the context: a signal's port, a port's
///   signal, an instance's network, a network's first instance, a signal's type, the top
///   network, or the target of a context reference.
/// Only pointers found among the context's own elements are followed.
std::vector<std::string> checkContext(const qor::Ctx& ctx);

}  // namespace kr::harness

// Whether a QOR context still stands for a diagram after both were changed: each network and
// the system it stands for hold the same blocks, ports and connections. A refactoring that
// edits the context and writes command lines for the diagram is checked with it after the
// lines were replayed.
#pragma once

#include <string>
#include <vector>

class krGraph;
namespace qor {
class Network;
}

namespace krharness {

/// The disagreements between `network` and the edited `system`, one line each, in the order
/// of the network's components and then of the system's blocks; empty when they agree. Nested
/// networks are compared with the graphs of their subsystem blocks.
///
/// They agree when:
/// - every component stands for the block of the same name (a name's "/" doubled, as the
///   creator writes it), and every block that is not a port block has a component;
///   a component that keeps a block handle stands for that very block, and one that carries a
///   "BlockType" property names the block's type;
/// - the network's data inputs and outputs are the system's Inport and Outport blocks in the
///   order of their port numbers, with the same names, and it has one control input of each
///   kind for each enable, trigger and action port block;
/// - a network instance has the ports of its subsystem block (data inputs and outputs in
///   number and names, control inputs in number);
/// - every input is fed by the same output in both: a network input stands for output 0 of
///   its Inport block, a network output for input 0 of its Outport block; an input without a
///   signal, or on a signal without a driver, is unconnected. A signal with several drivers is
///   a disagreement of its own.
std::vector<std::string> compareWithDiagram(const qor::Network& network, const krGraph& system);

}  // namespace krharness

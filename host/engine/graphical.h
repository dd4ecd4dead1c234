// Connections of the edited diagram (graphical sources and destinations). They never cross a
// subsystem boundary: a subsystem's ports are ends of their own.
#pragma once

class KRBlock;
class krPort;

/// The block that drives input `input` of `block` through a line of the edited diagram; the
/// index of its output goes to `*srcPort` (set to -1 when there is none). Null when the input is
/// undriven or out of range. `reserved` must be null.
KRBlock* kruGetGraphicalSourceBlockAndPort(const KRBlock* block, int input, int* srcPort, void* reserved);

/// Steps through the destinations of output `output` of `block` in the edited diagram, in the
/// order their lines were added. Start with `*dstPort` -1 and `*dstBlock` the block itself;
/// each call moves the pair to the next destination (block and input index) and returns that
/// block, or returns null (leaving the pair) when there is none after it. `reserved` must be
/// null; `mode` is kept for the host's callers and changes nothing.
KRBlock* kruGetNextGraphicalDestBlockAndPort(const KRBlock* block, int output, void* reserved, int* dstPort,
                                             KRBlock** dstBlock, int mode);

namespace KrDeploymentDiagramUtilities {
/// As `kruGetGraphicalSourceBlockAndPort`: the driving block of the input in the edited
/// diagram, with its output index in `*srcPort` (-1 when none).
KRBlock* getGraphicalSourceBlockAndPort(const KRBlock* block, int input, int* srcPort);
}  // namespace KrDeploymentDiagramUtilities

/// The output port that drives an input port in the edited diagram; null when none.
krPort* kruGetGraphicalSourcePort(const krPort* input);

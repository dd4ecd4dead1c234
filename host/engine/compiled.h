// The compiled diagram: an overlay of its own over the edited diagram, made when the diagram
// is compiled. It holds its topology (blocks per graph, connections), the compiled data of
// blocks and ports, the sorted block lists, and the events of compilation. The engine-command
// visitor changes only this overlay, never the edited diagram.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/block.h"
#include "engine/data_types.h"
#include "services/ustring.h"

class KRCompBD;
class KRRootBD;
class krGraph;
class krPort;
namespace krtopo {
class Topology;
}
namespace krhost::engine {
struct CompiledState;
}

/// The compiled information of one system (the root system or a nonvirtual subsystem).
class bdCompInfo {
 public:
  bdCompInfo(const krGraph* graph, const KRCompBD* compiled) : graph_(graph), compiled_(compiled) {}

  /// The graph of the system.
  const krGraph* getGraph() const { return graph_; }
  /// The number of blocks in the system's sorted block list.
  int getNumBlocks() const;

 private:
  const krGraph* graph_;
  const KRCompBD* compiled_;
};

/// Sample times of a compiled block's ports.
class BlockCompSamplingInfo {
 public:
  explicit BlockCompSamplingInfo(const KRBlock* block) : block_(block) {}
  /// The compiled sample time of output `i` (input `i`); null when there is none.
  const KrSampleTime* getOutputPortRate(int i) const;
  const KrSampleTime* getInputPortRate(int i) const;

 private:
  const KRBlock* block_;
};

/// The compiled information of one block in a compiled diagram.
class KRCompBlock {
 public:
  KRCompBlock(KRBlock* block, const KRCompBD* compiled)
      : block_(block), compiled_(compiled), sampling_(block) {}

  KRBlock* getBlock() const { return block_; }
  /// Run-time parameters: the evaluated parameters that the block computes with, in the
  /// order of the type's dialog table (see the block type table).
  int getCompNumRTPs() const;
  /// Run-time parameter `index`, or null when out of range.
  const KrRTPrmAttribs* getCompRTPAttribs(int index) const;
  /// 0 sample based, 1 frame based; 0 out of range.
  int getCompInputPortSamplingMode(int i) const;
  /// Whether the compiled diagram leaves the block out of execution.
  bool getCompIsInactive() const;
  /// Bit 0: virtual after compilation (only routes its input); bit 1: eliminated. Subsystems
  /// and the port blocks of root and nonvirtual systems are never post-compile virtual.
  std::uint32_t getCompPostCompileVirtualFlags() const;
  /// Whether output depends on input `i` in the same step; false out of range.
  bool getCompInputPortDirectFeedthrough(int i) const;

 private:
  KRBlock* block_;
  const KRCompBD* compiled_;
  BlockCompSamplingInfo sampling_;
};

/// A compiled diagram. It is made by compiling its root diagram (testing/engine.h), belongs to
/// it and is destroyed when the diagram is terminated, recompiled or closed.
class KRCompBD {
 public:
  explicit KRCompBD(KRRootBD* root);
  ~KRCompBD();
  KRCompBD(const KRCompBD&) = delete;
  KRCompBD& operator=(const KRCompBD&) = delete;

  /// The root model.
  KRRootBD* getRootBD() const { return root_; }
  krtopo::Topology* getTopology() const;
  /// The compiled information of the root system.
  const bdCompInfo* getBdCompInfo() const;
  /// The sorted (execution) block list of the system whose graph is `graph`: the nonvirtual
  /// blocks of that graph and of the virtual subsystems inside it, in an order where a block
  /// follows the blocks that feed its direct-feedthrough inputs, ties in creation order. Null
  /// for a graph that is not a compiled system.
  const std::vector<KRBlock*>* getSortedBlockList(const krGraph* graph) const;

  krhost::engine::CompiledState& state() const { return *state_; }

 private:
  KRRootBD* root_;
  std::unique_ptr<krhost::engine::CompiledState> state_;
};

/// The compiled block list of a compiled diagram: every block it holds, the root level first
/// and then each system in creation order (depth first), blocks that the engine-command
/// visitor inserted at the end in insertion order, removed blocks left out. The pointer stays
/// valid until the visitor next changes the compiled diagram.
namespace KreCompilerDataMem {
KRBlock* const* getBlockList(const KRCompBD* compiled);
int getNumBlocks(const KRCompBD* compiled);
}  // namespace KreCompilerDataMem

/// One compiled (actual) source of an input: the block and a packed port. The low 16 bits of
/// `port` are the output port index; the bits above count the virtual boundaries (virtual
/// subsystem ports, Goto/From pairs, post-compile virtual blocks) the search passed.
struct KreActSrc {
  KRBlock* block = nullptr;
  std::int32_t port = 0;
};

/// The compiled sources of input `input` of `block`: the search follows the connection back
/// through the ports of virtual subsystems, post-compile virtual blocks (their input 0) and the
/// diagram's own Goto/From pairs (by "GotoTag"), and stops at the first other block, so it
/// stops at the ports of nonvirtual subsystems. At most one source; none when the input is not
/// driven, the block is not in a compiled diagram, or the search ends at nothing.
std::vector<KreActSrc> kreGetActSrcs(const KRBlock* block, int input);

namespace krstor {
/// The compiled sample time of an output or input of a block; null when there is none (not
/// compiled, no compiled port information, index out of range). `flag` changes nothing.
const KrSampleTime* BlockGetCompOutputPortTs(const KRBlock* block, int output, bool flag);
const KrSampleTime* BlockGetCompInputPortTs(const KRBlock* block, int input, bool flag);
}  // namespace krstor

/// The bus hierarchy of a compiled signal: its name and, for a bus, one child per element.
class KrSigHierInfo {
 public:
  KrSigHierInfo() = default;
  explicit KrSigHierInfo(KrUString name) : name_(std::move(name)) {}

  const KrUString& getSignalName() const { return name_; }
  int getNumChildren() const { return static_cast<int>(children_.size()); }
  /// Child `i`, or null.
  const KrSigHierInfo* getChild(int i) const;
  void addChild(KrSigHierInfo child) {
    children_.push_back(std::make_unique<KrSigHierInfo>(std::move(child)));
  }

  KrSigHierInfo(const KrSigHierInfo& other);
  KrSigHierInfo& operator=(const KrSigHierInfo& other);
  KrSigHierInfo(KrSigHierInfo&&) = default;
  KrSigHierInfo& operator=(KrSigHierInfo&&) = default;

 private:
  KrUString name_;
  std::vector<std::unique_ptr<KrSigHierInfo>> children_;
};

namespace KrSigHierPropAPI {
/// The compiled hierarchy of the signal at a port (for an input, of the signal that reaches it);
/// null when the port has no compiled information.
const KrSigHierInfo* GetCompiledSigHierInfo(const krPort* port);
}  // namespace KrSigHierPropAPI

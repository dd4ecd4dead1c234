// The I/O-port refactoring: finds the Inport and Outport blocks of subsystems whose port on the
// subsystem block is not connected outside, and writes host command lines that carry each one
// up to the top graph through a new port block and a line at every level, then delete every
// port block that has lost its port (a dangling one). It only writes lines; it changes nothing.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/block_type.h"
#include "support/export.h"
#include "support/free_names.h"
#include "xform/result_info.h"

class KRBlock;
class krGraph;

namespace kr_qor {

/// One refactoring of one diagram's hierarchy: construct on the top graph, `refactorIOPorts`
/// once, then read the lines with `getXformXCommandResults`. It holds no host object beyond
/// the call; the graphs must outlive it.
///
/// Order: subsystems are taken in the order the depth-first walk finds their first loose port,
/// ports within a subsystem in their graph's block order, dangling blocks in the order found;
/// so the same diagram always gives the same lines.
///
/// Names: a carried port's new block at a level takes the port's name when that level holds no
/// block of that name, else a free name made from it (`FreeNames::claim`); the name given at a
/// level is the one carried to the next, with the port number it gets there.
class KRQOR_EXPORT IOPortsXform {
 public:
  /// `graph` is the top graph (normally a diagram's root graph); null gives no lines.
  explicit IOPortsXform(const krGraph* graph);

  /// The whole refactoring: identify, filter, carry up, delete dangling blocks. Throws
  /// `std::invalid_argument` when a port block's "Port" parameter cannot be read as a port
  /// number (1 or more); the lines recorded before stay in the result. Each call starts from
  /// an empty result and reads the diagram as it is then.
  void refactorIOPorts();
  /// The result, valid until the next `refactorIOPorts` or the end of this refactoring; only
  /// its command lines are filled.
  const ResultInfo& getXformXCommandResults() const { return result_; }

  // ---- The steps, in the order `refactorIOPorts` runs them.

  /// Walks the hierarchy below the top graph, recording candidates, numbers and dangling
  /// blocks; then `filterIOPorts`. Port blocks of the top graph are never candidates.
  void identifyCandidateIOPorts();
  /// Records the port blocks of `graph` (the graph of `subsystem`) and walks into its
  /// subsystems, depth first in block order. A null graph does nothing.
  void subsystemRecursiveUtil(const krGraph* graph, KRBlock* subsystem);
  /// True for an Inport without outputs or an Outport without inputs; such a block is recorded
  /// for deletion.
  bool isDangling(KRBlock* block);
  /// Reads the port number of a port block and counts the block among its graph's ports.
  void cacheData(const krGraph* graph, KRBlock* block);
  /// Counts one more port block of `type` (Inport or Outport; other types are ignored) in
  /// `graph`. A block added to a graph takes the number after those counted there.
  void cacheData(const krGraph* graph, InternalBlockTypeEnum type);
  /// Drops from every candidate list the port blocks whose subsystem port is connected.
  void filterIOPorts();
  /// Whether the subsystem port of `portBlock` is connected in the graph around `subsystem`.
  bool isPresent(KRBlock* subsystem, KRBlock* portBlock);
  /// Whether data input (output) `number` (1-based) of `subsystem` is driven (drives anything).
  /// A number beyond the subsystem's data ports counts as not connected.
  bool isSrcBlockPresent(KRBlock* subsystem, int number);
  bool isDstBlockPresent(KRBlock* subsystem, int number);
  /// Carries `portBlocks` (of the graph of `subsystem`) up level by level: a new port block and
  /// a line at each level up to the top graph, or up to the first graph whose upward-walk value
  /// is not 1.
  void addIOPorts(KRBlock* subsystem, std::vector<KRBlock*>& portBlocks);
  /// Deletes every dangling port block, in the order found.
  void removeDanglingIOPortBlocks();

  // ---- Line writers; `name` and the subsystem's name go into the line in path form.

  void resultInfoAddOutport(const krGraph* graph, const std::string& name);
  void resultInfoAddInport(const krGraph* graph, const std::string& name);
  /// A line in `graph` from output `number` of `subsystem` to input 1 of the block `name`.
  void resultInfoAddLineToOutport(const krGraph* graph, KRBlock* subsystem, const std::string& name,
                                  int number);
  /// A line in `graph` from output 1 of the block `name` to input `number` of `subsystem`.
  void resutlInfoAddLineFromInport(const krGraph* graph, const std::string& name, KRBlock* subsystem,
                                   int number);
  /// Deletes `block` by its full path; nothing for null.
  void resultInfoDeleteBlock(KRBlock* block);

 private:
  /// A port on its way up: its block type, its name at the level below and its number there.
  struct Carried {
    InternalBlockTypeEnum type;
    std::string name;
    int number;
  };
  /// The Inport and Outport blocks of one graph: those it held, dangling ones included, and
  /// those this run adds.
  struct PortCounts {
    int inports = 0;
    int outports = 0;
  };

  void carryOneLevel(const krGraph* level, KRBlock* owner, Carried& port);
  /// The "Port" number of a port block, read once.
  int portNumber(KRBlock* portBlock);
  const std::string& pathOf(const krGraph* graph);
  FreeNames& namesOf(const krGraph* graph);

  const krGraph* top_;
  ResultInfo result_;
  /// Subsystems with their loose port blocks, in the order found, and where each one stands.
  std::vector<std::pair<KRBlock*, std::vector<KRBlock*>>> candidates_;
  std::unordered_map<const KRBlock*, std::size_t> candidateIndex_;
  std::unordered_map<const krGraph*, PortCounts> portCounts_;
  std::vector<KRBlock*> danglingBlocks_;

  std::unordered_map<const KRBlock*, int> portNumbers_;
  std::unordered_map<const krGraph*, std::string> paths_;
  std::unordered_map<const krGraph*, FreeNames> names_;
};

}  // namespace kr_qor

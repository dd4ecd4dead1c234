// Blocks and their ports as the engine keeps them at edit time, with the compiled facts that a
// block or port reports once its diagram is compiled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/block_type.h"
#include "engine/data_types.h"
#include "engine/dialog.h"
#include "engine/object.h"
#include "services/ustring.h"

class KRBlock;
class KRCompBlock;
class KRRootBD;
class SubsystemBlock;
class bdCompInfo;
class krGraph;

namespace krhost::engine {
struct BlockState;
}

/// The kinds of a block's ports. A block's inputs are ordered data first, then enable, trigger
/// and action; a port's index is its position among all inputs (or outputs).
enum krPortKind : int { KR_PORT_DATA = 0, KR_PORT_ENABLE = 1, KR_PORT_TRIGGER = 2, KR_PORT_ACTION = 3 };

/// What a compiled output carries, as `krPort::getCompBusKind` gives it.
enum KrCompBusKind : int {
  KR_BUS_NONE = 0,
  KR_BUS_VIRTUAL = 1,
  KR_BUS_NONVIRTUAL = 2,
  /// A bus carried as a plain vector, which readers treat as no bus.
  KR_BUS_AS_VECTOR = 3
};

/// A port of a block. Ports belong to their block; a port that its block drops (fewer inputs
/// after a parameter change, the block removed) is destroyed and its handle goes stale.
class krPort : public KorvelObject {
 public:
  krPort(KRBlock* owner, bool isInput, int index, krPortKind kind);
  ~krPort() override;

  KRBlock* getOwner() const { return owner_; }
  bool isInput() const { return isInput_; }
  bool isOutput() const { return !isInput_; }
  /// 0-based position among the block's inputs or outputs.
  int getIndex() const { return index_; }
  krPortKind getKind() const { return kind_; }

  /// The signal name recorded with an output port (the name of the line it drives), or null when
  /// none is recorded; a recorded name may be empty.
  const KrUString* getSignalName() const;
  /// The port's label (for a subsystem port, the name of its port block); empty when none.
  KrUString getLabel() const;

  // ---- Compiled facts (the compiled diagram of the owner's diagram). Each gives its "none"
  // value when the diagram is not compiled or the block has no compiled port information.

  /// The compiled identifier of the signal that this output comes from; empty when none.
  KrUString getCompOutputPortOrigSignalIdentifier() const;
  /// The compiled data type id in the diagram's data type table; -1 when none.
  int getCompDataTypeId() const;
  /// The compiled dimensions; null when none.
  const KrDims* getCompDims() const;
  /// Compiled bus kind, two bits: a `KrCompBusKind`.
  int getCompBusKind() const;

  void setIndex(int index) { index_ = index; }
  void setSignalName(const KrUString* name);

 private:
  KRBlock* owner_;
  std::unique_ptr<KrUString> signalName_;
  int index_;
  krPortKind kind_;
  bool isInput_;
};

/// The common part of every block: handle, dialog parameters and graphical (edit-time) facts.
class KRRootBlock : public KorvelObject {
 public:
  ~KRRootBlock() override;

  /// The dialog parameter table of the block's type; never null. There is one table for each
  /// block type, which lives as long as the host and does not change, so a caller may lay it
  /// out once and keep that by its address.
  const krDialogInfo* getDialogInfo() const;
  /// The numbers of data input and data output ports (control inputs not counted).
  int getGrNumDataInputPorts() const;
  int getGrNumDataOutputPorts() const;
  /// The data type table of the block's diagram; never null.
  const KRTypeSys::DataTypeTable* getGrDataTypeTable() const;
  /// The on/off value of dialog parameter `index`; false for other classes or out of range.
  bool getGrBooleanPrmValue(int index) const;
  /// The value text of dialog parameter `index` (enumerations by text, on/off as "on"/"off");
  /// empty out of range.
  KrUString getGrPrmValueText(int index) const;
  /// True for a state-chart block; the stand-in has none, so always false.
  bool IsChartixBased() const { return false; }
  /// Evaluated parameter data by code; 221 is the table data of a lookup-table type block
  /// (Lookup_n-D, Interpolation_n-D) as its "Table" text evaluates (a row of three has sizes
  /// {1, 3}), null when it does not evaluate or for other codes and types. The block owns the
  /// data; it stays valid while the "Table" text stays the same.
  const KrPrmDataAttribs* getGrEDPAttribs(int code) const;

  /// The engine's state of the block (for the engine and its testing interface).
  krhost::engine::BlockState& state() const { return *state_; }

 protected:
  explicit KRRootBlock(std::unique_ptr<krhost::engine::BlockState> state);
  std::unique_ptr<krhost::engine::BlockState> state_;
};

/// A block of a graph.
class KRBlock : public KRRootBlock {
 public:
  ~KRBlock() override;

  /// The block that `handle` names, or null for a handle that names no block. `flag` is kept
  /// for the host's callers and changes nothing.
  static KRBlock* Handle2Block(double handle, bool flag);

  InternalBlockTypeEnum getBlockType() const;
  /// The type name, e.g. u"Gain".
  KrUString getTypeName() const;
  const KrUString& getName() const;
  /// The graph that holds the block. A block that the engine-command visitor inserted into a
  /// compiled diagram names the graph of its system, which does not list it (only the compiled
  /// diagram's topology does).
  krGraph* getGraph() const;
  KRRootBD* getBlockDiagram() const;

  /// All inputs (data then control) and all outputs.
  int getNumInputPorts() const;
  int getNumOutputPorts() const;
  /// Port `i`, or null when out of range.
  krPort* getInputPort(int i) const;
  krPort* getOutputPort(int i) const;

  /// Made by the engine-command visitor in a compiled diagram.
  bool isSynthesized() const;
  /// Virtual: a virtual subsystem, Goto, From, and the Inport and Outport blocks of a virtual
  /// subsystem; such blocks only route signals.
  bool isVirtual() const;
  bool isSubsystem() const { return getBlockType() == KRBLK_SubSystem; }

  /// The enumeration index of dialog parameter `index` (on/off as 0/1); -1 for other classes or
  /// out of range.
  int getEnumPrmValue(int index) const;
  /// The full path: the graph's full path, "/" and the name with each "/" doubled. `flag` changes
  /// nothing.
  KrUString getFullPath(bool flag) const;
  /// The mask's parameter table, or null for a block without mask parameters.
  const krDialogInfo* getMaskDialogInfo() const;
  /// "Mask" is "on".
  bool hasMask() const;
  /// The execution priority ("Priority" read as an integer; 0 when empty).
  int getPriority() const;

  /// The compiled information of the block in its diagram's compiled diagram; null when the
  /// diagram is not compiled or the compiled diagram does not hold the block.
  const KRCompBlock* getCompBlock() const;
  /// True when the block reports no compiled port information: its diagram is not compiled or
  /// its compiled diagram does not hold it. A block that the engine-command visitor inserts has
  /// its compiled data made, from what feeds it, when its batch is committed.
  bool hasNoCompiledPortInfo() const;

 protected:
  friend struct krhost::engine::BlockState;
  explicit KRBlock(std::unique_ptr<krhost::engine::BlockState> state);

 public:
  /// Made by the engine only (see testing/engine.h).
  static std::unique_ptr<KRBlock> create(std::unique_ptr<krhost::engine::BlockState> state);
};

/// Subsystem types (`SubsystemBlock::getSubsystemType`).
enum KrSubsystemType : int {
  KR_SS_ATOMIC = 1,
  KR_SS_VIRTUAL = 2,
  KR_SS_ENABLED = 3,
  KR_SS_TRIGGERED = 4,
  KR_SS_ENABLED_TRIGGERED = 5,
  KR_SS_ACTION = 6,
  KR_SS_FOR_EACH = 7,
};

/// A subsystem block: a block with a graph of its own. Its data inputs and outputs are its
/// Inport and Outport blocks by their "Port" numbers; an enable, trigger or action port block
/// inside adds that control input after the data inputs.
class SubsystemBlock : public KRBlock {
 public:
  ~SubsystemBlock() override;

  /// The type follows the port blocks inside (an action, enable or trigger port block makes it
  /// conditional) and "TreatAsAtomicUnit"; 2 is virtual.
  int getSubsystemType() const;
  krGraph* getSubsystemGraph() const;
  /// The Inport block of data input `i` (port number i+1), or null.
  KRBlock* getInportBlock(int i) const;
  /// The Outport block of data output `i`, or null.
  KRBlock* getOutportBlock(int i) const;
  KRBlock* getActionPortBlock() const;

  bool IsVariantSubsystem() const;
  /// Compiled and not virtual.
  bool IsCompiledAtomicUnit() const;
  /// Compiled and a for-each subsystem; false without compiled subsystem data.
  bool getCompIsForEachSS() const;
  /// The compiled information of the subsystem's own system; null when the diagram is not
  /// compiled or the subsystem is virtual (its blocks belong to the enclosing system).
  const bdCompInfo* GetSubsystemCompInfo() const;

 private:
  friend class KRBlock;
  explicit SubsystemBlock(std::unique_ptr<krhost::engine::BlockState> state);
};

/// The graph inside a subsystem block as the user edits it; null for any other block.
krGraph* get_subsystem_graph_graphical_time(const KRBlock* subsystem);
/// The port number ("Port" as an integer) of an Inport or Outport block; 0 for other blocks.
int GetOutputPortNumber(const KRBlock* portBlock);
int GetInputPortNumber(const KRBlock* portBlock);

/// Graphical facts of a block that the host keeps beside the block.
class KRRootBlockPlatformInfo {
 public:
  /// Whether the block is a library link.
  static bool getGrBlockIsLinked(const KRRootBlock* block);
  /// The library path of a linked block ("library/block/..."); empty when the block is no link.
  /// `flag` changes nothing.
  static KrUString getLinkInfo(const KRRootBlock* block, bool flag);
  /// The root diagram that holds the block.
  static KRRootBD* getGrBlockDiagram(const KRRootBlock* block);
};

/// Compiled facts that the host keeps beside a compiled block.
class KRCompBlockPlatformInfo {
 public:
  /// For an InportShadow block: the compiled information of the root Inport whose "Port" it
  /// repeats; null when there is none or the diagram is not compiled.
  static const KRCompBlock* getCompCompilerDataForInputShadow(const KRBlock* shadow);
};

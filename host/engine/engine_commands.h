// Engine-command records and the visitor that applies a batch of them to a compiled diagram.
// The records are complete here (no out-of-line definitions), so a library that makes or
// visits them needs nothing of its own for them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KRBlock;
class KRCompBD;

namespace krQorToEngine {

class Visitor;

/// Base of every record. A record's `accept` calls the visitor's `visit` for its own kind.
class Command {
 public:
  virtual ~Command() = default;
  virtual void accept(Visitor& visitor) = 0;
};

/// Binds a label to a block by path (handle -1.0) or by handle (empty path). A path names the
/// block from the diagram name down, "/" between names and "//" for a "/" inside a name.
class LabelCommand;
/// Inserts a new block, named and typed as given, into the system of `parentHandle` (a
/// subsystem block, the root diagram, or -1.0 for the root system) and binds the label to it.
/// The type is a library path, "built-in/<type name>" or a type name.
class InsertBlock;
class RemoveBlock;
class SetEnumParam;
class SetStrParam;
class ConnectPorts;
class DisconnectPorts;
class CopySigProps;
class RecordPortReplacement;
class RecordBlkReplacement;
class ApplyChanges;

/// One `visit` per record kind; the defaults do nothing.
class Visitor {
 public:
  virtual ~Visitor() = default;
  virtual void visit(LabelCommand&) {}
  virtual void visit(InsertBlock&) {}
  virtual void visit(RemoveBlock&) {}
  virtual void visit(SetEnumParam&) {}
  virtual void visit(SetStrParam&) {}
  virtual void visit(ConnectPorts&) {}
  virtual void visit(DisconnectPorts&) {}
  virtual void visit(CopySigProps&) {}
  virtual void visit(RecordPortReplacement&) {}
  virtual void visit(RecordBlkReplacement&) {}
  virtual void visit(ApplyChanges&) {}
};

class LabelCommand : public Command {
 public:
  LabelCommand(int label, std::string blockPath, double blockHandle)
      : blockPath_(std::move(blockPath)), blockHandle_(blockHandle), label_(label) {}
  int getLabel() const { return label_; }
  const std::string& getBlockPath() const { return blockPath_; }
  double getBlockHandle() const { return blockHandle_; }
  void accept(Visitor& visitor) override { visitor.visit(*this); }

 private:
  std::string blockPath_;
  double blockHandle_;
  int label_;
};

class InsertBlock : public Command {
 public:
  InsertBlock(int label, std::string name, std::string libPath, std::string extra, double parentHandle,
              bool hasPriority, int priority)
      : name_(std::move(name)),
        libPath_(std::move(libPath)),
        extra_(std::move(extra)),
        parentHandle_(parentHandle),
        label_(label),
        priority_(priority),
        hasPriority_(hasPriority) {}
  int getLabel() const { return label_; }
  const std::string& getName() const { return name_; }
  const std::string& getLibPath() const { return libPath_; }
  /// Kept for the host interface; the stand-in ignores it.
  const std::string& getExtra() const { return extra_; }
  double getParentHandle() const { return parentHandle_; }
  bool getHasPriority() const { return hasPriority_; }
  int getPriority() const { return priority_; }
  void accept(Visitor& visitor) override { visitor.visit(*this); }

 private:
  std::string name_, libPath_, extra_;
  double parentHandle_;
  int label_;
  int priority_;
  bool hasPriority_;
};

class RemoveBlock : public Command {
 public:
  explicit RemoveBlock(int label) : label_(label) {}
  int getLabel() const { return label_; }
  void accept(Visitor& visitor) override { visitor.visit(*this); }

 private:
  int label_;
};

/// Source block label and output index, destination block label and input index (0-based).
class PortPairCommand : public Command {
 public:
  PortPairCommand(int srcLabel, int srcPort, int dstLabel, int dstPort)
      : srcLabel_(srcLabel), srcPort_(srcPort), dstLabel_(dstLabel), dstPort_(dstPort) {}
  int getSrcLabel() const { return srcLabel_; }
  int getSrcPort() const { return srcPort_; }
  int getDstLabel() const { return dstLabel_; }
  int getDstPort() const { return dstPort_; }

 private:
  int srcLabel_, srcPort_, dstLabel_, dstPort_;
};

class ConnectPorts : public PortPairCommand {
 public:
  using PortPairCommand::PortPairCommand;
  void accept(Visitor& visitor) override { visitor.visit(*this); }
};

class DisconnectPorts : public PortPairCommand {
 public:
  using PortPairCommand::PortPairCommand;
  void accept(Visitor& visitor) override { visitor.visit(*this); }
};

/// The signal properties of the first port are to be copied to the second.
class CopySigProps : public PortPairCommand {
 public:
  using PortPairCommand::PortPairCommand;
  void accept(Visitor& visitor) override { visitor.visit(*this); }
};

class SetEnumParam : public Command {
 public:
  SetEnumParam(int label, int paramIndex, int value)
      : label_(label), paramIndex_(paramIndex), value_(value) {}
  int getLabel() const { return label_; }
  int getParamIndex() const { return paramIndex_; }
  int getValue() const { return value_; }
  void accept(Visitor& visitor) override { visitor.visit(*this); }

 private:
  int label_, paramIndex_, value_;
};

class SetStrParam : public Command {
 public:
  SetStrParam(int label, int paramIndex, std::string value)
      : value_(std::move(value)), label_(label), paramIndex_(paramIndex) {}
  int getLabel() const { return label_; }
  int getParamIndex() const { return paramIndex_; }
  const std::string& getValue() const { return value_; }
  void accept(Visitor& visitor) override { visitor.visit(*this); }

 private:
  std::string value_;
  int label_, paramIndex_;
};

class RecordPortReplacement : public Command {
 public:
  RecordPortReplacement(int oldLabel, int oldPort, int newLabel, int newPort, bool flag)
      : oldLabel_(oldLabel), oldPort_(oldPort), newLabel_(newLabel), newPort_(newPort), flag_(flag) {}
  int getOldLabel() const { return oldLabel_; }
  int getOldPort() const { return oldPort_; }
  int getNewLabel() const { return newLabel_; }
  int getNewPort() const { return newPort_; }
  bool getFlag() const { return flag_; }
  void accept(Visitor& visitor) override { visitor.visit(*this); }

 private:
  int oldLabel_, oldPort_, newLabel_, newPort_;
  bool flag_;
};

class RecordBlkReplacement : public Command {
 public:
  RecordBlkReplacement(int oldLabel, int newLabel) : oldLabel_(oldLabel), newLabel_(newLabel) {}
  int getOldLabel() const { return oldLabel_; }
  int getNewLabel() const { return newLabel_; }
  void accept(Visitor& visitor) override { visitor.visit(*this); }

 private:
  int oldLabel_, newLabel_;
};

/// Closes a batch.
class ApplyChanges : public Command {
 public:
  void accept(Visitor& visitor) override { visitor.visit(*this); }
};

/// A replacement that a committed batch recorded (the visitor only keeps them).
struct Replacement {
  KRBlock* oldBlock = nullptr;
  int oldPort = -1;  ///< -1 for a block replacement
  KRBlock* newBlock = nullptr;
  int newPort = -1;
};

/// Applies batches of records to a compiled diagram. Records are collected as they are
/// visited; `visit(ApplyChanges&)` checks the whole batch and then commits it. A bad batch
/// throws krsv::IException (component "krhost:engine") and changes nothing; the batch is
/// dropped either way. Bad means: a label used before it is bound or bound twice; a path or
/// handle that names no block of the compiled diagram; an unknown block type, parameter index
/// or value (an enumeration index out of range); a port index the block does not have; a
/// disconnection of ports that are not connected; a connection to an input that is driven.
///
/// Commit order: removals, insertions, parameters, then connections in record order. Ports of
/// a new block follow its parameters (a PreLookup with a breakpoint input port has two inputs).
/// A new block may take the name of a block that the batch removes; a name still taken then gets
/// a free name (the closing number counted upward). Removing a block drops its remaining
/// connections. Replacement and signal-property records are checked and kept. The batch is
/// part of compiling its diagram: once it is committed, each new block carries compiled port
/// information (data type, dimensions, sample times, run-time parameters) made from what feeds
/// it, as though it had been compiled with the rest, and a block whose inputs the batch
/// connected or disconnected has its compiled data made again; blocks further on keep theirs.
class EngineCommandVisitor : public Visitor {
 public:
  /// Throws krsv::IException "krhost:engine:NullDiagram" for a null compiled diagram.
  explicit EngineCommandVisitor(KRCompBD* compiled);
  ~EngineCommandVisitor() override;
  EngineCommandVisitor(const EngineCommandVisitor&) = delete;
  EngineCommandVisitor& operator=(const EngineCommandVisitor&) = delete;

  void visit(LabelCommand& record) override;
  void visit(InsertBlock& record) override;
  void visit(RemoveBlock& record) override;
  void visit(SetEnumParam& record) override;
  void visit(SetStrParam& record) override;
  void visit(ConnectPorts& record) override;
  void visit(DisconnectPorts& record) override;
  void visit(CopySigProps& record) override;
  void visit(RecordPortReplacement& record) override;
  void visit(RecordBlkReplacement& record) override;
  void visit(ApplyChanges& record) override;

  /// The blocks that the committed batches of this visitor inserted, by label.
  const std::map<int, KRBlock*>& getInsertedBlocks() const;
  /// The replacement records of the committed batches, in record order.
  const std::vector<Replacement>& getReplacements() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace krQorToEngine

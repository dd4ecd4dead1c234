// Engine form: labels of blocks and ports, the engine-command builders and their debug echo.
#include <iostream>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "creator/util.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "xform/model_xform.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

using namespace krQorToEngine;

/// The block of `handle` when it names one.
KRBlock* blockOfHandle(double handle) {
  // A zero, negative or NaN handle fails the comparison and yields null without a lookup, so -1.0,
  // which insertBlkComp gives a new component, is never looked up.
  return handle > 0.0 ? KRBlock::Handle2Block(handle, false) : nullptr;
}

}  // namespace

// The echo is for the debug output alone and changes nothing in the batch. Commands are queued in
// call order, so a label has to be bound before the command that uses it is recorded.
void ModelXform::record(std::unique_ptr<Command> command, const std::string& echo) {
  if (engineDebugLevel() != 0) std::cerr << "Command: " << echo << '\n';
  engineCmds_.push_back(std::move(command));
}

// Passes -1.0 in place of a handle. bindLabelToHandle does the reverse and passes an empty path,
// so a label command carries one of the two.
void ModelXform::bindLabelToPath(int id, const std::string& path) {
  record(std::make_unique<LabelCommand>(id, path, -1.0), fmt::format("Label {} {}", id, path));
}

void ModelXform::bindLabelToHandle(int id, double handle, const std::string& echo) {
  record(std::make_unique<LabelCommand>(id, std::string(), handle), fmt::format("Label {} {}", id, echo));
}

// The first request for a component also queues its label command; later requests return the
// stored number and queue nothing.
int ModelXform::getLabel(qor::Component* c) {
  if (auto found = compLabels_.find(c); found != compLabels_.end()) return found->second;
  // Components and ports draw from the same counter, so a number names either a block or a port
  // block, not both.
  const int id = nextLabel_++;
  compLabels_.emplace(c, id);
  const double handle = c->getSource();
  // Written as a negation so that a NaN handle also takes the path branch.
  if (!(handle > 0.0)) {
    bindLabelToPath(id, getCompPath(c) + "/" + c->getName());
    return id;
  }
  // A handle that names no block any more is bound all the same: the visitor then refuses
  // the batch, where a path would risk naming another block.
  KRBlock* block = KRBlock::Handle2Block(handle, false);
  bindLabelToHandle(id, handle, block == nullptr ? std::string() : util::block_fullpath_name(block));
  return id;
}

// Returns the block's label and the port index on it. A port block has a single port, so its index
// is 0; port 2 of an ordinary component labelled 5 gives {5, 2}.
std::pair<int, int> ModelXform::getLabel(qor::Port* p) {
  qor::Component* owner = p->getOwner();
  const int type = getCompType(owner);
  // A network port stands for its port block even when no block backs it yet (a port made
  // by a rewiring); its owner has no name that a label could use.
  if (type != KRBLK_Inport && type != KRBLK_Outport && !p->isNetworkPort())
    return {getLabel(owner), p->getIndex()};

  // The map is keyed by address, which is why removeSystemPorts erases the entry: a new port at
  // the same address would otherwise inherit the old label.
  if (auto found = portLabels_.find(p); found != portLabels_.end()) return {found->second, 0};
  const int id = nextLabel_++;
  portLabels_.emplace(p, id);
  auto mapped = port2Blk_.find(p);
  // An entry holding a null block counts as no block, and the port is then named by its path.
  if (mapped != port2Blk_.end() && mapped->second != nullptr) {
    bindLabelToHandle(id, mapped->second->getHandle(), util::block_fullpath_name(mapped->second));
  } else {
    bindLabelToPath(id, getCompPath(owner) + "/" + p->getName());
  }
  return {id, 0};
}

void ModelXform::createInsertBlockEngineCmd(qor::Component* c, const std::string& libPath, bool hasPriority,
                                            int priority) {
  // The label is stored here without a label command, since the insertion itself introduces the
  // number. Later getLabel calls find it and do not fall back to a path, which could name another
  // block if the engine changes a clashing name.
  const int id = nextLabel_++;
  compLabels_.emplace(c, id);
  // A component of a nested network goes into the system of that network, not the run's.
  double parent = parentSystemHandle_;
  if (qor::Network* network = c->getNetwork();
      network != nullptr && blockOfHandle(network->getSource()) != nullptr)
    parent = network->getSource();
  KRBlock* parentBlock = blockOfHandle(parent);
  const std::string parentText = parentBlock == nullptr ? modelName_ : util::block_fullpath_name(parentBlock);
  // Without a priority the command gets 0 next to a false flag, whatever number the caller passed.
  const int givenPriority = hasPriority ? priority : 0;
  record(std::make_unique<InsertBlock>(id, c->getName(), libPath, std::string(), parent, hasPriority,
                                       givenPriority),
         fmt::format(FMT_COMPILE("InsertBlock {} {} {} {}"), id, c->getName(), libPath, parentText));
}

void ModelXform::createRemoveBlockCmd(qor::Component* c) {
  const int label = getLabel(c);
  record(std::make_unique<RemoveBlock>(label), fmt::format(FMT_COMPILE("RemoveBlock {}"), label));
}

void ModelXform::createRewiringCmd(qor::Port* src, qor::Port* dst, bool connect) {
  // Both labels are fetched before the command is recorded, because getLabel may queue label
  // commands that must come first.
  const auto [sb, sp] = getLabel(src);
  const auto [db, dp] = getLabel(dst);
  if (connect)
    record(std::make_unique<ConnectPorts>(sb, sp, db, dp),
           fmt::format(FMT_COMPILE("ConnectPorts {} {} {} {}"), sb, sp, db, dp));
  else
    record(std::make_unique<DisconnectPorts>(sb, sp, db, dp),
           fmt::format(FMT_COMPILE("DisconnectPorts {} {} {} {}"), sb, sp, db, dp));
}

void ModelXform::createSetEnumParamCmd(qor::Component* c, int paramIndex, int value) {
  const int label = getLabel(c);
  record(std::make_unique<SetEnumParam>(label, paramIndex, value),
         fmt::format(FMT_COMPILE("SetEnumParam {} {} {}"), label, paramIndex, value));
}

void ModelXform::createSetStrParamCmd(qor::Component* c, int paramIndex, const std::string& value) {
  const int label = getLabel(c);
  record(std::make_unique<SetStrParam>(label, paramIndex, value),
         fmt::format(FMT_COMPILE("SetStrParam {} {} {}"), label, paramIndex, value));
}

void ModelXform::createSigPropsCopyCmd(qor::Port* from, qor::Port* to) {
  const auto [sb, sp] = getLabel(from);
  const auto [db, dp] = getLabel(to);
  record(std::make_unique<CopySigProps>(sb, sp, db, dp),
         fmt::format(FMT_COMPILE("CopySignalProps {} {} {} {}"), sb, sp, db, dp));
}

// The flag goes into the command but not into the echo.
void ModelXform::createPortReplacementRecord(qor::Port* oldPort, qor::Port* newPort, bool flag) {
  const auto [ob, op] = getLabel(oldPort);
  const auto [nb, np] = getLabel(newPort);
  record(std::make_unique<RecordPortReplacement>(ob, op, nb, np, flag),
         fmt::format(FMT_COMPILE("RecordPortReplacement {} {} {} {}"), ob, op, nb, np));
}

// With neither component labelled and the counter at 7, the queue receives Label 7, Label 8 and
// then RecordBlkReplacement 7 8.
void ModelXform::createBlkReplacementRecord(qor::Component* oldComp, qor::Component* newComp) {
  const int oldLabel = getLabel(oldComp);
  const int newLabel = getLabel(newComp);
  record(std::make_unique<RecordBlkReplacement>(oldLabel, newLabel),
         fmt::format(FMT_COMPILE("RecordBlkReplacement {} {}"), oldLabel, newLabel));
}

}  // namespace kr_qor

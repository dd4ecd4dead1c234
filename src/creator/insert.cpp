// Block insertion: what each kind of block becomes in the current network, and its entry in
// the creator's block map.
#include <algorithm>
#include <utility>

#include "creator/creator_helper.h"
#include "creator/names.h"
#include "creator/strategy.h"
#include "creator/trace.h"
#include "creator/util.h"
#include "engine/block.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "ir/qor.h"
#include "services/log.h"

namespace kr_qor::detail {

namespace {

/// The kind of input that a trigger port block gives its network, by its trigger type.
bool trigger_kind(int triggerType, qor::PortKind& kind) {
  switch (triggerType) {
    case 0:
      kind = qor::PortKind::TriggerRising();
      return true;
    case 1:
      kind = qor::PortKind::TriggerFalling();
      return true;
    case 2:
      kind = qor::PortKind::TriggerEither();
      return true;
    case 3:
      kind = qor::PortKind::TriggerFunction_call();
      return true;
    default:
      return false;
  }
}

int param_index(const KRBlock* block, const char* name) {
  return block->getDialogInfo()->findParam(name);
}

/// The place of a port block among its network's ports: (rank, port number); rank -1 for
/// every other block.
std::pair<int, int> port_order(const KRBlock* block) {
  switch (block->getBlockType()) {
    case KRBLK_Inport:
      return {0, GetInputPortNumber(block)};
    case KRBLK_Outport:
      return {0, GetOutputPortNumber(block)};
    case KRBLK_EnablePort:
      return {1, 0};
    case KRBLK_TriggerPort:
      return {2, 0};
    case KRBLK_ActionPort:
      return {3, 0};
    default:
      return {-1, 0};
  }
}

}  // namespace

bool is_virtual_subsystem(const KRBlock* block) {
  return block->getBlockType() == KRBLK_SubSystem &&
         static_cast<const SubsystemBlock*>(block)->getSubsystemType() == KR_SS_VIRTUAL;
}

bool should_insert_block(const KRBlock* block, const KRBlock* owner) {
  if (is_virtual_subsystem(block)) return false;
  const auto type = block->getBlockType();
  if ((type == KRBLK_Inport || type == KRBLK_Outport) && owner != nullptr)
    return !is_virtual_subsystem(owner);
  return true;
}

void order_port_blocks(std::vector<const KRBlock*>& blocks) {
  std::vector<std::size_t> slots;
  std::vector<const KRBlock*> ports;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (port_order(blocks[i]).first < 0) continue;
    slots.push_back(i);
    ports.push_back(blocks[i]);
  }
  std::stable_sort(ports.begin(), ports.end(),
                   [](const KRBlock* a, const KRBlock* b) { return port_order(a) < port_order(b); });
  for (std::size_t i = 0; i < slots.size(); ++i)
    blocks[slots[i]] = ports[i];
}

bool qor_creator_helper::enter(const KRBlock* block, const BlockEntry& entry, bool soft) {
  if (blockMap_->try_emplace(block->getHandle(), entry).second) {
    journal_->push_back(block);
    return true;
  }
  trace("Block ", static_cast<const void*>(block), " appears to already be in cmap");
  if (soft) return false;
  raiseCreatorError(kr_qor_cpp::creator::MapInsertionFailed(block_full_path(block)));
}

qor::Component* qor_creator_helper::make_block_comp(const KRBlock* block, int numIn, int numOut,
                                                    const std::string& type) {
  qor::Component* comp = network_->newComp(qor::BlockComp::Factory(1, 1, numIn, numOut, type), {});
  if (comp == nullptr) raise_for_block(CreatorKey::MapInsertionFailed, block);
  comp->setName(escape_slashes(escaped_name(block)));
  comp->setSource(block->getHandle());
  comp->setShouldDraw(true);
  return comp;
}

bool qor_creator_helper::insert_block(const KRBlock* block) {
  trace("Inserting ", lazy([&] { return block_full_path(block); }), " (", static_cast<const void*>(block),
        ")");
  bool inserted = false;
  switch (block->getBlockType()) {
    case KRBLK_ModelReference:
      inserted = insert_model_reference(block);
      break;
    case KRBLK_EnablePort:
      inserted = insert_enable_block(block);
      break;
    case KRBLK_Inport:
    case KRBLK_Outport:
      inserted = insert_port_block(block);
      break;
    case KRBLK_ActionPort:
      inserted = insert_action_block(block);
      break;
    case KRBLK_TriggerPort:
      inserted = insert_trigger_block(block);
      break;
    case KRBLK_SubSystem:
      if (strategy().flattenVirtualSubsystem() && is_virtual_subsystem(block) &&
          insert_subsystem_block_flattened(block))
        return true;  // the contents stand for the subsystem, which has no element of its own
      inserted = insert_subsystem_block_not_flattened(block);
      break;
    default: {
      qor::Component* comp =
          make_block_comp(block, block->getGrNumDataInputPorts(), block->getGrNumDataOutputPorts(),
                          mangle_name(escaped_name(block)));
      inserted = enter(block, {nullptr, nullptr, comp});
    }
  }

  if (inserted) {
    creator_->insertBlk(block);
    return true;
  }
  trace("Insertion of ", lazy([&] { return block_full_path(block); }), " (", static_cast<const void*>(block),
        ") failed.");
  return false;
}

bool qor_creator_helper::insert_enable_block(const KRBlock* block) {
  qor::Component* comp = make_block_comp(block, 0, block->getNumOutputPorts(), "Enable");
  if (parent_ == nullptr) return enter(block, {nullptr, nullptr, comp}, true);
  parent_->addInPorts(1, qor::PortKind::SubsystemEnable());
  qor::Port* outer = parent_->getInPort(parent_->getNumIn() - 1);
  return enter(block, {comp->getOutPort(0), outer, nullptr, BlockEntry::kInputSide});
}

bool qor_creator_helper::insert_port_block(const KRBlock* block) {
  const bool isIn = block->getBlockType() == KRBLK_Inport;
  const std::string name = escape_slashes(escaped_name(block));
  qor::Port* port = isIn ? network_->addInPort() : network_->addOutPort();
  port->getOwner()->setSource(block->getHandle());
  port->setName(name);
  qor::Port* outer = nullptr;
  if (parent_ != nullptr) {
    outer = isIn ? parent_->addInPort() : parent_->addOutPort();
    outer->setName(name);
  }
  return enter(block, {port, outer, nullptr, isIn ? BlockEntry::kInputSide : BlockEntry::kOutputSide});
}

bool qor_creator_helper::insert_action_block(const KRBlock* block) {
  qor::Port* port = network_->addInPort(qor::PortKind::SubsystemAction(), escaped_name(block));
  if (parent_ == nullptr) return enter(block, {port, nullptr, nullptr, BlockEntry::kInputSide}, true);
  parent_->addInPorts(1, qor::PortKind::SubsystemAction());
  return enter(block,
               {parent_->getInPort(parent_->getNumIn() - 1), nullptr, nullptr, BlockEntry::kInputSide});
}

bool qor_creator_helper::insert_trigger_block(const KRBlock* block) {
  qor::PortKind kind = qor::PortKind::Data;
  if (!trigger_kind(block->getEnumPrmValue(param_index(block, "TriggerType")), kind))
    raise_for_block(CreatorKey::UnknownTriggerType, block);
  qor::Port* port = insert_trigger_port(kind, escaped_name(block), block);
  if (port == nullptr) raise_for_block(CreatorKey::UnknownTriggerType, block);
  return enter(block, {port, nullptr, nullptr, BlockEntry::kInputSide});
}

bool qor_creator_helper::insert_model_reference(const KRBlock* block) {
  const int numIn = block->getGrNumDataInputPorts();
  const int numOut = block->getGrNumDataOutputPorts();
  const std::string name = escaped_name(block);
  const std::string referenced = escape_text(block->getGrPrmValueText(param_index(block, "ModelName")));
  qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();

  qor::Ctx* ctx = nullptr;
  if (!options().shouldDescendModelReferenceHierarchy()) {
    // A fresh, empty context stands for the referenced model; it is not listed.
    const std::string ctxName = mangle_name(block_full_path(block));
    // This name is never that of the context being built: a mangled name holds no "/", and it
    // is longer than the name of the diagram whose block it names.
    if (registry->findCtx(ctxName) != nullptr) registry->removeCtx(ctxName);
    ctx = registry->createCtx(ctxName, 0, 1);
    if (ctx == nullptr) raiseCreatorError(CreatorKey::UnknownContext, {ctxName});
    ctx->setTopNetwork(ctx->newNetwork());
    ctx->setModelName(ctxName);
  } else {
    ctx = registry->findCtx(referenced);
    if (ctx == nullptr || std::find(contexts_->begin(), contexts_->end(), ctx) == contexts_->end())
      raiseCreatorError(CreatorKey::UnknownContext, {referenced});
    ctx->setModelName("gen_" + referenced);
  }

  qor::Component* ref = network_->newComp(qor::CtxRefComp::Factory(1, 1, numIn, numOut, ctx), {});
  if (ref == nullptr) raiseCreatorError(CreatorKey::UnknownContext, {referenced});
  ref->setName(escape_slashes(name));
  ref->setSource(block->getHandle());
  ref->setShouldDraw(true);
  return enter(block, {nullptr, nullptr, ref});
}

qor::Port* qor_creator_helper::insert_trigger_port(qor::PortKind kind, const std::string& name,
                                                   const KRBlock* block) {
  qor::Port* port = network_->addInPort(kind, name);
  if (port == nullptr) return nullptr;

  // The trigger block itself stays a port-less, unconnected component beside its port.
  qor::Component* comp = network_->newComp(qor::BlockComp::Factory(1, 1, 0, 0, name), {});
  if (comp == nullptr) raise_for_block(CreatorKey::UnknownTriggerType, block);
  comp->setName(escape_slashes(name));
  comp->setShouldDraw(true);
  comp->setSource(block->getHandle());

  qor::Signal* signal = network_->createSignal(types_->getDoubleType(), name, {});
  if (signal == nullptr) raise_for_block(CreatorKey::FailedToCreateASignal, block);
  signal->addDriver(port);

  if (parent_ != nullptr) parent_->addInPorts(1, kind);
  return port;
}

bool qor_creator_helper::insert_all(const std::vector<const KRBlock*>& blocks, const KRBlock* owner,
                                    bool filter) {
  bool ok = true;
  for (const KRBlock* block : blocks) {
    if (!filter) {
      ok = insert_block(block) && ok;
      continue;
    }
    if (should_insert_block(block, owner)) ok = insert_block(block) && ok;
    if (is_virtual_subsystem(block)) ok = insert_subsystem_block_flattened(block) && ok;
  }
  return ok;
}

namespace {

std::vector<const KRBlock*> blocks_of(const TraversalStrategy& strategy, const KRBlock* subsystem) {
  const std::vector<KRBlock*> found = strategy.getBlocks(get_subsystem_graph_graphical_time(subsystem));
  return {found.begin(), found.end()};
}

}  // namespace

bool qor_creator_helper::insert_subsystem_block_flattened(const KRBlock* block) {
  groundel::log::scope_tracer tracer(
      util::getCreatorLogger(),
      "bool {anonymous}::qor_creator_helper::insert_subsystem_block_flattened(const KRBlock*)",
      "creator_impl", 571);
  return insert_all(blocks_of(strategy(), block), block, true);
}

bool qor_creator_helper::insert_subsystem_block_not_flattened(const KRBlock* block) {
  const double handle = block->getHandle();
  qor::Network* network = network_->getCtx()->createNetwork(0, 0, mangle_name(block_full_path(block)));
  network->setShouldDraw(true);
  network->setSource(handle);

  qor::Component* instance = network_->newComp(qor::NetworkInstComp::Factory(network), {});
  if (instance == nullptr) raise_for_block(CreatorKey::MapInsertionFailed, block);
  instance->setName(escape_slashes(escaped_name(block)));
  instance->setSource(handle);
  instance->setPreserve(preserve());
  enter(block, {nullptr, nullptr, instance});
  network->setRenderCodegenQor(true);
  instance->setShouldDraw(true);

  if (!options().shouldDescendLibrarySubsystem()) return true;

  // The contents go into the instance's network; the working object's place is restored
  // afterwards (a failure ends the whole build, so only the normal way out needs it).
  qor::Network* outerNetwork = network_;
  qor::Component* outerParent = parent_;
  parent_ = instance;
  network_ = static_cast<qor::NetworkInstComp*>(instance)->getReferenceNetwork();
  network_->setShouldDraw(true);
  groundel::log::scope_tracer tracer(
      util::getCreatorLogger(),
      "bool {anonymous}::qor_creator_helper::insert_subsystem_block_not_flattened(const KRBlock*)",
      "creator_impl", 557);
  std::vector<const KRBlock*> blocks = blocks_of(strategy(), block);
  order_port_blocks(blocks);
  const bool ok = insert_all(blocks, block, false);
  network_ = outerNetwork;
  parent_ = outerParent;
  return ok;
}

}  // namespace kr_qor::detail

// Signals and connections: joining ports of one network, Goto/From pairs between networks, and
// the names, types and rates that a new signal takes from the diagram port that drives it.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

#include "creator/creator_helper.h"
#include "creator/names.h"
#include "creator/strategy.h"
#include "creator/trace.h"
#include "engine/block.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "engine/object.h"
#include "engine/topology.h"
#include "ir/qor.h"

namespace kr_qor::detail {

namespace {

constexpr const char* kGotoTagPrefix = "CreatorInsertedGoto";

/// The built-in type of a type name, a member-less record for any other name, and no type
/// for no name.
const qor::Type* get_builtin_type(qor::TypeManager& types, const std::string& name) {
  if (name.empty()) return nullptr;
  if (name == "double") return types.getDoubleType();
  if (name == "boolean") return types.getBooleanType();
  if (name == "int16") return types.getFixedPtType(true, 16, 0, true);
  if (name == "int8") return types.getFixedPtType(true, 8, 0, true);
  if (name == "uint16") return types.getFixedPtType(false, 16, 0, true);
  if (name == "uint8") return types.getFixedPtType(false, 8, 0, true);
  if (name == "uint32") return types.getFixedPtType(false, 32, 0, true);
  if (name == "int32") return types.getFixedPtType(true, 32, 0, true);
  if (name == "single") return types.getSingleType();
  qor::RecordTypeFactory record;
  record.setRecordName(name);
  return types.getRecordType(record);
}

/// The name of a signal that the diagram leaves unnamed.
std::string make_signal_name(const KrSigHierInfo* hier, const qor::Port* port, const KRBlock* block,
                             int index) {
  if (hier != nullptr) {
    std::string name = escape_text(hier->getSignalName());
    if (block->getBlockType() == KRBLK_BusCreator) return name;
    if (!name.empty()) return name + "_out" + std::to_string(index);
  }
  if (port->getOwner()->getName().empty()) return escaped_name(block);
  return {};
}

/// The name of what a diagram port carries, for a member of a bus: its compiled signal name,
/// else the name recorded with it, else its label.
std::string port_name(const krPort* port) {
  if (const KrSigHierInfo* hier = KrSigHierPropAPI::GetCompiledSigHierInfo(port))
    if (!hier->getSignalName().empty()) return escape_text(hier->getSignalName());
  if (const KrUString* recorded = port->getSignalName())
    if (!recorded->empty()) return escape_text(*recorded);
  return escape_text(port->getLabel());
}

template <class T>
T* make_tagged(qor::Port* port, const std::string& tag, const char* typeText) {
  qor::Network* network = port->getOwner()->getNetwork();
  auto* comp = static_cast<T*>(network->newComp(qor::CompFactory<T>(), {}));
  if (comp == nullptr) return nullptr;
  comp->setTag(tag);
  comp->setName(escape_slashes(tag));
  comp->setShouldDraw(true);
  comp->setNvtcgDraw(true);
  comp->addProperty("Name", typeText);
  comp->addProperty("Type", typeText);
  comp->addProperty("GotoTag", tag);
  comp->addProperty("TagVisibility", "global");
  comp->addProperty("BackgroundColor", "green");
  comp->addProperty("BlockType", typeText);
  return comp;
}

qor::GotoComp* create_goto_comp(qor::Port* src, const std::string& tag) {
  return make_tagged<qor::GotoComp>(src, tag, "Goto");
}

qor::FromComp* create_from_comp(qor::Port* dst, const std::string& tag) {
  return make_tagged<qor::FromComp>(dst, tag, "From");
}

qor::Network* network_of(const qor::Port* port) {
  return port->getOwner()->getNetwork();
}

/// Traces a component's source handle and, when it names an object, the object's kind. The
/// look-up is made whether or not the trace is written.
void trace_end(const char* handleText, const char* kindText, const qor::Port* port) {
  const double handle = port->getOwner()->getSource();
  const KorvelObject* object = KRGraphicalClasses::KRBlockDiagramAPI::Utility::Handle2KorvelObject(handle);
  trace(handleText, handle);
  if (object != nullptr) trace(kindText, object->getObjectKind());
}

}  // namespace

bool qor_creator_helper::connect_ports(qor::Port* src, qor::Port* dst, const krPort* enginePort) {
  trace_end("Src port handle is ", "Src type is ", src);
  trace_end("Dst port handle is ", "Dst type is ", dst);
  qor::Signal* srcSignal = src->getSignal();
  qor::Signal* dstSignal = dst->getSignal();
  if (srcSignal == nullptr && dstSignal == nullptr)
    return create_signal(src, dst, network_of(src), enginePort);
  if (srcSignal == nullptr) raiseCreatorError(CreatorKey::AddingDriverToConnectedInPort);
  if (dstSignal == nullptr) {
    srcSignal->addReceiver(dst);
    return true;
  }
  if (srcSignal != dstSignal) raiseCreatorError(CreatorKey::PortsAreConnected);
  return true;
}

bool qor_creator_helper::create_signal(qor::Port* src, qor::Port* dst, qor::Network* network,
                                       const krPort* enginePort) {
  const KRBlock* block = enginePort->getOwner();
  const bool inContext = options().getSourceApi() == Context::GraphicalContextSrc;
  const KrSigHierInfo* hier = inContext ? nullptr : KrSigHierPropAPI::GetCompiledSigHierInfo(enginePort);

  std::string name;
  if (const KrUString id = enginePort->getCompOutputPortOrigSignalIdentifier(); !id.empty()) {
    name = escape_text(id);
  } else if (const KrUString* recorded = enginePort->getSignalName()) {
    name = escape_text(*recorded);
  } else if (const KrUString label = enginePort->getLabel(); !label.empty()) {
    name = escape_text(label);
  } else {
    name = make_signal_name(hier, src, block, enginePort->getIndex());
  }

  const qor::Type* type = nullptr;
  if (inContext) {
    // An edited diagram names its types by its signals' names; an unnamed signal carries the
    // engine's default type.
    type = name.empty() ? types_->getDoubleType() : get_builtin_type(*types_, name);
  } else {
    type = get_port_type(enginePort, hier, block);
  }

  qor::Signal* signal = network->createSignal(type, name, {});
  if (signal == nullptr) raise_for_block(CreatorKey::FailedToCreateASignal, block);
  signal->setPreserve(preserve());
  if (src->isDriverPort()) signal->addDriver(src);
  if (dst->isReceiverPort()) signal->addReceiver(dst);
  signal->setSource(enginePort->getHandle());
  // The rate is that of the diagram port: a From or a network port has indices of its own.
  signal->setRate(
      inContext ? -1.0 : rate_of(BlockCompSamplingInfo(block).getOutputPortRate(enginePort->getIndex())));
  return true;
}

void qor_creator_helper::connect_through_goto(qor::Port* src, qor::Port* dst, const krPort* enginePort) {
  qor::Network* dstNetwork = network_of(dst);
  const auto next_tag = [this] { return kGotoTagPrefix + std::to_string(gotoCounter_++); };

  qor::Signal* srcSignal = src->getSignal();
  if (srcSignal == nullptr) {
    const std::string tag = next_tag();
    qor::GotoComp* gotoComp = create_goto_comp(src, tag);
    qor::FromComp* fromComp = create_from_comp(dst, tag);
    if (gotoComp == nullptr || fromComp == nullptr) raiseCreatorError(CreatorKey::FailedToCreateGotoFromComp);
    if (qor::Signal* dstSignal = dst->getSignal())
      dstSignal->addDriver(fromComp->getOutPort(0));
    else
      create_signal(fromComp->getOutPort(0), dst, dstNetwork, enginePort);
    create_signal(src, gotoComp->getInPort(0), network_of(src), enginePort);
    gotoMap_[src->getSignal()] = GotoEntry{gotoComp, {fromComp}};
    return;
  }

  qor::FromComp* fromComp = nullptr;
  auto found = gotoMap_.find(srcSignal);
  if (found == gotoMap_.end()) {
    const std::string tag = next_tag();
    qor::GotoComp* gotoComp = create_goto_comp(src, tag);
    fromComp = create_from_comp(dst, tag);
    if (gotoComp == nullptr || fromComp == nullptr) raiseCreatorError(CreatorKey::FailedToCreateGotoFromComp);
    gotoMap_.emplace(srcSignal, GotoEntry{gotoComp, {fromComp}});
    srcSignal->addReceiver(gotoComp->getInPort(0));
  } else {
    GotoEntry& entry = found->second;
    for (qor::FromComp* from : entry.fromComps)
      if (from->getNetwork() == dstNetwork) {
        fromComp = from;
        break;
      }
    if (fromComp == nullptr) {
      fromComp = create_from_comp(dst, entry.gotoComp->getTag());
      if (fromComp == nullptr) raiseCreatorError(CreatorKey::FailedToCreateGotoFromComp);
      entry.fromComps.push_back(fromComp);
    }
  }

  if (dst->getSignal() != nullptr) return;
  if (qor::Signal* fromSignal = fromComp->getOutSignal(0))
    fromSignal->addReceiver(dst);
  else
    create_signal(fromComp->getOutPort(0), dst, dstNetwork, enginePort);
}

double rate_of(const KrSampleTime* time) {
  if (time == nullptr || std::isnan(time->getPeriod())) return -1.0;
  return time->getPeriod();
}

// ---- Types ----

const qor::Type* qor_creator_helper::get_port_type(const krPort* port, const KrSigHierInfo* hier,
                                                   const KRBlock* block) {
  if (port == nullptr) return nullptr;
  // A port whose bus type is being worked out takes the plain rule: that ends the recursion.
  if (hier != nullptr && hier->getNumChildren() > 0 && port->getCompBusKind() != KR_BUS_AS_VECTOR &&
      !typing_.contains(port))
    return bus_type(port, block);
  return plain_type(port);
}

void qor_creator_helper::enter_subsystems(const krPort*& port, const KRBlock*& block) {
  while (block != nullptr && block->getBlockType() == KRBLK_SubSystem) {
    const int index = port == nullptr ? -1 : port->getIndex();
    const KRBlock* outport = nullptr;
    for (const KRBlock* inner : strategy().getBlocks(get_subsystem_graph_graphical_time(block)))
      if (inner->getBlockType() == KRBLK_Outport && GetOutputPortNumber(inner) - 1 == index) {
        outport = inner;
        break;
      }
    if (outport == nullptr) raise_for_block(CreatorKey::BusSignalWithUnknownBlockType, block);
    port = strategy().getSrcPort(outport, 0);
    block = strategy().getSrcBlock(outport, 0);
  }
}

const qor::Type* qor_creator_helper::bus_type(const krPort* port, const KRBlock* block) {
  trace("compiled bus type is ", port->getCompBusKind());
  typing_.insert(port);
  struct Done {
    std::unordered_set<const krPort*>& typing;
    const krPort* port;
    ~Done() { typing.erase(port); }
  } done{typing_, port};

  enter_subsystems(port, block);
  walk_to_bus_origin(port, block);
  return types_->getRecordType(bus_members(port, block));
}

void qor_creator_helper::walk_to_bus_origin(const krPort*& port, const KRBlock*& block) {
  // A walk round a loop of such blocks would never end; like a walk into nothing, it finds no
  // block that forms the bus.
  std::unordered_set<const KRBlock*> passed;
  for (;;) {
    if (block == nullptr || !passed.insert(block).second) raiseCreatorError(CreatorKey::RanIntoNullBlock);
    const KRBlock* hop = block;
    int input = 0;
    if (block->getBlockType() == KRBLK_Inport && block->getGraph() != nullptr &&
        krGraph::GraphGetOwner(block->getGraph()) != nullptr) {
      hop = krtopo::blockParentOf(diagram_->getTopology(), block);
      if (hop == nullptr) hop = krGraph::GraphGetOwner(block->getGraph());
      input = GetInputPortNumber(block) - 1;
    } else if (block->getBlockType() != KRBLK_SignalConversion) {
      // Any other block forms the bus; so does a root Inport, where the bus enters the model
      // and there is no subsystem to hop to.
      return;
    }
    // The port moves with the block, so that a subsystem met on the way is entered through
    // the output that carries the bus.
    port = strategy().getSrcPort(hop, input);
    block = strategy().getSrcBlock(hop, input);
    enter_subsystems(port, block);
  }
}

qor::RecordTypeFactory qor_creator_helper::bus_members(const krPort* port, const KRBlock* block) {
  qor::RecordTypeFactory record;
  if (block->getNumInputPorts() == 0) {
    // One member, typed by the plain rule: the bus rule would only meet this port again.
    record.addMember(port == nullptr ? std::string() : port_name(port),
                     port == nullptr ? nullptr : plain_type(port));
    return record;
  }
  const std::unique_ptr<TraversalStrategy> walk = strategy().clone(block);
  for (const TraversalStrategy::Ptr& cursor : *walk) {
    if (cursor.block() == nullptr || cursor.port() == nullptr) continue;
    record.addMember(port_name(cursor.port()),
                     get_port_type(cursor.port(), KrSigHierPropAPI::GetCompiledSigHierInfo(cursor.port()),
                                   cursor.block()));
  }
  return record;
}

const qor::Type* qor_creator_helper::plain_type(const krPort* port) {
  const KRTypeSys::DataTypeTable* table = diagram_->getDataTypeTable();
  const qor::Type* base = get_builtin_type(
      *types_, table->getDataTypeName(table->getDataTypeAliasedThruTo(port->getCompDataTypeId())));

  const KrDims* dims = port->getCompDims();
  if (dims == nullptr || dims->getNumRecords() == 0) return base;
  const std::vector<std::int64_t>& record = dims->getRecord(0);
  const auto size_of = [](std::int64_t size) {
    return size == std::numeric_limits<std::int64_t>::max() ? 2147483646 : static_cast<int>(size);
  };
  if (record.empty()) return nullptr;
  if (record.size() == 1) {
    const int size = size_of(record[0]);
    if (size == 1) return base;
    if (size < 2) return nullptr;
    qor::ArrayTypeFactory array(base);
    array.setVectorOrientation(1);
    array.addDim(size);
    return types_->getArrayType(array);
  }
  qor::ArrayTypeFactory array(base);
  for (const std::int64_t size : record)
    array.addDim(size_of(size));
  return types_->getArrayType(array);
}

}  // namespace kr_qor::detail

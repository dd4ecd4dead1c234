// Component queries: block types, drivers and receivers, compiled facts, subsystem kinds, the
// driver walk through virtual subsystems, port blocks and the random name ending.
#include "xform/queries.h"

#include <iostream>
#include <random>
#include <set>

#include "creator/names.h"
#include "engine/block.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "engine/graphical.h"
#include "engine/identity.h"
#include "engine/topology.h"
#include "ir/qor.h"
#include "services/feature.h"
#include "support/free_names.h"
#include "xform/model_xform.h"

namespace kr_qor {

namespace {

KRBlock* blockOf(const qor::Component* c) {
  if (c == nullptr || c->getSource() == -1.0) return nullptr;
  return KRBlock::Handle2Block(c->getSource(), false);
}

/// The block of a component whose handle is not below 0.0.
KRBlock* subsystemCandidate(const qor::Component* c) {
  if (c == nullptr || c->getSource() < 0.0) return nullptr;
  return KRBlock::Handle2Block(c->getSource(), false);
}

const SubsystemBlock* subsystemOf(const qor::Component* c) {
  return dynamic_cast<const SubsystemBlock*>(subsystemCandidate(c));
}

/// The connections of `block`'s diagram: compiled while it is compiled, else as drawn.
krtopo::Connectivity* connectivityOf(const KRBlock* block) {
  krtopo::Topology* topology = block->getBlockDiagram()->getTopology();
  return topology == nullptr ? nullptr : &topology->getConnectivity();
}

krPort* sourceOf(const KRBlock* block, const krPort* input) {
  if (input == nullptr) return nullptr;
  if (krtopo::Connectivity* connectivity = connectivityOf(block)) return connectivity->getSrcPort(input);
  return kruGetGraphicalSourcePort(input);
}

std::vector<krPort*> destinationsOf(const KRBlock* block, const krPort* output) {
  if (output == nullptr) return {};
  if (krtopo::Connectivity* connectivity = connectivityOf(block)) return connectivity->getDstPorts(output);
  std::vector<krPort*> found;
  int dstPort = -1;
  KRBlock* dstBlock = const_cast<KRBlock*>(block);
  while (kruGetNextGraphicalDestBlockAndPort(block, output->getIndex(), nullptr, &dstPort, &dstBlock, 0) !=
         nullptr)
    if (krPort* port = dstBlock->getInputPort(dstPort)) found.push_back(port);
  return found;
}

/// The compiled sample time that input `i` of `block` sees: its source's output, else its own.
const KrSampleTime* inputSampleTime(const KRBlock* block, int i) {
  krPort* source = sourceOf(block, block->getInputPort(i));
  if (source != nullptr && source->getOwner() != nullptr)
    return krstor::BlockGetCompOutputPortTs(source->getOwner(), source->getIndex(), false);
  return krstor::BlockGetCompInputPortTs(block, i, false);
}

bool isConstantOrTriggered(const KrSampleTime* t) {
  return t != nullptr &&
         (t->getKind() == KrSampleTime::KIND_CONSTANT || t->getKind() == KrSampleTime::KIND_TRIGGERED);
}

/// The instance that a boundary query looks at: the first instance of a network port's
/// network, or the owner of a component port.
const qor::Component* boundaryOf(const qor::Port* p) {
  if (!p->isNetworkPort()) return p->getOwner();
  qor::Network* network = p->getOwner()->getNetwork();
  return network == nullptr ? nullptr : network->getFirstInstance();
}

/// An instance whose network holds components; an empty network (a subsystem whose
/// contents were not built) tells nothing of where a signal comes from.
bool hasContents(const qor::Component* c) {
  if (!c->isNetworkInstance()) return false;
  const qor::Network* network = static_cast<const qor::NetworkInstComp*>(c)->getReferenceNetwork();
  return network != nullptr && network->comps_begin() != network->comps_end();
}

qor::Port* driverOf(const qor::Port* p) {
  qor::Signal* signal = p->getSignal();
  return signal == nullptr ? nullptr : signal->getDriver();
}

}  // namespace

void analysisInfo(const std::string& text) {
  if (engineDebugLevel() >= kEchoDebugLevel) std::cerr << "AnalysisInfo: " << text << '\n';
}

void analysisInfo(const qor::Component* comp, std::string_view reason) {
  if (engineDebugLevel() >= kEchoDebugLevel)
    std::cerr << "AnalysisInfo: " << comp->getName() << reason << '\n';
}

bool ModelXform::isMaskedOrConditional(const qor::Component* c, const KRBlock* block) const {
  if (block->hasMask()) {
    analysisInfo(c, " has mask");
    return true;
  }
  if (isEngineForm() && GetBlockVVCEId(block) != KR::VCService::getInstance().getIdTRUE()) {
    analysisInfo(c, " has variant condition");
    return true;
  }
  return false;
}

int getCompType(const qor::Component* c) {
  const KRBlock* block = blockOf(c);
  return block == nullptr ? 0 : block->getBlockType();
}

qor::Port* getCompDriver(const qor::Component* c, int i) {
  qor::Signal* signal = c->getInSignal(i);
  return signal == nullptr ? nullptr : signal->getDriver();
}

qor::Port* getCompReceiver(const qor::Component* c, int i) {
  qor::Signal* signal = c->getOutSignal(i);
  return signal == nullptr ? nullptr : signal->getFirstReceiver();
}

bool isOutputFloating(const qor::Component* c, int i) {
  qor::Signal* signal = c->getOutSignal(i);
  return signal == nullptr || signal->getFirstReceiver() == nullptr;
}

int getCompPriority(const qor::Component* c) {
  const KRBlock* block = blockOf(c);
  return block == nullptr ? 0 : block->getPriority();
}

bool isInactiveComp(const qor::Component* c) {
  const KRBlock* block = blockOf(c);
  const KRCompBlock* compiled = block == nullptr ? nullptr : block->getCompBlock();
  return compiled == nullptr || compiled->getCompIsInactive();
}

bool isAnyInputOfFrameBased(const qor::Component* c) {
  const KRBlock* block = blockOf(c);
  const KRCompBlock* compiled = block == nullptr ? nullptr : block->getCompBlock();
  if (compiled == nullptr) return false;
  for (int i = 0; i < block->getNumInputPorts(); ++i)
    if (compiled->getCompInputPortSamplingMode(i) == 1) return true;
  return false;
}

bool minorBlkName(const qor::Port* a, const qor::Port* b) {
  // std::string compares its characters as unsigned bytes.
  return a->getOwner()->getName() < b->getOwner()->getName();
}

bool isAtomic(const qor::Component* c) {
  const SubsystemBlock* subsystem = subsystemOf(c);
  if (subsystem == nullptr) return false;
  // Before compiling, the engine knows no compiled unit; the subsystem's own kind tells then,
  // so that the text form does not take an atomic subsystem for a virtual one.
  if (subsystem->getBlockDiagram()->getCompBd(false) == nullptr)
    return subsystem->getSubsystemType() != KR_SS_VIRTUAL;
  return subsystem->IsCompiledAtomicUnit();
}

bool isLinked(const qor::Component* c) {
  const KRBlock* block = subsystemCandidate(c);
  return block != nullptr && KRRootBlockPlatformInfo::getGrBlockIsLinked(block);
}

bool isMasked(const qor::Component* c) {
  const SubsystemBlock* subsystem = subsystemOf(c);
  return subsystem != nullptr && subsystem->hasMask();
}

bool isAtomicOrLinked(const qor::Component* c) {
  return isAtomic(c) || isLinked(c);
}

bool isForEachNIC(const qor::Component* c) {
  const SubsystemBlock* subsystem = subsystemOf(c);
  return subsystem != nullptr && subsystem->getCompIsForEachSS();
}

bool isConditionalNIC(const qor::Component* c) {
  const SubsystemBlock* subsystem = subsystemOf(c);
  if (subsystem == nullptr) return false;
  const int type = subsystem->getSubsystemType();
  return (type >= KR_SS_ENABLED && type <= KR_SS_FOR_EACH) || subsystem->getCompIsForEachSS();
}

double getAtomicSSofSrc(const qor::Port* p) {
  const qor::Component* c = boundaryOf(p);
  if (c == nullptr) return 0.0;
  if (!p->isNetworkPort() && getCompType(c) != KRBLK_SubSystem) return 0.0;
  return isAtomic(c) ? c->getSource() : 0.0;
}

bool shouldKeepSearchingForSrc(const qor::Port* p) {
  const qor::Component* c = boundaryOf(p);
  if (c == nullptr || isLinked(c) || isConditionalNIC(c) || isMasked(c)) return false;
  if (p->isNetworkPort()) return true;
  // Climbing into a subsystem needs an instance with contents to climb into.
  return getCompType(c) == KRBLK_SubSystem && hasContents(c);
}

bool keepWalkingThroughBoundary(const qor::Port* p) {
  const qor::Component* c = boundaryOf(p);
  if (c == nullptr || getCompType(c) != KRBLK_SubSystem) return false;
  return !isAtomic(c) && !isLinked(c) && !isConditionalNIC(c) && hasContents(c);
}

qor::Port* getDriverThroughVirtualBoundary(const qor::Port* p) {
  qor::Port* d = p->isNetworkPort() ? driverOf(p) : getCompDriver(p->getOwner(), p->getIndex());
  // A loop of bare wires through virtual subsystems would otherwise be walked for ever.
  std::set<const qor::Port*> seen;
  while (d != nullptr && keepWalkingThroughBoundary(d) && seen.insert(d).second) {
    qor::Port* next = nullptr;
    if (d->isNetworkPort()) {
      next = getCompDriver(d->getOwner()->getNetwork()->getFirstInstance(), d->getIndex());
    } else {
      const qor::Network* inside =
          static_cast<const qor::NetworkInstComp*>(d->getOwner())->getReferenceNetwork();
      const qor::Port* out = inside->getOutPort(d->getIndex());
      next = out == nullptr ? nullptr : driverOf(out);
    }
    if (next == nullptr) return d;
    d = next;
  }
  return d;
}

bool doPortsHaveSameSampleRate(const qor::Component* c, bool checkOutputs) {
  const KRBlock* block = blockOf(c);
  if (block == nullptr) return false;
  const std::string& name = c->getName();
  const int numIn = block->getNumInputPorts();
  const int numOut = block->getNumOutputPorts();
  // Without inputs the outputs are compared with the block's own first output.
  const KrSampleTime* reference =
      numIn > 0 ? inputSampleTime(block, 0) : krstor::BlockGetCompOutputPortTs(block, 0, false);
  for (int i = 0; i < numIn; ++i) {
    if (c->getInSignal(i) == nullptr) {
      analysisInfo(name + " has unconnected inport " + std::to_string(i));
      return false;
    }
    const KrSampleTime* t = inputSampleTime(block, i);
    if (isConstantOrTriggered(reference)) {
      reference = t;
    } else if (t != reference && !isConstantOrTriggered(t)) {
      analysisInfo(name + " inputs have different rates");
      return false;
    }
  }
  // In either form: a block with a rate of its own runs at it whatever its inputs run at, so a
  // new block that takes its place and inherits its rate would move its output to theirs.
  for (int j = 0; numIn > 0 && j < numOut; ++j) {
    const KrSampleTime* own = krstor::BlockGetCompOutputPortTs(block, j, false);
    if (own != nullptr && own != reference) {
      analysisInfo(name + " runs at a rate other than its inputs'");
      return false;
    }
  }
  if (!checkOutputs || numOut == 0) return true;
  for (int j = 0; j < numOut; ++j) {
    if (c->getOutSignal(j) == nullptr) {
      analysisInfo(name + " has unconnected outport" + std::to_string(j));
      return false;
    }
    for (const krPort* destination : destinationsOf(block, block->getOutputPort(j))) {
      if (krstor::BlockGetCompInputPortTs(destination->getOwner(), destination->getIndex(), false) !=
          reference) {
        analysisInfo(name + " outputs have different rates");
        return false;
      }
    }
  }
  return true;
}

bool isDrivenBySynthesizedRT(const qor::Component* c) {
  const KRBlock* block = blockOf(c);
  if (block == nullptr) return false;
  for (int i = 0; i < block->getNumInputPorts(); ++i) {
    krPort* source = sourceOf(block, block->getInputPort(i));
    const KRBlock* owner = source == nullptr ? nullptr : source->getOwner();
    if (owner != nullptr && owner->isSynthesized() && owner->getBlockType() == KRBLK_RateTransition)
      return true;
  }
  return false;
}

namespace {

/// The Inport block that the network input `port` stands for: the source, in the diagram, of
/// the block input that the port's first receiver stands for. Null when the receiver is an
/// Outport or stands for no block.
KRBlock* inportBlockOf(const qor::Port* port) {
  qor::Port* receiver = port->getSignal() == nullptr ? nullptr : port->getSignal()->getFirstReceiver();
  const int type = receiver == nullptr ? 0 : getCompType(receiver->getOwner());
  if (type == 0 || type == KRBLK_Outport) return nullptr;
  const KRBlock* block = blockOf(receiver->getOwner());
  krPort* source = sourceOf(block, block->getInputPort(receiver->getIndex()));
  return source == nullptr ? nullptr : source->getOwner();
}

/// The Outport block that the network output `port` stands for: the destination, of the port's
/// name, of the block output that the port's driver stands for. Null when the driver is an
/// Inport or stands for no block.
KRBlock* outportBlockOf(const qor::Port* port) {
  qor::Port* driver = port->getSignal() == nullptr ? nullptr : port->getSignal()->getDriver();
  const int type = driver == nullptr ? 0 : getCompType(driver->getOwner());
  if (type == 0 || type == KRBLK_Inport) return nullptr;
  const KRBlock* block = blockOf(driver->getOwner());
  // Port names are the creator's escaped names in path form, so the block names are compared
  // in that form too (a line break in a name is a blank in it).
  for (krPort* destination : destinationsOf(block, block->getOutputPort(driver->getIndex()))) {
    KRBlock* owner = destination->getOwner();
    if (owner != nullptr && escape_slashes(escaped_name(owner)) == port->getName()) return owner;
  }
  return nullptr;
}

}  // namespace

void ModelXform::buildPort2BlkMap(qor::Network* ntw) {
  for (int k = 0; k < ntw->getNumIn(); ++k)
    if (qor::Port* port = ntw->getInPort(k); !port2Blk_.contains(port))
      port2Blk_.emplace(port, inportBlockOf(port));
  for (int k = 0; k < ntw->getNumOut(); ++k)
    if (qor::Port* port = ntw->getOutPort(k); !port2Blk_.contains(port))
      port2Blk_.emplace(port, outportBlockOf(port));
}

std::string getRandomNumberInString() {
  // Opening the device costs more than a draw from it, so each thread opens it once.
  thread_local std::random_device device("default");
  std::uint_fast32_t seed = static_cast<std::uint_fast32_t>(device() % std::minstd_rand0::modulus);
  if (seed == 0) seed = 1;
  std::minstd_rand0 generator(seed);
  std::uniform_int_distribution<int> draw(1, 100);
  return std::to_string(draw(generator));
}

int engineDebugLevel() {
  return KRTH_GenEngineCommandDebug == nullptr ? 0 : KRTH_GenEngineCommandDebug->getValue();
}

}  // namespace kr_qor

// Refreshing an existing context from its compiled diagram (signal types and rates), and the
// removal of buffer components that only pass a signal on.
#include <cstring>
#include <unordered_map>

#include "creator/creator_helper.h"
#include "creator/names.h"
#include "creator/strategy.h"
#include "creator/util.h"
#include "engine/block.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "engine/topology.h"
#include "ir/qor.h"

namespace kr_qor {

namespace detail {

namespace {

using PortBlocks = std::unordered_map<std::string, const KRBlock*>;

/// Port blocks by the name their network port has.
std::string port_key(const KRBlock* block) {
  // from_port_map and update_network look these keys up by the name of a network port, so a change
  // of escaping here would make those lookups miss.
  return escape_slashes(escaped_name(block));
}

// Zero and negative handles, such as -1.0, stand for no block and are filtered out before the
// engine is asked. Callers must expect null.
const KRBlock* block_of(double handle) {
  return handle > 0.0 ? KRBlock::Handle2Block(handle, false) : nullptr;
}

/// The port that the topology gives as the driver of input `input` of `block`; null when none.
const krPort* topology_source(krtopo::Topology* topology, const KRBlock* block, int input) {
  const krPort* port = block->getInputPort(input);
  return topology == nullptr || port == nullptr ? nullptr : topology->getConnectivity().getSrcPort(port);
}

/// The Inport and Outport blocks of the system that a network stands for.
struct SystemPorts {
  PortBlocks inports, outports;
};

/// The port blocks of the subsystem that the first instance of `network` stands for, or of the
/// root system of `diagram` for a top network.
SystemPorts system_ports(const qor::Network& network, const KRRootBD& diagram) {
  // Both maps start empty and stay empty when no matching system is found. Lookups by name then
  // miss: signals behind an Inport keep their type with rate -1.0, and the network's output
  // signals are left alone.
  SystemPorts ports;
  // A network with several instances is described by its first one alone. Only a network with no
  // instance at all falls to the root graph below.
  if (const qor::NetworkInstComp* instance = network.getFirstInstance()) {
    const KRBlock* block = block_of(instance->getSource());
    if (block == nullptr || !block->isSubsystem()) return ports;
    const auto* subsystem = static_cast<const SubsystemBlock*>(block);
    for (int i = 0; i < subsystem->getNumInputPorts(); ++i)
      if (const KRBlock* port = subsystem->getInportBlock(i)) ports.inports.emplace(port_key(port), port);
    for (int i = 0; i < subsystem->getNumOutputPorts(); ++i)
      if (const KRBlock* port = subsystem->getOutportBlock(i)) ports.outports.emplace(port_key(port), port);
  } else if (const krGraph* root = diagram.getRootGraph()) {
    for (const KRBlock* block : root->getBlocks()) {
      if (block->getBlockType() == KRBLK_Inport) ports.inports.emplace(port_key(block), block);
      if (block->getBlockType() == KRBLK_Outport) ports.outports.emplace(port_key(block), block);
    }
  }
  return ports;
}

}  // namespace

// Reads the compiled type and rate of one output port. Without a block, port or filled-in
// dimensions it answers with the signal's present type and rate -1.0, so a caller can apply the
// result without checking for failure.
qor_creator_helper::TypeAndRate qor_creator_helper::port_type_and_rate(const qor::Signal* signal,
                                                                       const KRBlock* block, int output) {
  const krPort* port = block == nullptr ? nullptr : block->getOutputPort(output);
  const KrDims* dims = port == nullptr ? nullptr : port->getCompDims();
  if (block == nullptr || block->getBlockType() == KRBLK_None || dims == nullptr || dims->getInfoLevel() == 0)
    return {signal->getType(), -1.0};

  const qor::Type* type = get_port_type(port, KrSigHierPropAPI::GetCompiledSigHierInfo(port), block);
  double rate = -1.0;
  // Type and rate are settled separately: a block without compiled port information can still give
  // a type while its rate stays -1.0.
  if (!block->hasNoCompiledPortInfo()) {
    const BlockCompSamplingInfo sampling(block);
    // A rate transition that the engine made runs at the rate of what it receives.
    rate = block->isSynthesized() && block->getBlockType() == KRBLK_RateTransition
               ? rate_of(sampling.getInputPortRate(0))
               : rate_of(sampling.getOutputPortRate(output));
  }
  return {type, rate};
}

// Finds the source through the network's own wiring, for blocks that have no compiled data. The
// signal must have a driver, which update_network checks before it calls refresh.
qor_creator_helper::TypeAndRate qor_creator_helper::from_port_map(const qor::Signal* signal,
                                                                  const PortBlocks& inports) {
  const qor::Port* driver = signal->getDriver();
  const KRBlock* block = block_of(driver->getOwner()->getSource());
  int index = driver->getIndex();
  // The driver's own name, not its owner's block, selects the Inport, because the map holds the
  // port blocks of the system being refreshed. An Inport block has a single output, so a driver at
  // index 2 of the network is read as output 0 of the block found.
  if (block != nullptr && block->getBlockType() == KRBLK_Inport) {
    const auto found = inports.find(driver->getName());
    if (found == inports.end()) return {signal->getType(), -1.0};
    block = found->second;
    index = 0;
  }
  return port_type_and_rate(signal, block, index);
}

// Finds the source through the engine's topology. The topology's owner for the port wins over the
// port's own owner, which serves only when the topology is of another kind or names none; the
// index comes from the port in both cases.
qor_creator_helper::TypeAndRate qor_creator_helper::from_sources(const qor::Signal* signal,
                                                                 const krPort* source) {
  if (source == nullptr) return {signal->getType(), -1.0};
  const KRBlock* owner = nullptr;
  if (auto* xformable = dynamic_cast<krtopo::XformableTopo*>(diagram_->getTopology()))
    owner = xformable->getPortOwner(source);
  if (owner == nullptr) owner = source->getOwner();
  return port_type_and_rate(signal, owner, source->getIndex());
}

void qor_creator_helper::refresh(qor::Signal* signal, const KRBlock* block, int input,
                                 const PortBlocks& inports) {
  // An InportShadow block gets its compiled data from a lookup of its own. The data is only tested
  // for null here, to choose between the two ways of finding the source.
  const KRCompBlock* data = block->getBlockType() == KRBLK_InportShadow
                                ? KRCompBlockPlatformInfo::getCompCompilerDataForInputShadow(block)
                                : block->getCompBlock();
  const TypeAndRate result =
      data == nullptr ? from_port_map(signal, inports)
                      : from_sources(signal, topology_source(diagram_->getTopology(), block, input));
  // The rate is written even when it is -1.0, so a rate from an earlier refresh does not survive
  // once the compiled diagram gives none.
  signal->setRate(result.rate);
  // A port that gives no type leaves the signal with the one it has: a signal is never untyped.
  if (result.type != nullptr) signal->setType(result.type);
}

// Refreshes the signals at component inputs, then those at the network's outputs, then descends.
// Each signal is reached from its receiving side, so one with several receivers is refreshed once
// for each.
void qor_creator_helper::update_network(qor::Network* network) {
  const SystemPorts ports = system_ports(*network, *diagram_);

  std::vector<qor::Network*> below;
  for (auto it = network->comps_begin(); it != network->comps_end(); ++it) {
    qor::Component* comp = *it;
    if (comp == nullptr) break;
    const KRBlock* block = block_of(comp->getSource());
    // Instances are only noted here and entered after this network is done. Chartix-based blocks
    // are not entered, though their input signals are still refreshed below.
    if (comp->isNetworkInstance() && block != nullptr && !block->IsChartixBased())
      below.push_back(static_cast<qor::NetworkInstComp*>(comp)->getReferenceNetwork());
    if (block == nullptr || block->getBlockType() == KRBLK_Inport || block->getBlockType() == KRBLK_Outport)
      continue;
    // There is no count to stop at: the loop ends at the first index that has no signal or whose
    // signal has no driver.
    for (int i = 0;; ++i) {
      qor::Signal* signal = comp->getInSignal(i);
      if (signal == nullptr || signal->getDriver() == nullptr) break;
      if (block->hasNoCompiledPortInfo())
        signal->setRate(-1.0);
      else
        refresh(signal, block, i, ports.inports);
    }
  }

  // Outport blocks were skipped above, so the signals that leave the network are handled here,
  // paired by port name and refreshed through input 0 of the Outport block.
  for (int i = 0; i < network->getNumOut(); ++i) {
    const qor::Port* port = network->getOutPort(i);
    const auto found = ports.outports.find(port->getName());
    qor::Signal* signal = port->getSignal();
    if (found == ports.outports.end() || signal == nullptr) continue;
    const KRBlock* outport = found->second;
    if (outport->hasNoCompiledPortInfo())
      signal->setRate(-1.0);
    else if (signal->getDriver() != nullptr)
      refresh(signal, outport, 0, ports.inports);
  }

  for (qor::Network* next : below)
    update_network(next);
}

}  // namespace detail

// Returns false, with nothing changed, when the handle is not a root diagram or when no context
// with a top network exists for it. The context must have been created earlier; this call makes
// none.
bool qor_creator::Impl::update(double handle) {
  const KRRootBD* diagram = util::convert_handle_to_bd(handle);
  if (diagram == nullptr) return false;
  qor::Ctx* ctx = qor::QorIxtDriver::getQorGlobalCtx()->findCtx(diagram_ctx_name(diagram));
  if (ctx == nullptr || ctx->getTopNetwork() == nullptr) return false;

  // The helper needs a journal, but nothing reads this one after the walk.
  std::vector<const KRBlock*> journal;
  detail::qor_creator_helper helper(*this, ctx->getTopNetwork(), diagram, journal);
  strategy_->setRoot(diagram->getCompBd(false));
  helper.update_network(ctx->getTopNetwork());
  return true;
}

namespace {

bool is_buffer(const qor::Component* comp) {
  return std::strcmp(comp->getClassName(), "buffer_comp") == 0;
}

/// A buffer with one input and one output whose signals both exist.
bool passes_signal_on(const qor::Component* comp) {
  // The counts come first because signal 0 is read on both sides. Equal signals mean a buffer that
  // feeds itself, and there is nothing to join.
  if (comp->getNumIn() != 1 || comp->getNumOut() != 1) return false;
  const qor::Signal* in = comp->getInSignal(0);
  const qor::Signal* out = comp->getOutSignal(0);
  return in != nullptr && out != nullptr && in != out;
}

// Works in three passes: collect the buffers, rewire around them, then remove. The component list
// is therefore not altered while it is being iterated.
void kill_buffers(qor::Network& network) {
  std::vector<qor::Component*> buffers;
  for (auto it = network.comps_begin(); it != network.comps_end(); ++it) {
    qor::Component* comp = *it;
    if (comp == nullptr) break;
    if (!is_buffer(comp)) continue;
    if (passes_signal_on(comp)) {
      // Checked before anything changes, so that a refusal leaves the network as it was.
      if (comp->getOutSignal(0)->hasMultipleDrivers())
        raiseCreatorError(CreatorKey::SignalWithMultipleDrivers);
      buffers.push_back(comp);
    } else if (comp->getNumIn() == 0 && comp->getNumOut() == 0) {
      buffers.push_back(comp);
    }
  }

  std::vector<qor::Component*> comps;
  std::vector<qor::Signal*> signals;
  // With s0 -> A -> s1 -> B -> s2, handling A moves B's input to s0; handling B then moves the
  // receivers of s2 to s0. A, B, s1 and s2 are removed, and s0 feeds the final receivers directly.
  for (qor::Component* comp : buffers) {
    if (comp->getNumIn() == 0 && comp->getNumOut() == 0) {
      comps.push_back(comp);
      continue;
    }
    // Read afresh: a buffer earlier in a chain moved this one onto its input signal.
    if (!passes_signal_on(comp)) continue;
    qor::Signal* in = comp->getInSignal(0);
    qor::Signal* out = comp->getOutSignal(0);
    // The buffer leaves its input signal before that signal takes over the receivers, so it does
    // not remain among them.
    in->disconnectReceiver(comp->getInPort(0));
    in->acquireReceivers(out);
    comps.push_back(comp);
    signals.push_back(out);
  }
  for (qor::Component* comp : comps)
    network.removeComp(comp);
  for (qor::Signal* signal : signals)
    network.removeSignal(signal);
}

}  // namespace

// Networks are handled one at a time, so a refusal in one comes after the changes already made to
// those before it.
void qor_creator::Impl::kill_redundant_buffer_comps() {
  for (qor::Ctx* ctx : contexts_)
    for (qor::Network* network = ctx->getFirstNetwork(); network != nullptr; network = network->nextNetwork())
      kill_buffers(*network);
}

}  // namespace kr_qor

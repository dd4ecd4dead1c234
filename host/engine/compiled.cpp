// Reads of the compiled overlay: compiled blocks and ports, topology, compiled sources, sample
// times and signal hierarchies.

#include <algorithm>

#include "engine/state.h"
#include "services/ustring.h"

namespace krhost::engine {

// Answers queries on the compiled overlay by looking a block up in CompiledState::blocks and
// reading the compiled entry found there. Block and port methods reach the overlay through
// compiledOf and the block's diagram, while KRCompBlock and the topology classes hold a path to it
// themselves. A block or diagram without compiled data yields a null, empty or default result.
// Port queries go through compiledOutput, which answers for an input with the data of the output
// driving it. kreGetActSrcs walks these same connections backwards, using findGoto to cross
// Goto/From pairs.
CompBlock* CompiledState::find(const KRBlock* block) {
  auto it = blocks.find(block);
  return it == blocks.end() ? nullptr : &it->second;
}

const CompBlock* CompiledState::find(const KRBlock* block) const {
  auto it = blocks.find(block);
  return it == blocks.end() ? nullptr : &it->second;
}

// Keeps one object per distinct key, so repeated requests with equal values return the same
// pointer. A NaN is replaced by -1 in the key because it would never match itself on a later
// lookup; the object itself still gets the original values.
const KrSampleTime* CompiledState::sampleTime(std::uint8_t kind, double period, double offset) {
  // NaN never equals itself; a triggered time is keyed by its kind alone.
  const std::array<double, 3> key{static_cast<double>(kind), period != period ? -1.0 : period,
                                  offset != offset ? -1.0 : offset};
  auto& slot = sampleTimes[key];
  if (!slot) slot = std::make_unique<KrSampleTime>(kind, period, offset);
  return slot.get();
}

// An override in the compiled entry wins over the edited block's own parameter, which is how the
// overlay changes a value without touching the diagram. An index outside the parameter list, such
// as -1 for a name not found, gives an empty string unless an override is stored under it.
std::string CompiledState::paramText(const KRBlock* block, int index) const {
  if (const CompBlock* cb = find(block)) {
    auto it = cb->paramOverrides.find(index);
    if (it != cb->paramOverrides.end()) return it->second;
  }
  const auto& params = stateOf(block).params;
  return index >= 0 && index < static_cast<int>(params.size()) ? params[static_cast<std::size_t>(index)] : "";
}

CompiledState* compiledOf(const KRBlock* block) {
  if (!block) return nullptr;
  KRRootBD* diagram = stateOf(block).diagram;
  KRCompBD* compiled = diagram ? diagram->getCompBd(false) : nullptr;
  return compiled ? &compiled->state() : nullptr;
}

// Climbs out of virtual subsystems until it reaches the graph of a nonvirtual one or a graph with
// no owner. For a block two virtual levels below the root, the loop runs three times and returns
// the root graph.
const krGraph* systemGraphOf(const krGraph* graph) {
  while (graph) {
    const KRBlock* owner = krGraph::GraphGetOwner(graph);
    if (!owner || static_cast<const SubsystemBlock*>(owner)->getSubsystemType() != KR_SS_VIRTUAL)
      return graph;
    graph = owner->getGraph();
  }
  return graph;
}

namespace {

const CompBlock* compiledBlock(const KRBlock* block) {
  const CompiledState* cs = compiledOf(block);
  return cs ? cs->find(block) : nullptr;
}

// Null when the port's owner is not compiled, has no port information, or the index is past the
// stored ports. For an input, the driving block must pass the same checks in the recursive call,
// so an undriven input also gives null.
const CompPort* compiledOutput(const krPort* port) {
  if (!port) return nullptr;
  const CompBlock* cb = compiledBlock(port->getOwner());
  if (!cb || cb->noPortInfo) return nullptr;
  if (port->isOutput()) {
    const auto i = static_cast<std::size_t>(port->getIndex());
    return i < cb->outputs.size() ? &cb->outputs[i] : nullptr;
  }
  // An input reports the data of the output that drives it.
  const auto i = static_cast<std::size_t>(port->getIndex());
  if (i >= cb->inputSource.size() || !cb->inputSource[i]) return nullptr;
  return compiledOutput(cb->inputSource[i]);
}

// Gives the direct driver recorded in the overlay, which may still be a virtual block. Null covers
// an unknown block, a bad index and an unconnected input alike, so callers need no checks of their
// own.
krPort* compiledInputSource(const CompiledState& cs, const KRBlock* block, int input) {
  const CompBlock* cb = cs.find(block);
  if (!cb || input < 0 || input >= static_cast<int>(cb->inputSource.size())) return nullptr;
  return cb->inputSource[static_cast<std::size_t>(input)];
}

}  // namespace

// The tag index is rebuilt here on demand, when gotoDirty is set. A change to the Goto blocks or
// their tags is therefore seen only once that flag has been raised.
KRBlock* findGoto(const CompiledState& cs, const std::string& tag) {
  // The diagram's own pairs: the first Goto of the compiled diagram with that tag.
  if (cs.gotoDirty) {
    cs.gotoByTag.clear();
    std::vector<const CompBlock*> gotos;
    for (const auto& [block, cb] : cs.blocks)
      if (block->getBlockType() == KRBLK_Goto) gotos.push_back(&cb);
    // Sorting by order decides duplicates, since emplace keeps the first entry for a key. With two
    // Gotos tagged "A" at orders 4 and 9, the one at 4 is found.
    std::sort(gotos.begin(), gotos.end(),
              [](const CompBlock* a, const CompBlock* b) { return a->order < b->order; });
    for (const CompBlock* cb : gotos)
      cs.gotoByTag.emplace(cs.paramText(cb->block, stateOf(cb->block).paramIndex("GotoTag")), cb->block);
    cs.gotoDirty = false;
  }
  auto it = cs.gotoByTag.find(tag);
  return it == cs.gotoByTag.end() ? nullptr : it->second;
}

namespace {}  // namespace

}  // namespace krhost::engine

using namespace krhost::engine;

// ---- bdCompInfo, KRCompBlock, KRCompBD ----

int bdCompInfo::getNumBlocks() const {
  const auto* list = compiled_->getSortedBlockList(graph_);
  return list ? static_cast<int>(list->size()) : 0;
}

const KrSampleTime* BlockCompSamplingInfo::getOutputPortRate(int i) const {
  return krstor::BlockGetCompOutputPortTs(block_, i, false);
}

const KrSampleTime* BlockCompSamplingInfo::getInputPortRate(int i) const {
  return krstor::BlockGetCompInputPortTs(block_, i, false);
}

// Looks the entry up by block on each call instead of caching a pointer to it, as the other
// getters of this class do; a block with no entry reports 0.
int KRCompBlock::getCompNumRTPs() const {
  const CompBlock* cb = compiled_->state().find(block_);
  return cb ? static_cast<int>(cb->rtps.size()) : 0;
}

const KrRTPrmAttribs* KRCompBlock::getCompRTPAttribs(int index) const {
  const CompBlock* cb = compiled_->state().find(block_);
  if (!cb || index < 0 || index >= static_cast<int>(cb->rtps.size())) return nullptr;
  return cb->rtps[static_cast<std::size_t>(index)].get();
}

int KRCompBlock::getCompInputPortSamplingMode(int i) const {
  const CompBlock* cb = compiled_->state().find(block_);
  if (!cb || i < 0 || i >= static_cast<int>(cb->samplingMode.size())) return 0;
  return cb->samplingMode[static_cast<std::size_t>(i)];
}

bool KRCompBlock::getCompIsInactive() const {
  const CompBlock* cb = compiled_->state().find(block_);
  return cb && cb->inactive;
}

std::uint32_t KRCompBlock::getCompPostCompileVirtualFlags() const {
  const CompBlock* cb = compiled_->state().find(block_);
  return cb ? cb->pcvFlags : 0;
}

bool KRCompBlock::getCompInputPortDirectFeedthrough(int i) const {
  const CompBlock* cb = compiled_->state().find(block_);
  if (!cb || i < 0 || i >= static_cast<int>(cb->feedthrough.size())) return false;
  return cb->feedthrough[static_cast<std::size_t>(i)];
}

// The topology receives a raw pointer to the state, so the state has to exist first. The state
// also owns the topology, which ties their lifetimes together.
KRCompBD::KRCompBD(KRRootBD* root) : root_(root), state_(std::make_unique<CompiledState>()) {
  state_->self = this;
  state_->root = root;
  state_->topology = std::make_unique<krtopo::XformableTopo>(state_.get());
}

KRCompBD::~KRCompBD() {
  // Inserted blocks refer to nothing else of the overlay; they go with it.
  state_->blocks.clear();
  // Cleared after the block map, so no map entry is left keyed by a block that has already gone.
  state_->synthesized.clear();
}

krtopo::Topology* KRCompBD::getTopology() const {
  return state_->topology.get();
}

const bdCompInfo* KRCompBD::getBdCompInfo() const {
  auto it = state_->systems.find(root_->getRootGraph());
  return it == state_->systems.end() ? nullptr : it->second.info.get();
}

// Returns a pointer into the stored system, not a copy. Null means that the graph has no system
// entry, which differs from an empty list.
const std::vector<KRBlock*>* KRCompBD::getSortedBlockList(const krGraph* graph) const {
  auto it = state_->systems.find(graph);
  return it == state_->systems.end() ? nullptr : &it->second.sorted;
}

namespace KreCompilerDataMem {

// The array carries no length of its own; pair it with getNumBlocks taken from the same state of
// the overlay.
KRBlock* const* getBlockList(const KRCompBD* compiled) {
  return compiled ? compiled->state().blockList.view().data() : nullptr;
}

int getNumBlocks(const KRCompBD* compiled) {
  return compiled ? static_cast<int>(compiled->state().blockList.size()) : 0;
}

}  // namespace KreCompilerDataMem

// ---- Compiled facts of blocks, ports and subsystems ----

const KRCompBlock* KRBlock::getCompBlock() const {
  const CompBlock* cb = compiledBlock(this);
  return cb ? cb->view.get() : nullptr;
}

// Also true for a block that is not compiled at all, so a false result guarantees that a compiled
// entry exists.
bool KRBlock::hasNoCompiledPortInfo() const {
  const CompBlock* cb = compiledBlock(this);
  return !cb || cb->noPortInfo;
}

bool SubsystemBlock::IsCompiledAtomicUnit() const {
  return compiledBlock(this) && getSubsystemType() != KR_SS_VIRTUAL;
}

bool SubsystemBlock::getCompIsForEachSS() const {
  return compiledBlock(this) && getSubsystemType() == KR_SS_FOR_EACH;
}

// Needs both an entry for the subsystem block and a system entry for its graph; a compiled
// subsystem whose graph has no system of its own gives null.
const bdCompInfo* SubsystemBlock::GetSubsystemCompInfo() const {
  const CompiledState* cs = compiledOf(this);
  if (!cs || !cs->find(this)) return nullptr;
  auto it = cs->systems.find(getSubsystemGraph());
  return it == cs->systems.end() ? nullptr : it->second.info.get();
}

// Returns the view of the root-level inport with the same port number, not that of the shadow
// itself. Port numbers start at 1, so number 2 reads inports[1], and 0 or a number above the count
// gives null.
const KRCompBlock* KRCompBlockPlatformInfo::getCompCompilerDataForInputShadow(const KRBlock* shadow) {
  if (!shadow || shadow->getBlockType() != KRBLK_InportShadow) return nullptr;
  const CompiledState* cs = compiledOf(shadow);
  if (!cs) return nullptr;
  const int number = GetOutputPortNumber(shadow);
  const auto& inports = cs->root->getRootGraph()->state().inports;
  if (number < 1 || number > static_cast<int>(inports.size())) return nullptr;
  const CompBlock* cb = cs->find(inports[static_cast<std::size_t>(number - 1)]);
  return cb ? cb->view.get() : nullptr;
}

// Unlike the other port queries here, this one does not follow an input to its driver; an input
// gives an empty identifier.
KrUString krPort::getCompOutputPortOrigSignalIdentifier() const {
  const CompPort* cp = isOutput() ? compiledOutput(this) : nullptr;
  return cp ? cp->origId : KrUString();
}

int krPort::getCompDataTypeId() const {
  const CompPort* cp = compiledOutput(this);
  return cp ? cp->dataType : -1;
}

const KrDims* krPort::getCompDims() const {
  const CompPort* cp = compiledOutput(this);
  return cp ? &cp->dims : nullptr;
}

// Only the low two bits are reported, so a stored 6 comes back as 2.
int krPort::getCompBusKind() const {
  const CompPort* cp = compiledOutput(this);
  return cp ? cp->busKind & 3 : 0;
}

const KrSigHierInfo* KrSigHierInfo::getChild(int i) const {
  return i >= 0 && i < getNumChildren() ? children_[static_cast<std::size_t>(i)].get() : nullptr;
}

// Children are held by unique_ptr, so each one is cloned, and the recursion through this
// constructor copies the whole tree.
KrSigHierInfo::KrSigHierInfo(const KrSigHierInfo& other) : name_(other.name_) {
  for (const auto& child : other.children_)
    children_.push_back(std::make_unique<KrSigHierInfo>(*child));
}

KrSigHierInfo& KrSigHierInfo::operator=(const KrSigHierInfo& other) {
  if (this != &other) {
    // The copy is finished before this object changes, so assigning one of its own children works
    // and a failed copy leaves it intact. The move then selects the defaulted move assignment;
    // assigning the copy as an lvalue would call this operator again without end.
    KrSigHierInfo copy(other);
    *this = std::move(copy);
  }
  return *this;
}

namespace KrSigHierPropAPI {

const KrSigHierInfo* GetCompiledSigHierInfo(const krPort* port) {
  const CompPort* cp = compiledOutput(port);
  return cp ? &cp->hier : nullptr;
}

}  // namespace KrSigHierPropAPI

namespace krstor {

const KrSampleTime* BlockGetCompOutputPortTs(const KRBlock* block, int output, bool) {
  const CompBlock* cb = compiledBlock(block);
  if (!cb || cb->noPortInfo || output < 0 || output >= static_cast<int>(cb->outputs.size())) return nullptr;
  return cb->outputs[static_cast<std::size_t>(output)].ts;
}

// Reads the time stored for the input on the block itself rather than the driver's output time, in
// contrast to the data type and dimension queries of a port.
const KrSampleTime* BlockGetCompInputPortTs(const KRBlock* block, int input, bool) {
  const CompBlock* cb = compiledBlock(block);
  if (!cb || cb->noPortInfo || input < 0 || input >= static_cast<int>(cb->inputTs.size())) return nullptr;
  return cb->inputTs[static_cast<std::size_t>(input)];
}

}  // namespace krstor

// ---- Compiled sources ----

std::vector<KreActSrc> kreGetActSrcs(const KRBlock* block, int input) {
  const CompiledState* cs = compiledOf(block);
  if (!cs || !cs->find(block)) return {};
  krPort* port = compiledInputSource(*cs, block, input);
  int hops = 0;
  // Every step passes one block, so the walk ends within the number of blocks.
  for (std::size_t steps = 0; port && steps <= cs->blocks.size(); ++steps) {
    KRBlock* owner = port->getOwner();
    const BlockState& st = stateOf(owner);
    const CompBlock* cb = cs->find(owner);
    if (!cb) return {};
    const int type = st.type->type;
    // Entering a virtual subsystem from outside: its output port corresponds to an Outport block
    // inside, whose input 0 carries the signal.
    if (type == KRBLK_SubSystem && static_cast<SubsystemBlock*>(owner)->getSubsystemType() == KR_SS_VIRTUAL) {
      KRBlock* outport = static_cast<SubsystemBlock*>(owner)->getOutportBlock(port->getIndex());
      port = outport ? compiledInputSource(*cs, outport, 0) : nullptr;
    } else if (type == KRBLK_Inport && owner->isVirtual()) {
      KRBlock* subsystem = krGraph::GraphGetOwner(st.graph);
      port = compiledInputSource(*cs, subsystem, GetOutputPortNumber(owner) - 1);
    } else if (type == KRBLK_From) {
      // A From continues at whatever drives the matching Goto, so the pair counts as one hop.
      KRBlock* gotoBlock = findGoto(*cs, cs->paramText(owner, st.paramIndex("GotoTag")));
      port = gotoBlock ? compiledInputSource(*cs, gotoBlock, 0) : nullptr;
    } else if ((cb->pcvFlags & 3u) != 0 && owner->getNumInputPorts() > 0) {
      port = compiledInputSource(*cs, owner, 0);
    } else {
      // Output 1 reached after 2 hops packs to 1 | (2 << 16), which is 131073.
      return {KreActSrc{
          owner, static_cast<std::int32_t>((port->getIndex() & KRE_ACT_SRC_PORT_MASK) | (hops << 16))}};
    }
    ++hops;
  }
  // Reached when the chain ends at an undriven input or an unmatched From, or when the step limit
  // stops a cycle of pass-through blocks.
  return {};
}

// ---- Topology ----

namespace krtopo {

const std::vector<KRBlock*>* ArrangeableHierarchy::blocksOf(const krGraph* graph) const {
  auto it = state_->hierarchy.find(graph);
  return it == state_->hierarchy.end() ? nullptr : &it->second.view();
}

KRBlock* ArrangeableHierarchy::parent(const KRBlock* block) const {
  const CompBlock* cb = state_->find(block);
  return cb ? cb->parent : nullptr;
}

bool ArrangeableHierarchy::holds(const KRBlock* block) const {
  return state_->find(block) != nullptr;
}

// A graph without a hierarchy entry is left alone.
void ArrangeableHierarchy::resetOrdering(const krGraph* graph) {
  if (state_->hierarchy.count(graph)) resortSystem(*state_, graph);
}

// Gives the immediate driver only; kreGetActSrcs is the one that looks through virtual blocks.
krPort* Connectivity::getSrcPort(const krPort* input) const {
  if (!input || !input->isInput()) return nullptr;
  return compiledInputSource(*state_, input->getOwner(), input->getIndex());
}

// Returns a copy of the list, so a caller can change connections while iterating over it.
std::vector<krPort*> Connectivity::getDstPorts(const krPort* output) const {
  if (!output || !output->isOutput()) return {};
  const CompBlock* cb = state_->find(output->getOwner());
  if (!cb || output->getIndex() >= static_cast<int>(cb->outputDests.size())) return {};
  return cb->outputDests[static_cast<std::size_t>(output->getIndex())];
}

KRBlock* XformableTopo::getPortOwner(const krPort* port) const {
  return port ? port->getOwner() : nullptr;
}

// The cast is needed only to reach the hierarchy from a const topology; the parent lookup itself
// just reads.
KRBlock* blockParentOf(const Topology* topology, const KRBlock* block) {
  if (!topology) return nullptr;
  return const_cast<Topology*>(topology)->getHierarchy().parent(block);
}

}  // namespace krtopo

krtopo::Topology* KRRootBD::getTopology() const {
  return state_->compiled ? state_->compiled->getTopology() : nullptr;
}

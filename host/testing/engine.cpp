// The testing interface of the block-diagram engine.

#include "testing/engine.h"

#include "arrays/eval.h"
#include "engine/state.h"
#include "services/ustring.h"

namespace krhost::testing {

using namespace krhost::engine;

namespace {

KrUString u(const std::string& text) {
  return krsvToUString(text);
}

// A diagram without a compiled state and a block that its compiled state no longer holds end in
// the same exception. Callers may therefore use the result of find(block) on this state without a
// null check.
CompiledState& compiledStateOf(const KRBlock* block) {
  CompiledState* cs = compiledOf(block);
  if (!cs || !cs->find(block)) throw std::invalid_argument("the block is not in a compiled diagram");
  return *cs;
}

CompBlock& compiledBlockOf(const KRBlock* block) {
  // The dereference relies on compiledStateOf having found this same block; otherwise it has
  // already thrown.
  return *compiledStateOf(block).find(block);
}

CompPort& compiledOutputOf(KRBlock* block, int output) {
  CompBlock& cb = compiledBlockOf(block);
  // The range comes from the compiled block's own output list, not from the graphical ports. The
  // negative test must come before the cast to size_t, which would turn -1 into a huge index.
  if (output < 0 || output >= static_cast<int>(cb.outputs.size()))
    throw std::invalid_argument("no such output");
  return cb.outputs[static_cast<std::size_t>(output)];
}

void applyParams(KRBlock* block, const Params& params) {
  // List order matters when a name occurs twice: the later value is set last. An exception from
  // one setting ends the loop, so the settings after it are not tried.
  for (const auto& [name, value] : params)
    krhost::engine::setParam(block, name, value);
}

}  // namespace

KRRootBD* newDiagram(const std::string& name) {
  return createDiagram(u(name));
}

KRRootBD* findDiagram(const std::string& name) {
  // The table of open diagrams is keyed by UTF-16 names, so the text is converted before the
  // lookup.
  auto it = openDiagrams().find(u(name));
  return it == openDiagrams().end() ? nullptr : it->second;
}

void closeDiagram(KRRootBD* diagram) {
  destroyDiagram(diagram);
}

KRBlock* addBlock(krGraph* system, const std::string& type, const std::string& name, const Params& params) {
  // The last argument is true just when the name is empty and asks for the type's default name,
  // made free. With a given name it is false, and a name already taken is an error.
  KRBlock* block = addLibraryBlock(system, type, u(name), name.empty());
  applyParams(block, params);
  return block;
}

SubsystemBlock* addSubsystem(krGraph* system, const std::string& name, SubsystemKind kind) {
  KRBlock* block = createBlock(system, findBlockType(KRBLK_SubSystem), u(name), name.empty());
  krGraph* g = inner(block);
  // The kind is expressed in three different ways: a parameter on the block for Atomic, a control
  // port block inside the graph for Enabled, Triggered and Action, and a flag in the block's state
  // for ForEach. Virtual is what a plain subsystem block already is.
  switch (kind) {
    case SubsystemKind::Virtual:
      break;
    case SubsystemKind::Atomic:
      krhost::engine::setParam(block, "TreatAsAtomicUnit", "on");
      break;
    case SubsystemKind::Enabled:
      createBlock(g, findBlockType(KRBLK_EnablePort), u"Enable", false);
      break;
    case SubsystemKind::Triggered:
      createBlock(g, findBlockType(KRBLK_TriggerPort), u"Trigger", false);
      break;
    case SubsystemKind::Action:
      createBlock(g, findBlockType(KRBLK_ActionPort), u"Action Port", false);
      break;
    case SubsystemKind::ForEach:
      stateOf(block).forEach = true;
      break;
  }
  // The cast is unchecked. It holds because the block was made with the subsystem type, and
  // inner() above has already thrown if it had no graph.
  return static_cast<SubsystemBlock*>(block);
}

krGraph* inner(KRBlock* subsystem) {
  krGraph* g = get_subsystem_graph_graphical_time(subsystem);
  if (!g) throw std::invalid_argument("the block is no subsystem");
  return g;
}

void setLinked(KRBlock* block, const std::string& linkPath) {
  stateOf(block).linkPath = linkPath;
}

void setMask(KRBlock* block, const Params& maskParams) {
  BlockState& st = stateOf(block);
  // An empty list clears the table, the values and the "Mask" setting together, so that no values
  // stay behind without a table describing them.
  if (maskParams.empty()) {
    st.maskTable.reset();
    st.maskValues.clear();
    st.maskOn = "off";
    return;
  }
  // The table is built anew, not merged: parameters of an earlier mask that are not in the new
  // list are gone.
  st.maskTable = std::make_unique<krDialogInfo>(true);
  st.maskValues.clear();
  // Table entries and values are matched by position, so both must grow in the same pass. For
  // {"k","2"}, {"show","on"} the table gets a text entry k and an on/off entry show, and the
  // values become "2", "on".
  for (const auto& [name, value] : maskParams) {
    // Only the exact lower-case texts count; "On" or "1" makes a text parameter.
    const bool onOff = value == "on" || value == "off";
    st.maskTable->add(name, onOff ? PRM_ON_OFF : PRM_TEXT, {}, {});
    st.maskValues.push_back(value);
  }
  st.maskOn = "on";
}

void setVariant(KRBlock* subsystem, bool isVariant) {
  if (!subsystem->isSubsystem()) throw std::invalid_argument("the block is no subsystem");
  stateOf(subsystem).variant = isVariant;
}

void setVariantCondition(KRBlock* block, const std::string& condition) {
  stateOf(block).variantCondition = condition;
}

void setPortCounts(KRBlock* block, int numInputs, int numOutputs) {
  // Checked before the overrides are stored, so a refused call leaves the block's port counts as
  // they were.
  requireEditable(stateOf(block).diagram);
  if (block->isSubsystem()) throw std::invalid_argument("a subsystem's ports follow its port blocks");
  BlockState& st = stateOf(block);
  st.overrideInputs = numInputs;
  st.overrideOutputs = numOutputs;
  // Must follow the two assignments, since the ports are brought into line with the overrides just
  // stored.
  refreshPorts(block);
}

void removeBlock(KRBlock* block) {
  // The qualification is needed: an unqualified removeBlock would find this function first and
  // call itself without end. The same holds for setParam and getParam below.
  krhost::engine::removeBlock(block);
}

void addLine(krGraph* system, KRBlock* src, int srcPort, KRBlock* dst, int dstPort) {
  if (src->getGraph() != system || dst->getGraph() != system)
    throw std::invalid_argument("a line joins blocks of its own system");
  connect(src->getOutputPort(srcPort), dst->getInputPort(dstPort));
}

void addLine(krGraph* system, const std::string& src, const std::string& dst) {
  // The flag tells linePort which side to resolve: false for an output, true for an input.
  // "Gain/1" therefore means the first output as a source and the first input as a destination.
  connect(linePort(system, src, false), linePort(system, dst, true));
}

void removeLine(krGraph* system, KRBlock* src, int srcPort, KRBlock* dst, int dstPort) {
  if (src->getGraph() != system || dst->getGraph() != system)
    throw std::invalid_argument("a line joins blocks of its own system");
  // disconnect is reached only after the diagram has proved editable and both ports have been
  // found.
  requireEditable(stateOf(src).diagram);
  krPort* s = src->getOutputPort(srcPort);
  krPort* d = dst->getInputPort(dstPort);
  if (!s || !d) throw std::invalid_argument("no such port");
  disconnect(s, d);
}

void setSignalName(KRBlock* block, int output, const std::string& name) {
  krPort* port = block->getOutputPort(output);
  if (!port) throw std::invalid_argument("no such output");
  const KrUString text = u(name);
  port->setSignalName(&text);
}

void setParam(KRBlock* block, const std::string& name, const std::string& value) {
  krhost::engine::setParam(block, name, value);
}

std::string getParam(const KRBlock* block, const std::string& name) {
  return krhost::engine::getParam(block, name);
}

void setVariable(KRRootBD* diagram, const std::string& name, const std::string& value) {
  (diagram ? diagram->state().workspace : baseWorkspace())[name] = Variable{value};
}

void restoreEngineFunctions() {
  // The engine registers all of its functions when "get_param" is missing.
  krhost::eval::unregisterFunction("get_param");
  ensureEvalFunctions();
}

void defineBusType(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& elements) {
  // An earlier definition under the same name is replaced whole. Nested "Bus: ..." names are
  // stored as text and not looked up here, so the nested type may be defined afterwards.
  busTypes()[name] = elements;
}

void defineAliasType(KRRootBD* diagram, const std::string& name, const std::string& base) {
  diagram->state().types.addAlias(name, base);
}

KRBlock* findBlock(const std::string& path) {
  return findBlockByPath(u(path));
}
krGraph* findSystem(const std::string& path) {
  return findSystemGraph(u(path));
}

KRCompBD* compile(KRRootBD* diagram, const std::function<void(KRCompBD*)>& beforeEvents) {
  return compileDiagram(diagram, beforeEvents);
}

void addCompileRegistrar(std::function<void(KRCompBD*)> registrar) {
  compileRegistrars().push_back(std::move(registrar));
}

void setCompileStage(KRRootBD* diagram, int stage) {
  diagram->state().stage = stage;
}
void terminate(KRRootBD* diagram) {
  terminateDiagram(diagram);
}
void setModelSlicerActive(KRRootBD* diagram, bool active) {
  diagram->state().slicerActive = active;
}
void setGraphType(krGraph* graph, int value) {
  graph->state().graphType = value;
}

void setCompiledOutput(KRBlock* block, int output, const std::string& dataType,
                       std::vector<std::int64_t> dims) {
  // Resolved first, so that a bad block or output throws before the diagram's type table can gain
  // an entry.
  CompPort& cp = compiledOutputOf(block, output);
  KRTypeSys::DataTypeTable& types = stateOf(block).diagram->state().types;
  int id = types.findDataType(dataType);
  // A negative id means that the table does not know the name. It is then entered as a bus type,
  // which lets a test name a bus that the diagram has not used yet.
  if (id < 0) id = types.addBusType(dataType);
  cp.dataType = id;
  cp.dims = KrDims(std::move(dims));
}

void setCompiledOutputSampleTime(KRBlock* block, int output, std::uint8_t kind, double period,
                                 double offset) {
  CompPort& cp = compiledOutputOf(block, output);
  CompiledState& cs = compiledStateOf(block);
  // The time is written to the output and then to the inputs it drives. If output 0 drives input 1
  // of another block, that block's inputTs[1] gets the same value. The output index was already
  // checked by compiledOutputOf.
  cp.ts = cs.sampleTime(kind, period, offset);
  // The inputs that it drives see the same time.
  for (krPort* dst : compiledBlockOf(block).outputDests[static_cast<std::size_t>(output)])
    cs.find(dst->getOwner())->inputTs[static_cast<std::size_t>(dst->getIndex())] = cp.ts;
}

void setCompiledInputSampleTime(KRBlock* block, int input, std::uint8_t kind, double period, double offset) {
  CompBlock& cb = compiledBlockOf(block);
  if (input < 0 || input >= static_cast<int>(cb.inputTs.size())) throw std::invalid_argument("no such input");
  // Only this input changes; the output driving it keeps its time. Setting that output's time
  // later overwrites this value, so a test that wants the two to differ sets the output first.
  cb.inputTs[static_cast<std::size_t>(input)] = compiledStateOf(block).sampleTime(kind, period, offset);
}

void setVisitorRefusesBatches(KRCompBD* compiled, bool refuse) {
  compiled->state().refuseBatches = refuse;
}

void setCompiledInactive(KRBlock* block, bool inactive) {
  compiledBlockOf(block).inactive = inactive;
}

void setCompiledPostCompileVirtual(KRBlock* block, std::uint32_t flags) {
  const int t = block->getBlockType();
  const bool systemPort = (t == KRBLK_Inport || t == KRBLK_Outport) && !block->isVirtual();
  // Zero flags pass for every block, so clearing is always allowed. Nonzero flags are refused for
  // a subsystem, and for an Inport or Outport whose isVirtual() is false.
  if (flags != 0 && (block->isSubsystem() || systemPort))
    throw std::invalid_argument(
        "subsystems and the port blocks of nonvirtual systems are never post-compile virtual");
  compiledBlockOf(block).pcvFlags = flags;
  // Set after any accepted call, including one that clears the flags, because the stored flags may
  // have changed.
  compiledStateOf(block).gotoDirty = true;
}

void setCompiledDirectFeedthrough(KRBlock* block, int input, bool feedthrough) {
  CompBlock& cb = compiledBlockOf(block);
  if (input < 0 || input >= static_cast<int>(cb.feedthrough.size()))
    throw std::invalid_argument("no such input");
  cb.feedthrough[static_cast<std::size_t>(input)] = feedthrough;
}

void setCompiledSamplingMode(KRBlock* block, int input, int mode) {
  CompBlock& cb = compiledBlockOf(block);
  if (input < 0 || input >= static_cast<int>(cb.samplingMode.size()))
    throw std::invalid_argument("no such input");
  cb.samplingMode[static_cast<std::size_t>(input)] = mode;
}

void setCompiledBusKind(KRBlock* block, int output, int busKind) {
  compiledOutputOf(block, output).busKind = busKind;
}

void setCompiledSignalIdentifier(KRBlock* block, int output, const std::string& identifier) {
  compiledOutputOf(block, output).origId = u(identifier);
}

void setCompiledRTP(KRBlock* block, const std::string& name, const std::string& dataType,
                    std::vector<std::int64_t> dims, const std::vector<double>& values, bool complex) {
  CompBlock& cb = compiledBlockOf(block);
  // The type must be built in because encode stores the numbers in that type's own form. A
  // negative result rejects other names before the compiled block is changed.
  const int type = builtinTypeOf(stateOf(block).diagram, dataType);
  if (type < 0) throw std::invalid_argument("a run-time parameter has a built-in type, not " + dataType);
  auto rtp = std::make_unique<KrRTPrmAttribs>(
      name, KrPrmDataAttribs(type, complex ? 1 : 0, std::move(dims), encode(type, values)));
  // A parameter of the same name is replaced in place, so the list order stays and the name is not
  // listed twice. Pointers to the replaced attributes must not be kept across this call.
  for (auto& existing : cb.rtps)
    if (existing->getName() == name) return void(existing = std::move(rtp));
  cb.rtps.push_back(std::move(rtp));
}

std::vector<KRBlock*> compiledBlocksOf(const KRCompBD* compiled, const krGraph* graph) {
  // The const_cast is there only to reach the topology for reading. The caller gets a copy of the
  // list, which later changes to the topology do not alter.
  const auto* list = const_cast<KRCompBD*>(compiled)->getTopology()->getHierarchy().blocksOf(graph);
  return list ? *list : std::vector<KRBlock*>{};
}

krPort* compiledSource(const KRCompBD* compiled, const krPort* input) {
  return const_cast<KRCompBD*>(compiled)->getTopology()->getConnectivity().getSrcPort(input);
}

std::string compiledParam(const KRCompBD* compiled, const KRBlock* block, const std::string& name) {
  // Index 0 is a valid parameter; only a negative result means that the name has no index. Such
  // names are read from the edited block, where an unknown one throws.
  const int index = stateOf(block).paramIndex(name);
  if (index >= 0) return compiled->state().paramText(block, index);
  return krhost::engine::getParam(block, name);
}

bool compiledHolds(const KRCompBD* compiled, const KRBlock* block) {
  return compiled->state().find(block) != nullptr;
}

krPort* graphicalSource(const krPort* input) {
  return kruGetGraphicalSourcePort(input);
}

std::vector<krPort*> graphicalDestinations(const krPort* output) {
  // A null port or an input port gives an empty list, not an exception. The test also guards the
  // index below, which counts outputs.
  if (!output || !output->isOutput()) return {};
  return stateOf(output->getOwner()).outputDests[static_cast<std::size_t>(output->getIndex())];
}

}  // namespace krhost::testing

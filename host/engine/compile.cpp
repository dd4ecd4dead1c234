// Compiling a diagram: the compiled overlay is built from the edited diagram (topology,
// compiled data of ports, run-time parameters, sorted block lists) and the compiled-diagram
// events are raised.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_set>

#include "engine/events.h"
#include "engine/state.h"
#include "services/ustring.h"

namespace krhost::engine {
namespace {

// Text made up of blanks alone gives an empty string; only spaces and tabs are stripped, so
// "\tBus: A " becomes "Bus: A".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// Adds one block of the edited diagram (or one the visitor inserted) to the overlay.
CompBlock& registerBlock(CompiledState& cs, KRBlock* block, const krGraph* graph) {
  // The per-port vectors below are sized from the port counts and later indexed by port number
  // without a check, so a block's port count must not change while it is in the overlay.
  CompBlock& cb = cs.blocks[block];
  cb.block = block;
  cb.graph = graph;
  cb.parent = krGraph::GraphGetOwner(graph);
  cb.order = stateOf(block).order;
  cb.view = std::make_unique<KRCompBlock>(block, cs.self);
  cb.listKey = ++cs.nextListKey;
  const int in = block->getNumInputPorts();
  const int out = block->getNumOutputPorts();
  cb.inputSource.assign(static_cast<std::size_t>(in), nullptr);
  cb.outputDests.assign(static_cast<std::size_t>(out), {});
  cb.outputs.assign(static_cast<std::size_t>(out), CompPort{});
  cb.inputTs.assign(static_cast<std::size_t>(in), nullptr);
  cb.feedthrough.assign(static_cast<std::size_t>(in), stateOf(block).type->directFeedthrough);
  cb.samplingMode.assign(static_cast<std::size_t>(in), 0);
  // Bit 0 of these flags is what isMember tests to keep the block out of the sorted lists.
  if (stateOf(block).type->type == KRBLK_SignalSpecification) cb.pcvFlags = 1;
  cs.hierarchy[graph].add(cb.order, block);
  cs.namesByGraph[graph][block->getName()] = block;
  cs.blockList.add(cb.listKey, block);
  cs.gotoDirty = true;
  return cb;
}

/// Root level first, then each subsystem's contents, depth first in creation order. Model
/// references are not entered.
void collect(CompiledState& cs, krGraph* graph) {
  // Naming the key creates the entry, so a graph without blocks still appears in the hierarchy.
  cs.hierarchy[graph];
  // All blocks of this level are registered before any nested graph is entered. With A (a
  // subsystem holding C) and B at the root, the list keys run A, B, C.
  for (KRBlock* block : graph->getBlocks())
    registerBlock(cs, block, graph);
  for (KRBlock* block : graph->getBlocks())
    if (krGraph* innerGraph = get_subsystem_graph_graphical_time(block)) collect(cs, innerGraph);
}

// Replaces the empty connection vectors from registerBlock with copies of the edited diagram's
// lines. It must run before the port data is built, because inputTimes reads inputSource.
void copyLines(CompiledState& cs) {
  for (auto& [block, cb] : cs.blocks) {
    const BlockState& st = stateOf(block);
    cb.inputSource = st.inputSource;
    cb.outputDests = st.outputDests;
  }
}

// ---- Compiled port data ----

class DataBuilder {
 public:
  // A builder serves one pass over an overlay: done_ and busy_ are not cleared, so an output
  // computed once by an instance is not computed again by it. Start a new instance to refresh
  // data.
  explicit DataBuilder(CompiledState& cs) : cs_(cs) {}

  /// The compiled data of every block of the overlay.
  void run() {
    std::vector<const CompBlock*> ordered;
    for (const auto& [block, cb] : cs_.blocks)
      ordered.push_back(&cb);
    // Sorting by creation order makes the result independent of how the block map iterates. This
    // matters on a loop, where the port reached first decides which neighbour is still seen with
    // default data.
    std::sort(ordered.begin(), ordered.end(),
              [](const CompBlock* a, const CompBlock* b) { return a->order < b->order; });
    for (const CompBlock* cb : ordered)
      for (int j = 0; j < cb->block->getNumOutputPorts(); ++j)
        output(cb->block, j);
    // Input times are copied from source outputs, so this pass has to wait until the outputs of
    // all blocks are done.
    for (const CompBlock* cb : ordered)
      inputTimes(*cs_.find(cb->block));
  }

  /// The compiled data of `made`, blocks new to an overlay whose other blocks have theirs, and
  /// again of `fed`, blocks whose inputs changed: they may now pass on what a new block gives.
  /// What lies further on keeps its data.
  void runFor(const std::vector<KRBlock*>& made, const std::vector<KRBlock*>& fed) {
    std::unordered_set<const KRBlock*> pending(made.begin(), made.end());
    pending.insert(fed.begin(), fed.end());
    // The set is a local variable, so the pointer to it has to be cleared before this method
    // returns. While it is set, hasData treats ports of blocks outside the set as finished, which
    // stops the walk from spreading through the rest of the overlay.
    only_ = &pending;
    for (const auto* blocks : {&made, &fed})
      for (KRBlock* block : *blocks)
        for (int j = 0; j < block->getNumOutputPorts(); ++j)
          output(block, j);
    only_ = nullptr;
    for (const auto* blocks : {&made, &fed})
      for (KRBlock* block : *blocks)
        if (CompBlock* cb = cs_.find(block)) inputTimes(*cb);
  }

 private:
  CompiledState& cs_;
  // done_ holds ports whose data is computed; busy_ holds ports that were expanded and wait on the
  // stack for their dependencies. Meeting a busy port again means a loop.
  std::unordered_set<const krPort*> done_, busy_;
  /// When set, the only blocks whose data is made; every other block has its data already.
  const std::unordered_set<const KRBlock*>* only_ = nullptr;

  bool hasData(const krPort* port) const {
    return done_.count(port) || (only_ && !only_->count(port->getOwner()));
  }

  const KRRootBD* diagram() const { return cs_.root; }

  /// The output port whose compiled data a routing block's output repeats; null when none.
  krPort* routedFrom(KRBlock* block, int j) {
    const BlockState& st = stateOf(block);
    // Follows input i to its first actual source. The port field carries more than the index, so
    // it is masked before use as a port number.
    auto actual = [&](const KRBlock* b, int i) -> krPort* {
      const auto srcs = kreGetActSrcs(b, i);
      return srcs.empty() ? nullptr : srcs[0].block->getOutputPort(srcs[0].port & KRE_ACT_SRC_PORT_MASK);
    };
    switch (st.type->type) {
      // Output j of a subsystem repeats whatever drives the input of the matching Outport block
      // inside it.
      case KRBLK_SubSystem: {
        KRBlock* outport = static_cast<SubsystemBlock*>(block)->getOutportBlock(j);
        return outport ? actual(outport, 0) : nullptr;
      }
      case KRBLK_Inport: {
        KRBlock* owner = krGraph::GraphGetOwner(st.graph);
        // Port numbers count from 1 and inputs from 0: an Inport numbered 3 repeats the source of
        // its owner's input 2. A root-level Inport has no owner and routes from nothing.
        return owner ? actual(owner, GetOutputPortNumber(block) - 1) : nullptr;
      }
      case KRBLK_From: {
        KRBlock* gotoBlock = findGoto(cs_, st.param("GotoTag"));
        return gotoBlock ? actual(gotoBlock, 0) : nullptr;
      }
      // The shadow repeats the root Inport with the same number, counted from 1. A number outside
      // the list yields null, and the output then falls back to the block's own data or the
      // defaults.
      case KRBLK_InportShadow: {
        const auto& inports = cs_.root->getRootGraph()->state().inports;
        const int number = GetOutputPortNumber(block);
        if (number < 1 || number > static_cast<int>(inports.size())) return nullptr;
        return inports[static_cast<std::size_t>(number - 1)]->getOutputPort(0);
      }
      default:
        // Other blocks are treated as if they passed on their first input. This is how types,
        // dimensions and signal names are inherited along ordinary chains.
        return block->getNumInputPorts() > 0 ? actual(block, 0) : nullptr;
    }
  }

  /// The memory that a data-store access names: the nearest enclosing system's memory.
  KRBlock* memoryOf(const KRBlock* access) {
    const std::string& name = stateOf(access).param("DataStoreName");
    // The search climbs from the access's own graph through the owners and ends at the graph that
    // has no owner. A memory in an inner system therefore hides one of the same name further out.
    for (const krGraph* g = access->getGraph(); g;) {
      for (KRBlock* b : g->getBlocks())
        if (b->getBlockType() == KRBLK_DataStoreMemory && stateOf(b).param("DataStoreName") == name) return b;
      const KRBlock* owner = krGraph::GraphGetOwner(g);
      g = owner ? owner->getGraph() : nullptr;
    }
    return nullptr;
  }

  // Text such as "Bus:  Sig" is registered as the bus type "Sig"; other text is looked up in the
  // diagram's type table. A negative result tells setDataType to inherit instead.
  int typeOfText(const std::string& text) {
    const std::string t = trimmed(text);
    constexpr std::string_view bus = "Bus: ";
    if (t.compare(0, bus.size(), bus) == 0)
      return cs_.root->state().types.addBusType(trimmed(t.substr(bus.size())));
    return cs_.root->getDataTypeTable()->findDataType(t);
  }

  /// The dimensions of a constant's value: a row or column read as one-dimensional when
  /// `vectorAs1D` ("VectorParams1D" on), else as written; a scalar is always one element.
  static KrDims dimsOf(const NumericValue& v, bool vectorAs1D) {
    // With `vectorAs1D`, a 1-by-4 row becomes {4}; without it, it stays {1, 4}. A 1-by-1 value
    // becomes {1} either way.
    const bool vector = v.dims.size() == 2 && (v.dims[0] == 1 || v.dims[1] == 1);
    if (vector && (vectorAs1D || v.dims[0] * v.dims[1] == 1)) return KrDims({v.dims[0] * v.dims[1]});
    return KrDims(v.dims);
  }

  // Null means that the block has no time of its own and must inherit one. That covers a missing
  // parameter, text that cannot be evaluated, an empty value and -1. A value of [0.1 0.02] gives a
  // discrete time with period 0.1 and offset 0.02; a single value gets offset 0.
  const KrSampleTime* ownTime(const BlockState& st) {
    if (st.paramIndex("SampleTime") < 0) return nullptr;
    const std::string text = trimmed(st.param("SampleTime"));
    if (text == "inf" || text == "Inf") return cs_.sampleTime(KrSampleTime::KIND_CONSTANT, INFINITY, 0.0);
    NumericValue v;
    if (!evaluate(diagram(), text, v) || v.values.empty()) return nullptr;
    if (v.values[0] == -1.0) return nullptr;  // inherited
    if (v.values[0] == 0.0) return cs_.sampleTime(KrSampleTime::KIND_CONTINUOUS, 0.0, 0.0);
    if (std::isinf(v.values[0])) return cs_.sampleTime(KrSampleTime::KIND_CONSTANT, INFINITY, 0.0);
    return cs_.sampleTime(KrSampleTime::KIND_DISCRETE, v.values[0], v.values.size() > 1 ? v.values[1] : 0.0);
  }

  /// The compiled data of an output as far as it is known (a loop sees the defaults).
  CompPort& peek(const KRBlock* block, int j) {
    // The block must be in the overlay, since the lookup result is used without a test. Callers
    // that may hold a block outside it check with find first.
    return cs_.find(block)->outputs[static_cast<std::size_t>(j)];
  }

  /// The outputs whose data an output's data is made from.
  std::vector<krPort*> dependencies(krPort* port) {
    KRBlock* block = port->getOwner();
    std::vector<krPort*> deps;
    // A routed source outside the overlay is left out, matching the test in compute, which then
    // works without an `in`.
    if (krPort* from = routedFrom(block, port->getIndex()); from && cs_.find(from->getOwner()))
      deps.push_back(from);
    for (int i = 0; i < block->getNumInputPorts(); ++i) {
      const auto srcs = kreGetActSrcs(block, i);
      if (!srcs.empty()) deps.push_back(srcs[0].block->getOutputPort(srcs[0].port & KRE_ACT_SRC_PORT_MASK));
    }
    return deps;
  }

  /// Makes the data of an output after the data it depends on, without recursion, so that long
  /// chains made in any order need no deep stack.
  void output(KRBlock* block, int j) {
    // The flag tells the two visits to a port apart: the first pushes its dependencies, the second
    // computes it. For a chain A to B to C, asking for C stacks C, B, A and then computes A, B, C.
    std::vector<std::pair<krPort*, bool>> stack{{block->getOutputPort(j), false}};
    while (!stack.empty()) {
      auto& [port, expanded] = stack.back();
      // The port is copied out because pushing dependencies can reallocate the stack and leave the
      // references above dangling. For the same reason `expanded` is set before anything is
      // pushed.
      krPort* current = port;
      // A port can be stacked twice when two others depend on it; by the time the second entry
      // surfaces, its data is done and the entry is dropped.
      if (hasData(current)) {
        stack.pop_back();
        continue;
      }
      if (!expanded) {
        expanded = true;
        busy_.insert(current);
        // Skipping busy ports is what ends the walk on a loop. The port that closes the loop is
        // computed with the default data of the one still waiting.
        for (krPort* dep : dependencies(current))
          if (!hasData(dep) && !busy_.count(dep)) stack.emplace_back(dep, false);
        continue;
      }
      compute(current->getOwner(), current->getIndex());
      busy_.erase(current);
      done_.insert(current);
      stack.pop_back();
    }
  }

  void compute(KRBlock* block, int j) {
    CompPort& cp = peek(block, j);
    const BlockState& st = stateOf(block);
    krPort* from = routedFrom(block, j);
    const CompPort* in = nullptr;
    if (from && cs_.find(from->getOwner())) in = &peek(from->getOwner(), from->getIndex());
    setDataType(cp, block, st, in);
    setDims(cp, st, in);
    setSampleTime(cp, block, st, in);
    setHierarchy(cp, block, block->getOutputPort(j), st, in);
  }

  /// The block's own type text, else the routed or first input's type, else double.
  void setDataType(CompPort& cp, KRBlock* block, const BlockState& st, const CompPort* in) {
    int type = -1;
    // A data-store read takes its type from the memory it names, and its own type text is not
    // consulted. If there is no such memory, the general fallback below applies.
    if (st.type->type == KRBLK_DataStoreRead) {
      if (KRBlock* memory = memoryOf(block)) type = typeOfText(stateOf(memory).param("OutDataTypeStr"));
    } else if (st.paramIndex("OutDataTypeStr") >= 0) {
      type = typeOfText(st.param("OutDataTypeStr"));
    }
    cp.dataType = type >= 0 ? type : in ? in->dataType : KRTypeSys::KR_DTYPE_DOUBLE;
  }

  /// A constant's value, else the block's own port dimensions, else the routed input's.
  void setDims(CompPort& cp, const BlockState& st, const CompPort* in) {
    NumericValue v;
    if (st.type->type == KRBLK_Constant && evaluate(diagram(), st.param("Value"), v)) {
      cp.dims = dimsOf(v, st.param("VectorParams1D") == "on");
    } else if (st.paramIndex("PortDimensions") >= 0 && evaluate(diagram(), st.param("PortDimensions"), v) &&
               !v.values.empty() && v.values[0] > 0) {
      std::vector<std::int64_t> sizes;
      for (double d : v.values)
        sizes.push_back(static_cast<std::int64_t>(d));
      cp.dims = KrDims(sizes);
    } else if (in && st.type->type != KRBLK_BusCreator) {
      cp.dims = in->dims;
    }
  }

  /// The block's own sample time, else the routed or first driven input's, else the base rate.
  void setSampleTime(CompPort& cp, KRBlock* block, const BlockState& st, const CompPort* in) {
    cp.ts = ownTime(st);
    if (cp.ts) return;
    // The loop goes past unconnected inputs and past sources whose time is still unknown, as can
    // happen on a loop. `in` is consulted when no input gives a time, for instance for blocks
    // without inputs. The pointer is copied, so the ports share one sample-time object.
    for (int i = 0; !cp.ts && i < block->getNumInputPorts(); ++i) {
      const auto srcs = kreGetActSrcs(block, i);
      if (!srcs.empty()) cp.ts = peek(srcs[0].block, srcs[0].port & KRE_ACT_SRC_PORT_MASK).ts;
    }
    if (!cp.ts && in) cp.ts = in->ts;
    if (!cp.ts) cp.ts = cs_.sampleTime(KrSampleTime::KIND_DISCRETE, 1.0, 0.0);
  }

  /// A bus creator's children are its inputs' signals; routing blocks repeat what they route.
  /// A named signal gives its name to the bus it carries.
  void setHierarchy(CompPort& cp, KRBlock* block, const krPort* port, const BlockState& st,
                    const CompPort* in) {
    const KrUString* name = port->getSignalName();
    if (st.type->type == KRBLK_BusCreator) {
      cp.hier = KrSigHierInfo(name ? *name : KrUString());
      for (int i = 0; i < block->getNumInputPorts(); ++i) {
        const auto srcs = kreGetActSrcs(block, i);
        if (srcs.empty()) {
          // An unconnected input still adds a child, so child index and input index stay equal:
          // the second input appears as "signal2".
          cp.hier.addChild(KrSigHierInfo(u"signal" + krsvToUString(std::to_string(i + 1))));
          continue;
        }
        KrSigHierInfo child = peek(srcs[0].block, srcs[0].port & KRE_ACT_SRC_PORT_MASK).hier;
        if (child.getSignalName().empty())
          child = KrSigHierInfo(u"signal" + krsvToUString(std::to_string(i + 1)));
        cp.hier.addChild(std::move(child));
      }
      cp.busKind = st.param("NonVirtualBus") == "on" ? KR_BUS_NONVIRTUAL : KR_BUS_VIRTUAL;
    } else if (in && in->hier.getNumChildren() > 0 && st.type->type != KRBLK_BusSelector) {
      cp.hier = in->hier;
      cp.busKind = in->busKind;
    } else {
      // The line's own name wins, then the name passed on by the routed source, then an empty
      // name.
      cp.hier = KrSigHierInfo(name ? *name : in ? in->hier.getSignalName() : KrUString());
    }
    if (name && !name->empty() && cp.hier.getNumChildren() > 0) {
      // Renaming builds a new root and copies the children under it. A bus with children a and b
      // on a line named "drive" becomes "drive" with a and b, while the source's own tree stays
      // unchanged.
      KrSigHierInfo renamed(*name);
      for (int c = 0; c < cp.hier.getNumChildren(); ++c)
        renamed.addChild(*cp.hier.getChild(c));
      cp.hier = std::move(renamed);
    }
  }

  // Uses the directly connected source port. An input that is unconnected, or fed from outside the
  // overlay, gets null. inputTs must be as long as inputSource.
  void inputTimes(CompBlock& cb) {
    for (std::size_t i = 0; i < cb.inputSource.size(); ++i) {
      const krPort* src = cb.inputSource[i];
      const CompBlock* sb = src ? cs_.find(src->getOwner()) : nullptr;
      cb.inputTs[i] = sb ? sb->outputs[static_cast<std::size_t>(src->getIndex())].ts : nullptr;
    }
  }
};

// ---- Run-time parameters ----

/// (parameter, the parameter whose text gives its data type) for each type.
std::vector<std::pair<std::string, std::string>> runTimeParams(const BlockState& st) {
  // An empty second name means that no type text exists; buildRuntimeParams then stores the values
  // as double.
  switch (st.type->type) {
    case KRBLK_Constant:
      return {{"Value", "OutDataTypeStr"}};
    case KRBLK_Gain:
      return {{"Gain", "ParamDataTypeStr"}};
    case KRBLK_UnitDelay:
      return {{"InitialCondition", ""}};
    case KRBLK_Delay:
      return {{"DelayLength", ""}, {"InitialCondition", ""}};
    case KRBLK_Switch:
      return {{"Threshold", ""}};
    case KRBLK_DataStoreMemory:
      return {{"InitialValue", ""}};
    case KRBLK_Interpolation:
      return {{"Table", "TableDataTypeStr"}};
    case KRBLK_PreLookup:
      return {{"BreakpointsData", "BreakpointDataTypeStr"},
              {"BreakpointsFirstPoint", "BreakpointDataTypeStr"},
              {"BreakpointsSpacing", "BreakpointDataTypeStr"}};
    case KRBLK_Lookup: {
      std::vector<std::pair<std::string, std::string>> list = {{"Table", "TableDataTypeStr"}};
      // Text that is not a number reads as 0 and is raised to one dimension. With two dimensions
      // the list has eleven entries: the table and five breakpoint parameters for each dimension.
      const int dims =
          std::clamp(std::atoi(st.param("NumberOfTableDimensions").c_str()), 1, kLookupTableDimensions);
      for (int k = 1; k <= dims; ++k) {
        const std::string d = "BreakpointsForDimension" + std::to_string(k);
        for (const char* suffix : {"", "FirstPoint", "Spacing", "Min", "Max"})
          list.emplace_back(d + suffix, d + "DataTypeStr");
      }
      return list;
    }
    default:
      return {};
  }
}

void buildRuntimeParams(CompiledState& cs, CompBlock& cb) {
  const BlockState& st = stateOf(cb.block);
  // Clearing first lets the parameters be rebuilt for a block that already has some; pointers to
  // the old ones become invalid.
  cb.rtps.clear();
  for (const auto& [name, typeParam] : runTimeParams(st)) {
    NumericValue v;
    // Parameters that cannot be evaluated or are empty are left out, so the position in rtps need
    // not match the position in the list above. Look entries up by name.
    if (!evaluate(cs.root, st.param(name), v) || v.values.empty()) continue;
    // A type that does not resolve to a built-in one is stored as double, because encode needs a
    // built-in target.
    int type = typeParam.empty() ? -1 : builtinTypeOf(cs.root, st.param(typeParam));
    if (type < 0) type = KRTypeSys::KR_DTYPE_DOUBLE;
    cb.rtps.push_back(
        std::make_unique<KrRTPrmAttribs>(name, KrPrmDataAttribs(type, 0, v.dims, encode(type, v.values))));
  }
}

// ---- Sorted block lists ----

bool isMember(const CompiledState& cs, const KRBlock* block) {
  const CompBlock* cb = cs.find(block);
  if (!cb) return false;
  const int t = block->getBlockType();
  if (t == KRBLK_Goto || t == KRBLK_From) return false;
  if (block->isVirtual()) return false;  // virtual subsystems and their port blocks
  return (cb->pcvFlags & 3u) == 0;
}

// Flattens virtual subsystems into the enclosing system, at any depth. A subsystem of another kind
// is entered as one member, and its contents are left to its own sorted list.
void collectMembers(const CompiledState& cs, const krGraph* graph, std::vector<KRBlock*>& out) {
  auto it = cs.hierarchy.find(graph);
  if (it == cs.hierarchy.end()) return;
  for (KRBlock* block : it->second.view()) {
    if (isMember(cs, block)) out.push_back(block);
    if (block->isSubsystem() && static_cast<SubsystemBlock*>(block)->getSubsystemType() == KR_SS_VIRTUAL)
      collectMembers(cs, get_subsystem_graph_graphical_time(block), out);
  }
}

}  // namespace

void resortSystem(CompiledState& cs, const krGraph* graph) {
  // A graph inside a virtual subsystem has no list of its own, so the work is done for the system
  // graph that it belongs to.
  const krGraph* system = systemGraphOf(graph);
  std::vector<KRBlock*> members;
  collectMembers(cs, system, members);
  std::unordered_map<const KRBlock*, std::size_t> index;
  for (std::size_t i = 0; i < members.size(); ++i)
    index[members[i]] = i;
  // next[j] lists the members that must come after member j, and pending[i] counts the inputs of
  // member i whose sources are not placed yet.
  std::vector<std::vector<std::size_t>> next(members.size());
  std::vector<int> pending(members.size(), 0);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const CompBlock& cb = *cs.find(members[i]);
    for (int in = 0; in < members[i]->getNumInputPorts(); ++in) {
      // An input without direct feedthrough sets no order: the block may run before its source.
      // This is what lets a feedback path through such a block be sorted.
      if (!cb.feedthrough[static_cast<std::size_t>(in)]) continue;
      const auto srcs = kreGetActSrcs(members[i], in);
      if (srcs.empty()) continue;
      auto it = index.find(srcs[0].block);
      // Sources outside this system set no order here. An edge from a block to itself is dropped
      // too, since its count could otherwise not reach zero by itself.
      if (it == index.end() || it->second == i) continue;
      // Two inputs fed by the same source add two edges and two counts, which cancel out again
      // when that source is placed.
      next[it->second].push_back(i);
      ++pending[i];
    }
  }
  // Kahn's order; among ready blocks the earliest created goes first. Blocks on a loop follow in
  // creation order.
  auto later = [&](std::size_t a, std::size_t b) {
    // The comparison is reversed because a priority queue gives out its largest element first;
    // this way the lowest creation order is on top.
    return cs.find(members[a])->order > cs.find(members[b])->order;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> ready(later);
  for (std::size_t i = 0; i < members.size(); ++i)
    if (pending[i] == 0) ready.push(i);
  std::vector<KRBlock*> sorted;
  std::vector<bool> placed(members.size(), false);
  while (sorted.size() < members.size()) {
    // Nothing ready while blocks remain means that a loop blocks progress, so the earliest created
    // unplaced block is forced in. If A and B feed each other and A is older, A is placed, B's
    // count drops to 0 and B follows. B then takes A's count to -1, so A is not queued again.
    if (ready.empty()) {
      std::size_t first = members.size();
      for (std::size_t i = 0; i < members.size(); ++i)
        if (!placed[i] && (first == members.size() || later(first, i))) first = i;
      pending[first] = 0;
      ready.push(first);
    }
    const std::size_t i = ready.top();
    ready.pop();
    if (placed[i]) continue;
    placed[i] = true;
    sorted.push_back(members[i]);
    for (std::size_t k : next[i])
      if (--pending[k] == 0 && !placed[k]) ready.push(k);
  }
  CompSystem& sys = cs.systems[system];
  // The info object is made once and kept over later sorts, so pointers to it survive a resort;
  // the sorted list is replaced.
  if (!sys.info) sys.info = std::make_unique<bdCompInfo>(system, cs.self);
  sys.sorted = std::move(sorted);
}

// First of two steps for a block joining an existing overlay: register it here, connect the batch,
// then call compileAddedBlocks. Neither step sorts, so the affected system needs a resortSystem
// call as well.
void addCompiledBlock(CompiledState& cs, KRBlock* block, const krGraph* graph) {
  CompBlock& cb = registerBlock(cs, block, graph);
  // Until its batch is connected, its compiled data cannot be made.
  cb.noPortInfo = true;
  for (auto& ts : cb.inputTs)
    ts = nullptr;
}

void compileAddedBlocks(CompiledState& cs, const std::vector<KRBlock*>& made,
                        const std::vector<KRBlock*>& fed) {
  // Port data for the whole batch comes first, since new blocks may feed one another. Run-time
  // parameters are rebuilt for `made` alone, as the blocks in `fed` had a change of inputs and not
  // of parameters.
  DataBuilder(cs).runFor(made, fed);
  for (KRBlock* block : made) {
    CompBlock& cb = *cs.find(block);
    buildRuntimeParams(cs, cb);
    cb.noPortInfo = false;
  }
}

int builtinTypeOf(const KRRootBD* diagram, const std::string& text) {
  const KRTypeSys::DataTypeTable* table = diagram ? diagram->getDataTypeTable() : nullptr;
  // Stands in when there is no diagram or it has no type table, so that built-in names still
  // resolve.
  static const KRTypeSys::DataTypeTable builtins;
  if (!table) table = &builtins;
  // Aliases are followed to their base type, so an alias of a built-in type counts as built-in.
  // Anything else, a bus for example, yields -1.
  const int id = table->getDataTypeAliasedThruTo(table->findDataType(trimmed(text)));
  return id >= 0 && id < KRTypeSys::KR_DTYPE_NUM_BUILTIN ? id : -1;
}

// Converts the doubles into a packed array of the target type: three values of a two-byte type
// give six bytes. `builtinType` must be a built-in id.
std::vector<std::uint8_t> encode(int builtinType, const std::vector<double>& values) {
  std::vector<std::uint8_t> bytes(values.size() * krDataTypeSize(builtinType));
  krsv::DiagnosticPtr d = utKrDtypeConvFcn(nullptr, builtinType, bytes.data(), KRTypeSys::KR_DTYPE_DOUBLE,
                                           values.data(), values.size());
  (void)d;  // built-in types always convert
  return bytes;
}

std::vector<std::function<void(KRCompBD*)>>& compileRegistrars() {
  // A function-local static is constructed on the first call, so registrars can be added from
  // static initializers in other source files, whatever their order.
  static std::vector<std::function<void(KRCompBD*)>> registrars;
  return registrars;
}

KRCompBD* compileDiagram(KRRootBD* diagram, const std::function<void(KRCompBD*)>& beforeEvents) {
  // Any earlier overlay is destroyed first, so pointers into it, including KRCompBD and block
  // views, must not be kept across a compile.
  terminateDiagram(diagram);
  DiagramState& ds = diagram->state();
  // The overlay is the diagram's compiled diagram while it is built: compiled sources read it.
  ds.compiled = std::make_unique<KRCompBD>(diagram);
  CompiledState& cs = ds.compiled->state();
  // The order of the steps matters: blocks must be registered before lines are copied, and port
  // data follows lines.
  collect(cs, diagram->getRootGraph());
  copyLines(cs);
  DataBuilder(cs).run();
  for (auto& [block, cb] : cs.blocks)
    buildRuntimeParams(cs, cb);
  resortSystem(cs, diagram->getRootGraph());
  // Each non-virtual subsystem gets its own sorted list. Virtual ones are skipped because their
  // blocks are already in the list of the system around them.
  for (auto& [block, cb] : cs.blocks)
    if (block->isSubsystem() && !block->isVirtual())
      resortSystem(cs, get_subsystem_graph_graphical_time(block));
  // The stage is set before registrars, `beforeEvents` and listeners run, so they see a compiled
  // diagram.
  ds.stage = KR_STAGE_COMPILED;
  KRCompBD* result = ds.compiled.get();
  for (const auto& registrar : compileRegistrars())
    registrar(result);
  if (beforeEvents) beforeEvents(result);
  for (int event : {krplugin::COMPBD_POST_BLOCK_SORTING, krplugin::COMPBD_POST_COMP_BLOCK,
                    krplugin::COMPBD_POST_COMPILE}) {
    // `result` is merely compared here, as it may already point to a destroyed overlay. The check
    // runs before each event, so the remaining ones are not raised on it.
    if (ds.compiled.get() != result) break;  // a listener terminated the diagram
    raiseCompiled(result, event);
  }
  // Returns what the diagram holds now: null if a listener terminated it, so callers must test the
  // result.
  return ds.compiled.get();
}

// Destroys the overlay and everything it owns. On a diagram that is not compiled it does no more
// than set the stage to 0.
void terminateDiagram(KRRootBD* diagram) {
  DiagramState& ds = diagram->state();
  ds.compiled.reset();
  ds.stage = 0;
}

}  // namespace krhost::engine

using namespace krhost::engine;

const KrPrmDataAttribs* KRRootBlock::getGrEDPAttribs(int code) const {
  const int t = state_->type->type;
  if (code != 221 || (t != KRBLK_Lookup && t != KRBLK_Interpolation)) return nullptr;
  const std::string& text = state_->param("Table");
  // The table is evaluated on first use and again when the parameter text differs from the text it
  // was built from. The block owns the result, so a returned pointer is valid until such a
  // rebuild.
  if (!state_->tableData || state_->tableDataText != text) {
    NumericValue v;
    // On failure the cached table and its text stay as they were, so the next call tries the
    // evaluation again.
    if (!evaluate(state_->diagram, text, v)) return nullptr;
    state_->tableData = std::make_unique<KrPrmDataAttribs>(KRTypeSys::KR_DTYPE_DOUBLE, 0, v.dims,
                                                           encode(KRTypeSys::KR_DTYPE_DOUBLE, v.values));
    state_->tableDataText = text;
  }
  return state_->tableData.get();
}

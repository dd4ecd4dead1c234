// The engine-command visitor: it collects a batch of records, checks the whole batch against a
// draft of the compiled overlay, and only then commits it, so that a bad batch changes nothing.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/engine_commands.h"
#include "engine/state.h"
#include "services/krsv.h"
#include "services/ustring.h"

using namespace krhost::engine;

namespace krQorToEngine {
namespace {

enum class Kind : std::uint8_t {
  Label,
  Insert,
  Remove,
  SetEnum,
  SetStr,
  Connect,
  Disconnect,
  CopySig,
  PortRepl,
  BlkRepl
};

/// A copy of one record of the batch, with its place in the batch (from 1). The handle and the
/// texts of the few kinds that have them stand apart, at `extra` in the batch's extras.
struct Rec {
  Kind kind = Kind::Label;
  bool flag = false;
  int a = 0, b = 0, c = 0, d = 0;
  std::uint32_t position = 0;
  std::uint32_t extra = 0;
};

/// The handle and the texts of a label, an insertion or a text setting. Its two texts stand one
/// after the other in the batch's text buffer, from `text`, so that a long batch holds no string
/// per record.
struct Extra {
  double handle = -1.0;
  std::size_t text = 0, size1 = 0, size2 = 0;
};

/// Whether the first pass of the check takes records of `kind`: labels, insertions and
/// parameter settings, which the commit no longer needs. Only these have extras.
bool isSetup(Kind kind) {
  return kind == Kind::Label || kind == Kind::Insert || kind == Kind::SetEnum || kind == Kind::SetStr;
}

[[noreturn]] void refuse(const char* key, const std::string& what) {
  krsvThrowIExceptionFromDiagnostic(krsvCreateDiagnostic(krsv::BaseMsgID("krhost:engine", key), what),
                                    nullptr);
}

/// A block of the draft: one the overlay holds, or a new one (its index in the batch).
struct Ref {
  KRBlock* block = nullptr;
  int fresh = -1;
  bool operator==(const Ref& other) const { return block == other.block && fresh == other.fresh; }
};

struct PortRef {
  Ref ref;
  int index = -1;
  bool operator==(const PortRef& other) const { return ref == other.ref && index == other.index; }
};

/// The draft is hashed: a long batch looks its blocks and lines up on nearly every record, and
/// nothing walks them in an order that shows.
struct RefHash {
  std::size_t operator()(const Ref& ref) const {
    return std::hash<const void*>()(ref.block) ^ (std::hash<int>()(ref.fresh) * 0x9e3779b97f4a7c15ULL);
  }
};

struct PortRefHash {
  std::size_t operator()(const PortRef& port) const {
    return RefHash()(port.ref) ^ (std::hash<int>()(port.index) * 0xc2b2ae3d27d4eb4fULL);
  }
};

struct Fresh {
  int label = 0;
  std::string name;
  const BlockTypeInfo* type = nullptr;
  krGraph* graph = nullptr;
  ParamValues params;
  std::string priority;
  int numInputs = 0, numOutputs = 0;
};

/// Sets a parameter by index through `put(index, value)`, with the data type name that follows
/// its text.
template <class Put>
void setIndexed(const BlockTypeInfo* type, int index, std::string_view value, Put&& put) {
  put(index, value);
  const std::string& name = type->params[static_cast<std::size_t>(index)].name;
  constexpr std::string_view str = "DataTypeStr";
  if (name.size() > str.size() && name.compare(name.size() - str.size(), str.size(), str) == 0) {
    const int follower = type->paramIndex(name.substr(0, name.size() - str.size()) + "DataTypeName");
    if (follower >= 0) put(follower, value);
  }
}

}  // namespace

struct EngineCommandVisitor::Impl {
  KRCompBD* compiled;
  CompiledState& cs;
  std::map<int, KRBlock*> labels;
  std::map<int, KRBlock*> inserted;
  std::vector<Replacement> replacements;
  /// The records of the batch, those of the first pass apart from the rest, each in batch
  /// order; deques, so that a long batch grows without moving its records.
  std::deque<Rec> setup;
  std::deque<Rec> edits;
  std::deque<Extra> extras;
  /// The texts of the batch's records, each record's two together.
  std::string texts;
  /// The records added to the batch so far.
  std::uint32_t recordCount = 0;

  explicit Impl(KRCompBD* c) : compiled(c), cs(c->state()) {}

  /// Adds a record to the batch, its texts to the text buffer.
  void add(Kind kind, int a, int b = 0, int c = 0, int d = 0, bool flag = false, std::string_view text1 = {},
           std::string_view text2 = {}, double handle = -1.0) {
    Rec r{kind, flag, a, b, c, d, ++recordCount, 0};
    if (!isSetup(kind)) {
      edits.push_back(r);
      return;
    }
    r.extra = static_cast<std::uint32_t>(extras.size());
    extras.push_back(Extra{handle, texts.size(), text1.size(), text2.size()});
    texts.append(text1).append(text2);
    setup.push_back(r);
  }

  double handle(const Rec& r) const { return extras[r.extra].handle; }
  std::string_view text1(const Rec& r) const {
    const Extra& e = extras[r.extra];
    return std::string_view(texts).substr(e.text, e.size1);
  }
  std::string_view text2(const Rec& r) const {
    const Extra& e = extras[r.extra];
    return std::string_view(texts).substr(e.text + e.size1, e.size2);
  }

  /// Drops the records of the first pass, their extras and texts, and the memory that held them.
  void dropSetup() {
    std::deque<Rec>().swap(setup);
    std::deque<Extra>().swap(extras);
    std::string().swap(texts);
  }

  /// Drops the records of the batch, and the memory that held them.
  void dropBatch() {
    dropSetup();
    std::deque<Rec>().swap(edits);
    recordCount = 0;
  }

  // ---- The draft of one batch ----
  /// A label's block in the draft and the record that bound it (-1 for earlier batches).
  struct Bound {
    Ref ref;
    long at = -1;
  };
  /// Hashed: the batch looks labels up on nearly every record; nothing walks it in order.
  std::unordered_map<int, Bound> draftLabels;
  /// The record being checked.
  long position = 0;
  std::vector<Fresh> fresh;
  std::map<KRBlock*, std::map<int, std::string>> existingParams;
  std::unordered_map<PortRef, std::optional<PortRef>, PortRefHash> draftSources;
  /// The inputs that each output drives in `draftSources`, so that removing a block finds them
  /// without a walk over the whole draft.
  std::unordered_map<PortRef, std::vector<PortRef>, PortRefHash> draftDests;
  std::unordered_set<Ref, RefHash> removed;

  /// Records the draft source of an input (none: the input is undriven in the draft).
  void setDraftSource(const PortRef& input, std::optional<PortRef> source) {
    std::optional<PortRef>& entry = draftSources[input];
    if (entry) std::erase(draftDests[*entry], input);
    entry = source;
    if (source) draftDests[*source].push_back(input);
  }

  /// Drops the draft's lines, which only the check reads.
  void dropDraftLines() {
    draftSources.clear();
    draftDests.clear();
  }

  void clearDraft() {
    draftLabels.clear();
    fresh.clear();
    existingParams.clear();
    dropDraftLines();
    removed.clear();
  }

  /// The block that a path names: of the ways to read it, the first that names a block.
  KRBlock* resolvePath(std::string_view path) const {
    for (const auto& names : pathReadings(krsvToUString(path)))
      if (KRBlock* block = resolveNames(names)) return block;
    return nullptr;
  }

  KRBlock* resolveNames(const std::vector<KrUString>& names) const {
    if (names.size() < 2 || blankControlChars(names[0]) != blankControlChars(cs.root->getName()))
      return nullptr;
    const krGraph* graph = cs.root->getRootGraph();
    KRBlock* block = nullptr;
    for (std::size_t i = 1; i < names.size(); ++i) {
      if (i > 1) {
        graph = get_subsystem_graph_graphical_time(block);
        if (!graph) return nullptr;
      }
      auto g = cs.namesByGraph.find(graph);
      if (g == cs.namesByGraph.end()) return nullptr;
      auto it = g->second.find(names[i]);
      block = it != g->second.end() ? it->second : nullptr;
      if (!block) {
        const KrUString wanted = blankControlChars(names[i]);
        for (const auto& [name, b] : g->second)
          if (blankControlChars(name) == wanted && (!block || stateOf(b).order < stateOf(block).order))
            block = b;
      }
      if (!block) return nullptr;
    }
    return block;
  }

  Ref lookup(int label) const {
    auto it = draftLabels.find(label);
    if (it == draftLabels.end() || it->second.at >= position)
      refuse("UnboundLabel", "label " + std::to_string(label) + " is used before it is bound");
    return it->second.ref;
  }

  Ref live(int label) const {
    Ref ref = lookup(label);
    if (removed.count(ref))
      refuse("UnknownBlock", "label " + std::to_string(label) + " names a removed block");
    return ref;
  }

  void bind(int label, Ref ref) {
    if (!draftLabels.try_emplace(label, Bound{ref, position}).second)
      refuse("LabelBound", "label " + std::to_string(label) + " is bound already");
  }

  const BlockTypeInfo* typeOf(Ref ref) const {
    return ref.block ? stateOf(ref.block).type : fresh[static_cast<std::size_t>(ref.fresh)].type;
  }

  int numInputs(Ref ref) const {
    return ref.block ? ref.block->getNumInputPorts() : fresh[static_cast<std::size_t>(ref.fresh)].numInputs;
  }
  int numOutputs(Ref ref) const {
    return ref.block ? ref.block->getNumOutputPorts() : fresh[static_cast<std::size_t>(ref.fresh)].numOutputs;
  }

  std::optional<PortRef> sourceOf(const PortRef& input) const {
    auto it = draftSources.find(input);
    if (it != draftSources.end()) return it->second;
    if (!input.ref.block) return std::nullopt;
    const CompBlock* cb = cs.find(input.ref.block);
    krPort* src = cb ? cb->inputSource[static_cast<std::size_t>(input.index)] : nullptr;
    if (!src) return std::nullopt;
    return PortRef{Ref{src->getOwner(), -1}, src->getIndex()};
  }

  void checkPort(Ref ref, int index, bool input, int label) const {
    const int count = input ? numInputs(ref) : numOutputs(ref);
    if (index < 0 || index >= count)
      refuse("UnknownPort", std::string(input ? "input " : "output ") + std::to_string(index) + " of label " +
                                std::to_string(label) + " does not exist");
  }

  /// The output and the input that a line record names, after checking that both exist.
  std::pair<PortRef, PortRef> lineEnds(const Rec& r) const {
    const Ref src = live(r.a), dst = live(r.c);
    checkPort(src, r.b, false, r.a);
    checkPort(dst, r.d, true, r.c);
    return {PortRef{src, r.b}, PortRef{dst, r.d}};
  }

  void setParam(const Rec& r, bool isEnum) {
    const Ref ref = lookup(r.a);
    const BlockTypeInfo* type = typeOf(ref);
    if (r.b < 0 || r.b >= static_cast<int>(type->params.size()))
      refuse("UnknownParameter", type->name + " has no parameter " + std::to_string(r.b));
    const ParamSpec& spec = type->params[static_cast<std::size_t>(r.b)];
    const auto& attrs = spec.attributes;
    if (std::find(attrs.begin(), attrs.end(), PRM_ATTR_HIDDEN) != attrs.end())
      refuse("UnknownParameter", type->name + " has no parameter " + std::to_string(r.b));
    std::string_view value;
    if (isEnum) {
      if (spec.dataClass == PRM_ON_OFF && (r.c == 0 || r.c == 1)) {
        value = r.c ? "on" : "off";
      } else if (spec.dataClass == PRM_ENUM && r.c >= 0 && r.c < static_cast<int>(spec.choices.size())) {
        value = spec.choices[static_cast<std::size_t>(r.c)];
      } else {
        refuse("BadParameterValue", std::to_string(r.c) + " is no value of " + spec.name);
      }
    } else {
      if (spec.dataClass != PRM_TEXT) refuse("BadParameterValue", spec.name + " is not a text parameter");
      value = text1(r);
    }
    if (ref.block) {
      std::map<int, std::string>& changes = existingParams[ref.block];
      setIndexed(type, r.b, value, [&](int index, std::string_view text) { changes[index] = text; });
    } else {
      // A new block is bound by its insertion, which comes first and gives it the defaults:
      // the change is written in place, the last one of an index winning as it would in a map.
      ParamValues& params = fresh[static_cast<std::size_t>(ref.fresh)].params;
      setIndexed(type, r.b, value, [&](int index, std::string_view text) {
        params.set(static_cast<std::size_t>(index), std::string(text));
      });
    }
  }

  void insert(const Rec& r) {
    const BlockTypeInfo* type = resolveType(text2(r));
    if (!type) refuse("UnknownBlockType", "no block type or library block " + std::string(text2(r)));
    switch (type->type) {
      case KRBLK_Inport:
      case KRBLK_Outport:
      case KRBLK_EnablePort:
      case KRBLK_TriggerPort:
      case KRBLK_ActionPort:
      case KRBLK_SubSystem:
      case KRBLK_ModelReference:
        refuse("UnknownBlockType", "a compiled diagram takes no new " + type->name + " block");
      default:
        break;
    }
    krGraph* graph = nullptr;
    KorvelObject* parent = KRGraphicalClasses::KRBlockDiagramAPI::Utility::Handle2KorvelObject(handle(r));
    if (handle(r) == -1.0 || parent == cs.root) {
      graph = cs.root->getRootGraph();
    } else if (KRBlock* block = KRBlock::Handle2Block(handle(r), false);
               block && block->isSubsystem() && cs.find(block) && !removed.count(Ref{block, -1})) {
      graph = get_subsystem_graph_graphical_time(block);
    } else {
      refuse("UnknownSystem", "no system of the compiled diagram has the handle given");
    }
    Fresh f;
    f.label = r.a;
    f.name = text1(r);
    f.type = type;
    f.graph = graph;
    f.params = ParamValues(type);
    if (r.flag) f.priority = std::to_string(r.b);
    bind(r.a, Ref{nullptr, static_cast<int>(fresh.size())});
    fresh.push_back(std::move(f));
  }

  /// Drops the draft connections of a block that the batch removes.
  void dropLines(Ref ref) {
    for (int i = 0; i < numInputs(ref); ++i)
      setDraftSource(PortRef{ref, i}, std::nullopt);
    for (int j = 0; j < numOutputs(ref); ++j) {
      const PortRef out{ref, j};
      if (ref.block) {
        for (krPort* dst : cs.find(ref.block)->outputDests[static_cast<std::size_t>(j)]) {
          const PortRef in{Ref{dst->getOwner(), -1}, dst->getIndex()};
          if (sourceOf(in) == out) setDraftSource(in, std::nullopt);
        }
      }
      if (const auto it = draftDests.find(out); it != draftDests.end()) {
        const std::vector<PortRef> driven = it->second;
        for (const PortRef& in : driven)
          setDraftSource(in, std::nullopt);
      }
    }
  }

  /// Checks the batch against the draft; throws on the first fault.
  void check() {
    if (cs.refuseBatches) refuse("BatchRefused", "the compiled diagram takes no batch");
    checkBlocksAndParameters();
    // What the first pass checked lives on in the draft: its records are not held beside the
    // new blocks.
    dropSetup();
    settleFreshPorts();
    checkExistingPorts();
    checkLines();
  }

  /// The first pass: labels, new blocks and parameter settings, in batch order.
  void checkBlocksAndParameters() {
    for (const Rec& r : setup) {
      position = r.position;
      switch (r.kind) {
        case Kind::Label: {
          const std::string_view path = text1(r);
          KRBlock* block = path.empty() ? KRBlock::Handle2Block(handle(r), false) : resolvePath(path);
          if (!block || !cs.find(block))
            refuse("UnknownBlock", "label " + std::to_string(r.a) +
                                       " names no block of the compiled diagram: " +
                                       (path.empty() ? std::to_string(handle(r)) : std::string(path)));
          bind(r.a, Ref{block, -1});
          break;
        }
        case Kind::Insert:
          insert(r);
          break;
        case Kind::SetEnum:
          setParam(r, true);
          break;
        case Kind::SetStr:
          setParam(r, false);
          break;
        case Kind::Remove:
        case Kind::Connect:
        case Kind::Disconnect:
        case Kind::CopySig:
        case Kind::PortRepl:
        case Kind::BlkRepl:
          break;
      }
    }
  }

  /// The ports of new blocks follow their parameters.
  void settleFreshPorts() {
    for (Fresh& f : fresh)
      portCounts(f.type, f.params, nullptr, f.numInputs, f.numOutputs);
  }

  /// Existing blocks keep their ports: a parameter setting that would change them is refused.
  void checkExistingPorts() const {
    for (const auto& [block, changes] : existingParams) {
      ParamValues params = stateOf(block).params;
      for (std::size_t i = 0; i < params.size(); ++i)
        params.set(i, cs.paramText(block, static_cast<int>(i)));
      for (const auto& [index, value] : changes)
        params.set(static_cast<std::size_t>(index), value);
      int in = 0, out = 0;
      portCounts(stateOf(block).type, params, &stateOf(block), in, out);
      if (!block->isSubsystem() && (in != block->getNumInputPorts() || out != block->getNumOutputPorts()))
        refuse("PortsChanged",
               "the parameters given would change the ports of " + krsvToStdString(block->getName()));
    }
  }

  /// The second pass, once every block has its ports: removals, lines and replacement records,
  /// in batch order.
  void checkLines() {
    for (const Rec& r : edits) {
      position = r.position;
      switch (r.kind) {
        case Kind::Remove: {
          const Ref ref = live(r.a);
          dropLines(ref);
          removed.insert(ref);
          break;
        }
        case Kind::Connect: {
          const auto [out, in] = lineEnds(r);
          if (sourceOf(in))
            refuse("InputDriven",
                   "input " + std::to_string(r.d) + " of label " + std::to_string(r.c) + " is driven");
          setDraftSource(in, out);
          break;
        }
        case Kind::Disconnect: {
          const auto [out, in] = lineEnds(r);
          if (sourceOf(in) != std::optional<PortRef>(out))
            refuse("NotConnected", "output " + std::to_string(r.b) + " of label " + std::to_string(r.a) +
                                       " does not drive input " + std::to_string(r.d) + " of label " +
                                       std::to_string(r.c));
          setDraftSource(in, std::nullopt);
          break;
        }
        case Kind::CopySig: {
          const Ref src = live(r.a), dst = live(r.c);
          if (r.b < 0 || r.b >= std::max(numInputs(src), numOutputs(src)) || r.d < 0 ||
              r.d >= std::max(numInputs(dst), numOutputs(dst)))
            refuse("UnknownPort", "a signal-property copy names a port that does not exist");
          break;
        }
        case Kind::PortRepl:
        case Kind::BlkRepl:
          lookup(r.a);
          lookup(r.kind == Kind::PortRepl ? r.c : r.b);
          break;
        default:
          break;
      }
    }
  }

  /// The draft block of a label that the check found bound.
  Ref drafted(int label) const { return draftLabels.at(label).ref; }

  KRBlock* blockOf(Ref ref, const std::vector<KRBlock*>& made) const {
    return ref.block ? ref.block : made[static_cast<std::size_t>(ref.fresh)];
  }

  krPort* portOf(Ref ref, int index, bool input, const std::vector<KRBlock*>& made) const {
    KRBlock* block = blockOf(ref, made);
    return input ? block->getInputPort(index) : block->getOutputPort(index);
  }

  /// Commits the checked batch. What a step no longer needs goes as soon as it is done, so that
  /// the draft and the records are not held beside the new blocks and their compiled data.
  void commit() {
    dropDraftLines();
    const std::vector<KRBlock*> made = makeFreshBlocks();
    releaseRemovedNames(made);
    for (std::size_t i = 0; i < made.size(); ++i)
      addCompiledBlock(cs, made[i], fresh[i].graph);
    for (const auto& [block, changes] : existingParams)
      for (const auto& [index, value] : changes)
        cs.find(block)->paramOverrides[index] = value;
    existingParams.clear();
    std::vector<KRBlock*> fed;
    const std::vector<KRBlock*> gone = applyLinesAndRemovals(made, fed);
    dropBatch();
    compileWhatChanged(made, fed);
    rebindLabels(made, gone);
    cs.gotoDirty = true;
  }

  /// Makes the batch's new blocks, each with a name that is free once the batch's removals are
  /// done: a removed block's name may be taken again.
  std::vector<KRBlock*> makeFreshBlocks() {
    std::unordered_map<const krGraph*, std::unordered_set<KrUString>> taken;
    auto isTaken = [&](const krGraph* graph, const KrUString& name) {
      if (taken[graph].count(name)) return true;
      auto g = cs.namesByGraph.find(graph);
      if (g == cs.namesByGraph.end()) return false;
      auto it = g->second.find(name);
      return it != g->second.end() && !removed.count(Ref{it->second, -1});
    };
    std::vector<KRBlock*> made;
    for (Fresh& f : fresh) {
      KrUString name = krsvToUString(f.name.empty() ? f.type->name : f.name);
      name = freeName(name, [&](const KrUString& n) { return isTaken(f.graph, n); });
      taken[f.graph].insert(name);
      std::unique_ptr<KRBlock> block = makeBlock(f.type, name, f.graph, std::move(f.params));
      BlockState& st = stateOf(block.get());
      st.diagram = cs.root;
      st.synthesized = true;
      st.priority = f.priority;
      st.serial = cs.root->state().nextSerial++;
      refreshPorts(block.get());
      made.push_back(block.get());
      cs.synthesized[block.get()] = std::move(block);
    }
    return made;
  }

  /// Names of removed blocks leave the graphs first, so that new blocks may take them.
  void releaseRemovedNames(const std::vector<KRBlock*>& made) {
    for (const Ref& ref : removed) {
      KRBlock* block = blockOf(ref, made);
      if (ref.block) {
        auto& names = cs.namesByGraph[cs.find(block)->graph];
        auto it = names.find(block->getName());
        if (it != names.end() && it->second == block) names.erase(it);
      }
    }
  }

  /// Makes the batch's lines, removals and replacement records, in batch order; gives the
  /// removed blocks, and adds to `fed` the blocks whose inputs changed.
  std::vector<KRBlock*> applyLinesAndRemovals(const std::vector<KRBlock*>& made, std::vector<KRBlock*>& fed) {
    std::vector<KRBlock*> gone;
    for (const Rec& r : edits) {
      switch (r.kind) {
        case Kind::Connect: {
          krPort* src = portOf(drafted(r.a), r.b, false, made);
          krPort* dst = portOf(drafted(r.c), r.d, true, made);
          cs.find(dst->getOwner())->inputSource[static_cast<std::size_t>(r.d)] = src;
          cs.find(src->getOwner())->outputDests[static_cast<std::size_t>(r.b)].push_back(dst);
          fed.push_back(dst->getOwner());
          break;
        }
        case Kind::Disconnect: {
          krPort* src = portOf(drafted(r.a), r.b, false, made);
          krPort* dst = portOf(drafted(r.c), r.d, true, made);
          unlink(src, dst);
          fed.push_back(dst->getOwner());
          break;
        }
        case Kind::Remove: {
          KRBlock* block = blockOf(drafted(r.a), made);
          removeFromOverlay(block);
          gone.push_back(block);
          break;
        }
        case Kind::PortRepl:
          replacements.push_back({blockOf(drafted(r.a), made), r.b, blockOf(drafted(r.c), made), r.d});
          break;
        case Kind::BlkRepl:
          replacements.push_back({blockOf(drafted(r.a), made), -1, blockOf(drafted(r.b), made), -1});
          break;
        default:
          break;
      }
    }
    return gone;
  }

  /// The batch goes into the diagram while it compiles: what it made is compiled as the rest
  /// was, from what feeds it, and the blocks whose inputs it changed are compiled again.
  void compileWhatChanged(const std::vector<KRBlock*>& made, const std::vector<KRBlock*>& fed) {
    std::vector<KRBlock*> added;
    for (KRBlock* block : made)
      if (cs.find(block)) added.push_back(block);
    const std::unordered_set<KRBlock*> addedSet(added.begin(), added.end());
    std::vector<KRBlock*> refed;
    for (KRBlock* block : fed)
      if (cs.find(block) && !addedSet.count(block)) refed.push_back(block);
    compileAddedBlocks(cs, added, refed);
  }

  /// Binds the labels of the batch; labels and replacement records of removed blocks are
  /// bound to nothing usable, and the removed blocks that the visitor made are destroyed.
  void rebindLabels(const std::vector<KRBlock*>& made, const std::vector<KRBlock*>& gone) {
    for (std::size_t i = 0; i < made.size(); ++i)
      inserted[fresh[i].label] = made[i];
    for (const auto& [label, bound] : draftLabels)
      labels[label] = blockOf(bound.ref, made);
    const std::unordered_set<KRBlock*> goneSet(gone.begin(), gone.end());
    // Every sorted list is filtered once for the whole batch, not once per removed block.
    if (!goneSet.empty())
      for (auto& [graph, system] : cs.systems)
        std::erase_if(system.sorted, [&](KRBlock* block) { return goneSet.count(block) != 0; });
    for (auto it = labels.begin(); it != labels.end();)
      it = goneSet.count(it->second) ? labels.erase(it) : std::next(it);
    for (auto it = inserted.begin(); it != inserted.end();)
      it = goneSet.count(it->second) ? inserted.erase(it) : std::next(it);
    for (auto& rep : replacements) {
      if (goneSet.count(rep.oldBlock) && cs.synthesized.count(rep.oldBlock)) rep.oldBlock = nullptr;
      if (goneSet.count(rep.newBlock) && cs.synthesized.count(rep.newBlock)) rep.newBlock = nullptr;
    }
    for (KRBlock* block : gone)
      cs.synthesized.erase(block);  // destroys blocks the visitor made
  }

  void unlink(krPort* src, krPort* dst) {
    cs.find(dst->getOwner())->inputSource[static_cast<std::size_t>(dst->getIndex())] = nullptr;
    auto& dests = cs.find(src->getOwner())->outputDests[static_cast<std::size_t>(src->getIndex())];
    dests.erase(std::remove(dests.begin(), dests.end(), dst), dests.end());
  }

  void removeFromOverlay(KRBlock* block) {
    CompBlock& cb = *cs.find(block);
    for (std::size_t i = 0; i < cb.inputSource.size(); ++i)
      if (krPort* src = cb.inputSource[i]) unlink(src, block->getInputPort(static_cast<int>(i)));
    for (std::size_t j = 0; j < cb.outputDests.size(); ++j) {
      const auto dests = cb.outputDests[j];
      for (krPort* dst : dests)
        unlink(block->getOutputPort(static_cast<int>(j)), dst);
    }
    cs.hierarchy[cb.graph].remove(cb.order);
    auto& names = cs.namesByGraph[cb.graph];
    auto it = names.find(block->getName());
    if (it != names.end() && it->second == block) names.erase(it);
    cs.blockList.remove(cb.listKey);
    // The sorted lists lose the block when the batch is committed.
    cs.blocks.erase(block);
  }
};

EngineCommandVisitor::EngineCommandVisitor(KRCompBD* compiled) {
  if (!compiled) refuse("NullDiagram", "no compiled diagram for the engine-command visitor");
  impl_ = std::make_unique<Impl>(compiled);
}

EngineCommandVisitor::~EngineCommandVisitor() = default;

void EngineCommandVisitor::visit(LabelCommand& r) {
  impl_->add(Kind::Label, r.getLabel(), 0, 0, 0, false, r.getBlockPath(), "", r.getBlockHandle());
}

void EngineCommandVisitor::visit(InsertBlock& r) {
  impl_->add(Kind::Insert, r.getLabel(), r.getPriority(), 0, 0, r.getHasPriority(), r.getName(),
             r.getLibPath(), r.getParentHandle());
}

void EngineCommandVisitor::visit(RemoveBlock& r) {
  impl_->add(Kind::Remove, r.getLabel());
}

void EngineCommandVisitor::visit(SetEnumParam& r) {
  impl_->add(Kind::SetEnum, r.getLabel(), r.getParamIndex(), r.getValue());
}

void EngineCommandVisitor::visit(SetStrParam& r) {
  impl_->add(Kind::SetStr, r.getLabel(), r.getParamIndex(), 0, 0, false, r.getValue());
}

void EngineCommandVisitor::visit(ConnectPorts& r) {
  impl_->add(Kind::Connect, r.getSrcLabel(), r.getSrcPort(), r.getDstLabel(), r.getDstPort());
}

void EngineCommandVisitor::visit(DisconnectPorts& r) {
  impl_->add(Kind::Disconnect, r.getSrcLabel(), r.getSrcPort(), r.getDstLabel(), r.getDstPort());
}

void EngineCommandVisitor::visit(CopySigProps& r) {
  impl_->add(Kind::CopySig, r.getSrcLabel(), r.getSrcPort(), r.getDstLabel(), r.getDstPort());
}

void EngineCommandVisitor::visit(RecordPortReplacement& r) {
  impl_->add(Kind::PortRepl, r.getOldLabel(), r.getOldPort(), r.getNewLabel(), r.getNewPort(), r.getFlag());
}

void EngineCommandVisitor::visit(RecordBlkReplacement& r) {
  impl_->add(Kind::BlkRepl, r.getOldLabel(), r.getNewLabel());
}

void EngineCommandVisitor::visit(ApplyChanges&) {
  Impl& impl = *impl_;
  // Labels of earlier batches stay bound while their blocks live.
  impl.clearDraft();
  impl.draftLabels.reserve(impl.labels.size());
  for (const auto& [label, block] : impl.labels)
    impl.draftLabels.emplace(label, Impl::Bound{Ref{block, -1}, -1});
  try {
    impl.check();
  } catch (...) {
    impl.dropBatch();
    impl.clearDraft();
    throw;
  }
  impl.commit();
  impl.dropBatch();
  impl.clearDraft();
}

const std::map<int, KRBlock*>& EngineCommandVisitor::getInsertedBlocks() const {
  return impl_->inserted;
}

const std::vector<Replacement>& EngineCommandVisitor::getReplacements() const {
  return impl_->replacements;
}

}  // namespace krQorToEngine

// The engine's own state behind the interface classes, and the operations that edit it. Only
// the engine's sources and the testing interface include this header.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/block.h"
#include "engine/block_type.h"
#include "engine/compiled.h"
#include "engine/data_types.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "engine/topology.h"

namespace krhost::engine {

struct EditSignals;
struct CompSignals;

/// A refused request of the engine; its text says what was refused.
class EngineError : public std::invalid_argument {
 public:
  EngineError(std::string key, const std::string& what) : std::invalid_argument(what), key_(std::move(key)) {}
  /// The message key, as in "krhost:engine:<key>".
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

/// A list that keeps creation order, with logarithmic insertion and removal and a vector view
/// made again only after a change.
template <typename T>
class OrderedList {
 public:
  void add(std::uint64_t order, T* item) {
    items_[order] = item;
    dirty_ = true;
  }
  void remove(std::uint64_t order) {
    items_.erase(order);
    dirty_ = true;
  }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  const std::vector<T*>& view() const {
    if (dirty_) {
      cache_.clear();
      cache_.reserve(items_.size());
      for (const auto& [order, item] : items_)
        cache_.push_back(item);
      dirty_ = false;
    }
    return cache_;
  }

 private:
  std::map<std::uint64_t, T*> items_;
  mutable std::vector<T*> cache_;
  mutable bool dirty_ = false;
};

/// The dialog values of a block by index: its type's defaults, and apart from them the values
/// that differ. A block keeps most defaults, so it holds only what it sets, and a default is
/// read from the one text of its type.
class ParamValues {
 public:
  ParamValues() = default;
  /// Every value of `type` at its default.
  explicit ParamValues(const BlockTypeInfo* type) : type_(type) {}

  /// The type whose defaults these are; null for none.
  const BlockTypeInfo* type() const { return type_; }
  std::size_t size() const { return type_ ? type_->params.size() : 0; }
  /// Value `i`, which must be below `size()`; valid until the next `set`.
  const std::string& operator[](std::size_t i) const {
    const auto it = at(i);
    return it != own_.end() && it->first == i ? it->second : type_->params[i].defaultValue;
  }
  /// Sets value `i`, which must be below `size()`.
  void set(std::size_t i, std::string value) {
    const auto it = at(i);
    const bool held = it != own_.end() && it->first == i;
    if (value == type_->params[i].defaultValue) {
      if (held) own_.erase(it);
    } else if (held) {
      it->second = std::move(value);
    } else {
      own_.emplace(it, i, std::move(value));
    }
  }

 private:
  using Own = std::vector<std::pair<std::size_t, std::string>>;
  Own::const_iterator at(std::size_t i) const {
    return std::lower_bound(own_.begin(), own_.end(), i,
                            [](const auto& v, std::size_t n) { return v.first < n; });
  }
  Own::iterator at(std::size_t i) {
    return std::lower_bound(own_.begin(), own_.end(), i,
                            [](const auto& v, std::size_t n) { return v.first < n; });
  }

  const BlockTypeInfo* type_ = nullptr;
  /// The values that differ from their defaults, by index.
  Own own_;
};

/// The state of one block.
struct BlockState {
  KRBlock* self = nullptr;
  const BlockTypeInfo* type = nullptr;
  KrUString name;
  krGraph* graph = nullptr;
  KRRootBD* diagram = nullptr;
  /// Global creation number: orders blocks everywhere.
  std::uint64_t order = 0;
  /// Number of the block in its diagram (its persistent identifier).
  std::uint64_t serial = 0;

  /// Dialog parameter values by index: texts, enumerations by their text, "on"/"off".
  ParamValues params;
  /// The evaluated table data last handed out by `getGrEDPAttribs` and the text it came from.
  mutable std::unique_ptr<KrPrmDataAttribs> tableData;
  mutable std::string tableDataText;
  std::array<double, 4> position{30, 30, 60, 60};
  std::string priority;
  std::string maskOn = "off";
  /// The mask's own properties ("MaskType", "MaskDisplay", ...), by name.
  std::map<std::string, std::string> maskProps;
  std::unique_ptr<krDialogInfo> maskTable;
  std::vector<std::string> maskValues;
  std::string linkPath;
  std::string variantCondition;
  bool variant = false;
  bool forEach = false;
  bool synthesized = false;
  int overrideInputs = -1;
  int overrideOutputs = -1;

  std::vector<std::unique_ptr<krPort>> inputs;
  std::vector<std::unique_ptr<krPort>> outputs;
  /// Edited lines: the source of each input, the destinations of each output.
  std::vector<krPort*> inputSource;
  std::vector<std::vector<krPort*>> outputDests;

  // Subsystems only.
  std::unique_ptr<krGraph> innerGraph;

  int paramIndex(std::string_view paramName) const { return type->paramIndex(paramName); }
  /// The value of a dialog parameter by name; empty when the type has none.
  const std::string& param(std::string_view paramName) const;
};

/// The state of one graph.
struct GraphState {
  OrderedList<KRBlock> blocks;
  std::unordered_map<KrUString, KRBlock*> byName;
  /// By name with control characters as blanks; the earliest block when names collide.
  std::unordered_map<KrUString, KRBlock*> byBlankName;
  std::unordered_map<std::uint64_t, std::unique_ptr<KRBlock>> owned;
  int graphType = 1;
  /// The port blocks of the graph: data ports by port number - 1, control ports.
  std::vector<KRBlock*> inports;
  std::vector<KRBlock*> outports;
  KRBlock* enablePort = nullptr;
  KRBlock* triggerPort = nullptr;
  KRBlock* actionPort = nullptr;
};

/// A diagram's workspace variable or the base workspace's.
struct Variable {
  std::string text;
};

/// The state of one diagram.
struct DiagramState {
  KrUString name;
  std::unique_ptr<krGraph> root;
  int stage = 0;
  std::unique_ptr<KRCompBD> compiled;
  bool slicerActive = false;
  KRTypeSys::DataTypeTable types;
  std::map<std::string, Variable> workspace;
  std::uint64_t nextSerial = 1;
  std::shared_ptr<EditSignals> signals;
};

/// Compiled data of one output port.
struct CompPort {
  int dataType = KRTypeSys::KR_DTYPE_DOUBLE;
  KrDims dims{{1}};
  const KrSampleTime* ts = nullptr;
  int busKind = KR_BUS_NONE;
  KrUString origId;
  KrSigHierInfo hier;
};

/// The compiled state of one block in the overlay.
struct CompBlock {
  std::unique_ptr<KRCompBlock> view;
  KRBlock* block = nullptr;
  const krGraph* graph = nullptr;
  KRBlock* parent = nullptr;
  std::uint64_t order = 0;
  /// Key of the block in the compiled block list.
  std::uint64_t listKey = 0;
  bool noPortInfo = false;
  bool inactive = false;
  std::uint32_t pcvFlags = 0;
  std::vector<CompPort> outputs;
  std::vector<const KrSampleTime*> inputTs;
  std::vector<bool> feedthrough;
  std::vector<int> samplingMode;
  std::vector<std::unique_ptr<KrRTPrmAttribs>> rtps;
  /// Parameter values that the visitor set, by dialog index.
  std::map<int, std::string> paramOverrides;
  /// Compiled connectivity.
  std::vector<krPort*> inputSource;
  std::vector<std::vector<krPort*>> outputDests;
};

/// One compiled system (root or nonvirtual subsystem).
struct CompSystem {
  std::unique_ptr<bdCompInfo> info;
  std::vector<KRBlock*> sorted;
};

/// The state of a compiled diagram.
struct CompiledState {
  KRCompBD* self = nullptr;
  KRRootBD* root = nullptr;
  std::unique_ptr<krtopo::XformableTopo> topology;
  std::unordered_map<const KRBlock*, CompBlock> blocks;
  std::unordered_map<const krGraph*, OrderedList<KRBlock>> hierarchy;
  std::unordered_map<const krGraph*, std::unordered_map<KrUString, KRBlock*>> namesByGraph;
  std::unordered_map<const krGraph*, CompSystem> systems;
  OrderedList<KRBlock> blockList;
  std::uint64_t nextListKey = 0;
  std::unordered_map<const KRBlock*, std::unique_ptr<KRBlock>> synthesized;
  std::map<std::array<double, 3>, std::unique_ptr<KrSampleTime>> sampleTimes;
  std::shared_ptr<CompSignals> signals;
  /// Gotos by tag, made again after a change of the overlay.
  mutable std::unordered_map<std::string, KRBlock*> gotoByTag;
  mutable bool gotoDirty = true;
  /// Set by a test: the engine-command visitor refuses every batch, as a host refuses one that
  /// it cannot apply.
  bool refuseBatches = false;

  CompBlock* find(const KRBlock* block);
  const CompBlock* find(const KRBlock* block) const;
  /// The interned record of a sample time.
  const KrSampleTime* sampleTime(std::uint8_t kind, double period, double offset);
  /// The value text of a parameter of a block in the overlay (overrides first).
  std::string paramText(const KRBlock* block, int index) const;
};

// ---- Registry and lookup ----

/// The global creation counter.
std::uint64_t nextOrder();
/// The open diagrams by name.
std::map<KrUString, KRRootBD*>& openDiagrams();
BlockState& stateOf(const KRBlock* block);
/// The first-created Goto of a compiled diagram with that tag, or null.
KRBlock* findGoto(const CompiledState& state, const std::string& tag);
/// The compiled state of the block's diagram, or null.
CompiledState* compiledOf(const KRBlock* block);

// ---- Names and paths ----

/// Tab, line feed, form feed and carriage return become blanks.
KrUString blankControlChars(const KrUString& text);
/// A path split into names: "/" separates, "//" is a "/" inside a name.
std::vector<KrUString> splitPath(const KrUString& path);
/// Every way to split a path into names. A run of 2k slashes is k slashes inside a name; a run
/// of 2k + 1 holds one separator, which may stand anywhere in it, since a name may begin or end
/// with "/" ("m///x" is "m/" and "x", or "m" and "/x"). `splitPath`'s reading, the separator
/// last in each run, comes first; a path of more than 64 readings gives its first 64.
std::vector<std::vector<KrUString>> pathReadings(const KrUString& path);
/// A name with every "/" doubled.
KrUString escapeName(const KrUString& name);
/// The block of `graph` with that name; control characters in `name` match blanks.
KRBlock* findInGraph(const krGraph* graph, const KrUString& name);
/// Enters a block under its name in its graph's name indices, or takes it out.
void indexName(KRBlock* block);
void unindexName(KRBlock* block);
/// The graph of a system path, or null.
krGraph* findSystemGraph(const KrUString& path);
/// The block at a path, or null.
KRBlock* findBlockByPath(const KrUString& path);
/// `wanted` when `taken` says it is free, else its closing number counted upward (or 1
/// appended).
KrUString freeName(const KrUString& wanted, const std::function<bool(const KrUString&)>& taken);

// ---- Editing (edited diagram) ----

/// Makes a diagram; throws EngineError when the name is taken.
KRRootBD* createDiagram(const KrUString& name);
void destroyDiagram(KRRootBD* diagram);
/// Throws EngineError "ModelIsCompiled" when the diagram has a compiled diagram.
void requireEditable(const KRRootBD* diagram);
/// Adds a block of `type` to `graph` with its default parameters. A taken name throws
/// EngineError "NameTaken" unless `makeUnique`.
KRBlock* createBlock(krGraph* graph, const BlockTypeInfo* type, const KrUString& name, bool makeUnique);
/// Adds a copy of `source` (type, parameters, mask, link, position, port counts; a subsystem's
/// contents with their inner lines) to `graph`.
KRBlock* copyBlock(krGraph* graph, const KRBlock* source, const KrUString& name, bool makeUnique);
/// Resolves a library path, "built-in/<type>" or a type name; the library block's own
/// contents are added by `addLibraryBlock`.
const BlockTypeInfo* resolveType(std::string_view typeOrPath);
/// Adds a block from a library path or type name, with the library block's contents.
KRBlock* addLibraryBlock(krGraph* graph, std::string_view typeOrPath, const KrUString& name, bool makeUnique);
/// Removes a block (raising event 13 for it and its nested blocks first).
void removeBlock(KRBlock* block);
void connect(krPort* src, krPort* dst);
void disconnect(krPort* src, krPort* dst);
/// Sets a parameter by name (dialog, mask, "Position", "Priority", "Name", "Mask").
void setParam(KRBlock* block, const std::string& name, const std::string& value);
/// Reads a parameter by name; throws EngineError "UnknownParameter".
std::string getParam(const KRBlock* block, const std::string& name);
/// Normalises a dialog parameter value for its descriptor (enumeration index or text, on/off);
/// throws EngineError "BadParameterValue".
std::string normaliseValue(const ParamSpec& spec, const std::string& value);
/// Port counts that a block's type and parameters give (data inputs, outputs).
void portCounts(const BlockTypeInfo* type, const ParamValues& params, const BlockState* state, int& numInputs,
                int& numOutputs);
/// Brings a (non-subsystem) block's ports in line with its parameters.
void refreshPorts(KRBlock* block);
/// Makes a block object (a SubsystemBlock for subsystems) with its default parameters, or the
/// values `params` of its type when they are given, and the ports they imply; not yet in any
/// graph.
std::unique_ptr<KRBlock> makeBlock(const BlockTypeInfo* type, const KrUString& name, krGraph* graph,
                                   ParamValues params = {});

// ---- Values ----

/// A numeric value: sizes and elements in column order.
struct NumericValue {
  std::vector<std::int64_t> dims;
  std::vector<double> values;
};
/// Evaluates a parameter text: a numeric literal or a workspace variable name (the diagram's
/// workspace first, then the base workspace). False when the text does not evaluate.
bool evaluate(const KRRootBD* diagram, const std::string& text, NumericValue& out);
/// The base workspace.
std::map<std::string, Variable>& baseWorkspace();
/// Bus types of the base workspace: element (name, type text) pairs.
std::map<std::string, std::vector<std::pair<std::string, std::string>>>& busTypes();

// ---- Compiling ----

KRCompBD* compileDiagram(KRRootBD* diagram, const std::function<void(KRCompBD*)>& beforeEvents);
void terminateDiagram(KRRootBD* diagram);
std::vector<std::function<void(KRCompBD*)>>& compileRegistrars();
/// Recomputes the sorted lists of the system that holds `graph`.
void resortSystem(CompiledState& state, const krGraph* graph);
/// The graph of the system that executes the blocks of `graph`: `graph` itself for the root
/// and nonvirtual subsystems, else that of the enclosing virtual subsystem's graph.
const krGraph* systemGraphOf(const krGraph* graph);
/// Encodes numbers in a built-in type (as a run-time parameter stores them).
std::vector<std::uint8_t> encode(int builtinType, const std::vector<double>& values);
/// The built-in type id that a data type text names (following aliases), or -1.
int builtinTypeOf(const KRRootBD* diagram, const std::string& text);
/// Adds compiled state for a block that the visitor inserted; it reports no compiled port
/// information until `compileAddedBlocks` made its data.
void addCompiledBlock(CompiledState& state, KRBlock* block, const krGraph* graph);
/// Makes the compiled data of the blocks `made` that a batch of the visitor inserted and
/// connected, from the blocks that feed them, as compiling does, and makes it again for `fed`,
/// the other blocks whose inputs the batch connected or disconnected. Blocks further on keep
/// their data.
void compileAddedBlocks(CompiledState& state, const std::vector<KRBlock*>& made,
                        const std::vector<KRBlock*>& fed);

// ---- Events ----

void raiseBlockRemoved(KRRootBD* diagram, KRBlock* block);
void raiseCompiled(KRCompBD* compiled, int event);

// ---- Evaluator functions ----

/// The port of a line operand "name/n" in `system` (n 1-based; numbers beyond the data inputs
/// address the control inputs; "name/Enable", "name/Trigger", "name/Ifaction" too); throws
/// EngineError when there is none.
krPort* linePort(krGraph* system, const std::string& operand, bool input);

/// Registers the engine's evaluator functions when they are not registered yet.
void ensureEvalFunctions();

}  // namespace krhost::engine

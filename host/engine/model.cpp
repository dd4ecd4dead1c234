// The edited diagram: diagrams, graphs, blocks and ports, their names and paths, parameters,
// port rules and lines, and the edit operations on them.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/state.h"
#include "services/ustring.h"
#include "testing/services.h"

namespace krhost::engine {
namespace {

const std::string kEmpty;

/// The dialog table of each type, made on first use.
const krDialogInfo* dialogFor(const BlockTypeInfo* type) {
  static std::unordered_map<int, std::unique_ptr<krDialogInfo>> tables;
  auto& table = tables[type->type];
  if (!table) {
    table = std::make_unique<krDialogInfo>(false);
    for (const ParamSpec& p : type->params)
      table->add(p.name, p.dataClass, p.choices, p.attributes);
  }
  return table.get();
}

bool isPortBlockType(int type) {
  return type == KRBLK_Inport || type == KRBLK_Outport || type == KRBLK_EnablePort ||
         type == KRBLK_TriggerPort || type == KRBLK_ActionPort;
}

int parseInt(const std::string& text, int fallback) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? fallback : static_cast<int>(value);
}

/// The number of entries of a comma-separated list (0 for empty text).
int listCount(const std::string& text) {
  if (text.find_first_not_of(" \t") == std::string::npos) return 0;
  return static_cast<int>(std::count(text.begin(), text.end(), ',')) + 1;
}

/// The number of top-level entries of "{a,[b,c],d}" (or a plain list).
int caseCount(const std::string& text) {
  std::string inner = text;
  const auto open = inner.find('{');
  const auto close = inner.rfind('}');
  if (open != std::string::npos && close != std::string::npos && close > open)
    inner = inner.substr(open + 1, close - open - 1);
  if (inner.find_first_not_of(" \t") == std::string::npos) return 0;
  int depth = 0, count = 1;
  for (char c : inner) {
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    if (c == ',' && depth == 0) ++count;
  }
  return count;
}

/// "++-" or "|+-" count their signs; a number gives itself.
int signCount(const std::string& text, const char* signs) {
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) return parseInt(text, 1);
  int n = 0;
  for (char c : text)
    if (std::strchr(signs, c)) ++n;
  return n;
}

const std::string& paramOf(const BlockTypeInfo* type, const ParamValues& params, std::string_view name) {
  const int i = type->paramIndex(name);
  return i < 0 ? kEmpty : params[static_cast<std::size_t>(i)];
}

int enumOf(const BlockTypeInfo* type, const ParamValues& params, std::string_view name) {
  const int i = type->paramIndex(name);
  if (i < 0) return -1;
  const ParamSpec& spec = type->params[static_cast<std::size_t>(i)];
  const std::string& v = params[static_cast<std::size_t>(i)];
  if (spec.dataClass == PRM_ON_OFF) return v == "on" ? 1 : 0;
  for (std::size_t k = 0; k < spec.choices.size(); ++k)
    if (spec.choices[k] == v) return static_cast<int>(k);
  return -1;
}

KrUString u(std::string_view text) {
  return krsvToUString(text);
}
std::string n(const KrUString& text) {
  return krsvToStdString(text);
}

[[noreturn]] void refuse(const std::string& key, const std::string& what) {
  throw EngineError(key, what);
}

void resetEngine();
krhost::testing::detail::ResetHook resetHook(resetEngine);

}  // namespace

// ---- Registry ----

std::uint64_t nextOrder() {
  static std::uint64_t counter = 0;
  return ++counter;
}

std::map<KrUString, KRRootBD*>& openDiagrams() {
  static auto& diagrams = *new std::map<KrUString, KRRootBD*>;
  return diagrams;
}

namespace {
std::map<KrUString, std::unique_ptr<KRRootBD>>& ownedDiagrams() {
  static std::map<KrUString, std::unique_ptr<KRRootBD>> diagrams;
  return diagrams;
}

void resetEngine() {
  // Closing a diagram destroys its blocks; handles held across the reset go stale.
  while (!ownedDiagrams().empty())
    destroyDiagram(ownedDiagrams().begin()->second.get());
  baseWorkspace().clear();
  busTypes().clear();
  compileRegistrars().clear();
}
}  // namespace

BlockState& stateOf(const KRBlock* block) {
  return block->state();
}

const std::string& BlockState::param(std::string_view paramName) const {
  return paramOf(type, params, paramName);
}

// ---- Names and paths ----

KrUString blankControlChars(const KrUString& text) {
  KrUString out = text;
  for (char16_t& c : out)
    if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r') c = u' ';
  return out;
}

std::vector<KrUString> splitPath(const KrUString& path) {
  std::vector<KrUString> names(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != u'/') {
      names.back() += path[i];
    } else if (i + 1 < path.size() && path[i + 1] == u'/') {
      names.back() += u'/';
      ++i;
    } else {
      names.emplace_back();
    }
  }
  return names;
}

std::vector<std::vector<KrUString>> pathReadings(const KrUString& path) {
  constexpr std::size_t kMostReadings = 64;
  std::vector<std::vector<KrUString>> readings(1, std::vector<KrUString>(1));
  for (std::size_t i = 0; i < path.size();) {
    if (path[i] != u'/') {
      for (auto& names : readings)
        names.back() += path[i];
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i + run < path.size() && path[i + run] == u'/')
      ++run;
    const bool edge = i == 0 || i + run == path.size();
    i += run;
    const std::size_t pairs = run / 2;
    if (run % 2 == 0) {
      for (auto& names : readings)
        names.back().append(pairs, u'/');
      continue;
    }
    // j of the run's slashes end the name before the separator, the rest begin the next one;
    // at either end of the path only the first reading has a name on both sides.
    std::vector<std::vector<KrUString>> next;
    for (std::size_t j = pairs + 1; j-- > (edge ? pairs : 0);) {
      for (const auto& names : readings) {
        if (next.size() == kMostReadings) break;
        next.push_back(names);
        next.back().back().append(j, u'/');
        next.back().emplace_back(pairs - j, u'/');
      }
    }
    readings = std::move(next);
  }
  return readings;
}

KrUString escapeName(const KrUString& name) {
  KrUString out;
  for (char16_t c : name) {
    out += c;
    if (c == u'/') out += u'/';
  }
  return out;
}

KRBlock* findInGraph(const krGraph* graph, const KrUString& name) {
  if (!graph) return nullptr;
  const GraphState& gs = graph->state();
  auto it = gs.byName.find(name);
  if (it != gs.byName.end()) return it->second;
  auto blank = gs.byBlankName.find(blankControlChars(name));
  return blank == gs.byBlankName.end() ? nullptr : blank->second;
}

void indexName(KRBlock* block) {
  BlockState& st = stateOf(block);
  GraphState& gs = st.graph->state();
  gs.byName[st.name] = block;
  KRBlock*& slot = gs.byBlankName[blankControlChars(st.name)];
  if (!slot || stateOf(slot).order > st.order) slot = block;
}

void unindexName(KRBlock* block) {
  BlockState& st = stateOf(block);
  GraphState& gs = st.graph->state();
  gs.byName.erase(st.name);
  const KrUString blank = blankControlChars(st.name);
  auto it = gs.byBlankName.find(blank);
  if (it == gs.byBlankName.end() || it->second != block) return;
  gs.byBlankName.erase(it);
  // Another block may share the blanked name; only then is the graph searched.
  for (KRBlock* other : gs.blocks.view())
    if (other != block && blankControlChars(other->getName()) == blank) {
      KRBlock*& slot = gs.byBlankName[blank];
      if (!slot || stateOf(slot).order > stateOf(other).order) slot = other;
    }
}

namespace {
KRRootBD* diagramNamed(const KrUString& name) {
  auto& open = openDiagrams();
  auto it = open.find(name);
  if (it != open.end()) return it->second;
  const KrUString wanted = blankControlChars(name);
  for (auto& [key, diagram] : open)
    if (blankControlChars(key) == wanted) return diagram;
  return nullptr;
}
}  // namespace

namespace {
krGraph* systemGraphOf(const std::vector<KrUString>& names) {
  KRRootBD* diagram = diagramNamed(names.front());
  if (!diagram) return nullptr;
  krGraph* graph = diagram->getRootGraph();
  for (std::size_t i = 1; i < names.size(); ++i) {
    KRBlock* block = findInGraph(graph, names[i]);
    if (!block || !block->isSubsystem()) return nullptr;
    graph = get_subsystem_graph_graphical_time(block);
  }
  return graph;
}

KRBlock* blockOf(const std::vector<KrUString>& names) {
  if (names.size() < 2) return nullptr;
  KRRootBD* diagram = diagramNamed(names.front());
  if (!diagram) return nullptr;
  krGraph* graph = diagram->getRootGraph();
  KRBlock* block = nullptr;
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (i > 1) {
      if (!block->isSubsystem()) return nullptr;
      graph = get_subsystem_graph_graphical_time(block);
    }
    block = findInGraph(graph, names[i]);
    if (!block) return nullptr;
  }
  return block;
}
}  // namespace

// A full path holds each name with its "/" doubled, so a run of slashes may be read more than
// one way; the reading that names something is the one meant.
krGraph* findSystemGraph(const KrUString& path) {
  for (const auto& names : pathReadings(path))
    if (krGraph* graph = systemGraphOf(names)) return graph;
  return nullptr;
}

KRBlock* findBlockByPath(const KrUString& path) {
  for (const auto& names : pathReadings(path))
    if (KRBlock* block = blockOf(names)) return block;
  return nullptr;
}

KrUString freeName(const KrUString& wanted, const std::function<bool(const KrUString&)>& taken) {
  if (!taken(wanted)) return wanted;
  // Count the closing number upward, or append one.
  std::size_t digits = wanted.size();
  while (digits > 0 && wanted[digits - 1] >= u'0' && wanted[digits - 1] <= u'9')
    --digits;
  const KrUString stem = wanted.substr(0, digits);
  std::uint64_t number = digits < wanted.size() ? std::stoull(n(wanted.substr(digits))) + 1 : 1;
  for (;; ++number) {
    KrUString candidate = stem + u(std::to_string(number));
    if (!taken(candidate)) return candidate;
  }
}

// ---- Port rules ----

void portCounts(const BlockTypeInfo* type, const ParamValues& p, const BlockState* state, int& in, int& out) {
  auto text = [&](std::string_view name) -> const std::string& { return paramOf(type, p, name); };
  auto choiceOf = [&](std::string_view name) { return enumOf(type, p, name); };
  in = 0;
  out = 0;
  switch (type->type) {
    case KRBLK_BusCreator:
      in = std::max(1, parseInt(text("Inputs"), 2)), out = 1;
      break;
    case KRBLK_BusSelector:
      in = 1, out = choiceOf("OutputAsBus") == 1 ? 1 : std::max(1, listCount(text("OutputSignals")));
      break;
    case KRBLK_DataStoreRead:
      out = 1;
      break;
    case KRBLK_DataStoreWrite:
      in = 1;
      break;
    case KRBLK_Constant:
      out = 1;
      break;
    case KRBLK_Delay:
      in = 1 + (choiceOf("DelayLengthSource") == 1) + (choiceOf("InitialConditionSource") == 1) +
           (choiceOf("ExternalReset") > 0);
      out = 1;
      break;
    case KRBLK_EnablePort:
    case KRBLK_TriggerPort:
      out = choiceOf("ShowOutputPort") == 1;
      break;
    case KRBLK_From:
      out = 1;
      break;
    case KRBLK_Goto:
      in = 1;
      break;
    case KRBLK_Ground:
      out = 1;
      break;
    case KRBLK_If:
      in = std::max(1, parseInt(text("NumInputs"), 1));
      out = 1 + listCount(text("ElseIfExpressions")) + (choiceOf("ShowElse") == 1);
      break;
    case KRBLK_Inport:
    case KRBLK_InportShadow:
      out = 1;
      break;
    case KRBLK_Outport:
      in = 1;
      break;
    case KRBLK_Interpolation: {
      const int dims = std::max(1, parseInt(text("NumberOfTableDimensions"), 1));
      const int indexOnly = std::clamp(parseInt(text("NumSelectionDims"), 0), 0, dims);
      in = 2 * (dims - indexOnly) + indexOnly + (choiceOf("TableSource") == 1);
      out = 1;
      break;
    }
    case KRBLK_Lookup: {
      const int dims = std::max(1, parseInt(text("NumberOfTableDimensions"), 1));
      in = choiceOf("UseOneInputPortForAllInputData") == 1 ? 1 : dims;
      in += choiceOf("TableSource") == 1;
      for (int k = 1; k <= std::min(dims, 3); ++k)
        in += choiceOf("BreakpointsForDimension" + std::to_string(k) + "Source") == 1;
      out = 1;
      break;
    }
    case KRBLK_PreLookup:
      in = 1 + (choiceOf("BreakpointsDataSource") == 1);
      out = choiceOf("OutputSelection") == 0 ? 2 : 1;
      break;
    case KRBLK_Merge:
      in = std::max(1, parseInt(text("Inputs"), 2)), out = 1;
      break;
    case KRBLK_ModelReference: {
      auto it = openDiagrams().find(u(text("ModelName")));
      if (it != openDiagrams().end()) {
        const GraphState& gs = it->second->getRootGraph()->state();
        in = static_cast<int>(gs.inports.size());
        out = static_cast<int>(gs.outports.size());
      }
      break;
    }
    case KRBLK_MultiPortSwitch:
      in = 1 + std::max(1, parseInt(text("Inputs"), 2)) + (choiceOf("DataPortForDefault") == 1);
      out = 1;
      break;
    case KRBLK_Product:
      in = std::max(1, signCount(text("Inputs"), "*/")), out = 1;
      break;
    case KRBLK_Sum:
      in = std::max(1, signCount(text("Inputs"), "+-")), out = 1;
      break;
    case KRBLK_Switch:
      in = 3, out = 1;
      break;
    case KRBLK_SwitchCase:
      in = 1, out = caseCount(text("CaseConditions")) + (choiceOf("ShowDefaultCase") == 1);
      break;
    case KRBLK_StateReader:
      out = 1;
      break;
    case KRBLK_StateWriter:
    case KRBLK_StateControl:
    case KRBLK_Terminator:
      in = 1;
      break;
    case KRBLK_Gain:
    case KRBLK_RateTransition:
    case KRBLK_SignalConversion:
    case KRBLK_SignalSpecification:
    case KRBLK_UnitDelay:
      in = 1, out = 1;
      break;
    default:
      break;
  }
  if (state && state->overrideInputs >= 0) in = state->overrideInputs;
  if (state && state->overrideOutputs >= 0) out = state->overrideOutputs;
}

namespace {

void dropInputLine(KRBlock* block, int i) {
  BlockState& st = stateOf(block);
  krPort* src = st.inputSource[static_cast<std::size_t>(i)];
  if (src) disconnect(src, st.inputs[static_cast<std::size_t>(i)].get());
}

void dropOutputLines(KRBlock* block, int j) {
  BlockState& st = stateOf(block);
  const auto dests = st.outputDests[static_cast<std::size_t>(j)];
  for (krPort* dst : dests)
    disconnect(st.outputs[static_cast<std::size_t>(j)].get(), dst);
}

void renumber(std::vector<std::unique_ptr<krPort>>& ports) {
  for (std::size_t i = 0; i < ports.size(); ++i)
    ports[i]->setIndex(static_cast<int>(i));
}

void insertInput(KRBlock* block, int pos, krPortKind kind) {
  BlockState& st = stateOf(block);
  st.inputs.insert(st.inputs.begin() + pos, std::make_unique<krPort>(block, true, pos, kind));
  st.inputSource.insert(st.inputSource.begin() + pos, nullptr);
  renumber(st.inputs);
}

void eraseInput(KRBlock* block, int pos) {
  dropInputLine(block, pos);
  BlockState& st = stateOf(block);
  st.inputs.erase(st.inputs.begin() + pos);
  st.inputSource.erase(st.inputSource.begin() + pos);
  renumber(st.inputs);
}

void insertOutput(KRBlock* block, int pos) {
  BlockState& st = stateOf(block);
  st.outputs.insert(st.outputs.begin() + pos, std::make_unique<krPort>(block, false, pos, KR_PORT_DATA));
  st.outputDests.insert(st.outputDests.begin() + pos, std::vector<krPort*>{});
  renumber(st.outputs);
}

void eraseOutput(KRBlock* block, int pos) {
  dropOutputLines(block, pos);
  BlockState& st = stateOf(block);
  st.outputs.erase(st.outputs.begin() + pos);
  st.outputDests.erase(st.outputDests.begin() + pos);
  renumber(st.outputs);
}

/// The input position of a subsystem's control port of `kind`, after the data inputs and the
/// control ports that come before it.
int controlPosition(const GraphState& gs, krPortKind kind) {
  int pos = static_cast<int>(gs.inports.size());
  if (kind > KR_PORT_ENABLE && gs.enablePort) ++pos;
  if (kind > KR_PORT_TRIGGER && gs.triggerPort) ++pos;
  return pos;
}

/// Writes the "Port" number of each port block from position `from` on; those before it keep
/// theirs, so that appending a block costs one write, not one per block.
void setPortNumbers(std::vector<KRBlock*>& portBlocks, std::size_t from = 0) {
  for (std::size_t i = from; i < portBlocks.size(); ++i) {
    BlockState& st = stateOf(portBlocks[i]);
    st.params.set(static_cast<std::size_t>(st.paramIndex("Port")), std::to_string(i + 1));
  }
}

/// Registers a new port block with its graph and, inside a subsystem, adds the subsystem's port.
void attachPortBlock(KRBlock* block) {
  BlockState& st = stateOf(block);
  GraphState& gs = st.graph->state();
  KRBlock* owner = krGraph::GraphGetOwner(st.graph);
  switch (st.type->type) {
    case KRBLK_Inport:
      gs.inports.push_back(block);
      setPortNumbers(gs.inports, gs.inports.size() - 1);
      if (owner) insertInput(owner, static_cast<int>(gs.inports.size()) - 1, KR_PORT_DATA);
      break;
    case KRBLK_Outport:
      gs.outports.push_back(block);
      setPortNumbers(gs.outports, gs.outports.size() - 1);
      if (owner) insertOutput(owner, static_cast<int>(gs.outports.size()) - 1);
      break;
    case KRBLK_EnablePort:
    case KRBLK_TriggerPort:
    case KRBLK_ActionPort: {
      KRBlock*& slot = st.type->type == KRBLK_EnablePort    ? gs.enablePort
                       : st.type->type == KRBLK_TriggerPort ? gs.triggerPort
                                                            : gs.actionPort;
      if (slot) refuse("PortBlockExists", "the system has a " + st.type->name + " block already");
      const krPortKind kind = st.type->type == KRBLK_EnablePort    ? KR_PORT_ENABLE
                              : st.type->type == KRBLK_TriggerPort ? KR_PORT_TRIGGER
                                                                   : KR_PORT_ACTION;
      slot = block;
      if (owner) insertInput(owner, controlPosition(gs, kind), kind);
      break;
    }
    default:
      break;
  }
}

void detachPortBlock(KRBlock* block) {
  BlockState& st = stateOf(block);
  GraphState& gs = st.graph->state();
  KRBlock* owner = krGraph::GraphGetOwner(st.graph);
  auto eraseFrom = [&](std::vector<KRBlock*>& list, bool input) {
    auto it = std::find(list.begin(), list.end(), block);
    if (it == list.end()) return;
    const int pos = static_cast<int>(it - list.begin());
    list.erase(it);
    setPortNumbers(list, static_cast<std::size_t>(pos));
    if (owner) input ? eraseInput(owner, pos) : eraseOutput(owner, pos);
  };
  switch (st.type->type) {
    case KRBLK_Inport:
      eraseFrom(gs.inports, true);
      break;
    case KRBLK_Outport:
      eraseFrom(gs.outports, false);
      break;
    case KRBLK_EnablePort:
    case KRBLK_TriggerPort:
    case KRBLK_ActionPort: {
      const krPortKind kind = st.type->type == KRBLK_EnablePort    ? KR_PORT_ENABLE
                              : st.type->type == KRBLK_TriggerPort ? KR_PORT_TRIGGER
                                                                   : KR_PORT_ACTION;
      if (owner) eraseInput(owner, controlPosition(gs, kind));
      (st.type->type == KRBLK_EnablePort    ? gs.enablePort
       : st.type->type == KRBLK_TriggerPort ? gs.triggerPort
                                            : gs.actionPort) = nullptr;
      break;
    }
    default:
      break;
  }
}

/// Moves a port block to port number `number` (1-based), renumbering the others and moving the
/// subsystem's ports with their lines.
void movePortBlock(KRBlock* block, int number) {
  BlockState& st = stateOf(block);
  GraphState& gs = st.graph->state();
  const bool input = st.type->type == KRBLK_Inport;
  std::vector<KRBlock*>& list = input ? gs.inports : gs.outports;
  auto it = std::find(list.begin(), list.end(), block);
  const int from = static_cast<int>(it - list.begin());
  const int to = std::clamp(number, 1, static_cast<int>(list.size())) - 1;
  list.erase(it);
  list.insert(list.begin() + to, block);
  setPortNumbers(list);
  if (KRBlock* owner = krGraph::GraphGetOwner(st.graph)) {
    BlockState& os = stateOf(owner);
    if (input) {
      auto port = std::move(os.inputs[static_cast<std::size_t>(from)]);
      krPort* src = os.inputSource[static_cast<std::size_t>(from)];
      os.inputs.erase(os.inputs.begin() + from);
      os.inputSource.erase(os.inputSource.begin() + from);
      os.inputs.insert(os.inputs.begin() + to, std::move(port));
      os.inputSource.insert(os.inputSource.begin() + to, src);
      renumber(os.inputs);
    } else {
      auto port = std::move(os.outputs[static_cast<std::size_t>(from)]);
      auto dests = std::move(os.outputDests[static_cast<std::size_t>(from)]);
      os.outputs.erase(os.outputs.begin() + from);
      os.outputDests.erase(os.outputDests.begin() + from);
      os.outputs.insert(os.outputs.begin() + to, std::move(port));
      os.outputDests.insert(os.outputDests.begin() + to, std::move(dests));
      renumber(os.outputs);
    }
  }
}

}  // namespace

void refreshPorts(KRBlock* block) {
  BlockState& st = stateOf(block);
  if (st.type->type == KRBLK_SubSystem) return;  // a subsystem's ports follow its port blocks
  int in = 0, out = 0;
  portCounts(st.type, st.params, &st, in, out);
  while (static_cast<int>(st.inputs.size()) > in)
    eraseInput(block, static_cast<int>(st.inputs.size()) - 1);
  while (static_cast<int>(st.inputs.size()) < in)
    insertInput(block, static_cast<int>(st.inputs.size()), KR_PORT_DATA);
  while (static_cast<int>(st.outputs.size()) > out)
    eraseOutput(block, static_cast<int>(st.outputs.size()) - 1);
  while (static_cast<int>(st.outputs.size()) < out)
    insertOutput(block, static_cast<int>(st.outputs.size()));
}

// ---- Diagrams ----

KRRootBD* createDiagram(const KrUString& name) {
  ensureEvalFunctions();
  if (name.empty()) refuse("BadName", "a diagram needs a name");
  if (openDiagrams().count(name)) refuse("NameTaken", "a diagram named " + n(name) + " is open");
  auto diagram = std::make_unique<KRRootBD>(name);
  KRRootBD* raw = diagram.get();
  openDiagrams()[name] = raw;
  ownedDiagrams()[name] = std::move(diagram);
  return raw;
}

void destroyDiagram(KRRootBD* diagram) {
  if (!diagram) return;
  const KrUString name = diagram->getName();
  // The compiled overlay refers to the edited blocks; it goes first.
  diagram->state().compiled.reset();
  openDiagrams().erase(name);
  ownedDiagrams().erase(name);
}

void requireEditable(const KRRootBD* diagram) {
  if (diagram->state().compiled)
    refuse("ModelIsCompiled", n(diagram->getName()) + " is compiled; terminate it before editing");
}

// ---- Blocks ----

std::unique_ptr<KRBlock> makeBlock(const BlockTypeInfo* type, const KrUString& name, krGraph* graph,
                                   ParamValues params) {
  auto st = std::make_unique<BlockState>();
  st->type = type;
  st->name = name;
  st->graph = graph;
  st->diagram = graph ? graph->getBlockDiagram() : nullptr;
  st->order = nextOrder();
  st->params = params.type() == type ? std::move(params) : ParamValues(type);
  std::unique_ptr<KRBlock> block = KRBlock::create(std::move(st));
  BlockState& bs = stateOf(block.get());
  bs.self = block.get();
  if (type->type == KRBLK_SubSystem) bs.innerGraph = std::make_unique<krGraph>(bs.diagram, block.get());
  refreshPorts(block.get());
  return block;
}

KRBlock* createBlock(krGraph* graph, const BlockTypeInfo* type, const KrUString& wanted, bool makeUnique) {
  if (!graph) refuse("NoSystem", "no system to add the block to");
  if (!type) refuse("UnknownBlockType", "unknown block type");
  requireEditable(graph->getBlockDiagram());
  GraphState& gs = graph->state();
  KrUString name = wanted.empty() ? u(type->name) : wanted;
  auto taken = [&](const KrUString& candidate) { return gs.byName.count(candidate) != 0; };
  if (taken(name)) {
    if (!makeUnique && !wanted.empty())
      refuse("NameTaken", "a block named " + n(name) + " exists in the system");
    name = freeName(name, taken);
  }
  std::unique_ptr<KRBlock> block = makeBlock(type, name, graph);
  KRBlock* raw = block.get();
  BlockState& st = stateOf(raw);
  st.serial = graph->getBlockDiagram()->state().nextSerial++;
  // New blocks are laid out in rows of eight, so that each has a place of its own.
  const std::uint64_t cell = st.serial - 1, rowIndex = cell / 8;
  const double column = static_cast<double>(cell % 8), line = static_cast<double>(rowIndex);
  st.position = {30 + 80 * column, 30 + 60 * line, 60 + 80 * column, 60 + 60 * line};
  gs.blocks.add(st.order, raw);
  indexName(raw);
  gs.owned[st.order] = std::move(block);
  if (isPortBlockType(type->type)) {
    try {
      attachPortBlock(raw);
    } catch (...) {
      unindexName(raw);
      gs.blocks.remove(st.order);
      gs.owned.erase(st.order);
      throw;
    }
  }
  return raw;
}

namespace {

struct LibraryEntry {
  std::string path;
  std::string type;
  std::vector<std::pair<std::string, std::string>> params;
  /// Contents of a library subsystem: "In1 -> Out1" pass-through, with an optional control port.
  bool passThrough = false;
  std::string controlPort;  // type name of a control port block
  bool atomic = false;
};

const std::vector<LibraryEntry>& libraryEntries() {
  static const std::vector<LibraryEntry> entries = {
      {"built-in/Subsystem", "SubSystem", {}, false, "", false},
      {"korvel/Ports & Subsystems/Subsystem", "SubSystem", {}, true, "", false},
      {"korvel/Ports & Subsystems/Atomic Subsystem", "SubSystem", {}, true, "", true},
      {"korvel/Ports & Subsystems/If Action Subsystem", "SubSystem", {}, true, "ActionPort", false},
      {"korvel/Ports & Subsystems/Switch Case Action Subsystem", "SubSystem", {}, true, "ActionPort", false},
      {"korvel/Ports & Subsystems/Enabled Subsystem", "SubSystem", {}, true, "EnablePort", false},
      {"korvel/Ports & Subsystems/Triggered Subsystem", "SubSystem", {}, true, "TriggerPort", false},
  };
  return entries;
}

const LibraryEntry* findLibraryEntry(std::string_view path) {
  for (const LibraryEntry& e : libraryEntries())
    if (e.path == path) return &e;
  return nullptr;
}

}  // namespace

const BlockTypeInfo* resolveType(std::string_view typeOrPath) {
  if (const LibraryEntry* e = findLibraryEntry(typeOrPath)) return findBlockTypeByName(e->type);
  constexpr std::string_view builtin = "built-in/";
  if (typeOrPath.substr(0, builtin.size()) == builtin)
    return findBlockTypeByName(typeOrPath.substr(builtin.size()));
  for (const BlockTypeInfo& info : blockTypes())
    if (info.libraryPath == typeOrPath || info.name == typeOrPath) return &info;
  if (!typeOrPath.empty() && std::all_of(typeOrPath.begin(), typeOrPath.end(),
                                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return findBlockType(parseInt(std::string(typeOrPath), -1));
  return nullptr;
}

KRBlock* addLibraryBlock(krGraph* graph, std::string_view typeOrPath, const KrUString& name,
                         bool makeUnique) {
  const BlockTypeInfo* type = resolveType(typeOrPath);
  if (!type) refuse("UnknownBlockType", "no block type or library block " + std::string(typeOrPath));
  KRBlock* block = createBlock(graph, type, name, makeUnique);
  if (const LibraryEntry* e = findLibraryEntry(typeOrPath)) {
    krGraph* innerGraph = get_subsystem_graph_graphical_time(block);
    if (e->atomic) setParam(block, "TreatAsAtomicUnit", "on");
    if (!e->controlPort.empty()) {
      const KrUString portName = e->controlPort == "ActionPort"   ? u"Action Port"
                                 : e->controlPort == "EnablePort" ? u"Enable"
                                                                  : u"Trigger";
      createBlock(innerGraph, findBlockTypeByName(e->controlPort), portName, false);
    }
    if (e->passThrough) {
      KRBlock* in = createBlock(innerGraph, findBlockType(KRBLK_Inport), u"In1", false);
      KRBlock* out = createBlock(innerGraph, findBlockType(KRBLK_Outport), u"Out1", false);
      connect(in->getOutputPort(0), out->getInputPort(0));
    }
  }
  return block;
}

KRBlock* copyBlock(krGraph* graph, const KRBlock* source, const KrUString& name, bool makeUnique) {
  const BlockState& src = stateOf(source);
  KRBlock* copy = createBlock(graph, src.type, name, makeUnique);
  BlockState& st = stateOf(copy);
  st.params = src.params;
  if (isPortBlockType(src.type->type)) {
    // A copied port block keeps the next free port number of its new system.
    const int portIndex = st.paramIndex("Port");
    if (portIndex >= 0) {
      GraphState& gs = graph->state();
      const auto& list = src.type->type == KRBLK_Inport ? gs.inports : gs.outports;
      const auto it = std::find(list.begin(), list.end(), copy);
      st.params.set(static_cast<std::size_t>(portIndex), std::to_string(it - list.begin() + 1));
    }
  }
  st.position = src.position;
  st.priority = src.priority;
  st.maskOn = src.maskOn;
  st.maskProps = src.maskProps;
  if (src.maskTable) {
    st.maskTable = std::make_unique<krDialogInfo>(true);
    for (int i = 0; i < src.maskTable->getNumParams(); ++i) {
      const KRPrmDesc* d = src.maskTable->getParam(i);
      std::vector<int> attrs;
      st.maskTable->add(d->getName(), d->getDataClass(), {}, attrs);
    }
  }
  st.maskValues = src.maskValues;
  st.linkPath = src.linkPath;
  st.variantCondition = src.variantCondition;
  st.variant = src.variant;
  st.forEach = src.forEach;
  st.overrideInputs = src.overrideInputs;
  st.overrideOutputs = src.overrideOutputs;
  if (src.type->type == KRBLK_SubSystem) {
    // The contents come along with their inner lines; the block's own lines never do.
    krGraph* from = src.innerGraph.get();
    krGraph* to = st.innerGraph.get();
    std::unordered_map<const KRBlock*, KRBlock*> copies;
    for (KRBlock* child : from->getBlocks())
      copies[child] = copyBlock(to, child, child->getName(), false);
    for (KRBlock* child : from->getBlocks()) {
      const BlockState& cs = stateOf(child);
      for (std::size_t i = 0; i < cs.inputSource.size(); ++i) {
        krPort* s = cs.inputSource[i];
        if (!s) continue;
        connect(copies[s->getOwner()]->getOutputPort(s->getIndex()),
                copies[child]->getInputPort(static_cast<int>(i)));
      }
    }
  } else {
    refreshPorts(copy);
  }
  return copy;
}

void removeBlock(KRBlock* block) {
  BlockState& st = stateOf(block);
  KRRootBD* diagram = st.diagram;
  requireEditable(diagram);
  // Tell the listeners about every block that goes, nested ones first, before anything is
  // destroyed.
  std::vector<KRBlock*> going;
  std::function<void(KRBlock*)> collect = [&](KRBlock* b) {
    if (krGraph* g = get_subsystem_graph_graphical_time(b))
      for (KRBlock* child : g->getBlocks())
        collect(child);
    going.push_back(b);
  };
  collect(block);
  for (KRBlock* b : going)
    raiseBlockRemoved(diagram, b);

  for (int i = 0; i < block->getNumInputPorts(); ++i)
    dropInputLine(block, i);
  for (int j = 0; j < block->getNumOutputPorts(); ++j)
    dropOutputLines(block, j);
  if (isPortBlockType(st.type->type)) detachPortBlock(block);
  GraphState& gs = st.graph->state();
  gs.blocks.remove(st.order);
  unindexName(block);
  gs.owned.erase(st.order);  // destroys the block, its ports and its contents
}

// ---- Lines ----

void connect(krPort* src, krPort* dst) {
  if (!src || !dst || src->isInput() || dst->isOutput())
    refuse("UnknownPort", "a line joins an output to an input");
  BlockState& ss = stateOf(src->getOwner());
  BlockState& ds = stateOf(dst->getOwner());
  if (ss.graph != ds.graph) refuse("CrossesSystems", "a line joins blocks of one system");
  requireEditable(ss.diagram);
  krPort*& slot = ds.inputSource[static_cast<std::size_t>(dst->getIndex())];
  if (slot)
    refuse("InputDriven",
           "input " + std::to_string(dst->getIndex() + 1) + " of " + n(ds.name) + " is driven");
  slot = src;
  ss.outputDests[static_cast<std::size_t>(src->getIndex())].push_back(dst);
}

void disconnect(krPort* src, krPort* dst) {
  BlockState& ds = stateOf(dst->getOwner());
  krPort*& slot = ds.inputSource[static_cast<std::size_t>(dst->getIndex())];
  if (slot != src) refuse("NotConnected", "the ports are not connected");
  slot = nullptr;
  auto& dests = stateOf(src->getOwner()).outputDests[static_cast<std::size_t>(src->getIndex())];
  dests.erase(std::find(dests.begin(), dests.end(), dst));
}

// ---- Parameters ----

std::string normaliseValue(const ParamSpec& spec, const std::string& value) {
  if (spec.dataClass == PRM_ON_OFF) {
    if (value == "on" || value == "1") return "on";
    if (value == "off" || value == "0") return "off";
    refuse("BadParameterValue", spec.name + " is on or off, not " + value);
  }
  if (spec.dataClass == PRM_ENUM) {
    for (const std::string& c : spec.choices)
      if (c == value) return c;
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
      const std::size_t index = std::stoul(value);
      if (index < spec.choices.size()) return spec.choices[index];
    }
    refuse("BadParameterValue", value + " is no value of " + spec.name);
  }
  return value;
}

namespace {

/// The properties of a mask that every block answers, with their values for a new block. The
/// three that describe the mask's parameters ("MaskVariables", "MaskStyles", "MaskValues") are
/// read from and written to its parameter table instead (see `describeMask`).
const std::map<std::string, std::string>& maskPropertyDefaults() {
  static const std::map<std::string, std::string> defaults = {
      {"MaskType", ""},
      {"MaskDescription", ""},
      {"MaskHelp", ""},
      {"MaskSelfModifiable", "off"},
      {"MaskDisplay", ""},
      {"MaskIconFrame", "on"},
      {"MaskIconOpaque", "opaque"},
      {"MaskIconRotate", "none"},
      {"MaskPortRotate", "default"},
      {"MaskIconUnits", "autoscale"},
      {"MaskRunInitForIconRedraw", "off"},
      {"MaskEnables", ""},
      {"MaskPrompts", ""},
      {"MaskTunableValues", ""},
      {"MaskToolTipsDisplay", ""},
      {"MaskVisibilities", ""},
      {"MaskVarAliases", ""},
      {"MaskTabNames", ""},
      {"MaskCallbacks", ""},
      {"MaskInitialization", ""},
  };
  return defaults;
}

/// The split of `text` at every `separator`; an empty text gives no pieces.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::string piece;
  for (char c : text) {
    if (c != separator) {
      piece += c;
      continue;
    }
    pieces.push_back(piece);
    piece.clear();
  }
  pieces.push_back(piece);
  return pieces;
}

/// The mask's parameters as the host describes them: "MaskVariables" names them
/// ("k=@1;g=@2;"), "MaskStyles" gives their kinds ("edit,checkbox"), "MaskValues" their values
/// ("2|on"). Empty text for another name.
std::string describeMask(const BlockState& st, const std::string& name) {
  const int count = st.maskTable ? st.maskTable->getNumParams() : 0;
  std::string out;
  for (int i = 0; i < count; ++i) {
    const KRPrmDesc* d = st.maskTable->getParam(i);
    if (name == "MaskVariables") {
      out += d->getName();
      out += "=@" + std::to_string(i + 1) + ";";
    } else if (name == "MaskStyles") {
      if (i > 0) out += ',';
      out += d->getDataClass() == PRM_ON_OFF ? "checkbox" : "edit";
    } else if (name == "MaskValues") {
      if (i > 0) out += '|';
      out += st.maskValues[static_cast<std::size_t>(i)];
    }
  }
  return out;
}

/// Sets one of the three properties of `describeMask`. "MaskVariables" makes the table anew
/// with text parameters of those names, keeping the values of names it had (empty text removes
/// the table); the other two need one entry for each parameter.
void redescribeMask(BlockState& st, const std::string& name, const std::string& value) {
  std::vector<std::string> names, values;
  std::vector<int> classes;
  for (int i = 0; st.maskTable && i < st.maskTable->getNumParams(); ++i) {
    names.push_back(st.maskTable->getParam(i)->getName());
    classes.push_back(st.maskTable->getParam(i)->getDataClass());
    values.push_back(st.maskValues[static_cast<std::size_t>(i)]);
  }
  if (name == "MaskVariables") {
    std::vector<std::string> newNames, newValues;
    for (const std::string& entry : splitAt(value, ';')) {
      if (entry.empty()) continue;  // the text ends in ";"
      const auto equals = entry.find('=');
      if (equals == std::string::npos || equals == 0)
        refuse("BadParameterValue", "a mask variable reads name=@n, not " + entry);
      newNames.push_back(entry.substr(0, equals));
      const auto old = std::find(names.begin(), names.end(), newNames.back());
      newValues.push_back(old == names.end() ? std::string()
                                             : values[static_cast<std::size_t>(old - names.begin())]);
    }
    names = std::move(newNames);
    values = std::move(newValues);
    classes.assign(names.size(), PRM_TEXT);
  } else {
    const std::vector<std::string> pieces = splitAt(value, name == "MaskStyles" ? ',' : '|');
    if (pieces.size() != names.size())
      refuse("BadParameterValue", name + " needs " + std::to_string(names.size()) + " entries, not " + value);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (name == "MaskStyles") classes[i] = pieces[i] == "checkbox" ? PRM_ON_OFF : PRM_TEXT;
      if (name == "MaskValues") values[i] = pieces[i];
    }
  }
  if (names.empty()) {
    st.maskTable.reset();
    st.maskValues.clear();
    return;
  }
  st.maskTable = std::make_unique<krDialogInfo>(true);
  for (std::size_t i = 0; i < names.size(); ++i)
    st.maskTable->add(names[i], classes[i], {}, {});
  st.maskValues = std::move(values);
}

bool describesMask(const std::string& name) {
  return name == "MaskVariables" || name == "MaskStyles" || name == "MaskValues";
}

std::string formatPosition(const std::array<double, 4>& p) {
  std::ostringstream out;
  out << '[' << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << p[3] << ']';
  return out.str();
}

void rename(KRBlock* block, const KrUString& name) {
  BlockState& st = stateOf(block);
  if (name == st.name) return;
  if (name.empty()) refuse("BadName", "a block needs a name");
  GraphState& gs = st.graph->state();
  if (gs.byName.count(name)) refuse("NameTaken", "a block named " + n(name) + " exists in the system");
  unindexName(block);
  st.name = name;
  indexName(block);
}

}  // namespace

void setParam(KRBlock* block, const std::string& name, const std::string& value) {
  BlockState& st = stateOf(block);
  // A compiled diagram keeps its structure: names, port numbers and port counts stay.
  const bool compiled = st.diagram && st.diagram->state().compiled;
  if (compiled && (name == "Name" || name == "Port"))
    refuse("ModelIsCompiled", n(st.diagram->getName()) + " is compiled; " + name + " cannot change");
  if (name == "Name") return rename(block, u(value));
  if (name == "Position") {
    NumericValue v;
    if (!evaluate(nullptr, value, v) || v.values.size() != 4)
      refuse("BadParameterValue", "a position is four numbers, not " + value);
    std::copy(v.values.begin(), v.values.end(), st.position.begin());
    return;
  }
  if (name == "Priority") return void(st.priority = value);
  if (name == "Mask") {
    if (value != "on" && value != "off") refuse("BadParameterValue", "Mask is on or off");
    st.maskOn = value;
    return;
  }
  if (describesMask(name)) return redescribeMask(st, name, value);
  if (maskPropertyDefaults().count(name)) return void(st.maskProps[name] = value);
  const int index = st.paramIndex(name);
  if (index >= 0) {
    const ParamSpec& spec = st.type->params[static_cast<std::size_t>(index)];
    if (spec.name == "Port" && isPortBlockType(st.type->type) && st.graph) {
      const int number = parseInt(value, -1);
      if (number < 1) refuse("BadParameterValue", "a port number is a positive integer");
      if (st.type->type == KRBLK_Inport || st.type->type == KRBLK_Outport) movePortBlock(block, number);
      return;
    }
    const std::string normalised = normaliseValue(spec, value);
    if (compiled && st.type->type != KRBLK_SubSystem) {
      ParamValues after = st.params;
      after.set(static_cast<std::size_t>(index), normalised);
      int in = 0, out = 0;
      portCounts(st.type, after, &st, in, out);
      if (in != block->getNumInputPorts() || out != block->getNumOutputPorts())
        refuse("ModelIsCompiled",
               n(st.diagram->getName()) + " is compiled; the ports of " + n(st.name) + " cannot change");
    }
    st.params.set(static_cast<std::size_t>(index), normalised);
    // A data type name follows its data type text.
    constexpr std::string_view str = "DataTypeStr";
    if (name.size() > str.size() && name.compare(name.size() - str.size(), str.size(), str) == 0) {
      const int follower = st.paramIndex(name.substr(0, name.size() - str.size()) + "DataTypeName");
      if (follower >= 0)
        st.params.set(static_cast<std::size_t>(follower), st.params[static_cast<std::size_t>(index)]);
    }
    if (st.graph) refreshPorts(block);
    return;
  }
  if (st.maskTable) {
    const int m = st.maskTable->findParam(name);
    if (m >= 0) return void(st.maskValues[static_cast<std::size_t>(m)] = value);
  }
  refuse("UnknownParameter", n(st.name) + " has no parameter " + name);
}

std::string getParam(const KRBlock* block, const std::string& name) {
  const BlockState& st = stateOf(block);
  if (name == "Name") return n(st.name);
  if (name == "BlockType") return st.type->name;
  if (name == "Position") return formatPosition(st.position);
  if (name == "Priority") return st.priority;
  if (name == "Mask") return st.maskOn;
  if (describesMask(name)) return describeMask(st, name);
  if (auto it = maskPropertyDefaults().find(name); it != maskPropertyDefaults().end()) {
    auto own = st.maskProps.find(name);
    return own != st.maskProps.end() ? own->second : it->second;
  }
  if (name == "Parent") return st.graph ? n(st.graph->getFullPath()) : std::string();
  if (name == "ReferenceBlock" || name == "AncestorBlock") return st.linkPath;
  if (name == "LinkStatus") return st.linkPath.empty() ? "none" : "resolved";
  const int index = st.paramIndex(name);
  if (index >= 0) return st.params[static_cast<std::size_t>(index)];
  if (st.maskTable) {
    const int m = st.maskTable->findParam(name);
    if (m >= 0) return st.maskValues[static_cast<std::size_t>(m)];
  }
  refuse("UnknownParameter", n(st.name) + " has no parameter " + name);
}

}  // namespace krhost::engine

using namespace krhost::engine;

// ---- Interface classes ----

krPort::krPort(KRBlock* owner, bool isInput, int index, krPortKind kind)
    : KorvelObject(KR_OBJ_PORT), owner_(owner), index_(index), kind_(kind), isInput_(isInput) {}

krPort::~krPort() = default;

const KrUString* krPort::getSignalName() const {
  return signalName_.get();
}

void krPort::setSignalName(const KrUString* name) {
  signalName_ = name ? std::make_unique<KrUString>(*name) : nullptr;
}

KrUString krPort::getLabel() const {
  if (!owner_->isSubsystem()) return {};
  const auto* ss = static_cast<const SubsystemBlock*>(owner_);
  KRBlock* portBlock = nullptr;
  if (isInput_) {
    const int nData = ss->getGrNumDataInputPorts();
    if (index_ < nData) {
      portBlock = ss->getInportBlock(index_);
    } else {
      const GraphState& gs = ss->getSubsystemGraph()->state();
      KRBlock* controls[] = {gs.enablePort, gs.triggerPort, gs.actionPort};
      int k = nData;
      for (KRBlock* c : controls)
        if (c && k++ == index_) portBlock = c;
    }
  } else {
    portBlock = ss->getOutportBlock(index_);
  }
  return portBlock ? portBlock->getName() : KrUString();
}

KRRootBlock::KRRootBlock(std::unique_ptr<BlockState> state)
    : KorvelObject(KR_OBJ_BLOCK), state_(std::move(state)) {}
KRRootBlock::~KRRootBlock() = default;

const krDialogInfo* KRRootBlock::getDialogInfo() const {
  return dialogFor(state_->type);
}

int KRRootBlock::getGrNumDataInputPorts() const {
  int count = 0;
  for (const auto& p : state_->inputs)
    count += p->getKind() == KR_PORT_DATA;
  return count;
}

int KRRootBlock::getGrNumDataOutputPorts() const {
  return static_cast<int>(state_->outputs.size());
}

const KRTypeSys::DataTypeTable* KRRootBlock::getGrDataTypeTable() const {
  static const KRTypeSys::DataTypeTable builtins;
  return state_->diagram ? state_->diagram->getDataTypeTable() : &builtins;
}

bool KRRootBlock::getGrBooleanPrmValue(int index) const {
  if (index < 0 || index >= static_cast<int>(state_->params.size())) return false;
  return state_->type->params[static_cast<std::size_t>(index)].dataClass == PRM_ON_OFF &&
         state_->params[static_cast<std::size_t>(index)] == "on";
}

KrUString KRRootBlock::getGrPrmValueText(int index) const {
  if (index < 0 || index >= static_cast<int>(state_->params.size())) return {};
  return krsvToUString(state_->params[static_cast<std::size_t>(index)]);
}

KRBlock::KRBlock(std::unique_ptr<BlockState> state) : KRRootBlock(std::move(state)) {}
KRBlock::~KRBlock() = default;

std::unique_ptr<KRBlock> KRBlock::create(std::unique_ptr<BlockState> state) {
  if (state->type->type == KRBLK_SubSystem)
    return std::unique_ptr<KRBlock>(new SubsystemBlock(std::move(state)));
  return std::unique_ptr<KRBlock>(new KRBlock(std::move(state)));
}

KRBlock* KRBlock::Handle2Block(double handle, bool) {
  KorvelObject* object = KRGraphicalClasses::KRBlockDiagramAPI::Utility::Handle2KorvelObject(handle);
  return object && object->getObjectKind() == KR_OBJ_BLOCK ? static_cast<KRBlock*>(object) : nullptr;
}

InternalBlockTypeEnum KRBlock::getBlockType() const {
  return state_->type->type;
}
KrUString KRBlock::getTypeName() const {
  return krsvToUString(state_->type->name);
}
const KrUString& KRBlock::getName() const {
  return state_->name;
}
krGraph* KRBlock::getGraph() const {
  return state_->graph;
}
KRRootBD* KRBlock::getBlockDiagram() const {
  return state_->diagram;
}
int KRBlock::getNumInputPorts() const {
  return static_cast<int>(state_->inputs.size());
}
int KRBlock::getNumOutputPorts() const {
  return static_cast<int>(state_->outputs.size());
}

krPort* KRBlock::getInputPort(int i) const {
  return i >= 0 && i < getNumInputPorts() ? state_->inputs[static_cast<std::size_t>(i)].get() : nullptr;
}

krPort* KRBlock::getOutputPort(int i) const {
  return i >= 0 && i < getNumOutputPorts() ? state_->outputs[static_cast<std::size_t>(i)].get() : nullptr;
}

bool KRBlock::isSynthesized() const {
  return state_->synthesized;
}

bool KRBlock::isVirtual() const {
  if (state_->type->isVirtual) return true;
  if (isSubsystem()) return static_cast<const SubsystemBlock*>(this)->getSubsystemType() == KR_SS_VIRTUAL;
  const int t = state_->type->type;
  if (t == KRBLK_Inport || t == KRBLK_Outport) {
    KRBlock* owner = krGraph::GraphGetOwner(state_->graph);
    return owner && static_cast<const SubsystemBlock*>(owner)->getSubsystemType() == KR_SS_VIRTUAL;
  }
  return false;
}

int KRBlock::getEnumPrmValue(int index) const {
  if (index < 0 || index >= static_cast<int>(state_->params.size())) return -1;
  const ParamSpec& spec = state_->type->params[static_cast<std::size_t>(index)];
  if (spec.dataClass != PRM_ENUM && spec.dataClass != PRM_ON_OFF) return -1;
  return enumOf(state_->type, state_->params, spec.name);
}

KrUString KRBlock::getFullPath(bool) const {
  return (state_->graph ? state_->graph->getFullPath() : KrUString()) + u"/" + escapeName(state_->name);
}

const krDialogInfo* KRBlock::getMaskDialogInfo() const {
  return state_->maskTable && state_->maskTable->getNumParams() > 0 ? state_->maskTable.get() : nullptr;
}

bool KRBlock::hasMask() const {
  return state_->maskOn == "on";
}
int KRBlock::getPriority() const {
  return parseInt(state_->priority, 0);
}

SubsystemBlock::SubsystemBlock(std::unique_ptr<BlockState> state) : KRBlock(std::move(state)) {}
SubsystemBlock::~SubsystemBlock() {
  // The contents go before the block's own ports, so that their lines unwind first.
  state_->innerGraph.reset();
}

int SubsystemBlock::getSubsystemType() const {
  const GraphState& gs = state_->innerGraph->state();
  if (gs.actionPort) return KR_SS_ACTION;
  if (gs.enablePort && gs.triggerPort) return KR_SS_ENABLED_TRIGGERED;
  if (gs.enablePort) return KR_SS_ENABLED;
  if (gs.triggerPort) return KR_SS_TRIGGERED;
  if (state_->forEach) return KR_SS_FOR_EACH;
  if (state_->param("TreatAsAtomicUnit") == "on") return KR_SS_ATOMIC;
  return KR_SS_VIRTUAL;
}

krGraph* SubsystemBlock::getSubsystemGraph() const {
  return state_->innerGraph.get();
}

KRBlock* SubsystemBlock::getInportBlock(int i) const {
  const auto& list = state_->innerGraph->state().inports;
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)] : nullptr;
}

KRBlock* SubsystemBlock::getOutportBlock(int i) const {
  const auto& list = state_->innerGraph->state().outports;
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)] : nullptr;
}

KRBlock* SubsystemBlock::getActionPortBlock() const {
  return state_->innerGraph->state().actionPort;
}
bool SubsystemBlock::IsVariantSubsystem() const {
  return state_->variant;
}

krGraph* get_subsystem_graph_graphical_time(const KRBlock* subsystem) {
  return subsystem && subsystem->isSubsystem()
             ? static_cast<const SubsystemBlock*>(subsystem)->getSubsystemGraph()
             : nullptr;
}

int GetOutputPortNumber(const KRBlock* portBlock) {
  if (!portBlock) return 0;
  const int t = portBlock->getBlockType();
  if (t != KRBLK_Inport && t != KRBLK_Outport && t != KRBLK_InportShadow) return 0;
  return parseInt(stateOf(portBlock).param("Port"), 0);
}

int GetInputPortNumber(const KRBlock* portBlock) {
  return GetOutputPortNumber(portBlock);
}

bool KRRootBlockPlatformInfo::getGrBlockIsLinked(const KRRootBlock* block) {
  return block && !block->state().linkPath.empty();
}

KrUString KRRootBlockPlatformInfo::getLinkInfo(const KRRootBlock* block, bool) {
  return block ? krsvToUString(block->state().linkPath) : KrUString();
}

KRRootBD* KRRootBlockPlatformInfo::getGrBlockDiagram(const KRRootBlock* block) {
  return block ? block->state().diagram : nullptr;
}

krGraph::krGraph(KRRootBD* diagram, KRBlock* owner)
    : diagram_(diagram), owner_(owner), state_(std::make_unique<GraphState>()) {}

krGraph::~krGraph() {
  // Blocks go in reverse creation order, so that no block outlives a line's other end.
  GraphState& gs = *state_;
  std::vector<KRBlock*> blocks = gs.blocks.view();
  std::reverse(blocks.begin(), blocks.end());
  for (KRBlock* block : blocks) {
    BlockState& st = stateOf(block);
    for (int i = 0; i < block->getNumInputPorts(); ++i)
      if (krPort* src = st.inputSource[static_cast<std::size_t>(i)]) disconnect(src, block->getInputPort(i));
  }
  for (KRBlock* block : blocks)
    gs.owned.erase(stateOf(block).order);
}

KrUString krGraph::getFullPath() const {
  if (!owner_) return diagram_->getName();
  return owner_->getGraph()->getFullPath() + u"/" + escapeName(owner_->getName());
}

KRBlock* krGraph::GraphGetOwner(const krGraph* graph) {
  return graph ? graph->owner_ : nullptr;
}
int krGraph::getGraphType() const {
  return state_->graphType;
}
const std::vector<KRBlock*>& krGraph::getBlocks() const {
  return state_->blocks.view();
}

KRBlock* krGraph::findBlock(const KrUString& name) const {
  auto it = state_->byName.find(name);
  return it == state_->byName.end() ? nullptr : it->second;
}

namespace krgg {

std::vector<KRBlock*> blocksOf(const krGraph* graph, int) {
  return graph ? graph->getBlocks() : std::vector<KRBlock*>{};
}
std::vector<KRBlock*> graphicalBlocksOf(const krGraph* graph) {
  return blocksOf(graph, 1);
}

}  // namespace krgg

KRRootBD::KRRootBD(const KrUString& name)
    : KorvelObject(KR_OBJ_ROOT_BLOCK_DIAGRAM), state_(std::make_unique<DiagramState>()) {
  state_->name = name;
  state_->root = std::make_unique<krGraph>(this, nullptr);
}

KRRootBD::~KRRootBD() {
  state_->compiled.reset();
  state_->root.reset();
}

const KrUString& KRRootBD::getName() const {
  return state_->name;
}
krGraph* KRRootBD::getRootGraph() const {
  return state_->root.get();
}
int KRRootBD::getCompileStage() const {
  return state_->stage;
}
KRCompBD* KRRootBD::getCompBd(bool) const {
  return state_->compiled.get();
}
int KRRootBD::getModelSlicerActive() const {
  return state_->slicerActive ? 1 : 0;
}
const KRTypeSys::DataTypeTable* KRRootBD::getDataTypeTable() const {
  return &state_->types;
}

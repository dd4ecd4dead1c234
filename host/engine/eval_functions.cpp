// The engine's functions of the Numora evaluator: reading and writing block parameters, adding
// blocks and lines, and the engine queries of the "krEngineQor" family. Each fails by throwing;
// the evaluator turns that into a diagnostic.

#include <cstdio>
#include <sstream>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "engine/state.h"
#include "services/ustring.h"

namespace krhost::engine {
namespace {

[[noreturn]] void fail(const std::string& key, const std::string& what) {
  throw EngineError(key, what);
}

std::string text(const nxArray_tag* array, const char* what) {
  if (!nxIsChar(array)) fail("BadArgument", std::string(what) + " must be a text");
  return nxArrayToStdString(array);
}

void needArgs(int nrhs, int count, const char* function) {
  if (nrhs < count)
    fail("BadArgument", std::string(function) + " needs " + std::to_string(count) + " arguments");
}

/// The object that an argument names: a handle, or a path (a block, or a diagram by name).
struct Target {
  KRBlock* block = nullptr;
  KRRootBD* diagram = nullptr;
};

Target target(const nxArray_tag* array) {
  Target t;
  if (nxIsChar(array)) {
    const KrUString path = krsvToUString(nxArrayToStdString(array));
    t.block = findBlockByPath(path);
    if (!t.block) {
      auto it = openDiagrams().find(path);
      if (it != openDiagrams().end()) t.diagram = it->second;
    }
    if (!t.block && !t.diagram) fail("UnknownBlock", "no block or diagram " + nxArrayToStdString(array));
    return t;
  }
  if (!nxIsNumeric(array) || nxGetNumberOfElements(array) != 1) fail("BadArgument", "a handle is one number");
  KorvelObject* object =
      KRGraphicalClasses::KRBlockDiagramAPI::Utility::Handle2KorvelObject(nxGetScalar(array));
  if (object && object->getObjectKind() == KR_OBJ_BLOCK) t.block = static_cast<KRBlock*>(object);
  if (object && object->getObjectKind() == KR_OBJ_ROOT_BLOCK_DIAGRAM)
    t.diagram = static_cast<KRRootBD*>(object);
  if (!t.block && !t.diagram) fail("UnknownHandle", "the handle names no block or diagram");
  return t;
}

nxArray_tag* row(const std::vector<double>& values) {
  nxArray_tag* array = nxCreateDoubleMatrix(1, values.size(), nxREAL);
  std::copy(values.begin(), values.end(), nxGetPr(array));
  return array;
}

std::string numberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

/// A value argument of set_param as the text the parameter keeps.
std::string valueText(const nxArray_tag* array) {
  if (nxIsChar(array)) return nxArrayToStdString(array);
  if (!nxIsNumeric(array) && !nxIsLogical(array))
    fail("BadArgument", "a parameter value is a text or numbers");
  const nxSize count = nxGetNumberOfElements(array);
  if (count == 1) return numberText(nxGetElementAsDouble(array, 0));
  std::string out = "[";
  for (nxSize i = 0; i < count; ++i)
    out += (i ? " " : "") + numberText(nxGetElementAsDouble(array, i));
  return out + "]";
}

void getParamFn(int, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
  needArgs(nrhs, 2, "get_param");
  const Target t = target(prhs[0]);
  const std::string name = text(prhs[1], "a parameter name");
  if (name == "Handle") {
    plhs[0] = nxCreateDoubleScalar(t.block ? t.block->getHandle() : t.diagram->getHandle());
    return;
  }
  if (t.diagram) {
    if (name != "Name") fail("UnknownParameter", "a diagram has no parameter " + name);
    plhs[0] = nxCreateString(krsvToStdString(t.diagram->getName()).c_str());
    return;
  }
  if (name == "Position") {
    const auto& p = stateOf(t.block).position;
    plhs[0] = row({p[0], p[1], p[2], p[3]});
    return;
  }
  plhs[0] = nxCreateString(getParam(t.block, name).c_str());
}

void setParamFn(int, nxArray_tag*[], int nrhs, nxArray_tag* const prhs[]) {
  needArgs(nrhs, 3, "set_param");
  if (nrhs % 2 == 0) fail("BadArgument", "set_param takes name and value pairs");
  const Target t = target(prhs[0]);
  if (!t.block) fail("UnknownParameter", "a diagram's parameters are not set here");
  for (int i = 1; i + 1 < nrhs; i += 2)
    setParam(t.block, text(prhs[i], "a parameter name"), valueText(prhs[i + 1]));
}

/// Splits "system/name" at the last "/" that separates (a doubled "/" belongs to the name); of
/// the ways to read the path, the first whose system exists, else the first.
void splitBlockPath(const KrUString& path, KrUString& system, KrUString& name) {
  const auto split = [&](const std::vector<KrUString>& names) {
    system.clear();
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
      system += (i ? u"/" : u"") + escapeName(names[i]);
    name = names.back();
  };
  const std::vector<std::vector<KrUString>> readings = pathReadings(path);
  for (const std::vector<KrUString>& names : readings) {
    if (names.size() < 2) continue;
    split(names);
    if (findSystemGraph(system)) return;
  }
  if (readings.front().size() < 2)
    fail("BadPath", "a block path is a system and a name: " + krsvToStdString(path));
  split(readings.front());
}

void addBlockFn(int, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
  needArgs(nrhs, 2, "add_block");
  if (nrhs % 2 != 0) fail("BadArgument", "add_block takes name and value pairs after the paths");
  KrUString systemPath, name;
  splitBlockPath(krsvToUString(text(prhs[1], "the new block's path")), systemPath, name);
  krGraph* system = findSystemGraph(systemPath);
  if (!system) fail("UnknownSystem", "no system " + krsvToStdString(systemPath));
  bool unique = false;
  std::vector<std::pair<std::string, std::string>> settings;
  for (int i = 2; i + 1 < nrhs; i += 2) {
    const std::string option = text(prhs[i], "an option name");
    const std::string value = valueText(prhs[i + 1]);
    if (option == "MakeNameUnique") {
      unique = value == "on";
    } else {
      settings.emplace_back(option, value);
    }
  }
  KRBlock* block = nullptr;
  if (nxIsChar(prhs[0])) {
    const std::string source = nxArrayToStdString(prhs[0]);
    if (KRBlock* original = findBlockByPath(krsvToUString(source))) {
      block = copyBlock(system, original, name, unique);
    } else {
      block = addLibraryBlock(system, source, name, unique);
    }
  } else {
    const Target t = target(prhs[0]);
    if (!t.block) fail("UnknownBlock", "a diagram is no block to copy");
    block = copyBlock(system, t.block, name, unique);
  }
  for (const auto& [option, value] : settings)
    setParam(block, option, value);
  plhs[0] = nxCreateDoubleScalar(block->getHandle());
}

}  // namespace

krPort* linePort(krGraph* system, const std::string& operand, bool input) {
  const auto slash = operand.rfind('/');
  if (slash == std::string::npos || slash == 0) fail("BadPath", "a line end is name/port: " + operand);
  const std::vector<KrUString> names = splitPath(krsvToUString(operand.substr(0, slash)));
  KrUString blockName;
  for (std::size_t i = 0; i < names.size(); ++i)
    blockName += (i ? u"/" : u"") + names[i];
  KRBlock* block = findInGraph(system, blockName);
  if (!block) fail("UnknownBlock", "no block " + krsvToStdString(blockName) + " in the system");
  const std::string port = operand.substr(slash + 1);
  krPort* result = nullptr;
  if (!port.empty() && port.find_first_not_of("0123456789") == std::string::npos) {
    const int number = std::stoi(port);
    result = input ? block->getInputPort(number - 1) : block->getOutputPort(number - 1);
  } else if (input) {
    const krPortKind kind = port == "Enable" || port == "enable"                           ? KR_PORT_ENABLE
                            : port == "Trigger" || port == "trigger"                       ? KR_PORT_TRIGGER
                            : port == "Ifaction" || port == "ifaction" || port == "action" ? KR_PORT_ACTION
                                                                                           : KR_PORT_DATA;
    for (int i = 0; kind != KR_PORT_DATA && i < block->getNumInputPorts(); ++i)
      if (block->getInputPort(i)->getKind() == kind) result = block->getInputPort(i);
  }
  if (!result) fail("UnknownPort", "no port " + operand);
  return result;
}

namespace {

krGraph* systemOf(const nxArray_tag* array) {
  if (nxIsChar(array)) {
    krGraph* graph = findSystemGraph(krsvToUString(nxArrayToStdString(array)));
    if (!graph) fail("UnknownSystem", "no system " + nxArrayToStdString(array));
    return graph;
  }
  const Target t = target(array);
  if (t.diagram) return t.diagram->getRootGraph();
  if (!t.block->isSubsystem()) fail("UnknownSystem", "the handle names no system");
  return get_subsystem_graph_graphical_time(t.block);
}

void addLineFn(int nlhs, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
  needArgs(nrhs, 3, "add_line");
  if (nrhs % 2 == 0) fail("BadArgument", "add_line takes name and value pairs after the ends");
  krGraph* system = systemOf(prhs[0]);
  for (int i = 3; i + 1 < nrhs; i += 2) {
    const std::string option = text(prhs[i], "an option name");
    if (option != "autorouting") fail("BadArgument", "add_line has no option " + option);
  }
  krPort* src = linePort(system, text(prhs[1], "a line's source"), false);
  krPort* dst = linePort(system, text(prhs[2], "a line's destination"), true);
  connect(src, dst);
  if (nlhs > 0) plhs[0] = nxCreateDoubleMatrix(0, 0, nxREAL);
}

// ---- krEngineQor ----

std::string stripBus(const std::string& value) {
  std::string t = value;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
    t.erase(t.begin());
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
    t.pop_back();
  constexpr std::string_view bus = "Bus:";
  if (t.compare(0, bus.size(), bus) == 0) {
    t = t.substr(bus.size());
    while (!t.empty() && t.front() == ' ')
      t.erase(t.begin());
  }
  return t;
}

void getVarSourceFn(int, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
  needArgs(nrhs, 2, "krEngineQor.getVarSource");
  const Target t = target(prhs[0]);
  std::string expression = text(prhs[1], "an expression");
  const auto first = expression.find_first_not_of(" \t");
  expression = first == std::string::npos
                   ? ""
                   : expression.substr(first, expression.find_last_not_of(" \t") - first + 1);
  KRRootBD* diagram = t.block ? stateOf(t.block).diagram : t.diagram;
  std::string source;
  if (diagram && diagram->state().workspace.count(expression)) {
    source = "model workspace";
  } else if (baseWorkspace().count(expression)) {
    source = "base workspace";
  }
  plhs[0] = nxCreateString(source.c_str());
}

void isParamOfBusTypeFn(int, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
  needArgs(nrhs, 1, "krEngineQor.isParamOfBusType");
  const std::string name = stripBus(text(prhs[0], "a value"));
  plhs[0] = nxCreateString(busTypes().count(name) ? name.c_str() : "");
}

void getElementTypeFn(int, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
  needArgs(nrhs, 2, "krEngineQor.getElementType");
  std::string bus = stripBus(text(prhs[0], "a bus type"));
  std::string path = text(prhs[1], "an element path");
  std::string type;
  std::stringstream parts(path);
  std::string element;
  bool found = !path.empty();
  while (found && std::getline(parts, element, '.')) {
    auto it = busTypes().find(bus);
    found = false;
    if (it == busTypes().end()) break;
    for (const auto& [name, elementType] : it->second)
      if (name == element) {
        type = elementType;
        bus = stripBus(elementType);
        found = true;
        break;
      }
  }
  plhs[0] = nxCreateString(found ? type.c_str() : "");
}

/// The element names of a bus type, in the type's order, as a cell row of texts; an empty
/// cell when the text names no bus type.
void getBusElementNamesFn(int, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
  needArgs(nrhs, 1, "krEngineQor.getBusElementNames");
  const auto it = busTypes().find(stripBus(text(prhs[0], "a bus type")));
  const std::size_t count = it == busTypes().end() ? 0 : it->second.size();
  nxArray_tag* names = nxCreateCellMatrix(1, count);
  for (std::size_t i = 0; i < count; ++i)
    nxSetCell(names, i, nxCreateString(it->second[i].first.c_str()));
  plhs[0] = names;
}

/// The reads and writes of a memory: those with its name in its graph and below, except below
/// a subsystem that holds a memory of that name of its own.
void collectAccesses(const krGraph* graph, const std::string& name, const KRBlock* memory,
                     std::vector<double>& handles) {
  for (KRBlock* b : graph->getBlocks()) {
    const int t = b->getBlockType();
    if ((t == KRBLK_DataStoreRead || t == KRBLK_DataStoreWrite) && stateOf(b).param("DataStoreName") == name)
      handles.push_back(b->getHandle());
  }
  for (KRBlock* b : graph->getBlocks()) {
    const krGraph* inner = get_subsystem_graph_graphical_time(b);
    if (!inner) continue;
    bool shadowed = false;
    for (KRBlock* c : inner->getBlocks())
      shadowed |= c != memory && c->getBlockType() == KRBLK_DataStoreMemory &&
                  stateOf(c).param("DataStoreName") == name;
    if (!shadowed) collectAccesses(inner, name, memory, handles);
  }
}

void getDSReadWriteHandlesFn(int, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
  needArgs(nrhs, 1, "krEngineQor.getDSReadWriteHandles");
  const Target t = target(prhs[0]);
  if (!t.block || t.block->getBlockType() != KRBLK_DataStoreMemory)
    fail("BadArgument", "the handle names no data store memory");
  std::vector<double> handles;
  collectAccesses(t.block->getGraph(), stateOf(t.block).param("DataStoreName"), t.block, handles);
  plhs[0] = row(handles);
}

/// Refusals of the engine leave as host exceptions "krhost:engine:<key>" with the reason as
/// argument.
krhost::eval::Function withDiagnostics(void (*function)(int, nxArray_tag*[], int, nxArray_tag* const[])) {
  return [function](int nlhs, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
    try {
      function(nlhs, plhs, nrhs, prhs);
    } catch (const EngineError& e) {
      krsv::BaseMsgID id("krhost:engine", e.key(), 1);
      id.setArg(0, std::string(e.what()));
      krsvThrowIExceptionFromDiagnostic(krsvCreateDiagnostic(id, e.what()), nullptr);
    }
  };
}

void registerAll() {
  const auto registerFunction = [](const std::string& name,
                                   void (*function)(int, nxArray_tag*[], int, nxArray_tag* const[])) {
    krhost::eval::registerFunction(name, withDiagnostics(function));
  };
  registerFunction("get_param", getParamFn);
  registerFunction("set_param", setParamFn);
  registerFunction("add_block", addBlockFn);
  registerFunction("add_line", addLineFn);
  registerFunction("krEngineQor.getVarSource", getVarSourceFn);
  registerFunction("krEngineQor.isParamOfBusType", isParamOfBusTypeFn);
  registerFunction("krEngineQor.getElementType", getElementTypeFn);
  registerFunction("krEngineQor.getDSReadWriteHandles", getDSReadWriteHandlesFn);
  registerFunction("krEngineQor.getBusElementNames", getBusElementNamesFn);
}

/// The host's functions are there from load on.
[[maybe_unused]] const bool registeredAtLoad = (registerAll(), true);

}  // namespace

void ensureEvalFunctions() {
  if (!krhost::eval::hasFunction("get_param")) registerAll();
}

}  // namespace krhost::engine

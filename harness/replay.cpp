// The replay of command text: a table of the call shapes that the library writes, a strict
// reader of one line against a shape, and the edit that each call makes on the engine's
// edited diagram through its testing interface (and the evaluator's "add_block" for copies).

#include "harness/replay.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "engine/engine.h"
#include "harness/values.h"
#include "services/ustring.h"
#include "testing/engine.h"

namespace krharness {

ReplayError::ReplayError(std::size_t lineNumber, std::string line, std::string reason)
    : std::runtime_error(fmt::format("line {}: {}: {}", lineNumber, reason, line)),
      lineNumber_(lineNumber),
      line_(std::move(line)),
      reason_(std::move(reason)) {}

namespace {

namespace kt = krhost::testing;
using Operands = std::vector<std::string>;

/// Why a line is refused; the replay turns it into a ReplayError for the line.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse(const std::string& why) {
  throw Refusal(why);
}

// ---- Reading one line against a shape ----

/// In a shape, '@' stands for a quoted operand and '#' for a value: a quoted operand, or
/// unquoted text that runs up to the literal text after it. Everything else is literal.
struct Reading {
  enum Kind { Matched, Mismatch, Unterminated, RawControl, Malformed, Trailing };
  Kind kind = Mismatch;
  /// How far the line was read when it failed.
  std::size_t reached = 0;
  std::string expected;
  Operands operands;
};

/// How one quoted operand was read.
enum class OperandRead { Read, Unterminated, RawControl, Malformed };

bool isControl(char ch) {
  const auto code = static_cast<unsigned char>(ch);
  return code < 32 || code == 127;
}

/// Reads the literal whose opening quote is at `pos`: a doubled quote is one quote, a single
/// quote closes, a raw control character is refused. Leaves `pos` after the closing quote, or
/// at the character that stopped the reading.
OperandRead readLiteral(std::string_view line, std::size_t& pos, std::string& out) {
  for (++pos; pos < line.size(); ++pos) {
    if (isControl(line[pos])) return OperandRead::RawControl;
    if (line[pos] != '\'') {
      out += line[pos];
    } else if (pos + 1 < line.size() && line[pos + 1] == '\'') {
      out += '\'';
      ++pos;
    } else {
      ++pos;
      return OperandRead::Read;
    }
  }
  return OperandRead::Unterminated;
}

/// Reads "char(n)" at `pos`, n the decimal code of a control character.
OperandRead readControlCharacter(std::string_view line, std::size_t& pos, std::string& out) {
  constexpr std::string_view open = "char(";
  if (line.substr(pos, open.size()) != open) return OperandRead::Malformed;
  pos += open.size();
  const std::size_t digits = pos;
  while (pos < line.size() && pos - digits < 3 && std::isdigit(static_cast<unsigned char>(line[pos])))
    ++pos;
  if (pos == digits || pos >= line.size() || line[pos] != ')') return OperandRead::Malformed;
  const int code = std::stoi(std::string(line.substr(digits, pos - digits)));
  if (code > 127 || !isControl(static_cast<char>(code))) return OperandRead::Malformed;
  out += static_cast<char>(code);
  ++pos;
  return OperandRead::Read;
}

/// True when an operand starts at `pos`: a literal, or literals and control characters joined
/// in brackets.
bool operandStartsAt(std::string_view line, std::size_t pos) {
  const std::string_view rest = line.substr(std::min(pos, line.size()));
  return rest.substr(0, 1) == "'" || rest.substr(0, 2) == "['" || rest.substr(0, 6) == "[char(";
}

/// Reads the operand at `pos` (where `operandStartsAt` holds): 'text', or
/// ['text', char(10), 'more'] with its pieces joined by ", ". Leaves `pos` after it.
OperandRead readQuoted(std::string_view line, std::size_t& pos, std::string& out) {
  if (line[pos] == '\'') return readLiteral(line, pos, out);
  ++pos;
  for (;;) {
    if (pos >= line.size()) return OperandRead::Unterminated;
    const OperandRead piece =
        line[pos] == '\'' ? readLiteral(line, pos, out) : readControlCharacter(line, pos, out);
    if (piece != OperandRead::Read) return piece;
    if (pos < line.size() && line[pos] == ']') {
      ++pos;
      return OperandRead::Read;
    }
    if (line.substr(pos, 2) != ", ")
      return pos >= line.size() ? OperandRead::Unterminated : OperandRead::Malformed;
    pos += 2;
  }
}

/// The literal text of `shape` from `i` up to its next operand.
std::string_view literalAt(std::string_view shape, std::size_t i) {
  const std::size_t next = shape.find_first_of("@#", i);
  return shape.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
}

Reading read(std::string_view line, std::string_view shape) {
  Reading r;
  std::size_t pos = 0;
  const auto fail = [&](Reading::Kind kind, std::string expected) {
    r.kind = kind;
    r.reached = pos;
    r.expected = std::move(expected);
    return r;
  };
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = shape[i];
    const bool quoted = c == '@' || (c == '#' && operandStartsAt(line, pos));
    if (quoted) {
      if (!operandStartsAt(line, pos)) return fail(Reading::Mismatch, "a quoted operand");
      std::string text;
      switch (readQuoted(line, pos, text)) {
        case OperandRead::Read:
          break;
        case OperandRead::Unterminated:
          return fail(Reading::Unterminated, "");
        case OperandRead::RawControl:
          return fail(Reading::RawControl, "");
        case OperandRead::Malformed:
          return fail(Reading::Malformed, "");
      }
      r.operands.push_back(std::move(text));
    } else if (c == '#') {
      const std::string_view follow = literalAt(shape, i + 1);
      const std::size_t end = line.find(follow, pos);
      if (end == std::string_view::npos)
        return fail(Reading::Mismatch, fmt::format("a value and \"{}\"", follow));
      if (end == pos) return fail(Reading::Mismatch, "a value");
      const std::string_view value = line.substr(pos, end - pos);
      if (value.find('\'') != std::string_view::npos) {
        pos += value.find('\'');
        return fail(Reading::Mismatch, "a value without quotes");
      }
      if (const auto raw = std::find_if(value.begin(), value.end(), isControl); raw != value.end()) {
        pos += static_cast<std::size_t>(raw - value.begin());
        return fail(Reading::RawControl, "");
      }
      r.operands.emplace_back(value);
      pos = end;
    } else if (pos < line.size() && line[pos] == c) {
      ++pos;
    } else {
      return fail(Reading::Mismatch, fmt::format("\"{}\"", literalAt(shape, i)));
    }
  }
  if (pos != line.size()) return fail(Reading::Trailing, "");
  r.kind = Reading::Matched;
  return r;
}

std::string describe(const Reading& r) {
  switch (r.kind) {
    case Reading::Unterminated:
      return "a quoted operand is not closed";
    case Reading::RawControl:
      return fmt::format("a raw control character inside an operand at column {}", r.reached + 1);
    case Reading::Malformed:
      return fmt::format("expected a quoted piece or char(n) of a control character at column {}",
                         r.reached + 1);
    case Reading::Trailing:
      return fmt::format("text after the end of the call at column {}", r.reached + 1);
    default:
      return fmt::format("expected {} at column {}", r.expected, r.reached + 1);
  }
}

// ---- Paths ----

/// The names of a path: "/" separates, "//" is a "/" inside a name.
std::vector<std::string> namesOf(std::string_view path) {
  std::vector<std::string> names(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') {
      names.back() += path[i];
    } else if (i + 1 < path.size() && path[i + 1] == '/') {
      names.back() += '/';
      ++i;
    } else {
      names.emplace_back();
    }
  }
  return names;
}

/// A name as it stands in a path, each "/" doubled.
std::string escaped(std::string_view name) {
  std::string out;
  for (char c : name) {
    out += c;
    if (c == '/') out += '/';
  }
  return out;
}

/// A path cut at its last separating "/": the path before it and the name after it.
struct LastName {
  std::string head;
  std::string name;
};

std::optional<LastName> cutLast(std::string_view path) {
  const std::vector<std::string> names = namesOf(path);
  if (names.size() < 2) return std::nullopt;
  LastName cut;
  for (std::size_t i = 0; i + 1 < names.size(); ++i)
    cut.head += (i ? "/" : "") + escaped(names[i]);
  cut.name = names.back();
  return cut;
}

/// The name of a path's last part when it is one name in path form (its slashes in pairs),
/// else nothing.
std::optional<std::string> lastName(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    name += text[i];
    if (text[i] != '/') continue;
    if (i + 1 >= text.size() || text[i + 1] != '/') return std::nullopt;
    ++i;
  }
  return name;
}

/// Every way to cut a path at a separating "/" before its last name, the cut furthest right
/// first: a name may begin with "/", so "m///x" is "m//" and "x" or "m" and "/x".
std::vector<LastName> cutsBeforeLastName(std::string_view path) {
  std::vector<LastName> cuts;
  for (std::size_t i = path.size(); i-- > 1;) {
    if (path[i] != '/') continue;
    if (auto name = lastName(path.substr(i + 1))) cuts.push_back({std::string(path.substr(0, i)), *name});
  }
  return cuts;
}

bool digitsOnly(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string nameOf(const KRBlock* block) {
  return krsvToStdString(block->getName());
}

// ---- Carrying the calls out ----

/// A block and a 0-based port index.
struct End {
  KRBlock* block;
  int port;
};

/// How the port part of a line end is written.
enum class PortWord {
  Number,          ///< 1-based, over all ports of the block
  NumberOrAction,  ///< the same, or "ifaction"
  PortBlock,       ///< the name of the subsystem's port block
  Action,          ///< "ifaction"
};

class Runner {
 public:
  explicit Runner(const KRRootBD* diagram) : diagramName_(krsvToStdString(diagram->getName())) {}

  // m2mObj
  void addBlock(const Operands& o) { addNamedBlock(o[0], o[1]); }
  void deleteBlock(const Operands& o) { kt::removeBlock(block(o[0])); }
  void setParam(const Operands& o) { setParamOf(block(o[0]), o[1], o[2]); }
  void addIndexedLine(const Operands& o) {
    connect(o[0], indexedEnd(o[0], o[1], o[2], false), indexedEnd(o[0], o[3], o[4], true));
  }
  void deleteIndexedLine(const Operands& o) {
    disconnect(o[0], indexedEnd(o[0], o[1], o[2], false), indexedEnd(o[0], o[3], o[4], true));
  }
  void checkTwoBlocks(const Operands& o) {
    block(o[0]);
    block(o[1]);
  }
  void checkPositionReference(const Operands& o) {
    checkTwoBlocks(o);
    if (o[2].empty()) refuse("no position word");
  }

  // Host commands
  void hostAddBlock(const Operands& o) {
    if (o[0].rfind("korvel/", 0) != 0) refuse("\"" + o[0] + "\" is no library block");
    addNamedBlock(o[0], o[1]);
  }
  void hostAddLine(const Operands& o) {
    connect(o[0], end(o[0], o[1], false, PortWord::Number), end(o[0], o[2], true, PortWord::Number));
  }
  void hostDeleteLine(const Operands& o) {
    disconnect(o[0], end(o[0], o[1], false, PortWord::Number), end(o[0], o[2], true, PortWord::Number));
  }

  // this.
  void thisAddLine(const Operands& o) {
    connect(o[0], end(o[0], o[1], false, kindWord(o[3], false)), end(o[0], o[2], true, kindWord(o[4], true)));
  }
  void replaceByTerminator(const Operands& o) {
    KRBlock* write = block(o[0]);
    if (write->getBlockType() != KRBLK_DataStoreWrite) refuse(o[0] + " is no Data Store Write");
    krGraph* graph = system(o[1]);
    const End source = end(o[1], o[2], false, PortWord::Number);
    requireFree(o[1], o[3]);
    KRBlock* terminator = kt::addBlock(graph, "korvel/Sinks/Terminator", o[3]);
    kt::addLine(graph, source.block, source.port, terminator, 0);
  }
  void replaceByConstant(const Operands& o) {
    KRBlock* read = block(o[0]);
    if (read->getBlockType() != KRBLK_DataStoreRead) refuse(o[0] + " is no Data Store Read");
    krGraph* graph = system(o[1]);
    if (read->getGraph() != graph) refuse(o[0] + " is not in " + o[1]);
    KRBlock* memory = block(o[2]);
    if (memory->getBlockType() != KRBLK_DataStoreMemory) refuse(o[2] + " is no Data Store Memory");

    const std::string name = nameOf(read);
    const std::string value = kt::getParam(memory, "InitialValue");
    const std::string position = kt::getParam(read, "Position");
    std::vector<End> receivers;
    for (krPort* port : kt::graphicalDestinations(read->getOutputPort(0)))
      receivers.push_back({port->getOwner(), port->getIndex()});
    kt::removeBlock(read);
    KRBlock* constant =
        kt::addBlock(graph, "korvel/Sources/Constant", name, {{"Value", value}, {"Position", position}});
    for (const End& r : receivers)
      kt::addLine(graph, constant, 0, r.block, r.port);
  }
  void setBlockPosition(const Operands& o) {
    if (o[3] != "r" && o[3] != "l") refuse("a direction is \"r\" or \"l\", not \"" + o[3] + "\"");
    placeBeside(block(o[0]), block(o[1]), number(o[2]), o[3][0]);
  }
  void addBusCreator(const Operands& o) {
    if (!digitsOnly(o[1])) refuse("a number of inputs is a decimal number, not \"" + o[1] + "\"");
    addNamedBlock("korvel/Signal Routing/Bus Creator", o[0], {{"Inputs", o[1]}, {"OutDataTypeStr", o[2]}});
  }
  void addBusSelector(const Operands& o) {
    addNamedBlock("korvel/Signal Routing/Bus Selector", o[0], {{"OutputSignals", o[1]}});
  }

  // m2m_obj.
  void checkIdentified(const Operands& o) {
    block(o[0]);
    checkIdentifier(o[1]);
  }
  void updateTraceMap(const Operands& o) {
    // The copy that the new path names is made by the next line.
    system(placeOf(o[0]).head);
    block(o[1]);
  }
  void deleteActionPort(const Operands& o) {
    KRBlock* b = block(o[0]);
    if (b->isSubsystem()) {
      b = static_cast<SubsystemBlock*>(b)->getActionPortBlock();
      if (!b) refuse(o[0] + " has no action port");
    } else if (b->getBlockType() != KRBLK_ActionPort) {
      refuse(o[0] + " is neither an action port nor a subsystem");
    }
    kt::removeBlock(b);
  }
  void addPortLine(const Operands& o) {
    connect(o[0], end(o[0], o[1], false, PortWord::Number), end(o[0], o[2], true, PortWord::NumberOrAction));
  }
  void deletePortLine(const Operands& o) {
    disconnect(o[0], end(o[0], o[1], false, PortWord::Number),
               end(o[0], o[2], true, PortWord::NumberOrAction));
  }
  void checkSubsystem(const Operands& o) {
    if (!block(o[0])->isSubsystem()) refuse(o[0] + " is no subsystem");
  }
  void setFixdtByName(const Operands& o) { setParamOf(block(o[0]), "OutDataTypeStr", o[1]); }
  void setPositionOverlap(const Operands& o) {
    KRBlock* a = block(o[0]);
    kt::setParam(a, "Position", kt::getParam(block(o[1]), "Position"));
  }
  void copyBlockToSubsystem(const Operands& o) {
    block(o[0]);
    newBlockPlace(o[1]);
    copyBlock(o[0], o[1]);
  }
  void setPositionReferTo(const Operands& o) {
    KRBlock* a = block(o[0]);
    if (o[2] != "e" && o[2] != "s") refuse("a direction is \"e\" or \"s\", not \"" + o[2] + "\"");
    const std::string_view distance = o[3].front() == '-' ? std::string_view(o[3]).substr(1) : o[3];
    if (!digitsOnly(distance)) refuse("a distance is a whole number, not \"" + o[3] + "\"");
    if (o[1].empty()) return;  // no reference: the block stays where it is
    placeBeside(a, block(o[1]), std::stod(o[3]), o[2][0]);
  }

  void nothing(const Operands&) {}

 private:
  /// Refuses a path outside the replay's diagram: one that does not begin with the diagram's
  /// name followed by its end or a separating "/" (an odd run of slashes holds one).
  void requireInDiagram(const std::string& path) const {
    const std::string head = escaped(diagramName_);
    std::size_t run = 0;
    while (head.size() + run < path.size() && path[head.size() + run] == '/')
      ++run;
    const bool inside = path.compare(0, head.size(), head) == 0 &&
                        (path.size() == head.size() || (run % 2 == 1 && head.size() + run < path.size()));
    if (!inside) refuse(path + " is not in " + diagramName_);
  }

  /// A new block's path cut into its system and its name: of the ways to cut it, the first
  /// whose system exists, else the first.
  LastName placeOf(const std::string& path) const {
    const std::vector<LastName> cuts = cutsBeforeLastName(path);
    if (cuts.empty()) refuse("no block name in " + path);
    for (const LastName& cut : cuts)
      if (kt::findSystem(cut.head)) return cut;
    return cuts.front();
  }
  krGraph* system(const std::string& path) const {
    requireInDiagram(path);
    krGraph* graph = kt::findSystem(path);
    if (!graph) refuse("no system " + path);
    return graph;
  }
  KRBlock* block(const std::string& path) const {
    requireInDiagram(path);
    KRBlock* b = kt::findBlock(path);
    if (!b) refuse("no block " + path);
    return b;
  }
  static void requireFree(const std::string& systemPath, const std::string& name) {
    if (name.empty()) refuse("a new block needs a name");
    if (kt::findBlock(systemPath + "/" + escaped(name)))
      refuse("a block named " + name + " exists in " + systemPath);
  }

  /// The system of a new block's path, after checking that the name is free there.
  std::pair<krGraph*, std::string> newBlockPlace(const std::string& path) const {
    const LastName cut = placeOf(path);
    krGraph* graph = system(cut.head);
    requireFree(cut.head, cut.name);
    return {graph, cut.name};
  }

  /// A new block of a type or library path; when a setting is refused the block goes again.
  void addNamedBlock(const std::string& type, const std::string& path, const kt::Params& settings = {}) {
    const auto [graph, name] = newBlockPlace(path);
    KRBlock* b = kt::addBlock(graph, type, name);
    try {
      for (const auto& [param, value] : settings)
        setParamOf(b, param, value);
    } catch (...) {
      kt::removeBlock(b);
      throw;
    }
  }

  /// Host parameter names do not depend on case.
  static std::string canonicalName(const KRBlock* b, const std::string& name) {
    for (const char* special : {"Position", "Priority", "Name", "Mask"})
      if (sameIgnoringCase(special, name)) return special;
    for (const krDialogInfo* table : {b->getDialogInfo(), b->getMaskDialogInfo()})
      for (int i = 0; table && i < table->getNumParams(); ++i)
        if (sameIgnoringCase(table->getParam(i)->getName(), name)) return table->getParam(i)->getName();
    return name;
  }
  static void setParamOf(KRBlock* b, const std::string& name, const std::string& value) {
    kt::setParam(b, canonicalName(b, name), value);
  }

  /// A line end "name/port" in `systemPath`: the block must be one of that system.
  End end(const std::string& systemPath, const std::string& operand, bool input, PortWord word) const {
    const auto cut = cutLast(operand);
    if (!cut || cut->head.empty()) refuse("a line end is name/port, not " + operand);
    krGraph* graph = system(systemPath);
    KRBlock* b = block(systemPath + "/" + cut->head);
    if (b->getGraph() != graph) refuse(cut->head + " is not a block of " + systemPath);
    const std::string& port = cut->name;
    const char* side = input ? "input" : "output";
    if (word == PortWord::Action || (word == PortWord::NumberOrAction && port == "ifaction")) {
      if (port != "ifaction") refuse("an action port is written ifaction, not " + port);
      for (int i = 0; i < b->getNumInputPorts(); ++i)
        if (b->getInputPort(i)->getKind() == KR_PORT_ACTION) return {b, i};
      refuse(cut->head + " has no action port");
    }
    if (word == PortWord::PortBlock)
      return {b, portOfPortBlock(b, systemPath + "/" + cut->head, port, input)};
    if (!digitsOnly(port)) refuse(fmt::format("an {} number is decimal, not \"{}\"", side, port));
    const int n = port.size() > 6 ? 0 : std::stoi(port);
    const int count = input ? b->getNumInputPorts() : b->getNumOutputPorts();
    if (n < 1 || n > count) refuse(fmt::format("{} has no {} {}", cut->head, side, port));
    return {b, n - 1};
  }

  /// The port of subsystem `b` whose port block inside is named `name`.
  static int portOfPortBlock(KRBlock* b, const std::string& path, const std::string& name, bool input) {
    if (!b->isSubsystem()) refuse(path + " is no subsystem");
    KRBlock* portBlock = kt::findBlock(path + "/" + escaped(name));
    if (!portBlock || portBlock->getGraph() != kt::inner(b)) refuse(path + " has no port block " + name);
    const InternalBlockTypeEnum type = portBlock->getBlockType();
    if (type == (input ? KRBLK_Inport : KRBLK_Outport)) return std::stoi(kt::getParam(portBlock, "Port")) - 1;
    const krPortKind kind = type == KRBLK_EnablePort    ? KR_PORT_ENABLE
                            : type == KRBLK_TriggerPort ? KR_PORT_TRIGGER
                            : type == KRBLK_ActionPort  ? KR_PORT_ACTION
                                                        : KR_PORT_DATA;
    for (int i = 0; input && kind != KR_PORT_DATA && i < b->getNumInputPorts(); ++i)
      if (b->getInputPort(i)->getKind() == kind) return i;
    refuse(fmt::format("{} is no {} port block of {}", name, input ? "input" : "output", path));
  }

  /// The end of an "m2mObj." line: a block name and a 0-based index.
  End indexedEnd(const std::string& systemPath, const std::string& name, const std::string& index,
                 bool input) const {
    if (!digitsOnly(index) || index.size() > 6)
      refuse("a port index is a small decimal, not \"" + index + "\"");
    return end(systemPath, name + "/" + std::to_string(std::stoi(index) + 1), input, PortWord::Number);
  }

  /// The port word of a "this.addLine" end from its kind word.
  static PortWord kindWord(const std::string& word, bool destination) {
    if (word == "subsys") return PortWord::PortBlock;
    if (word == "nonSubsys") return PortWord::Number;
    if (destination && word == "action") return PortWord::Action;
    refuse("\"" + word + "\" is no kind of line end");
  }

  void connect(const std::string& systemPath, const End& src, const End& dst) {
    krPort* in = dst.block->getInputPort(dst.port);
    if (krPort* driver = kt::graphicalSource(in))
      refuse(fmt::format("input {} of {} is driven already, by {}/{}", dst.port + 1, nameOf(dst.block),
                         nameOf(driver->getOwner()), driver->getIndex() + 1));
    kt::addLine(system(systemPath), src.block, src.port, dst.block, dst.port);
  }
  void disconnect(const std::string& systemPath, const End& src, const End& dst) {
    if (kt::graphicalSource(dst.block->getInputPort(dst.port)) != src.block->getOutputPort(src.port))
      refuse(fmt::format("no line from {}/{} to {}/{}", nameOf(src.block), src.port + 1, nameOf(dst.block),
                         dst.port + 1));
    kt::removeLine(system(systemPath), src.block, src.port, dst.block, dst.port);
  }

  /// A persistent block identifier of this diagram: "<diagram>:<number>".
  void checkIdentifier(const std::string& id) const {
    const std::string prefix = diagramName_ + ":";
    if (id.rfind(prefix, 0) != 0 || !digitsOnly(std::string_view(id).substr(prefix.size())))
      refuse("\"" + id + "\" is no block identifier of " + diagramName_);
  }

  static double number(const std::string& text) {
    const auto value = parseNumeric(text);
    if (!value || value->width() != 1) refuse("\"" + text + "\" is no number");
    return value->data[0];
  }

  static std::array<double, 4> positionOf(const KRBlock* b) {
    const auto value = parseNumeric(kt::getParam(b, "Position"));
    if (!value || value->width() != 4) refuse("the position of " + nameOf(b) + " is no [l t r b]");
    return {value->data[0], value->data[1], value->data[2], value->data[3]};
  }

  /// Moves `a`, keeping its size, to the right ('r', 'e'), the left ('l') or below ('s') `b`,
  /// `distance` away, lined up with b's top (or left) edge.
  static void placeBeside(KRBlock* a, const KRBlock* b, double distance, char direction) {
    const auto pa = positionOf(a);
    const auto pb = positionOf(b);
    const double width = pa[2] - pa[0], height = pa[3] - pa[1];
    double left = pb[0], top = pb[1];
    if (direction == 'r' || direction == 'e') left = pb[2] + distance;
    if (direction == 'l') left = pb[0] - distance - width;
    if (direction == 's') top = pb[3] + distance;
    kt::setParam(a, "Position", fmt::format("[{} {} {} {}]", left, top, left + width, top + height));
  }

  /// A copy of the block at `source` (without lines) at `target`, as the host's add_block makes it.
  static void copyBlock(const std::string& source, const std::string& target) {
    nx::ArrayPtr in[2] = {nx::ArrayPtr(nxCreateString(source.c_str())),
                          nx::ArrayPtr(nxCreateString(target.c_str()))};
    nxArray_tag* args[2] = {in[0].get(), in[1].get()};
    nx::ArrayPtr out[1];
    if (krsv::DiagnosticPtr failure = krsvFEVAL_SmartPtr_NoThrow(1, out, 2, args, "add_block", false))
      refuse(failure->message());
  }

  std::string diagramName_;
};

// ---- The shapes ----

struct Shape {
  std::string_view text;
  void (Runner::*run)(const Operands&);
};

/// Every call shape that the library writes, with the blanks and endings of each kind.
const Shape kShapes[] = {
    // Edit operations of the refactorings.
    {"m2mObj.addBlock(@,@);", &Runner::addBlock},
    {"m2mObj.addBlock(@, @);", &Runner::addBlock},  // the port block of a new network port
    {"m2mObj.deleteBlock(@);", &Runner::deleteBlock},
    {"m2mObj.setParam(@, @, @);", &Runner::setParam},
    {"m2mObj.addLine(@, @, @, @, @);", &Runner::addIndexedLine},
    {"m2mObj.deleteLine(@, @, @, @, @);", &Runner::deleteIndexedLine},
    {"m2mObj.addTraceability(@, @);", &Runner::checkTwoBlocks},
    {"m2mObj.setPosRefTo(@, @, @);", &Runner::checkPositionReference},
    {"m2mObj.setPosRefTo(@,@,@);", &Runner::checkPositionReference},  // between two ports
    // The host's own commands.
    {"delete_block(@);", &Runner::deleteBlock},
    {"add_block(@, @);", &Runner::hostAddBlock},
    {"add_line(@,@,@);", &Runner::hostAddLine},
    {"delete_line(@, @, @);", &Runner::hostDeleteLine},
    {"set_param(@, @, #);", &Runner::setParam},
    // The data-store elimination's own object.
    {"this.addLine(@, @, @, @, @);", &Runner::thisAddLine},
    {"this.replaceByTerminator(@, @, @, @);", &Runner::replaceByTerminator},
    {"this.replaceByConstant(@, @, @);", &Runner::replaceByConstant},
    {"this.setBlockPosition(@, @, #, @);", &Runner::setBlockPosition},
    {"this.addBusCreator(@, @, @);", &Runner::addBusCreator},
    {"this.addBusSelector(@, @);", &Runner::addBusSelector},
    // The delta writer.
    {"m2m_obj.add_subsys_map(@, @) ;", &Runner::checkIdentified},
    {"m2m_obj.add_trace(@, @) ;", &Runner::checkIdentified},
    {"m2m_obj.update_trace_map(@, @) ;", &Runner::updateTraceMap},
    {"m2m_obj.add_block(@, @) ;", &Runner::addBlock},
    {"m2m_obj.delete_block(@) ;", &Runner::deleteBlock},
    {"m2m_obj.delete_action_port(@) ;", &Runner::deleteActionPort},
    {"m2m_obj.set_param(@, @, #) ; ", &Runner::setParam},
    {"m2m_obj.add_line(@, @, @);", &Runner::addPortLine},
    {"m2m_obj.delete_signal(@, @, @);", &Runner::deletePortLine},
    {"m2m_obj.delete_signal(@, @, @) ;", &Runner::deletePortLine},  // with a port text of its own
    {"m2m_obj.set_pos_subsys(@);", &Runner::checkSubsystem},
    {"m2m_obj.set_fixdt_by_name(@, @) ;", &Runner::setFixdtByName},
    {"m2m_obj.insert_odtc(@, @);", &Runner::checkIdentified},
    {"m2m_obj.set_pos_overlap(@, @) ; ", &Runner::setPositionOverlap},
    {"m2m_obj.copy_block_to_subsystem(@, @);", &Runner::copyBlockToSubsystem},
    {"m2m_obj.set_pos_refer_to(@, @, @, #); ", &Runner::setPositionReferTo},
};

/// The line that separates the groups of the data-store elimination.
constexpr std::string_view kSeparator = "%==============================";

/// The shapes by the name of their call (the text before "(").
const std::map<std::string_view, std::vector<const Shape*>>& shapesByCall() {
  static const auto table = [] {
    std::map<std::string_view, std::vector<const Shape*>> t;
    for (const Shape& s : kShapes)
      t[s.text.substr(0, s.text.find('('))].push_back(&s);
    return t;
  }();
  return table;
}

/// Reads one line and carries it out; throws Refusal or the engine's exception.
void runLine(Runner& runner, std::string_view line) {
  if (line == kSeparator) return;
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) refuse("not a call");
  const auto& table = shapesByCall();
  const auto it = table.find(line.substr(0, open));
  if (it == table.end()) refuse(fmt::format("no call {} is written by the library", line.substr(0, open)));
  std::optional<Reading> best;
  for (const Shape* shape : it->second) {
    Reading r = read(line, shape->text);
    if (r.kind == Reading::Matched) return (runner.*shape->run)(r.operands);
    if (!best || r.reached > best->reached) best = std::move(r);
  }
  refuse(describe(*best));
}

}  // namespace

Replay::Replay(KRRootBD* diagram) : diagram_(diagram) {
  if (!diagram_) throw std::invalid_argument("a replay needs a diagram");
}

void Replay::run(const std::string& line) {
  const std::size_t number = ++linesRun_;
  try {
    if (diagram_->getCompBd(false)) refuse("the diagram is compiled; terminate it before replaying");
    Runner runner(diagram_);
    runLine(runner, line);
  } catch (const std::exception& e) {
    throw ReplayError(number, line, e.what());
  }
}

void Replay::run(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    run(line);
}

void replay(KRRootBD* diagram, const std::vector<std::string>& lines) {
  Replay(diagram).run(lines);
}

}  // namespace krharness

// Building test diagrams through the engine's testing interface.
#include "harness/builder.h"

#include <stdexcept>

#include "engine/engine.h"

namespace krharness {
namespace {

// Strips blanks only, so a tab stays part of the name. The result is a view into the caller's text
// and is valid only as long as that text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

/// "name" becomes "name/1"; an operand that names its port keeps it.
std::string operand(std::string_view text) {
  // Any "/" counts as naming a port: " high/1 " becomes "high/1", "high/Ifaction" stays as it is,
  // and "merge" becomes "merge/1". An empty end, as after the comma in "a -> b,", throws.
  text = trim(text);
  if (text.empty()) throw std::invalid_argument("a line has an empty end");
  if (text.find('/') == std::string_view::npos) return std::string(text) + "/1";
  return std::string(text);
}

}  // namespace

SystemBuilder::SystemBuilder(krGraph* graph) : graph_(graph) {}

// link and mask take a null owner to mean the root system, which has no block to carry a link or a
// mask.
KRBlock* SystemBuilder::owner() const {
  return krGraph::GraphGetOwner(graph_);
}

KRBlock* SystemBuilder::add(const std::string& type, const std::string& name, const Params& params) {
  return krhost::testing::addBlock(graph_, type, name, params);
}

// Returns a builder for the inside of the new subsystem; this one goes on building the outer
// level.
SystemBuilder SystemBuilder::subsystem(const std::string& name, SubsystemKind kind) {
  return SystemBuilder(krhost::testing::inner(krhost::testing::addSubsystem(graph_, name, kind)));
}

SystemBuilder& SystemBuilder::link(const std::string& libraryPath) {
  if (!owner()) throw std::invalid_argument("the root system cannot be a library link");
  krhost::testing::setLinked(owner(), libraryPath);
  return *this;
}

SystemBuilder& SystemBuilder::mask(const Params& maskParams) {
  if (!owner()) throw std::invalid_argument("the root system cannot have a mask");
  krhost::testing::setMask(owner(), maskParams);
  return *this;
}

// One text may branch: "m -> if, high/1, low/1" adds three lines from m/1, to if/1, high/1 and
// low/1.
SystemBuilder& SystemBuilder::connect(std::string_view line) {
  const std::size_t arrow = line.find("->");
  if (arrow == std::string_view::npos) throw std::invalid_argument("a line needs '->': " + std::string(line));
  const std::string source = operand(line.substr(0, arrow));
  std::string_view rest = line.substr(arrow + 2);
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a comma the length is npos and substr takes the whole rest, which makes this the
    // last target. Lines are added one by one, so an empty later target throws with the earlier
    // lines already in place.
    krhost::testing::addLine(graph_, source, operand(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return *this;
}

SystemBuilder& SystemBuilder::connect(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines)
    connect(line);
  return *this;
}

// Looks in this system's graph and throws when nothing is found, so the caller never receives
// null.
KRBlock* SystemBuilder::operator[](const std::string& name) const {
  KRBlock* block = graph_->findBlock(krsvToUString(name));
  if (!block)
    throw std::invalid_argument("no block named " + name + " in " + krsvToStdString(graph_->getFullPath()));
  return block;
}

Builder::Builder(const std::string& name)
    : diagram_(krhost::testing::newDiagram(name)), root_(diagram_->getRootGraph()) {}

Builder& Builder::variable(const std::string& name, const std::string& value) {
  // Parsing comes first, so a refused text changes neither the diagram nor the environment.
  auto parsed = parseNumeric(value);
  if (!parsed) throw std::invalid_argument("variable " + name + ": '" + value + "' is not a numeric text");
  krhost::testing::setVariable(diagram_, name, value);
  // The diagram receives the text and the environment the parsed value under the same name;
  // setting a name again replaces the entry.
  environment_.variables[name] = std::move(*parsed);
  return *this;
}

Builder& Builder::busType(const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& elements) {
  krhost::testing::defineBusType(name, elements);
  environment_.busTypes[name] = elements;
  return *this;
}

KRCompBD* Builder::compile() {
  return krhost::testing::compile(diagram_);
}

KRBlock* Builder::block(const std::string& path) const {
  // The path is relative to the diagram: "ctrl/high" in a diagram "t" is looked up as
  // "t/ctrl/high".
  KRBlock* found = krhost::testing::findBlock(krsvToStdString(diagram_->getName()) + "/" + path);
  if (!found) throw std::invalid_argument("no block at " + path);
  return found;
}

// With m = 7 the first branch runs: cmd becomes 14 and the store "count" goes up by 1. With m = 3
// the else branch gives -3 and leaves the store alone. No block added here declares "count". The
// builder returned is the one for "ctrl", not for the parent.
SystemBuilder addCountingSwitch(SystemBuilder& parent) {
  SystemBuilder ctrl = parent.subsystem("ctrl", SubsystemKind::Atomic);
  ctrl.add("Inport", "m");
  ctrl.add("If", "if", {{"IfExpression", "u1 > 5"}, {"ShowElse", "on"}});
  SystemBuilder high = ctrl.subsystem("high", SubsystemKind::Action);
  high.add("Inport", "in");
  high.add("Gain", "twice", {{"Gain", "2"}});
  high.add("Outport", "out");
  high.add("DataStoreRead", "old", {{"DataStoreName", "count"}});
  high.add("Constant", "one", {{"Value", "1"}});
  high.add("Sum", "next", {{"Inputs", "++"}});
  high.add("DataStoreWrite", "store", {{"DataStoreName", "count"}});
  high.connect({"in -> twice", "twice -> out", "old -> next/1", "one -> next/2", "next -> store"});
  SystemBuilder low = ctrl.subsystem("low", SubsystemKind::Action);
  low.add("Inport", "in");
  low.add("Gain", "negate", {{"Gain", "-1"}});
  low.add("Outport", "out");
  low.connect({"in -> negate", "negate -> out"});
  ctrl.add("Merge", "merge", {{"Inputs", "2"}});
  ctrl.add("Outport", "cmd");
  // The action ports are addressed by name instead of number, and m also feeds the data input of
  // both branches. Lines come after the blocks because they refer to them by name.
  ctrl.connect({"m -> if, high/1, low/1", "if/1 -> high/Ifaction", "if/2 -> low/Ifaction", "high -> merge/1",
                "low -> merge/2", "merge -> cmd"});
  return ctrl;
}

}  // namespace krharness

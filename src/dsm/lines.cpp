// Path texts and the command lines of the data-store elimination. Every operand goes through
// the one quoting function, so that a name from the model never ends an operand early.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "dsm/eliminator.h"
#include "dsm/params.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "services/ustring.h"
#include "support/quote.h"

namespace kr_qor {

/// One command line in the making: the call, then its operands in order, each quoted unless
/// given as raw text. The line grows in a buffer that the eliminator keeps, and an operand that
/// is put together from pieces (a prefixed path, a port text) in a second one, so that a line
/// costs no allocation of its own, whatever its number of operands.
class DSMEliminator::LineBuilder {
 public:
  LineBuilder(std::string& buffer, std::string& operand, std::string_view call, const std::string& pathPrefix)
      : text_(buffer), operand_(operand), prefix_(pathPrefix) {
    text_.clear();
    text_.append(call);
    text_ += '(';
  }
  LineBuilder& arg(std::string_view operand) {
    separate();
    appendQuoted(text_, operand);
    return *this;
  }
  /// The path prefix and `path`, as one quoted operand.
  LineBuilder& path(std::string_view path) {
    return pathWith([path](std::string& out) { out += path; });
  }
  /// One quoted operand that `write` appends to the text it is given.
  template <class Write>
  LineBuilder& argWith(Write write) {
    operand_.clear();
    write(operand_);
    return arg(operand_);
  }
  /// The path prefix and the path that `write` appends, as one quoted operand.
  template <class Write>
  LineBuilder& pathWith(Write write) {
    operand_.assign(prefix_);
    write(operand_);
    return arg(operand_);
  }
  LineBuilder& raw(std::string_view text) {
    separate();
    text_.append(text);
    return *this;
  }
  /// `text` quoted, or as raw text when `unquoted`.
  LineBuilder& value(std::string_view text, bool unquoted) { return unquoted ? raw(text) : arg(text); }
  /// The whole line, valid until the next line is begun.
  std::string_view finish() {
    text_ += ");";
    return text_;
  }

 private:
  void separate() {
    if (!first_) text_ += ", ";
    first_ = false;
  }

  std::string& text_;
  std::string& operand_;
  const std::string& prefix_;
  bool first_ = true;
};

namespace {

/// `value` as "%f" writes it: fixed, six decimals.
void appendFixed(std::string& out, double value) {
  char digits[400];
  const auto [end, failed] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  if (!std::isfinite(value) || failed != std::errc()) {
    out += fmt::format("{:f}", value);
    return;
  }
  out.append(digits, end);
}

void appendNumber(std::string& out, long long n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

/// One end of "this.addLine": a network port by its name, an action input as "ifaction", a
/// port of a network instance by its name on the instance, any other port by its number.
void appendLineEnd(std::string& out, const qor::Port* p, bool source) {
  if (p->isNetworkPort()) {
    out += p->getName();
    out += "/1";
    return;
  }
  const qor::Component* owner = p->getOwner();
  out += owner->getName();
  out += '/';
  if (!source && p->isSubsystemAction())
    out += "ifaction";
  else if (owner->isNetworkInstance())
    out += source ? owner->getOutPortName(p->getIndex()) : owner->getInPortName(p->getIndex());
  else
    appendNumber(out, p->getIndex() + 1);
}

}  // namespace

DSMEliminator::LineBuilder DSMEliminator::line(std::string_view call) {
  return LineBuilder(lineBuffer_, operandBuffer_, call, state_.pathPrefix());
}

void DSMEliminator::emit(std::string_view text) {
  state_.lines().add(text);
}

void DSMEliminator::appendComponentPath(std::string& out, const qor::Component* c) const {
  if (!c->getSynthetic()) {
    // Lines in a row mostly name blocks of one system, and a block's path does not change
    // while a request runs: the last one asked is kept.
    const double handle = c->getSource();
    if (handle != memoHandle_) {
      memoHandle_ = handle;
      const KRBlock* block = KRBlock::Handle2Block(handle, false);
      memoPath_ = block == nullptr ? std::string() : krsvToStdString(block->getFullPath(false));
    }
    out += memoPath_;
    return;
  }
  appendNetworkPath(out, c->getNetwork());
  out += '/';
  // A port that the elimination added is drawn as a port block named like the port.
  if (const qor::Port* port = state_.addedPortOf(c))
    out += port->getName();
  else
    out += c->getName();
}

void DSMEliminator::appendNetworkPath(std::string& out, const qor::Network* n) const {
  const qor::Component* instance = n->getFirstInstance();
  if (n == ctx_->getTopNetwork() || instance == nullptr)
    out += ctx_->getName();
  else
    appendComponentPath(out, instance);
}

void DSMEliminator::appendPortText(std::string& out, const qor::Port* p) const {
  if (p->isNetworkPort()) {
    out += p->getName();
    out += "/1";
    return;
  }
  out += p->getOwner()->getName();
  out += '/';
  appendNumber(out, p->getIndex() + 1);
}

std::string DSMEliminator::componentPath(const qor::Component* c) const {
  std::string path;
  appendComponentPath(path, c);
  return path;
}

std::string DSMEliminator::networkPath(const qor::Network* n) const {
  std::string path;
  appendNetworkPath(path, n);
  return path;
}

std::string DSMEliminator::portText(const qor::Port* p) const {
  std::string text;
  appendPortText(text, p);
  return text;
}

void DSMEliminator::emitDeleteBlock(const qor::Component* c) {
  emit(line("delete_block").pathWith([this, c](std::string& out) { appendComponentPath(out, c); }).finish());
}

void DSMEliminator::emitDeleteBlockByPath(const std::string& path) {
  emit(line("delete_block").path(path).finish());
}

void DSMEliminator::emitDeleteLineByPath(const std::string& system, const std::string& src,
                                         const std::string& dst) {
  emit(line("delete_line").arg(system).arg(src).arg(dst).finish());
}

void DSMEliminator::emitDeleteLine(const qor::Port* src, const qor::Port* dst) {
  if (src == nullptr || dst == nullptr) return;
  const qor::Network* system = src->getOwner()->getNetwork();
  emit(line("delete_line")
           .pathWith([this, system](std::string& out) { appendNetworkPath(out, system); })
           .argWith([this, src](std::string& out) { appendPortText(out, src); })
           .argWith([this, dst](std::string& out) { appendPortText(out, dst); })
           .finish());
}

void DSMEliminator::emitDeleteLines(const qor::Signal* signal) {
  if (signal == nullptr) return;
  for (const qor::Port* r = signal->getFirstReceiver(); r != nullptr; r = r->getNextPort())
    emitDeleteLine(signal->getDriver(), r);
}

void DSMEliminator::emitAddLine(const qor::Port* src, const qor::Port* dst) {
  if (src == nullptr || dst == nullptr) return;
  const qor::Component* from = src->getOwner();
  const qor::Component* to = dst->getOwner();
  const char* ks = from->isNetworkInstance() ? "subsys" : "nonSubsys";
  const char* kd = to->isNetworkInstance() ? "subsys" : "nonSubsys";
  if (!dst->isNetworkPort() && dst->isSubsystemAction()) kd = "action";
  const qor::Network* system = from->getNetwork();
  emit(line("this.addLine")
           .argWith([this, system](std::string& out) { appendNetworkPath(out, system); })
           .argWith([src](std::string& out) { appendLineEnd(out, src, true); })
           .argWith([dst](std::string& out) { appendLineEnd(out, dst, false); })
           .arg(ks)
           .arg(kd)
           .finish());
}

void DSMEliminator::emitReplaceByTerminator(const qor::Network* n, const qor::Component* write,
                                            const qor::Port* end, const std::string& name) {
  const std::string block = componentPath(write);
  const std::string system = networkPath(n);
  const std::string port = portText(end);
  emit(line("this.replaceByTerminator").path(block).path(system).arg(port).arg(name).finish());
}

void DSMEliminator::emitReplaceByConstant(const qor::Component* read) {
  const std::string block = componentPath(read);
  const std::string system = networkPath(read->getNetwork());
  const std::string memory = componentPath(memoryComp_);
  emit(line("this.replaceByConstant").path(block).path(system).path(memory).finish());
}

void DSMEliminator::emitSetBlockPosition(const std::string& a, const std::string& b, double distance,
                                         const char* direction) {
  emitPlaceBeside([&a](std::string& out) { out += a; }, [&b](std::string& out) { out += b; }, distance,
                  direction);
}

template <class PathA, class PathB>
void DSMEliminator::emitPlaceBeside(PathA a, PathB b, double distance, const char* direction) {
  LineBuilder text = line("this.setBlockPosition");
  text.pathWith(a).pathWith(b);
  gapBuffer_.clear();
  appendFixed(gapBuffer_, distance);
  emit(text.raw(gapBuffer_).arg(direction).finish());
}

void DSMEliminator::emitPlaceRightOf(const qor::Component* a, const qor::Component* b) {
  while (b != nullptr && b->getNetwork() != a->getNetwork())
    b = b->getNetwork()->getFirstInstance();
  // A neighbour outside the block's system gives no place to stand by.
  if (b == nullptr) return;
  emitPlaceBeside(pathOf(a), pathOf(b), 40.0, "r");
}

void DSMEliminator::emitAddBusCreator(int numInputs, const qor::Component* c, const std::string& busType) {
  const std::string block = componentPath(c);
  const std::string inputs = std::to_string(numInputs);
  emit(line("this.addBusCreator").path(block).arg(inputs).arg(busType).finish());
}

void DSMEliminator::emitAddBusSelector(const qor::Component* c, const std::string& signals,
                                       const qor::Component* neighbour) {
  emit(line("this.addBusSelector").pathWith(pathOf(c)).arg(signals).finish());
  emitPlaceBeside(pathOf(c), pathOf(neighbour), 40.0, "r");
}

void DSMEliminator::emitSetParamByPath(const std::string& path, const std::string& param,
                                       const std::string& value, bool unquoted) {
  emit(line("set_param").path(path).arg(param).value(value, unquoted).finish());
}

void DSMEliminator::emitSetParam(const qor::Component* c, const std::string& param, const std::string& value,
                                 bool unquoted) {
  emit(line("set_param").pathWith(pathOf(c)).arg(param).value(value, unquoted).finish());
}

void DSMEliminator::emitAddBlock(const char* library, const std::string& path) {
  emit(line("add_block").arg(library).path(path).finish());
}

void DSMEliminator::emitAddBlock(const char* library, const qor::Component* c) {
  emit(line("add_block").arg(library).pathWith(pathOf(c)).finish());
}

void DSMEliminator::emitAddDataStoreRead(const qor::Component* c) {
  emitAddBlock("korvel/Signal Routing/Data Store Read", c);
}

void DSMEliminator::emitAddDataStoreWrite(const qor::Component* c) {
  emitAddBlock("korvel/Signal Routing/Data Store Write", c);
}

void DSMEliminator::emitAddDelay(const qor::Component* c) {
  emitAddBlock("korvel/Discrete/Delay", c);
  emitSetParam(c, "DelayLength", "1", false);
  emitSetParam(c, "InitialCondition", c->getPropertyValueString("InitialCondition"), false);
}

void DSMEliminator::emitAddMerge(const qor::Component* c) {
  emitAddBlock("korvel/Signal Routing/Merge", c);
  emitSetParam(c, "Inputs", c->getPropertyValueString("Inputs"), false);
}

void DSMEliminator::emitAddSignalConversion(const qor::Component* c, const qor::Component* neighbour) {
  emitAddBlock("korvel/Signal Attributes/Signal Conversion", c);
  emitSetParam(c, "ConversionOutput", "Signal copy", false);
  emitPlaceBeside(pathOf(c), pathOf(neighbour), 40.0, "r");
}

void DSMEliminator::emitAddSignalSpecification(const qor::Component* c) {
  emitAddBlock("korvel/Signal Attributes/Signal Specification", c);
  emitSetParam(c, "OutDataTypeStr", c->getPropertyValueString("OutDataTypeStr"), false);
  emitSetParam(c, "BusOutputAsStruct", c->getPropertyValueString("BusOutputAsStruct"), false);
}

void DSMEliminator::emitAddIfActionSubsystem(const qor::Network* n, const std::string& name,
                                             const qor::Component* control, int output) {
  const std::string path = networkPath(n) + "/" + name;
  emitAddBlock("korvel/Ports & Subsystems/If Action Subsystem", path);
  // The library block passes In1 to Out1; the new branch starts empty.
  emitDeleteLineByPath(state_.pathPrefix() + path, "In1/1", "Out1/1");
  emitDeleteBlockByPath(path + "/In1");
  emitDeleteBlockByPath(path + "/Out1");

  // Stand in line with the nearest branch of the diagram, one slot of two heights per output
  // away; with no branch at all, to the right of the control block.
  int nearest = -1;
  std::vector<double> box;
  for (int distance = 1; distance <= control->getNumOut() && nearest < 0; ++distance) {
    for (int j : {output - distance, output + distance}) {
      if (j < 0 || j >= control->getNumOut()) continue;
      const qor::Component* branch = actionBranchOn(control, j);
      if (branch == nullptr || branch->getSynthetic()) continue;
      box = dsmParamNumbers(branch->getSource(), "Position");
      if (box.size() == 4) {
        nearest = j;
        break;
      }
    }
  }
  if (nearest < 0) {
    box = dsmParamNumbers(control->getSource(), "Position");
    if (box.size() != 4) return;
    const double width = box[2] - box[0];
    box[0] = box[2] + 60.0;
    box[2] = box[0] + width;
    nearest = 0;
  }
  const double shift = 2.0 * (box[3] - box[1]) * (output - nearest);
  std::string position = "[";
  for (const double value : {box[0], box[1] + shift, box[2], box[3] + shift}) {
    if (position.size() > 1) position += ' ';
    appendFixed(position, value);
  }
  position += ']';
  emitSetParamByPath(path, "Position", position, true);
}

void DSMEliminator::emitAddPortBlock(const char* library, const qor::Network* n, const std::string& name,
                                     const qor::Component* neighbour, const char* direction) {
  if (n == nullptr) return;
  const auto path = [this, n, &name](std::string& out) {
    appendNetworkPath(out, n);
    out += '/';
    out += name;
  };
  emit(line("add_block").arg(library).pathWith(path).finish());
  emitPlaceBeside(path, pathOf(neighbour), 40.0, direction);
}

void DSMEliminator::emitAddOutport(const qor::Network* n, const std::string& name,
                                   const qor::Component* neighbour) {
  emitAddPortBlock("korvel/Sinks/Out1", n, name, neighbour, "r");
}

void DSMEliminator::emitAddInport(const qor::Network* n, const std::string& name,
                                  const qor::Component* neighbour) {
  emitAddPortBlock("korvel/Sources/In1", n, name, neighbour, "l");
}

void DSMEliminator::emitSeparator() {
  emit("%==============================");
}

}  // namespace kr_qor

// Path texts and the command lines of the data-store elimination. Every operand goes through
// the one quoting function, so that a name from the model never ends an operand early.
#include <fmt/format.h>

#include <string_view>

#include "dsm/eliminator.h"
#include "dsm/params.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "services/ustring.h"
#include "support/quote.h"

namespace kr_qor {

namespace {

/// The full path of the block behind a component of the diagram; empty when there is none.
std::string blockPathOf(const qor::Component* c) {
  const KRBlock* block = KRBlock::Handle2Block(c->getSource(), false);
  return block == nullptr ? std::string() : krsvToStdString(block->getFullPath(false));
}

}  // namespace

/// One command line in the making: the call, then its operands in order, each quoted unless
/// given as raw text. The line grows in a buffer that the eliminator keeps, so that a line
/// costs no allocation of its own, whatever its number of operands.
class DSMEliminator::LineBuilder {
 public:
  LineBuilder(std::string& buffer, std::string_view call, const std::string& pathPrefix)
      : text_(buffer), prefix_(pathPrefix) {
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
    separate();
    if (prefix_.empty()) {
      appendQuoted(text_, path);
    } else {
      std::string whole(prefix_);
      whole += path;
      appendQuoted(text_, whole);
    }
    return *this;
  }
  LineBuilder& raw(std::string_view text) {
    separate();
    text_.append(text);
    return *this;
  }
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
  const std::string& prefix_;
  bool first_ = true;
};

DSMEliminator::LineBuilder DSMEliminator::line(std::string_view call) {
  return LineBuilder(lineBuffer_, call, state_.pathPrefix());
}

void DSMEliminator::emit(std::string_view text) {
  state_.lines().add(text);
}

std::string DSMEliminator::componentPath(const qor::Component* c) const {
  if (!c->getSynthetic()) return blockPathOf(c);
  // A port that the elimination added is drawn as a port block named like the port.
  if (const qor::Port* port = state_.addedPortOf(c))
    return networkPath(c->getNetwork()) + "/" + port->getName();
  return networkPath(c->getNetwork()) + "/" + c->getName();
}

std::string DSMEliminator::networkPath(const qor::Network* n) const {
  const qor::Component* instance = n->getFirstInstance();
  if (n == ctx_->getTopNetwork() || instance == nullptr) return ctx_->getName();
  return componentPath(instance);
}

std::string DSMEliminator::portText(const qor::Port* p) const {
  if (p->isNetworkPort()) return p->getName() + "/1";
  return p->getOwner()->getName() + "/" + std::to_string(p->getIndex() + 1);
}

void DSMEliminator::emitDeleteBlock(const qor::Component* c) {
  emitDeleteBlockByPath(componentPath(c));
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
  emitDeleteLineByPath(state_.pathPrefix() + networkPath(src->getOwner()->getNetwork()), portText(src),
                       portText(dst));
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
  std::string source;
  if (src->isNetworkPort()) {
    source = src->getName() + "/1";
  } else {
    source = from->getName() + "/" +
             (from->isNetworkInstance() ? from->getOutPortName(src->getIndex())
                                        : std::to_string(src->getIndex() + 1));
  }
  std::string destination;
  if (dst->isNetworkPort()) {
    destination = dst->getName() + "/1";
  } else if (dst->isSubsystemAction()) {
    destination = to->getName() + "/ifaction";
    kd = "action";
  } else {
    destination =
        to->getName() + "/" +
        (to->isNetworkInstance() ? to->getInPortName(dst->getIndex()) : std::to_string(dst->getIndex() + 1));
  }
  const std::string system = networkPath(from->getNetwork());
  emit(line("this.addLine").arg(system).arg(source).arg(destination).arg(ks).arg(kd).finish());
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
  const std::string gap = fmt::format("{:f}", distance);
  emit(line("this.setBlockPosition").path(a).path(b).raw(gap).arg(direction).finish());
}

void DSMEliminator::emitPlaceRightOf(const qor::Component* a, const qor::Component* b) {
  while (b != nullptr && b->getNetwork() != a->getNetwork())
    b = b->getNetwork()->getFirstInstance();
  // A neighbour outside the block's system gives no place to stand by.
  if (b == nullptr) return;
  emitSetBlockPosition(componentPath(a), componentPath(b), 40.0, "r");
}

void DSMEliminator::emitAddBusCreator(int numInputs, const qor::Component* c, const std::string& busType) {
  const std::string block = componentPath(c);
  const std::string inputs = std::to_string(numInputs);
  emit(line("this.addBusCreator").path(block).arg(inputs).arg(busType).finish());
}

void DSMEliminator::emitAddBusSelector(const qor::Component* c, const std::string& signals,
                                       const qor::Component* neighbour) {
  const std::string block = componentPath(c);
  emit(line("this.addBusSelector").path(block).arg(signals).finish());
  emitSetBlockPosition(componentPath(c), componentPath(neighbour), 40.0, "r");
}

void DSMEliminator::emitSetParamByPath(const std::string& path, const std::string& param,
                                       const std::string& value, bool unquoted) {
  LineBuilder text = line("set_param");
  text.path(path).arg(param);
  if (unquoted)
    text.raw(value);
  else
    text.arg(value);
  emit(text.finish());
}

void DSMEliminator::emitSetParam(const qor::Component* c, const std::string& param, const std::string& value,
                                 bool unquoted) {
  emitSetParamByPath(componentPath(c), param, value, unquoted);
}

void DSMEliminator::emitAddBlock(const char* library, const std::string& path) {
  emit(line("add_block").arg(library).path(path).finish());
}

void DSMEliminator::emitAddDataStoreRead(const qor::Component* c) {
  emitAddBlock("korvel/Signal Routing/Data Store Read", componentPath(c));
}

void DSMEliminator::emitAddDataStoreWrite(const qor::Component* c) {
  emitAddBlock("korvel/Signal Routing/Data Store Write", componentPath(c));
}

void DSMEliminator::emitAddDelay(const qor::Component* c) {
  emitAddBlock("korvel/Discrete/Delay", componentPath(c));
  emitSetParam(c, "DelayLength", "1", false);
  emitSetParam(c, "InitialCondition", c->getPropertyValueString("InitialCondition"), false);
}

void DSMEliminator::emitAddMerge(const qor::Component* c) {
  emitAddBlock("korvel/Signal Routing/Merge", componentPath(c));
  emitSetParam(c, "Inputs", c->getPropertyValueString("Inputs"), false);
}

void DSMEliminator::emitAddSignalConversion(const qor::Component* c, const qor::Component* neighbour) {
  emitAddBlock("korvel/Signal Attributes/Signal Conversion", componentPath(c));
  emitSetParam(c, "ConversionOutput", "Signal copy", false);
  emitSetBlockPosition(componentPath(c), componentPath(neighbour), 40.0, "r");
}

void DSMEliminator::emitAddSignalSpecification(const qor::Component* c) {
  emitAddBlock("korvel/Signal Attributes/Signal Specification", componentPath(c));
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
  const std::string position =
      fmt::format("[{:f} {:f} {:f} {:f}]", box[0], box[1] + shift, box[2], box[3] + shift);
  emitSetParamByPath(path, "Position", position, true);
}

void DSMEliminator::emitAddOutport(const qor::Network* n, const std::string& name,
                                   const qor::Component* neighbour) {
  if (n == nullptr) return;
  const std::string path = networkPath(n) + "/" + name;
  emitAddBlock("korvel/Sinks/Out1", path);
  emitSetBlockPosition(path, componentPath(neighbour), 40.0, "r");
}

void DSMEliminator::emitAddInport(const qor::Network* n, const std::string& name,
                                  const qor::Component* neighbour) {
  if (n == nullptr) return;
  const std::string path = networkPath(n) + "/" + name;
  emitAddBlock("korvel/Sources/In1", path);
  emitSetBlockPosition(path, componentPath(neighbour), 40.0, "l");
}

void DSMEliminator::emitSeparator() {
  emit("%==============================");
}

}  // namespace kr_qor

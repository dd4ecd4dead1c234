// Path texts and the command lines of the data-store elimination. Every operand goes through
// the one quoting function, so that a name from the model never ends an operand early.
#include <fmt/format.h>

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

void DSMEliminator::emit(std::string line) {
  state_.result().addCommand(std::move(line));
}

std::string DSMEliminator::quotedPath(const std::string& path) const {
  return quoted(state_.pathPrefix() + path);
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
  emit("delete_block(" + quotedPath(path) + ");");
}

void DSMEliminator::emitDeleteLineByPath(const std::string& system, const std::string& src,
                                         const std::string& dst) {
  emit("delete_line(" + quoted(system) + ", " + quoted(src) + ", " + quoted(dst) + ");");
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
  emit("this.addLine(" + quoted(networkPath(from->getNetwork())) + ", " + quoted(source) + ", " +
       quoted(destination) + ", " + quoted(ks) + ", " + quoted(kd) + ");");
}

void DSMEliminator::emitReplaceByTerminator(const qor::Network* n, const qor::Component* write,
                                            const qor::Port* end, const std::string& name) {
  emit("this.replaceByTerminator(" + quotedPath(componentPath(write)) + ", " + quotedPath(networkPath(n)) +
       ", " + quoted(portText(end)) + ", " + quoted(name) + ");");
}

void DSMEliminator::emitReplaceByConstant(const qor::Component* read) {
  emit("this.replaceByConstant(" + quotedPath(componentPath(read)) + ", " +
       quotedPath(networkPath(read->getNetwork())) + ", " + quotedPath(componentPath(memoryComp_)) + ");");
}

void DSMEliminator::emitSetBlockPosition(const std::string& a, const std::string& b, double distance,
                                         const char* direction) {
  emit("this.setBlockPosition(" + quotedPath(a) + ", " + quotedPath(b) + ", " +
       fmt::format("{:f}", distance) + ", " + quoted(direction) + ");");
}

void DSMEliminator::emitPlaceRightOf(const qor::Component* a, const qor::Component* b) {
  while (b != nullptr && b->getNetwork() != a->getNetwork())
    b = b->getNetwork()->getFirstInstance();
  // A neighbour outside the block's system gives no place to stand by.
  if (b == nullptr) return;
  emitSetBlockPosition(componentPath(a), componentPath(b), 40.0, "r");
}

void DSMEliminator::emitAddBusCreator(int numInputs, const qor::Component* c, const std::string& busType) {
  emit("this.addBusCreator(" + quotedPath(componentPath(c)) + ", " + quoted(std::to_string(numInputs)) +
       ", " + quoted(busType) + ");");
}

void DSMEliminator::emitAddBusSelector(const qor::Component* c, const std::string& signals,
                                       const qor::Component* neighbour) {
  emit("this.addBusSelector(" + quotedPath(componentPath(c)) + ", " + quoted(signals) + ");");
  emitSetBlockPosition(componentPath(c), componentPath(neighbour), 40.0, "r");
}

void DSMEliminator::emitSetParamByPath(const std::string& path, const std::string& param,
                                       const std::string& value, bool unquoted) {
  emit("set_param(" + quotedPath(path) + ", " + quoted(param) + ", " + (unquoted ? value : quoted(value)) +
       ");");
}

void DSMEliminator::emitSetParam(const qor::Component* c, const std::string& param, const std::string& value,
                                 bool unquoted) {
  emitSetParamByPath(componentPath(c), param, value, unquoted);
}

namespace {

std::string addBlockLine(const std::string& library, const std::string& quotedTarget) {
  return "add_block(" + quoted(library) + ", " + quotedTarget + ");";
}

}  // namespace

void DSMEliminator::emitAddDataStoreRead(const qor::Component* c) {
  emit(addBlockLine("korvel/Signal Routing/Data Store Read", quotedPath(componentPath(c))));
}

void DSMEliminator::emitAddDataStoreWrite(const qor::Component* c) {
  emit(addBlockLine("korvel/Signal Routing/Data Store Write", quotedPath(componentPath(c))));
}

void DSMEliminator::emitAddDelay(const qor::Component* c) {
  emit(addBlockLine("korvel/Discrete/Delay", quotedPath(componentPath(c))));
  emitSetParam(c, "DelayLength", "1", false);
  emitSetParam(c, "InitialCondition", c->getPropertyValueString("InitialCondition"), false);
}

void DSMEliminator::emitAddMerge(const qor::Component* c) {
  emit(addBlockLine("korvel/Signal Routing/Merge", quotedPath(componentPath(c))));
  emitSetParam(c, "Inputs", c->getPropertyValueString("Inputs"), false);
}

void DSMEliminator::emitAddSignalConversion(const qor::Component* c, const qor::Component* neighbour) {
  emit(addBlockLine("korvel/Signal Attributes/Signal Conversion", quotedPath(componentPath(c))));
  emitSetParam(c, "ConversionOutput", "Signal copy", false);
  emitSetBlockPosition(componentPath(c), componentPath(neighbour), 40.0, "r");
}

void DSMEliminator::emitAddSignalSpecification(const qor::Component* c) {
  emit(addBlockLine("korvel/Signal Attributes/Signal Specification", quotedPath(componentPath(c))));
  emitSetParam(c, "OutDataTypeStr", c->getPropertyValueString("OutDataTypeStr"), false);
  emitSetParam(c, "BusOutputAsStruct", c->getPropertyValueString("BusOutputAsStruct"), false);
}

void DSMEliminator::emitAddIfActionSubsystem(const qor::Network* n, const std::string& name,
                                             const qor::Component* control, int output) {
  const std::string path = networkPath(n) + "/" + name;
  emit(addBlockLine("korvel/Ports & Subsystems/If Action Subsystem", quotedPath(path)));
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
  emit(addBlockLine("korvel/Sinks/Out1", quotedPath(path)));
  emitSetBlockPosition(path, componentPath(neighbour), 40.0, "r");
}

void DSMEliminator::emitAddInport(const qor::Network* n, const std::string& name,
                                  const qor::Component* neighbour) {
  if (n == nullptr) return;
  const std::string path = networkPath(n) + "/" + name;
  emit(addBlockLine("korvel/Sources/In1", quotedPath(path)));
  emitSetBlockPosition(path, componentPath(neighbour), 40.0, "l");
}

void DSMEliminator::emitSeparator() {
  emit("%==============================");
}

}  // namespace kr_qor

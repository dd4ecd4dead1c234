// Finalisation of one store: every read hands its receivers to the port of its source (or
// becomes a Constant of the store's initial value), every write goes (a Terminator takes the
// value it consumed where nothing else does), then the isolated blocks and the memory go.
// With the switch at 1 the marked reads and writes become ports of their systems instead.
#include <cstddef>

#include "dsm/eliminator.h"
#include "dsm/params.h"
#include "engine/block_type.h"
#include "ir/qor.h"

namespace kr_qor {

namespace {

/// The block name that a component name in path form stands for: each doubled "/" single.
std::string blockNameOf(const std::string& pathForm) {
  std::string name;
  name.reserve(pathForm.size());
  for (std::size_t i = 0; i < pathForm.size(); ++i) {
    name += pathForm[i];
    if (pathForm[i] == '/' && i + 1 < pathForm.size() && pathForm[i + 1] == '/') ++i;
  }
  return name;
}

/// The receivers of output 0 of `c`, in order; empty when it carries no signal.
std::vector<qor::Port*> receiversOf(const qor::Component* c) {
  const qor::Signal* signal = c->getOutSignal(0);
  return signal == nullptr ? std::vector<qor::Port*>{} : signal->getReceivers();
}

}  // namespace

void DSMEliminator::finalize() {
  for (qor::Component* c : isolatedComps_) {
    emitDeleteBlock(c);
    state_.removeComponent(c);
  }
  isolatedComps_.clear();
  if (!nothingToDo_) {
    finalizeReads();
    removeWrites();
  }
  // The memory stays while reads or writes of the store stay, and when the diagram has none.
  if (memoryComp_ != nullptr && memoryComp_->getSource() != -1.0 && !accessKept_) {
    emitDeleteBlock(memoryComp_);
    state_.removeComponent(memoryComp_);
    memoryComp_ = nullptr;
  }
}

void DSMEliminator::finalizeReads() {
  const std::size_t count = nodes_.size();
  for (std::size_t i = 0; i < count; ++i) {
    AbstractDSMElimNode* read = nodes_[i].get();
    if (read->kind() != dsmBlockType::Read) continue;
    AbstractDSMElimNode* source = read->firstSource();
    qor::Port* port = source == nullptr ? nullptr : valuePortOf(source);
    if (port == nullptr) {
      if (!globalMode_) {
        replaceReadByConstant(read);
      } else if (state_.isGlobal(read->getComponent())) {
        routeGlobalRead(read);
      } else {
        accessKept_ = true;
      }
      continue;
    }
    qor::Component* c = read->getComponent();
    qor::Signal* signal = c->getOutSignal(0);
    const std::vector<qor::Port*> receivers = receiversOf(c);
    emitDeleteLines(signal);
    if (signal != nullptr) signal->releaseReceivers();
    for (std::size_t r = receivers.size(); r-- > 0;)
      connectAcrossLevels(port, receivers[r]);
    emitDeleteBlock(c);
    state_.removeComponent(c);
  }
}

void DSMEliminator::replaceReadByConstant(AbstractDSMElimNode* read) {
  qor::Component* c = read->getComponent();
  const std::string value = memoryParam("InitialValue");
  // The Constant takes the read's place, name and lines, as the replacement line does.
  qor::Network* network = c->getNetwork();
  qor::Component* constant = network->newComp(qor::BlockComp::Factory(1, 1, 0, 1, "built-in/Constant"), "");
  constant->setName(c->getName());
  constant->setNvtcgDraw(true);
  constant->addProperty("Name", constant->getName());
  constant->addProperty("Type", "block");
  constant->addProperty("BlockType", "Constant");
  constant->addProperty("Value", value);
  emitReplaceByConstant(c);

  qor::Port* feed = constant->getOutPort(0);
  qor::Signal* signal = c->getOutSignal(0);
  if (signal != nullptr) {
    signal->disconnectDriver(c->getOutPort(0));
    signal->addDriver(feed);
  }
  // A number stands for every element of a bus store alike: for an element the Constant
  // gives it as it is, for the whole store a Signal Specification of the store's bus type
  // spreads it. Any other value (a structure) goes through a Bus Selector for an element.
  const bool plain = dsmIsOneNumber(value);
  const std::string type = plain && !read->isElementWise() ? memoryParam("OutDataTypeStr") : std::string();
  qor::Component* spread = nullptr;
  AbstractDSMElimNode* selector = nullptr;
  if (read->isElementWise() && !plain) {
    selector = addBusSelector(read->elementName(), read);
  } else if (type.rfind("Bus: ", 0) == 0) {
    spread = newBlock(network, 1, 1, "korvel/Signal Attributes/Signal Specification",
                      "Signal Specification_" + storePathName_ + "_" + randomSuffix());
    spread->setNvtcgDraw(true);
    spread->addProperty("OutDataTypeStr", type);
    spread->addProperty("BusOutputAsStruct", "on");
    emitAddSignalSpecification(spread);
    emitPlaceRightOf(spread, constant);
  }
  if (selector != nullptr || spread != nullptr) {
    // The block goes between the Constant and the read's receivers.
    const std::vector<qor::Port*> receivers = receiversOf(constant);
    emitDeleteLines(signal);
    if (signal != nullptr) signal->releaseReceivers();
    qor::Component* between = selector != nullptr ? selector->getComponent() : spread;
    qor::Port* input = between->getInPort(0);
    if (input->getSignal() == nullptr) connectAcrossLevels(feed, input);
    feed = between->getOutPort(0);
    for (std::size_t i = receivers.size(); i-- > 0;)
      connectAcrossLevels(feed, receivers[i]);
  }
  state_.removeComponent(c);
}

qor::Port* DSMEliminator::addStorePort(qor::Network* network, bool input) {
  const std::string name = state_.claimName(network, storePathName_);
  qor::Port* port = input ? network->addInPort(name) : network->addOutPort(name);
  state_.notePort(port);
  // The subsystem block shows every port of its network.
  if (qor::Component* instance = network->getFirstInstance()) {
    if (input) {
      instance->addInPort(name);
    } else {
      instance->addOutPort(name);
    }
  }
  return port;
}

void DSMEliminator::routeGlobalRead(AbstractDSMElimNode* read) {
  qor::Component* c = read->getComponent();
  qor::Signal* signal = c->getOutSignal(0);
  const std::vector<qor::Port*> receivers = receiversOf(c);
  emitDeleteLines(signal);
  if (signal != nullptr) signal->releaseReceivers();
  qor::Network* network = c->getNetwork();
  qor::Port* port = addStorePort(network, true);
  // The In block comes first: the lines below start at it.
  emitAddInport(network, port->getName(), c);
  qor::Port* feed = port;
  if (read->isElementWise()) {
    AbstractDSMElimNode* selector = addBusSelector(read->elementName(), read);
    qor::Port* input = selector->getComponent()->getInPort(0);
    if (input->getSignal() == nullptr) connectAcrossLevels(port, input);
    feed = selector->getComponent()->getOutPort(0);
  }
  for (std::size_t i = receivers.size(); i-- > 0;)
    connectAcrossLevels(feed, receivers[i]);
  emitDeleteBlock(c);
  state_.removeComponent(c);
}

void DSMEliminator::removeWrites() {
  for (const auto& node : nodes_) {
    if (node->kind() != dsmBlockType::Write) continue;
    qor::Component* c = node->getComponent();
    qor::Port* input = c->getInPort(0);
    qor::Signal* signal = input == nullptr ? nullptr : input->getSignal();
    qor::Port* driver = signal == nullptr ? nullptr : signal->getDriver();
    if (globalMode_ && !state_.isGlobal(c)) {
      accessKept_ = true;
      continue;
    }
    if (signal != nullptr) {
      emitDeleteLine(driver, input);
      signal->disconnectReceiver(input);
    }
    if (!globalMode_) {
      if (signal != nullptr && driver != nullptr && signal->getFirstReceiver() == nullptr) {
        qor::Network* network = signal->getDriver()->getOwner()->getNetwork();
        qor::Component* terminator = newBlock(network, 1, 0, "korvel/Sinks/Terminator",
                                              "Terminator_" + storePathName_ + "_" + randomSuffix());
        terminator->addProperty("Name", terminator->getName());
        terminator->addProperty("Type", "block");
        terminator->addProperty("BlockType", "Terminator");
        signal->addReceiver(terminator->getInPort(0));
        // The caller names the new block by its name, not by a path.
        emitReplaceByTerminator(c->getNetwork(), c, driver, blockNameOf(terminator->getName()));
      }
    } else {
      qor::Network* network = signal != nullptr
                                  ? driver != nullptr ? driver->getOwner()->getNetwork() : c->getNetwork()
                                  : c->getNetwork();
      qor::Port* port = addStorePort(network, false);
      if (signal != nullptr) signal->addReceiver(port);
      emitAddOutport(c->getNetwork(), port->getName(), c);
      emitAddLine(driver, port);
    }
    emitDeleteBlock(c);
    state_.removeComponent(c);
  }
}

}  // namespace kr_qor

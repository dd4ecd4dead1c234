// What the tests of model generation share.
#include "modelgen_fixture.h"

#include <algorithm>
#include <sstream>

#include "creator/options.h"
#include "engine/engine.h"
#include "harness/view.h"
#include "ir/qor.h"
#include "modelgen/model_generation.h"
#include "testing/engine.h"

namespace modelgen_test {

namespace {

namespace kt = krhost::testing;

/// The path of a block below its diagram's name.
std::string relativePath(const KRBlock* block) {
  // With no slash, find gives npos, and adding 1 wraps to 0, so the whole path comes back.
  // Otherwise "levels/v/a" becomes "v/a", which lets diagrams of different names be compared.
  const std::string full = krharness::blockPath(block);
  return full.substr(full.find('/') + 1);
}

// Appends to `out` the text of one level, then recurses into each subsystem. `system` is the
// relative path of the level, empty at the root.
void describeGraph(const krGraph* graph, const std::string& system, std::vector<std::string>& out) {
  for (KRBlock* block : graph->getBlocks()) {
    const std::string path = relativePath(block);
    std::string line = "block " + path + " " + krharness::typeName(block) + " " + positionOf(block) +
                       " Mask=" + kt::getParam(block, "Mask");
    const krDialogInfo* dialog = block->getDialogInfo();
    for (int i = 0; i < dialog->getNumParams(); ++i) {
      const std::string& name = dialog->getParam(i)->getName();
      line += " " + name + "=" + kt::getParam(block, name);
    }
    out.push_back(line);
    // Mask parameters go on a line of their own, so they can't be confused with dialog parameters
    // of the same name.
    if (const krDialogInfo* mask = block->getMaskDialogInfo()) {
      std::string masked = "mask " + path;
      for (int i = 0; i < mask->getNumParams(); ++i)
        masked +=
            " " + mask->getParam(i)->getName() + "=" + kt::getParam(block, mask->getParam(i)->getName());
      out.push_back(masked);
    }
    for (int i = 0; i < block->getNumInputPorts(); ++i) {
      // Connections are read from the receiving end: an output that branches to three inputs gives
      // three lines, and an unconnected input gives none.
      const krPort* source = kt::graphicalSource(block->getInputPort(i));
      if (source == nullptr) continue;
      // Port indices count from 0 but are written from 1. Block names are bare here, so the
      // `system` prefix is what tells equal names on different levels apart.
      out.push_back("line " + system + ": " + krsvToStdString(source->getOwner()->getName()) + "/" +
                    std::to_string(source->getIndex() + 1) + " -> " + krsvToStdString(block->getName()) +
                    "/" + std::to_string(i + 1));
    }
    if (const krGraph* inner = get_subsystem_graph_graphical_time(block)) describeGraph(inner, path, out);
  }
}

}  // namespace

namespace {
// -1.0 marks an element that has no source block.
double handleOf(const KRBlock* source) {
  return source == nullptr ? -1.0 : source->getHandle();
}
}  // namespace

// `top` is made through `ctx`, so the class must declare `ctx` before `top`: members are
// initialized in declaration order.
HandCtx::HandCtx(const std::string& name)
    : ctx(qor::QorIxtDriver::getQorGlobalCtx()->createCtx(name, 0, 1)), top(ctx->newNetwork()) {
  ctx->setTopNetwork(top);
  top->setShouldDraw(true);
}

// The component type is "Gain" whatever `name` or `source` says; only the port counts vary.
qor::Component* HandCtx::block(qor::Network* in, const std::string& name, const KRBlock* source, int numIn,
                               int numOut) {
  qor::Component* c = in->newComp(qor::BlockComp::Factory(1, 1, numIn, numOut, "Gain"), name);
  c->setSource(handleOf(source));
  c->setShouldDraw(true);
  return c;
}

qor::Port* HandCtx::inPort(qor::Network* of, const std::string& name, const KRBlock* source) {
  qor::Port* port = of->addInPort(name);
  // The handle is set on the component that owns the port, not on the port itself.
  port->getOwner()->setSource(handleOf(source));
  return port;
}

qor::Port* HandCtx::outPort(qor::Network* of, const std::string& name, const KRBlock* source) {
  qor::Port* port = of->addOutPort(name);
  port->getOwner()->setSource(handleOf(source));
  return port;
}

// Makes both the inner network and the component in `in` that refers to it, with the same source
// handle on each. Neither has ports yet; instancePorts adds them.
qor::NetworkInstComp* HandCtx::instance(qor::Network* in, const std::string& name, const KRBlock* source) {
  qor::Network* inner = ctx->createNetwork(0, 0, name);
  inner->setShouldDraw(true);
  inner->setSource(handleOf(source));
  auto* nic = static_cast<qor::NetworkInstComp*>(in->newComp(qor::NetworkInstComp::Factory(inner), name));
  nic->setSource(handleOf(source));
  nic->setShouldDraw(true);
  return nic;
}

// Adds each port to the instance and to its network in the same order, so that the two sides match
// by index. The network's ports get no source handle here, unlike those made by inPort and
// outPort.
void HandCtx::instancePorts(qor::NetworkInstComp* instance, const std::vector<std::string>& inputs,
                            const std::vector<std::string>& outputs) {
  for (const std::string& name : inputs) {
    instance->addInPort(name);
    instance->getReferenceNetwork()->addInPort(name);
  }
  for (const std::string& name : outputs) {
    instance->addOutPort(name);
    instance->getReferenceNetwork()->addOutPort(name);
  }
}

// The first wire from a port creates its signal, in the network of the port's owner; later ones
// reuse it. So wiring a to b and then a to c gives one signal with two receivers.
void HandCtx::wire(qor::Port* from, qor::Port* to) {
  qor::Signal* signal = from->getSignal();
  if (signal == nullptr) {
    qor::Network* network = from->getOwner()->getNetwork();
    signal = network->createSignal(ctx->getTypeManager()->getDoubleType(), "", "");
    signal->addDriver(from);
  }
  signal->addReceiver(to);
}

// The flag must be set before init receives the options, and the context is fetched only after
// create has run. The creator is returned along with the context, so it isn't destroyed when this
// function ends.
BuiltCtx buildCtx(double handle) {
  kr_qor::Context options;
  options.setFlag(kr_qor::Context::GraphicalSrc);
  BuiltCtx built;
  built.creator = std::make_unique<kr_qor::qor_creator>();
  built.creator->init(&options);
  built.creator->create(handle);
  built.ctx = built.creator->getCurrentCtx();
  return built;
}

BuiltCtx buildCtx(KRRootBD* diagram) {
  return buildCtx(diagram->getHandle());
}

std::string generate(qor::Ctx* ctx) {
  std::ostringstream out;
  kr_qor::generateModelFromCtx(ctx, out);
  return out.str();
}

std::vector<std::string> describeDiagram(KRRootBD* diagram) {
  std::vector<std::string> out;
  describeGraph(diagram->getRootGraph(), "", out);
  // Sorting makes the result independent of the order in which blocks are visited, and repeated
  // lines are kept.
  std::sort(out.begin(), out.end());
  return out;
}

std::string positionOf(const KRBlock* block) {
  return kt::getParam(block, "Position");
}

}  // namespace modelgen_test

// Hand-built contexts and the description of engine records for the tests of the base.
#include "xform_fixture.h"

#include <fmt/format.h>

namespace xform_test {

namespace {

using namespace krQorToEngine;

// Turns one record into text: `accept` picks the `visit` overload for the record's real type, and
// that overload leaves its line in `text`.
class Describer : public Visitor {
 public:
  std::string text;
  using Visitor::visit;
  // The handle is reduced to "#" or "-1", so expected lines do not depend on the number a block
  // happens to get. Zero also prints as "-1".
  void visit(LabelCommand& r) override {
    text = fmt::format("Label {} {} {}", r.getLabel(), r.getBlockPath(), r.getBlockHandle() > 0 ? "#" : "-1");
  }
  void visit(InsertBlock& r) override {
    text = fmt::format("Insert {} {} {} {} {}", r.getLabel(), r.getName(), r.getLibPath(), r.getHasPriority(),
                       r.getPriority());
  }
  void visit(RemoveBlock& r) override { text = fmt::format("Remove {}", r.getLabel()); }
  void visit(SetEnumParam& r) override {
    text = fmt::format("SetEnum {} {} {}", r.getLabel(), r.getParamIndex(), r.getValue());
  }
  void visit(SetStrParam& r) override {
    text = fmt::format("SetStr {} {} {}", r.getLabel(), r.getParamIndex(), r.getValue());
  }
  void visit(ConnectPorts& r) override { text = pair("Connect", r); }
  void visit(DisconnectPorts& r) override { text = pair("Disconnect", r); }
  void visit(CopySigProps& r) override { text = pair("CopySig", r); }
  void visit(RecordPortReplacement& r) override {
    text = fmt::format("PortRepl {} {} {} {} {}", r.getOldLabel(), r.getOldPort(), r.getNewLabel(),
                       r.getNewPort(), r.getFlag());
  }
  void visit(RecordBlkReplacement& r) override {
    text = fmt::format("BlkRepl {} {}", r.getOldLabel(), r.getNewLabel());
  }

 private:
  // Serves the three commands that join a source port to a destination port. "Connect 0 1 2 0"
  // means port 1 of label 0 to port 0 of label 2.
  static std::string pair(const char* kind, const PortPairCommand& r) {
    return fmt::format("{} {} {} {} {}", kind, r.getSrcLabel(), r.getSrcPort(), r.getDstLabel(),
                       r.getDstPort());
  }
};

}  // namespace

// `top` is made from `ctx`, which works because the header declares `ctx` first and members are
// initialised in that order.
HandCtx::HandCtx(const std::string& name)
    : ctx(qor::QorIxtDriver::getQorGlobalCtx()->createCtx(name, 0, 1)), top(ctx->newNetwork()) {
  ctx->setTopNetwork(top);
}

qor::Component* HandCtx::block(qor::Network* in, const std::string& name, int numIn, int numOut,
                               double handle) {
  qor::Component* c = in->newComp(qor::BlockComp::Factory(1, 1, numIn, numOut, "Gain"), name);
  c->setSource(handle);
  return c;
}

qor::NetworkInstComp* HandCtx::instance(qor::Network* in, const std::string& name) {
  qor::Network* inner = ctx->createNetwork(0, 0, name);
  auto* nic = static_cast<qor::NetworkInstComp*>(in->newComp(qor::NetworkInstComp::Factory(inner), name));
  return nic;
}

// The port is added on both sides, on the instance and in its network, which keeps their port
// lists in step. The inner one is returned, so wiring it connects inside the subsystem.
qor::Port* HandCtx::inPort(qor::NetworkInstComp* nic, const std::string& name) {
  nic->addInPort(name);
  return nic->getReferenceNetwork()->addInPort(name);
}

qor::Port* HandCtx::outPort(qor::NetworkInstComp* nic, const std::string& name) {
  nic->addOutPort(name);
  return nic->getReferenceNetwork()->addOutPort(name);
}

// A second call with the same `from` finds the signal made by the first and only adds a receiver,
// so one output can feed several inputs.
void HandCtx::wire(qor::Port* from, qor::Port* to) {
  qor::Signal* signal = from->getSignal();
  if (signal == nullptr) {
    qor::Network* network = from->getOwner()->getNetwork();
    signal = network->createSignal(ctx->getTypeManager()->getDoubleType(), "", "");
    signal->addDriver(from);
  }
  signal->addReceiver(to);
}

std::string describe(krQorToEngine::Command& command) {
  Describer describer;
  command.accept(describer);
  return describer.text;
}

std::vector<std::string> describeAll(kr_qor::ModelXform& xform) {
  std::vector<std::string> lines;
  for (auto& command : xform.getEngineCmds())
    lines.push_back(describe(*command));
  return lines;
}

}  // namespace xform_test

#include "engine/diagram.h"

namespace xform_test {

// `options` is local, so both `init` and `create` run while it exists. The context is fetched from
// the creator afterwards, and the two are returned together.
BuiltCtx buildCtx(KRRootBD* diagram, kr_qor::Context::SourceApi api) {
  BuiltCtx built;
  built.creator = std::make_unique<kr_qor::qor_creator>();
  kr_qor::Context options;
  options.setFlag(api);
  built.creator->init(&options);
  built.creator->create(diagram);
  built.ctx = built.creator->getCurrentCtx();
  return built;
}

// A single pass with two states. For "f('it''s', 3)" the doubled quote is skipped, the last quote
// writes the mark, and the result is "f(#, 3)". An unclosed quote swallows the rest of the line.
std::string outsideQuotes(const std::string& line) {
  std::string code;
  bool inside = false;
  bool joined = false;  // inside ['a', char(10), 'b'], which is one operand
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Only a bracket directly followed by a quote or "char(" opens a joined operand, so "[4 5]"
    // stays visible as code.
    if (!inside && !joined && line[i] == '[' &&
        (line.compare(i + 1, 1, "'") == 0 || line.compare(i + 1, 5, "char(") == 0)) {
      joined = true;
    } else if (!inside && joined && line[i] == ']') {
      joined = false;
      // One mark for the whole bracket: the quoted pieces and the char(10) between them wrote
      // nothing. A "]" inside quotes does not get here.
      code += "#";
    } else if (line[i] != '\'') {
      if (!inside && !joined) code += line[i];
    } else if (inside && i + 1 < line.size() && line[i + 1] == '\'') {
      ++i;  // a doubled quote stays inside the operand
    } else {
      inside = !inside;
      if (!inside && !joined) code += "#";  // where an operand stood
    }
  }
  return code;
}

}  // namespace xform_test

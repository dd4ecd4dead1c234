// What the creator's tests share.
#include "creator_fixture.h"

#include <sstream>
#include <variant>

namespace creator_test {

kr_qor::Context options(kr_qor::Context::SourceApi api, bool descend) {
  kr_qor::Context o;
  o.setFlag(api);
  if (!descend) {
    o.setDescendModelReferenceHierarchy(kr_qor::Context::DoNotDescendModelRef);
    o.setDescendLibrarySubsystem(kr_qor::Context::DoNotDescendLibrarySub);
  }
  return o;
}

namespace {

const char* kindName(qor::PortKind kind) {
  if (kind == qor::PortKind::SubsystemEnable()) return "enable";
  if (kind == qor::PortKind::SubsystemAction()) return "action";
  if (kind == qor::PortKind::TriggerRising()) return "trigger-rising";
  if (kind == qor::PortKind::TriggerFalling()) return "trigger-falling";
  if (kind == qor::PortKind::TriggerEither()) return "trigger-either";
  if (kind == qor::PortKind::TriggerFunction_call()) return "trigger-call";
  return "";
}

bool isInput(const qor::Port* port) {
  const qor::Component* owner = port->getOwner();
  if (port->isNetworkPort()) {
    const qor::Network* network = owner->getNetwork();
    return network->getInPort(port->getIndex()) == port;
  }
  return owner->getInPort(port->getIndex()) == port;
}

}  // namespace

std::string describe(const qor::Port* port) {
  if (port == nullptr) return "(none)";
  const bool input = isInput(port);
  if (port->isNetworkPort()) {
    std::string kind = port->getKind().isControl() ? kindName(port->getKind()) : (input ? "in" : "out");
    return "<" + kind + " " + port->getName() + ">";
  }
  std::string text = port->getOwner()->getName() + (input ? ":i" : ":o") + std::to_string(port->getIndex());
  if (port->getKind().isControl()) text += std::string("(") + kindName(port->getKind()) + ")";
  return text;
}

std::string listing(const qor::Ctx& ctx) {
  std::ostringstream out;
  for (const qor::Network* network = ctx.getFirstNetwork(); network != nullptr;
       network = network->nextNetwork()) {
    out << "network " << network->getName();
    std::string ports;
    for (int i = 0; i < network->getNumIn(); ++i)
      ports += (ports.empty() ? "" : ", ") + describe(network->getInPort(i));
    for (int i = 0; i < network->getNumOut(); ++i)
      ports += (ports.empty() ? "" : ", ") + describe(network->getOutPort(i));
    if (!ports.empty()) out << " [" << ports << "]";
    out << "\n";
    for (auto it = network->comps_begin(); it != network->comps_end(); ++it) {
      const qor::Component* comp = *it;
      out << "  " << comp->getClassName() << " " << comp->getName() << " (" << comp->getNumIn() << " in, "
          << comp->getNumOut() << " out)\n";
    }
    for (const qor::Signal* signal : signalsOf(*network)) {
      out << "  signal " << signal->getName() << ": ";
      std::string drivers;
      for (const qor::Port* driver : signal->getDrivers())
        drivers += (drivers.empty() ? "" : " + ") + describe(driver);
      out << (drivers.empty() ? "(no driver)" : drivers) << " ->";
      for (const qor::Port* receiver : signal->getReceivers())
        out << " " << describe(receiver);
      out << "\n";
    }
  }
  return out.str();
}

qor::Network* findNetwork(const qor::Ctx& ctx, const std::string& name) {
  for (qor::Network* network = ctx.getFirstNetwork(); network != nullptr; network = network->nextNetwork())
    if (network->getName() == name) return network;
  return nullptr;
}

qor::Component* findComp(const qor::Network& network, const std::string& name) {
  for (auto it = network.comps_begin(); it != network.comps_end(); ++it)
    if ((*it)->getName() == name) return *it;
  return nullptr;
}

std::vector<qor::Signal*> signalsOf(const qor::Network& network) {
  std::vector<qor::Signal*> out;
  for (qor::Signal* s = network.getFirstSignal(); s != network.getHeaderSignal(); s = s->getNextSignal())
    out.push_back(s);
  return out;
}

krsv::BaseMsgID raisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const krsv::IException& e) {
    return e.diagnostic().id();
  }
  ADD_FAILURE() << "nothing was raised";
  return krsv::BaseMsgID("", "");
}

std::vector<std::string> textArgs(const krsv::BaseMsgID& id) {
  std::vector<std::string> out;
  for (const auto& arg : id.args())
    if (const auto* text = std::get_if<std::string>(&arg)) out.push_back(*text);
  return out;
}

}  // namespace creator_test

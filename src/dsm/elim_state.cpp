// The request-wide indexes of the data-store elimination.
#include "dsm/elim_state.h"

#include <cstring>

#include "ir/qor.h"

namespace kr_qor {

namespace {

/// The counts below which the types of new signals are kept.
constexpr std::size_t kKeptSignalTypes = 1024;

}  // namespace

DSMElimState::DSMElimState(qor::Ctx* ctx, DSMHandleMap& requestComps, DSMInstanceMap& instanceMap,
                           DSMCommandLines& lines, const std::string& pathPrefix,
                           const std::unordered_map<double, std::string>& writeBusTypes,
                           const DSMGlobalMarks& globalMarks, DSMParamCache& params)
    : ctx_(ctx),
      requestComps_(requestComps),
      instanceMap_(instanceMap),
      lines_(lines),
      pathPrefix_(pathPrefix),
      writeBusTypes_(writeBusTypes),
      globalMarks_(globalMarks),
      params_(params),
      routes_(ctx, params) {
  instances_.reserve(instanceMap_.size());
  // About one network for each instance, and the top one.
  networks_.reserve(instanceMap_.size() + 1);
  for (const auto& entry : instanceMap_)
    instances_.insert(entry.second);
  for (const auto& entry : writeBusTypes_)
    storeBusTypes_.insert("Bus: " + entry.second);
}

bool DSMElimState::isGlobal(qor::Component* c) const {
  const auto found = globalMarks_.find(c);
  return found != globalMarks_.end() && found->second;
}

DSMElimState::NetworkIndex& DSMElimState::indexOf(const qor::Network* network) {
  const auto [number, met] = networkNumbers_.insert(network);
  if (met) {
    *number = static_cast<std::uint32_t>(networks_.size());
    networks_.emplace_back();
  }
  return networks_[*number];
}

FreeNames& DSMElimState::namesOf(qor::Network* network) {
  NetworkIndex& index = indexOf(network);
  if (!index.namesTaken) {
    index.namesTaken = true;
    takeSystemNames(index.names, network);
  }
  return index.names;
}

std::string DSMElimState::claimName(qor::Network* network, std::string_view wanted) {
  return namesOf(network).claim(wanted);
}

std::size_t& DSMElimState::signalCountOf(qor::Network* network) {
  NetworkIndex& index = indexOf(network);
  if (index.signalsCounted) return index.signals;
  // Counted once; from then on every signal the elimination makes is counted as it is made.
  std::size_t count = 0;
  for (qor::Signal* s = network->getFirstSignal(); s != network->getHeaderSignal(); s = s->getNextSignal())
    ++count;
  index.signalsCounted = true;
  return index.signals = count;
}

std::string DSMElimState::newSignalName(qor::Network* network) {
  return "s" + std::to_string(static_cast<long long>(signalCountOf(network)) - 1);
}

const qor::Type* DSMElimState::getSignalRecordType(const std::string& name) {
  // The type manager keeps one type per name, so asking again gives the same type.
  qor::RecordTypeFactory record;
  record.setRecordName(name);
  return ctx_->getTypeManager()->getRecordType(record);
}

qor::Signal* DSMElimState::makeSignal(qor::Network* network, qor::Port* driver) {
  // The names of new signals go by each network's count, so the small counts come back in
  // every network; their types are kept by count. A large count is met in one network alone.
  const std::size_t count = signalCountOf(network);
  const std::string name = newSignalName(network);
  if (count >= kKeptSignalTypes) return makeNamedSignal(network, name, driver);
  if (count >= signalTypes_.size()) signalTypes_.resize(count + 1, nullptr);
  const qor::Type*& type = signalTypes_[count];
  if (type == nullptr) type = getSignalRecordType(name);
  return makeTypedSignal(network, name, type, driver);
}

qor::Signal* DSMElimState::makeNamedSignal(qor::Network* network, const std::string& name,
                                           qor::Port* driver) {
  return makeTypedSignal(network, name, getSignalRecordType(name), driver);
}

qor::Signal* DSMElimState::makeTypedSignal(qor::Network* network, const std::string& name,
                                           const qor::Type* type, qor::Port* driver) {
  std::size_t& count = signalCountOf(network);
  qor::Signal* signal = network->createSignal(type, name, "");
  ++count;
  signal->addDriver(driver);
  return signal;
}

void DSMElimState::addInstance(qor::Component* instance) {
  instanceMap_.emplace(instance->getSource(), instance);
  instances_.insert(instance);
}

void DSMElimState::notePort(const qor::Port* port) {
  portsByOwner_[port->getOwner()] = port;
}

const qor::Port* DSMElimState::addedPortOf(const qor::Component* owner) const {
  // Only the owner of a network port can be in the table; the component says what it is, which
  // spares every other block a look-up in a table that grows with the model.
  if (std::strcmp(owner->getClassName(), "port_comp") != 0) return nullptr;
  const qor::Port* const* found = portsByOwner_.find(owner);
  return found == nullptr ? nullptr : *found;
}

qor::Port* DSMElimState::networkPortReceiver(qor::Signal* signal) {
  // A receiver that is remembered and still on the signal is the first one: receivers only
  // join at the end, and a signal that lets them all go is looked at afresh.
  auto& known = portReceivers_[signal];
  if (known != nullptr && known->getSignal() == signal) return known;
  known = nullptr;
  for (qor::Port* r = signal->getFirstReceiver(); r != nullptr && known == nullptr; r = r->getNextPort())
    if (r->isNetworkPort()) known = r;
  return known;
}

qor::Port* DSMElimState::instanceReceiver(qor::Signal* signal, const qor::Component* instance) {
  const SignalAndOwner key(signal, instance);
  if (qor::Port* const* known = ownerReceivers_.find(key);
      known != nullptr && (*known)->getSignal() == signal)
    return *known;
  for (qor::Port* r = signal->getFirstReceiver(); r != nullptr; r = r->getNextPort()) {
    if (!r->isNetworkPort() && r->getOwner() == instance && r->getKind() == qor::PortKind::Data) {
      ownerReceivers_[key] = r;
      return r;
    }
  }
  ownerReceivers_.erase(key);
  return nullptr;
}

void DSMElimState::noteReceiver(qor::Port* port) {
  qor::Signal* signal = port->getSignal();
  if (port->isNetworkPort()) {
    qor::Port*& known = portReceivers_[signal];
    if (known == nullptr || known->getSignal() != signal) known = port;
  } else if (port->getOwner()->isNetworkInstance()) {
    // Only instances are looked for, and they are never removed, so their ports stay.
    qor::Port*& known = ownerReceivers_[SignalAndOwner(signal, port->getOwner())];
    if (known == nullptr || known->getSignal() != signal) known = port;
  }
}

void DSMElimState::removeComponent(qor::Component* c) {
  const auto found = requestComps_.find(c->getSource());
  if (found != requestComps_.end() && found->second == c) requestComps_.erase(found);
  c->getNetwork()->removeComp(c);
}

}  // namespace kr_qor

// Test-only access to the graph IR.
#include "testing/ir.h"

#include "testing/services.h"

namespace krhost::testing {
namespace {

const detail::ResetHook resetContexts([] { IrTamper::clearRegistry(); });

}  // namespace

void IrTamper::setSignalOfPort(qor::Port& port, qor::Signal* signal) {
  port.signal_ = signal;
}

void IrTamper::listReceiver(qor::Signal& signal, qor::Port& port) {
  // The port keeps the list position that insert returns, so its entry can be found again without
  // a search. The list of any signal it had before is left untouched.
  port.receiverPosition_ = signal.receivers_.insert(signal.receivers_.end(), &port);
  port.signal_ = &signal;
}

std::unique_ptr<qor::Component> IrTamper::unlinkComp(qor::Network& network, qor::Component& comp) {
  // Ownership must leave the list entry before the erase, which would otherwise destroy the
  // component.
  std::unique_ptr<qor::Component> out = std::move(*comp.position_);
  network.comps_.erase(comp.position_);
  return out;
}

void IrTamper::clearRegistry() {
  qor::QorIxtDriver::getQorGlobalCtx()->removeAll();
}

}  // namespace krhost::testing

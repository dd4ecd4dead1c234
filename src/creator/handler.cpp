// The handler base, the process-wide handler registry and the dispatch of events to it.
#include "creator/handler.h"

#include <iterator>
#include <utility>

#include "arrays/nx.h"
#include "creator/trace.h"
#include "objects/object.h"
#include "objects/om.h"
#include "services/krsv.h"

namespace kr_qor {

namespace {

/// The one registry of the process; null while none exists.
HandlerRegistry* g_registry = nullptr;

}  // namespace

/// The registry's internals, for the free functions below.
struct RegistryAccess {
  static HandlerRegistry* make() { return new HandlerRegistry(); }

  static void add(HandlerRegistry& registry, qor_base_handler& handler) {
    handler.id_ = registry.nextId_++;
    handler.registry_ = &registry;
    registry.handlers_.emplace(handler.id_, &handler);
  }

  static void remove(HandlerRegistry& registry, std::uint32_t id) {
    const auto it = registry.handlers_.find(id);
    if (it == registry.handlers_.end()) return;
    // A handler taken out by id (by another handler, say) must not keep a registry that may go.
    it->second->registry_ = nullptr;
    registry.handlers_.erase(it);
    deleteWhenIdle(registry);
  }

  /// Deletes the registry when it is empty and no dispatch runs.
  static void deleteWhenIdle(HandlerRegistry& registry) {
    if (!registry.handlers_.empty() || registry.busy_) return;
    if (g_registry == &registry) g_registry = nullptr;
    delete &registry;
  }

  static void dispatch(HandlerRegistry& registry, std::uint32_t eventKind, qor_visitor& visitor) {
    const bool wasBusy = std::exchange(registry.busy_, true);
    try {
      visitAll(registry, eventKind, visitor);
    } catch (...) {
      registry.busy_ = wasBusy;
      krsv::DiagnosticPtr diagnostic = krsvCreateDiagnosticFromCatchClause();
      deleteWhenIdle(registry);
      krsvThrowIExceptionFromDiagnostic(std::move(diagnostic), nullptr);
    }
    registry.busy_ = wasBusy;
    deleteWhenIdle(registry);
  }

  /// Walks the handlers in id order. The successor is noted before a handler is visited and
  /// found again by its id afterwards, so handlers may leave (the visited one, its successor,
  /// any other) without the walk touching them; when the successor has left, the walk goes on
  /// with the first handler after it. A handler that joins while the last one is visited comes
  /// after the end the walk has seen and waits for the next dispatch.
  static void visitAll(HandlerRegistry& registry, std::uint32_t eventKind, qor_visitor& visitor) {
    auto& handlers = registry.handlers_;
    auto it = handlers.begin();
    while (it != handlers.end()) {
      qor_base_handler* handler = it->second;
      const auto next = std::next(it);
      const bool last = next == handlers.end();
      const std::uint32_t nextId = last ? 0 : next->first;
      trace("p is ", handler, ", and Event is ", handler->getEvent(), ", and ev is ", eventKind);
      if (handler->getEvent() == eventKind) {
        trace("p is ", handler, ", and ev is ", eventKind);
        handler->accept(visitor);
      }
      if (last) return;
      it = handlers.lower_bound(nextId);
    }
  }
};

// ---- qor_base_handler ----

qor_base_handler::qor_base_handler(std::uint32_t eventKind) : event_(eventKind) {
  trace("In the constructor owner is ", registry_);
}

qor_base_handler::~qor_base_handler() {
  if (registry_ != nullptr) handlerRegistryRemove(registry_, id_);
}

void qor_base_handler::attach(nhos::HOSObjectInterface* object) {
  trace("this is ", this, ", and cosi is ", object);
  trace("Event() is ", event_);
  trace("owner is ", registry_);
  if (registry_ != nullptr) return;
  object_ = object;
  registry_ = handlerRegistryInstance();
  trace("owner is ", registry_);
  handlerRegistryAdd(registry_, this);
}

void qor_base_handler::detach() {
  if (registry_ == nullptr) return;
  handlerRegistryRemove(registry_, id_);
  registry_ = nullptr;
}

void qor_base_handler::registerIfCpp() {
  if (!use_cpp() || registry_ != nullptr) return;
  handlerRegistryAdd(handlerRegistryInstance(), this);
}

void qor_base_handler::callScriptInvoke(double handle) {
  // A handler that was never attached has no object whose method could run.
  if (object_ == nullptr) return;
  // The call is made on the object's own class, so that a script subclass's "invoke" runs.
  const char* className = object_->getClassName();
  const nx::ArrayPtr objects(omCreateNHOSMatrix(1, 1, className));
  omSetArrayElement(objects.get(), 0, object_);
  const nx::ArrayPtr handleScalar(nxCreateDoubleScalar(handle));
  nxArray_tag* args[] = {objects.get(), handleScalar.get()};
  omCallMethod(className, "invoke", HOSGetPublicClient(), 0, nullptr, 2, args, false);
}

// ---- The registry ----

std::vector<qor_base_handler*> HandlerRegistry::handlers() const {
  std::vector<qor_base_handler*> out;
  out.reserve(handlers_.size());
  for (const auto& [id, handler] : handlers_)
    out.push_back(handler);
  return out;
}

HandlerRegistry* handlerRegistryInstance() {
  if (g_registry == nullptr) g_registry = RegistryAccess::make();
  return g_registry;
}

HandlerRegistry* handlerRegistryIfExists() {
  return g_registry;
}

void handlerRegistryAdd(HandlerRegistry* registry, qor_base_handler* handler) {
  if (registry == nullptr || handler == nullptr) return;
  RegistryAccess::add(*registry, *handler);
}

void handlerRegistryRemove(HandlerRegistry* registry, std::uint32_t id) {
  if (registry == nullptr) return;
  RegistryAccess::remove(*registry, id);
}

void dispatchEvent(std::uint32_t eventKind, qor_visitor& visitor) {
  if (g_registry == nullptr) return;
  RegistryAccess::dispatch(*g_registry, eventKind, visitor);
}

}  // namespace kr_qor

// Event handlers and the process-wide handler registry. Diagram events reach the registry as one
// of four event kinds; the registry hands each to every subscribed handler of that kind, in
// subscription order, by double dispatch: the handler accepts a visitor that carries the
// event's data. Native handlers (the block handler of every creator) react in C++; scripting
// handlers stand behind a Numora object whose "invoke" method is called.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "support/export.h"

class KRRootBD;
namespace nhos {
class HOSObjectInterface;
}

namespace kr_qor {

class qor_visitor;
class HandlerRegistry;
struct RegistryAccess;

/// Event kinds.
namespace event {
inline constexpr std::uint32_t PostBlockSortingModel = 0;  ///< compiled-diagram event 25
inline constexpr std::uint32_t BlockRemoved = 1;           ///< edit-time block event 13
inline constexpr std::uint32_t TGCreated = 2;              ///< never raised
inline constexpr std::uint32_t PostCompBlock = 3;          ///< compiled-diagram event 34
}  // namespace event

/// The abstract handler. A handler is registered from `attach` or `registerIfCpp` until
/// `detach` or its destruction; the registry never owns it.
class qor_base_handler {
 public:
  /// An unregistered handler of that event kind, id 0.
  explicit qor_base_handler(std::uint32_t eventKind);
  qor_base_handler(const qor_base_handler&) = delete;
  qor_base_handler& operator=(const qor_base_handler&) = delete;

  /// Leaves the registry when registered.
  virtual ~qor_base_handler();
  /// True for a native handler.
  virtual bool use_cpp() { return false; }
  /// The native reaction to a compiled-diagram event; nothing by default.
  virtual void invoke(KRRootBD* /*root*/) {}
  /// Hands the handler to the visitor's operation for its kind.
  virtual void accept(qor_visitor& visitor) = 0;

  /// The kind of event the handler takes part in; a registered handler keeps its id and place.
  void setEvent(std::uint32_t eventKind) { event_ = eventKind; }
  std::uint32_t getEvent() const { return event_; }
  /// The id the registry gave; 0 before the first registration.
  std::uint32_t getId() const { return id_; }
  bool isRegistered() const { return registry_ != nullptr; }
  /// The scripting object given to `attach`; null for native handlers.
  nhos::HOSObjectInterface* getScriptingObject() const { return object_; }

  /// Registers a scripting handler standing behind `object` (the registry is made when none
  /// exists). On a registered handler only the traces are written: the first object stays.
  void attach(nhos::HOSObjectInterface* object);
  /// Leaves the registry when registered; otherwise nothing.
  void detach();
  /// Registers a native handler that is not registered yet; nothing for other handlers.
  void registerIfCpp();
  /// Calls the Numora method "invoke" of the scripting object with the object and `handle`.
  /// Failures of the call pass on.
  void callScriptInvoke(double handle);

 private:
  friend struct RegistryAccess;

  nhos::HOSObjectInterface* object_ = nullptr;
  std::uint32_t id_ = 0;
  std::uint32_t event_;
  HandlerRegistry* registry_ = nullptr;
};

/// The native object of a scripting "Handler" and a base of the scripting "Creator": no native
/// reaction; a dispatch calls its object's "invoke".
class qor_handler : public qor_base_handler {
 public:
  explicit qor_handler(std::uint32_t eventKind = event::PostBlockSortingModel)
      : qor_base_handler(eventKind) {}
  bool use_cpp() override { return false; }
  void accept(qor_visitor& visitor) override;
};

/// The handlers of the process, in subscription order. There is at most one; it exists from the
/// first registration until it is empty outside a dispatch. Ids grow within one registry's life
/// and are never reused, so the handlers ordered by id are in subscription order.
class HandlerRegistry {
 public:
  HandlerRegistry(const HandlerRegistry&) = delete;
  HandlerRegistry& operator=(const HandlerRegistry&) = delete;

  /// The id the next handler gets.
  std::uint32_t nextId() const { return nextId_; }
  /// Set while a dispatch runs.
  bool busy() const { return busy_; }
  /// The registered handlers in subscription order.
  std::vector<qor_base_handler*> handlers() const;
  std::size_t size() const { return handlers_.size(); }

 private:
  HandlerRegistry() = default;
  ~HandlerRegistry() = default;
  friend struct RegistryAccess;

  std::uint32_t nextId_ = 0;
  std::map<std::uint32_t, qor_base_handler*> handlers_;
  bool busy_ = false;
};

/// The registry; made empty (next id 0, not busy) when none exists.
HandlerRegistry* handlerRegistryInstance();
/// The registry when one exists, else null; never makes one.
HandlerRegistry* handlerRegistryIfExists();
/// Gives the handler the next id and appends it.
void handlerRegistryAdd(HandlerRegistry* registry, qor_base_handler* handler);
/// Removes the handler of that id (nothing when none has it). When the registry is then empty
/// and no dispatch runs, it is deleted.
void handlerRegistryRemove(HandlerRegistry* registry, std::uint32_t id);

/// Gives the event to every registered handler of that kind, in subscription order; nothing
/// when no registry exists. Handlers may leave or join during the dispatch, also from nested
/// dispatches: a handler that has left is not visited afterwards, and one that joins is visited
/// unless it joined while the last handler of the list was being visited. The registry lives
/// until the outermost dispatch ends. An exception from a handler ends the walk and leaves as
/// the host's exception (krsv::IException) carrying its diagnostic.
void dispatchEvent(std::uint32_t eventKind, qor_visitor& visitor);

}  // namespace kr_qor

// A network: the components, ports and signals of one level of a model.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ir/component.h"
#include "ir/port_kind.h"
#include "ir/signal.h"

namespace krhost::testing {
class IrTamper;
}

namespace qor {

class Ctx;
class NetworkInstComp;
class Port;
class Type;

/// A network of a context. It owns its components (in network order, the order in which they
/// were made), its ports with their owner components, and its signals (in creation order).
/// Names of networks, components, ports and signals may be empty and repeated.
///
/// Removing a component, a port or a signal that is not this network's is refused with
/// krsv::IException "qor:NotInNetwork". While its context is being removed, removals do nothing.
class Network {
 public:
  /// Walks the components in network order; `*it` is a `Component*`.
  class comp_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Component*;
    using difference_type = std::ptrdiff_t;
    using pointer = Component* const*;
    using reference = Component*;

    comp_iterator() = default;
    Component* operator*() const { return it_->get(); }
    comp_iterator& operator++() {
      ++it_;
      return *this;
    }
    comp_iterator operator++(int) {
      comp_iterator before = *this;
      ++it_;
      return before;
    }
    friend bool operator==(const comp_iterator&, const comp_iterator&) = default;

   private:
    friend class Network;
    explicit comp_iterator(std::list<std::unique_ptr<Component>>::const_iterator it) : it_(it) {}
    std::list<std::unique_ptr<Component>>::const_iterator it_;
  };

  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;
  ~Network();

  const std::string& getName() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  /// The handle of the diagram system the network stands for; -1 when none.
  double getSource() const { return source_; }
  void setSource(double source) { source_ = source; }
  bool getShouldDraw() const { return shouldDraw_; }
  void setShouldDraw(bool draw) { shouldDraw_ = draw; }
  void setRenderCodegenQor(bool render) { renderCodegenQor_ = render; }
  /// True for the top network of its context: model generation draws its ports itself.
  bool isModelgenRootNetwork() const;
  Ctx* getCtx() const { return ctx_; }
  /// The next network of the context in creation order, or null.
  Network* nextNetwork() const;

  comp_iterator comps_begin() const { return comp_iterator(comps_.begin()); }
  comp_iterator comps_end() const { return comp_iterator(comps_.end()); }
  /// Makes a component with `factory`, names it and appends it to the network; null when the
  /// factory makes none.
  Component* newComp(const ComponentFactory& factory, const std::string& name);
  /// Tells the observers of `comp` and of its ports that they go, takes its ports off their
  /// signals (the signals live on) and destroys it.
  void removeComp(Component* comp);
  /// Puts `replacement` in `old`'s place: each connected port of `old` hands its signal
  /// (in the same place among the signal's ports) and its observers to the port of the same
  /// direction and index of `replacement`, `old`'s observers move to `replacement` (all are told
  /// `subjectMoved`), and `old` is removed. Both must be components of this network; a port of
  /// `replacement` that would take a signal must be free ("qor:PortIsConnected"). Nothing
  /// changes when it is refused.
  void replaceComp(Component* old, Component* replacement);

  int getNumIn() const { return static_cast<int>(in_.size()); }
  int getNumOut() const { return static_cast<int>(out_.size()); }
  /// Port i, or null when there is none.
  Port* getInPort(int i) const;
  Port* getOutPort(int i) const;
  /// The ports of one kind in index order.
  std::vector<Port*> getInPorts(PortKind kind) const;
  std::vector<Port*> getOutPorts(PortKind kind) const;
  /// Adds an input, with its owner component, and returns it: a data input goes in after the
  /// data inputs (before any control input), a control input at the end. Instances of the
  /// network do not change.
  Port* addInPort(const std::string& name = {});
  Port* addInPort(PortKind kind, const std::string& name);
  Port* addOutPort(const std::string& name = {});
  /// Tells the observers of the port and of its owner that they go, takes the port off its
  /// signal and destroys both; the ports after it move up by one. Instances do not change.
  void removePort(Port* port);

  /// The first signal, or the header signal when there is none.
  Signal* getFirstSignal() const;
  /// The signal that closes the list of signals; it is no signal of the network.
  Signal* getHeaderSignal() const { return header_.get(); }
  /// Makes a signal without ports; null for a null type or a type of another context. The
  /// text is not kept.
  Signal* createSignal(const Type* type, const std::string& name, const std::string& text);
  /// Takes every port off `signal` and destroys it.
  void removeSignal(Signal* signal);

  /// The first instance of this network that still exists, or null (for a top network).
  NetworkInstComp* getFirstInstance() const { return instances_.empty() ? nullptr : instances_.front(); }

 private:
  friend class Ctx;
  friend class Component;
  friend class NetworkInstComp;
  friend class Signal;
  friend class krhost::testing::IrTamper;

  Network(Ctx* ctx, std::size_t position, std::string name);
  bool dying() const;
  Port* insertPort(bool input, PortKind kind, const std::string& name);
  void checkOwn(const Component* comp) const;
  /// Tells the observers of every element of the network that they go.
  void notifyDeletedAll();

  Ctx* ctx_;
  std::size_t position_;
  std::string name_;
  double source_ = -1.0;
  bool shouldDraw_ = false;
  bool renderCodegenQor_ = false;
  std::list<std::unique_ptr<Component>> comps_;
  std::vector<std::unique_ptr<Port>> in_;
  std::vector<std::unique_ptr<Port>> out_;
  int numDataIn_ = 0;
  std::list<std::unique_ptr<Signal>> signals_;
  std::unique_ptr<Signal> header_;
  std::list<NetworkInstComp*> instances_;
};

}  // namespace qor

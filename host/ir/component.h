// A component: a node of a network with input and output ports, marks and properties; and the
// factories through which a network makes components.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ir/observer.h"
#include "ir/port_kind.h"

namespace krhost::testing {
class IrTamper;
}

namespace qor {

class Component;
class Network;
class Port;
class Signal;

/// Makes one kind of component for `Network::newComp`.
class ComponentFactory {
 public:
  virtual ~ComponentFactory() = default;

 protected:
  ComponentFactory() = default;
  ComponentFactory(const ComponentFactory&) = default;

 private:
  friend class Network;
  /// The new component for `network`, or null when these arguments make none.
  virtual std::unique_ptr<Component> make(Network& network) const = 0;
};

/// The factory of a component kind that takes no arguments: `CompFactory<GotoComp>`,
/// `CompFactory<FromComp>`, `CompFactory<BufferComp>`, `CompFactory<AnnotationComp>`.
template <class T>
class CompFactory : public ComponentFactory {
 private:
  std::unique_ptr<Component> make(Network& network) const override {
    return std::unique_ptr<Component>(new T(network));
  }
};

/// A node of a network. Made only by `Network::newComp`, destroyed only by the network.
///
/// A new component has source -1, both draw marks false, no preserve mark and generated-model
/// handle -1. It is synthetic while its source is not above 0. Names may be empty and repeated.
/// Ports are numbered by position; new data inputs go in before the control inputs, so that
/// an action input stays the last input.
class Component : public Subject {
 public:
  ~Component() override;

  const std::string& getName() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  /// The handle of the block the component stands for; a value not above 0 means none.
  double getSource() const { return source_; }
  void setSource(double source) { source_ = source; }
  bool getSynthetic() const { return source_ <= 0.0; }
  bool getShouldDraw() const { return shouldDraw_; }
  void setShouldDraw(bool draw) { shouldDraw_ = draw; }
  bool getNvtcgDraw() const { return nvtcgDraw_; }
  void setNvtcgDraw(bool draw) { nvtcgDraw_ = draw; }
  bool getPreserve() const { return preserve_; }
  void setPreserve(bool preserve) { preserve_ = preserve; }
  /// The handle of the block that model generation made for the component; -1 when none.
  double getGMHandle() const { return gmHandle_; }
  void setGMHandle(double handle) { gmHandle_ = handle; }

  /// The full path of the block that the source names, as the block-diagram engine gives it;
  /// empty for a synthetic component or when the engine knows no such block.
  std::string getBlockPath() const;

  Network* getNetwork() const { return network_; }

  int getNumIn() const { return static_cast<int>(in_.size()); }
  int getNumOut() const { return static_cast<int>(out_.size()); }
  /// Port i, or null when there is none.
  Port* getInPort(int i) const;
  Port* getOutPort(int i) const;
  /// The signal on port i, or null when the port is free or missing.
  Signal* getInSignal(int i) const;
  Signal* getOutSignal(int i) const;
  /// The name of port i; empty when there is none.
  std::string getInPortName(int i) const;
  std::string getOutPortName(int i) const;
  /// All ports, or those of one kind, in index order.
  std::vector<Port*> getInPorts() const;
  std::vector<Port*> getInPorts(PortKind kind) const;
  std::vector<Port*> getOutPorts() const;
  std::vector<Port*> getOutPorts(PortKind kind) const;

  /// Adds a data input after the data inputs (before any control input) and returns it.
  /// The owner of a network port takes no ports (krsv::IException "qor:PortOwnerHasNoPorts").
  Port* addInPort(const std::string& name = {});
  Port* addOutPort(const std::string& name = {});
  /// Adds `count` unnamed inputs of `kind`: data inputs after the data inputs, control inputs
  /// at the end.
  void addInPorts(int count, PortKind kind);
  /// Removes one of this component's ports: its observers are told, it leaves its signal, and
  /// the ports after it move up by one. A port of another component is refused
  /// (krsv::IException "qor:NotAPortOfThisComponent"); while the context is being removed,
  /// nothing happens.
  void delPort(Port* port);

  virtual bool isNetworkInstance() const { return false; }
  virtual bool isCtxReference() const { return false; }
  virtual bool isAnnotation() const { return false; }
  /// No component kind of this library is a unit delay; Delay blocks are block components.
  virtual bool isUnitDelay() const { return false; }
  /// The kind's name: "block_comp", "network_inst_comp", "ctx_ref_comp", "goto_comp",
  /// "from_comp", "buffer_comp", "annotation_comp", or "port_comp" for the owner of a network port.
  virtual const char* getClassName() const = 0;

  /// Sets a property; setting it again overwrites it.
  void addProperty(const std::string& name, std::string text);
  /// The text of a property; empty when the component has none of that name.
  std::string getPropertyValueString(const std::string& name) const;

 protected:
  explicit Component(Network& network);

  /// Adds a port by the numbering rule, without the checks of the public calls.
  Port* insertPort(bool input, PortKind kind, const std::string& name);

 private:
  friend class Network;
  friend class krhost::testing::IrTamper;

  /// True for the owner of a network port, which is in no component list and takes no ports.
  virtual bool ownsNetworkPort() const { return false; }
  /// Tells the observers of this component, then of its ports, that they go.
  void notifyDeletedWithPorts();
  /// Takes every port off its signal.
  void disconnectAll();

  Network* network_;
  std::string name_;
  double source_ = -1.0;
  double gmHandle_ = -1.0;
  bool shouldDraw_ = false;
  bool nvtcgDraw_ = false;
  bool preserve_ = false;
  std::vector<std::unique_ptr<Port>> in_;
  std::vector<std::unique_ptr<Port>> out_;
  int numDataIn_ = 0;
  /// Name and text of each property, in the order first set: a component holds a handful, which
  /// a list finds as fast as a tree and keeps in a fraction of the memory.
  std::vector<std::pair<std::string, std::string>> properties_;
  /// The component's place in its network's list (unset for the owner of a network port).
  std::list<std::unique_ptr<Component>>::iterator position_;
};

}  // namespace qor

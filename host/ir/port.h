// A port: an input or an output of a component, or of a network.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ir/observer.h"
#include "ir/port_kind.h"

namespace krhost::testing {
class IrTamper;
}

namespace qor {

class Component;
class Network;
class Signal;

/// An input or output port. Its index is its position among the inputs or outputs of its
/// owner, and changes when a port before it is removed or a data port is added before it.
///
/// A port of a network (`isNetworkPort`) has an owner component of its own: it has an empty
/// name, lies in that network (its `getNetwork`) but is not in the network's component list,
/// has source -1 until set, ShouldDraw true and NvtcgDraw false, and no ports in its own lists.
/// A network's inputs drive signals inside it and its outputs receive them; a component's
/// outputs drive and its inputs receive.
class Port : public Subject {
 public:
  ~Port() override;

  /// The signal the port is on, or null when it is free.
  Signal* getSignal() const { return signal_; }
  /// The owner component; for a network port, its own owner component.
  Component* getOwner() const { return owner_; }
  /// The 0-based position among the owner's (or network's) inputs or outputs.
  int getIndex() const { return index_; }
  const std::string& getName() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  PortKind getKind() const { return kind_; }

  /// The receiver that follows this one on its signal; null for the last receiver, a driver
  /// or a free port.
  Port* getNextPort() const;
  bool isSubsystemAction() const { return kind_ == PortKind::SubsystemAction(); }
  /// True for a port of a network, false for a port of a component.
  bool isNetworkPort() const { return networkPort_; }
  /// True for the ports that may drive a signal: component outputs and network inputs.
  bool isDriverPort() const { return input_ == networkPort_; }
  /// True for the ports that may receive a signal: component inputs and network outputs.
  bool isReceiverPort() const { return !isDriverPort(); }
  /// Follows the owner: synthetic while the owner's source is not above 0.
  bool getSynthetic() const;
  /// Follows the owner's NvtcgDraw mark.
  bool getNvtcgDraw() const;

 private:
  friend class Component;
  friend class Network;
  friend class Signal;
  friend class krhost::testing::IrTamper;

  Port(Component* owner, bool input, bool networkPort, PortKind kind, std::string name, int index);

  /// The inputs or the outputs of a component or a network, in index order.
  using Side = std::vector<std::unique_ptr<Port>>;
  /// The index that a new port of `kind` takes on `side`. Data inputs go in before the control
  /// inputs, so that an action input stays last; any other port goes at the end.
  static int slotFor(const Side& side, bool input, PortKind kind, int numDataIn);
  /// Puts `port` on `side` at its index, renumbers the ports after it and counts a data input
  /// in `numDataIn`. Returns the port, which `side` now owns.
  static Port* place(Side& side, std::unique_ptr<Port> port, int& numDataIn);
  /// Takes `port` off `side` (destroying it), renumbers the ports after it and uncounts a data
  /// input in `numDataIn`.
  static void unplace(Side& side, const Port* port, int& numDataIn);

  Component* owner_;
  /// The owner of a network port, which the port owns.
  std::unique_ptr<Component> ownOwner_;
  bool input_;
  bool networkPort_;
  PortKind kind_;
  std::string name_;
  int index_;
  Signal* signal_ = nullptr;
  /// The port's place among its signal's receivers, while it is one.
  std::list<Port*>::iterator receiverPosition_;
};

}  // namespace qor

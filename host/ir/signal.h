// A signal: the driving port(s) and the ordered receiving ports of one connection in a network.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace krhost::testing {
class IrTamper;
}

namespace qor {

class Network;
class Port;
class Type;

/// A connection inside one network. Every port it holds lies in that network (a network port
/// counts as lying in its network). Its ports point back at it, and each port is on at most one
/// signal. Disconnecting a port clears the port's signal; a signal without ports lives on
/// until its network removes it.
///
/// Each network has a header signal that closes its list of signals: walking from
/// `Network::getFirstSignal` by `getNextSignal` reaches `Network::getHeaderSignal` after the last
/// signal. The header holds no ports and refuses to take any.
///
/// Calls that would break the graph are refused with krsv::IException ("qor:...") and change
/// nothing: a port of another network, a port already on a signal, a port in the wrong role,
/// disconnecting a port that is not on this signal in that role.
class Signal {
 public:
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal();

  const std::string& getName() const { return name_; }
  const Type* getType() const { return type_; }
  /// Sets the type; a null type, or one of another context, is refused: false, type unchanged.
  bool setType(const Type* type);
  /// The sample period; -1 when there is none.
  double getRate() const { return rate_; }
  void setRate(double rate) { rate_ = rate; }
  /// The handle of the diagram port the signal comes from; -1 when none.
  double getSource() const { return source_; }
  void setSource(double source) { source_ = source; }
  bool getPreserve() const { return preserve_; }
  void setPreserve(bool preserve) { preserve_ = preserve; }

  /// The first driver, or null.
  Port* getDriver() const { return drivers_.empty() ? nullptr : drivers_.front(); }
  /// The drivers in the order they were added. A signal may have several.
  const std::vector<Port*>& getDrivers() const { return drivers_; }
  bool hasMultipleDrivers() const { return drivers_.size() > 1; }
  /// The first receiver, or null; the others follow by `Port::getNextPort`.
  Port* getFirstReceiver() const { return receivers_.empty() ? nullptr : receivers_.front(); }
  /// The receivers in order.
  std::vector<Port*> getReceivers() const { return {receivers_.begin(), receivers_.end()}; }

  /// Adds a driver after those it has; `port` must be a free driver port of this network.
  void addDriver(Port* port);
  /// Appends a receiver; `port` must be a free receiver port of this network.
  void addReceiver(Port* port);
  /// Takes driver `port` off this signal.
  void disconnectDriver(Port* port);
  /// Takes receiver `port` off this signal; the others keep their order.
  void disconnectReceiver(Port* port);
  /// Appends the receivers of `other`, in their order, to this signal's; `other` keeps its
  /// drivers and lives on without receivers. `other` must be a signal of this network.
  void acquireReceivers(Signal* other);
  /// Takes every receiver off this signal.
  void releaseReceivers();

  /// Model generation made an Outport block for the network output this signal feeds; the
  /// signal only remembers that it was told.
  void notifyGeneratedOutport() { generatedOutport_ = true; }
  bool getGeneratedOutport() const { return generatedOutport_; }

  /// The next signal of the network in creation order; after the last one, the header signal;
  /// after the header, the first signal (or the header again when there is none).
  Signal* getNextSignal() const;

 private:
  friend class Network;
  friend class Component;
  friend class Port;
  friend class krhost::testing::IrTamper;

  Signal(Network* network, const Type* type, std::string name, bool header);

  /// Refuses `port` unless it is a free port of this network in the given role.
  void checkJoining(const Port* port, bool asDriver) const;
  /// Takes `port` off this signal, whatever its role.
  void drop(Port* port);
  /// Puts `replacement`, a free port of the same role, in `port`'s place.
  void substitute(Port* port, Port* replacement);

  Network* network_;
  bool header_;
  const Type* type_;
  std::string name_;
  double rate_ = -1.0;
  double source_ = -1.0;
  bool preserve_ = false;
  bool generatedOutport_ = false;
  std::vector<Port*> drivers_;
  std::list<Port*> receivers_;
  /// The signal's place in its network's list.
  std::list<std::unique_ptr<Signal>>::iterator position_;
};

}  // namespace qor

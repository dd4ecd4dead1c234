// The comparison of a QOR network with a system of the edited diagram. Both sides are turned
// into the same small description (blocks by name, each input with the output that feeds it),
// and the two descriptions are compared level by level.
#include "harness/agree.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "engine/block.h"
#include "engine/graph.h"
#include "ir/qor.h"
#include "services/ustring.h"
#include "testing/engine.h"

namespace krharness {
namespace {

/// One end of a connection: a block by name and a 0-based port index.
using End = std::pair<std::string, int>;

// Port indices are 0-based inside the comparison and 1-based in its messages, so End{"gain", 0} is
// printed as "gain/1".
std::string text(const End& end) {
  return fmt::format("{}/{}", end.first, end.second + 1);
}

/// A block name as the creator writes it into component names: escaped as the host escapes
/// names (a line break stands as a blank), then every "/" doubled.
std::string componentName(const KRBlock* block) {
  // The host's escaping runs first and the slashes are doubled afterwards, character by character:
  // a block "a/b" gives "a//b". Every lookup here uses this form, so a block name that skips this
  // function would not match its component.
  std::string out;
  for (const char c : krsv::ConvertUStringWithEscaping(block->getName(), true,
                                                       static_cast<int>(krsv::EscapeStyle::Identifier))) {
    out += c;
    if (c == '/') out += '/';
  }
  return out;
}

// These blocks stand for the ports of a network, not for components. They are therefore kept out
// of the block-to-component matching and counted with the ports instead.
bool isPortBlock(const KRBlock* block) {
  switch (block->getBlockType()) {
    case KRBLK_Inport:
    case KRBLK_Outport:
    case KRBLK_EnablePort:
    case KRBLK_TriggerPort:
    case KRBLK_ActionPort:
      return true;
    default:
      return false;
  }
}

/// The names of the Inport (or Outport) blocks of a system in the order of their port numbers.
std::vector<std::string> portBlockNames(const krGraph& system, InternalBlockTypeEnum type) {
  // Pairing each name with its number as an int makes the sort numeric, so port 10 comes after
  // port 2, which a sort of the texts would reverse. std::stoi throws if the parameter doesn't
  // begin with a number.
  std::vector<std::pair<int, std::string>> ports;
  for (const KRBlock* block : system.getBlocks())
    if (block->getBlockType() == type)
      ports.emplace_back(std::stoi(krhost::testing::getParam(block, "Port")), componentName(block));
  std::sort(ports.begin(), ports.end());
  std::vector<std::string> names;
  names.reserve(ports.size());
  for (auto& port : ports)
    names.push_back(std::move(port.second));
  return names;
}

/// The ports of a subsystem block or of a network instance, as the comparison reads them.
struct Ports {
  // Both name lists are in port order and are compared as whole vectors, so two swapped ports
  // count as a difference.
  std::vector<std::string> dataIn;
  std::vector<std::string> dataOut;
  // Control inputs are only counted, because the two sides are not matched by name here.
  int controlIn = 0;
};

// Walks a network and its system together, one level per call of compare, and descends through
// compareComponent. All levels append to the same list, so a fault doesn't stop the walk; only a
// step that needs the failed condition is skipped.
class Comparison {
 public:
  explicit Comparison(std::vector<std::string>& faults) : faults_(faults) {}

  void compare(const qor::Network& network, const krGraph& system, const std::string& where) {
    // Keyed by the component form of the name, so that a component's own name can be looked up
    // directly.
    std::map<std::string, const KRBlock*> blocks;
    for (const KRBlock* block : system.getBlocks())
      if (!isPortBlock(block)) blocks.emplace(componentName(block), block);

    compareNetworkPorts(network, system, where);

    std::map<std::string, int> seen;
    for (auto it = network.comps_begin(); it != network.comps_end(); ++it) {
      const qor::Component* comp = *it;
      // Testing for exactly 2 reports a repeated name once, even if three components share it.
      // Each of them is still compared with the block.
      if (++seen[comp->getName()] == 2) fault(where, "two components are named '{}'", comp->getName());
      // Port blocks are absent from the map, so a component that carries the name of an Inport
      // also ends up here.
      const auto found = blocks.find(comp->getName());
      if (found == blocks.end()) {
        fault(where, "component '{}' stands for no block", comp->getName());
        continue;
      }
      // For an instance this runs the whole nested comparison, so faults of inner levels are
      // listed before the connection faults of this level.
      compareComponent(*comp, *found->second, where);
    }
    for (const auto& [name, block] : blocks)
      if (!seen.contains(name)) fault(where, "block '{}' ({}) has no component", name, typeName(block));

    compareConnections(network, system, where);
  }

 private:
  template <class... Args>
  void fault(const std::string& where, fmt::format_string<Args...> format, Args&&... args) {
    faults_.push_back(where + ": " + fmt::format(format, std::forward<Args>(args)...));
  }

  static std::string typeName(const KRBlock* block) { return krsvToStdString(block->getTypeName()); }

  void compareComponent(const qor::Component& comp, const KRBlock& block, const std::string& where) {
    const std::string name = comp.getName();
    // A synthetic component is excused from the handle check but still has to match a block by
    // name.
    if (!comp.getSynthetic() && comp.getSource() != block.getHandle())
      fault(where, "component '{}' keeps the handle of another block", name);
    // An empty text means there is no type to check, and the component is accepted without one.
    const std::string type = comp.getPropertyValueString("BlockType");
    if (!type.empty() && type != typeName(&block))
      fault(where, "component '{}' is a {}, its block a {}", name, type, typeName(&block));

    const bool instance = comp.isNetworkInstance();
    // Leaving here protects the casts below, which are valid only when both sides are subsystems.
    if (instance != block.isSubsystem()) {
      fault(where, "component '{}' and its block differ in being a subsystem", name);
      return;
    }
    if (!instance) {
      if (comp.getNumIn() != block.getNumInputPorts() || comp.getNumOut() != block.getNumOutputPorts())
        fault(where, "component '{}' has {} inputs and {} outputs, its block {} and {}", name,
              comp.getNumIn(), comp.getNumOut(), block.getNumInputPorts(), block.getNumOutputPorts());
      return;
    }

    const auto& inst = static_cast<const qor::NetworkInstComp&>(comp);
    const auto& sub = static_cast<const SubsystemBlock&>(block);
    const Ports mine = instancePorts(inst);
    const Ports theirs = blockPorts(sub);
    // The ports of the instance are checked against the subsystem's port blocks here; the ports of
    // the network it refers to are checked by the nested compare.
    if (mine.dataIn != theirs.dataIn || mine.dataOut != theirs.dataOut || mine.controlIn != theirs.controlIn)
      fault(where, "instance '{}' has the ports {}, its subsystem {}", name, describe(mine),
            describe(theirs));
    if (inst.getReferenceNetwork() == nullptr) {
      fault(where, "instance '{}' has no network", name);
      return;
    }
    // The location grows with each level: inside instance "high" of "top/ctrl" the faults begin
    // with "top/ctrl/high".
    compare(*inst.getReferenceNetwork(), *sub.getSubsystemGraph(), where + "/" + name);
  }

  static Ports instancePorts(const qor::Component& comp) {
    Ports ports;
    for (int i = 0; i < comp.getNumIn(); ++i) {
      if (comp.getInPort(i)->getKind() == qor::PortKind::Data)
        ports.dataIn.push_back(comp.getInPortName(i));
      else
        ++ports.controlIn;
    }
    for (int i = 0; i < comp.getNumOut(); ++i)
      ports.dataOut.push_back(comp.getOutPortName(i));
    return ports;
  }

  static Ports blockPorts(const SubsystemBlock& sub) {
    Ports ports;
    const krGraph* graph = sub.getSubsystemGraph();
    ports.dataIn = portBlockNames(*graph, KRBLK_Inport);
    ports.dataOut = portBlockNames(*graph, KRBLK_Outport);
    // What is left after the Inports must be control ports: a subsystem block with 3 input ports
    // and 2 Inport blocks has 1 control input.
    ports.controlIn = sub.getNumInputPorts() - static_cast<int>(ports.dataIn.size());
    return ports;
  }

  static std::string describe(const Ports& ports) {
    return fmt::format("in [{}] out [{}] and {} control", fmt::join(ports.dataIn, ", "),
                       fmt::join(ports.dataOut, ", "), ports.controlIn);
  }

  void compareNetworkPorts(const qor::Network& network, const krGraph& system, const std::string& where) {
    std::vector<std::string> dataIn;
    int controlIn = 0;
    for (int i = 0; i < network.getNumIn(); ++i) {
      const qor::Port* port = network.getInPort(i);
      if (port->getKind() == qor::PortKind::Data)
        dataIn.push_back(port->getName());
      else
        ++controlIn;
    }
    std::vector<std::string> dataOut;
    dataOut.reserve(static_cast<std::size_t>(network.getNumOut()));
    for (int i = 0; i < network.getNumOut(); ++i)
      dataOut.push_back(network.getOutPort(i)->getName());

    const std::vector<std::string> inBlocks = portBlockNames(system, KRBLK_Inport);
    const std::vector<std::string> outBlocks = portBlockNames(system, KRBLK_Outport);
    int controlBlocks = 0;
    // Of the port blocks, leaving out Inport and Outport keeps the enable, trigger and action
    // ports.
    for (const KRBlock* block : system.getBlocks())
      if (isPortBlock(block) && block->getBlockType() != KRBLK_Inport &&
          block->getBlockType() != KRBLK_Outport)
        ++controlBlocks;

    if (dataIn != inBlocks)
      fault(where, "the network's inputs are [{}], the system's Inports [{}]", fmt::join(dataIn, ", "),
            fmt::join(inBlocks, ", "));
    if (dataOut != outBlocks)
      fault(where, "the network's outputs are [{}], the system's Outports [{}]", fmt::join(dataOut, ", "),
            fmt::join(outBlocks, ", "));
    if (controlIn != controlBlocks)
      fault(where, "the network has {} control inputs, the system {} control port blocks", controlIn,
            controlBlocks);
  }

  /// The end that a port of the network stands for, or nothing for a control input.
  static std::optional<End> endOf(const qor::Port* port) {
    // A component's port is named by its owner and index. This matches the block's port because
    // components and blocks share names and port order.
    if (!port->isNetworkPort()) return End{port->getOwner()->getName(), port->getIndex()};
    if (port->getKind() != qor::PortKind::Data) return std::nullopt;
    // An Inport block has a single output and an Outport block a single input, so the index is 0
    // whatever the position of the network's port. The third input "in" becomes End{"in", 0}.
    return End{port->getName(), 0};
  }

  void compareConnections(const qor::Network& network, const krGraph& system, const std::string& where) {
    // Keyed by the receiving end, since an input has one source while an output may feed many
    // inputs. A signal with three receivers gives three entries.
    std::map<End, End> mine;
    // The header signal marks the end of the list and is not itself visited.
    for (const qor::Signal* s = network.getFirstSignal(); s != network.getHeaderSignal();
         s = s->getNextSignal()) {
      if (s->hasMultipleDrivers())
        fault(where, "signal '{}' has {} drivers", s->getName(), s->getDrivers().size());
      const qor::Port* driver = s->getDriver();
      // Receivers of an undriven signal get no entry and so count as unconnected, just like inputs
      // without a signal.
      if (driver == nullptr) continue;
      const auto from = endOf(driver);
      if (!from) continue;
      for (const qor::Port* receiver : s->getReceivers())
        if (const auto to = endOf(receiver)) mine.emplace(*to, *from);
    }

    std::map<End, End> theirs;
    // Port blocks are included on purpose: the input of an Outport block gives the key {name, 0},
    // the same one endOf gives for a network output.
    for (const KRBlock* block : system.getBlocks()) {
      for (int i = 0; i < block->getNumInputPorts(); ++i) {
        const krPort* source = krhost::testing::graphicalSource(block->getInputPort(i));
        if (source == nullptr) continue;
        const KRBlock* owner = source->getOwner();
        theirs.emplace(End{componentName(block), i}, End{componentName(owner), source->getIndex()});
      }
    }

    // This pass reports inputs that differ and those fed only in the context. The next one adds
    // those fed only in the diagram, so no input is reported twice.
    for (const auto& [to, from] : mine) {
      const auto found = theirs.find(to);
      if (found == theirs.end())
        fault(where, "{} is fed by {} in the context and unconnected in the diagram", text(to), text(from));
      else if (found->second != from)
        fault(where, "{} is fed by {} in the context and by {} in the diagram", text(to), text(from),
              text(found->second));
    }
    for (const auto& [to, from] : theirs)
      if (!mine.contains(to))
        fault(where, "{} is fed by {} in the diagram and unconnected in the context", text(to), text(from));
  }

  // Refers to the caller's list, which must outlive this object.
  std::vector<std::string>& faults_;
};

}  // namespace

// The full path of the system starts the location of every fault, and nested levels extend it.
std::vector<std::string> compareWithDiagram(const qor::Network& network, const krGraph& system) {
  std::vector<std::string> faults;
  Comparison(faults).compare(network, system, krsvToStdString(system.getFullPath()));
  return faults;
}

}  // namespace krharness

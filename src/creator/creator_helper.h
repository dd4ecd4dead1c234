// The working object of one build (or one refresh) of a context: it inserts the QOR element of
// each block, joins the elements as the diagram's connections say, and refreshes types and
// rates. It lives for one call; what lasts is written into the creator's block map.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "creator/creator_impl.h"
#include "creator/messages.h"
#include "ir/port_kind.h"

class KRBlock;
class KRRootBD;
class KrSampleTime;
class KrSigHierInfo;
class krGraph;
class krPort;
namespace qor {
class Component;
class FromComp;
class GotoComp;
class Network;
class Port;
class RecordTypeFactory;
class Signal;
class Type;
class TypeManager;
}  // namespace qor

namespace kr_qor::detail {

/// The Goto inserted for one source signal and the Froms made for it, one per network.
struct GotoEntry {
  qor::GotoComp* gotoComp = nullptr;
  std::vector<qor::FromComp*> fromComps;
};

/// Which pass of a build collects blocks.
enum class Pass { Connect = 0, Insert = 1 };

/// Whether `block` becomes an element of its own: not a virtual subsystem, and not an Inport
/// or Outport directly inside the virtual subsystem `owner`.
bool should_insert_block(const KRBlock* block, const KRBlock* owner);

/// Whether `block` is a subsystem of the virtual kind.
bool is_virtual_subsystem(const KRBlock* block);

/// Puts the port blocks among `blocks` into port order, leaving every other block where it
/// is: Inports and Outports by their port numbers, then the enable, trigger and action port.
/// A network's ports are made in that order, so that port i of a network and of its instance
/// is the block's input or output i whatever order the diagram lists the port blocks in.
void order_port_blocks(std::vector<const KRBlock*>& blocks);

/// The working object of one `createCore` or `update` call.
class qor_creator_helper {
 public:
  /// Works in `network` of a context, for `creator`, on `diagram`; every block it enters in the
  /// block map is appended to `journal`, so that a failed build can take the entries out again.
  qor_creator_helper(qor_creator::Impl& creator, qor::Network* network, const KRRootBD* diagram,
                     std::vector<const KRBlock*>& journal);

  /// Inserts the element of every block of `graph` that the strategy lists, the contents of
  /// flattened subsystems in their place and port blocks in port order. Every block is tried;
  /// then "MapIncomplete" is raised when one of them failed.
  void insert_pass(const krGraph* graph);
  /// Connects the inputs of every block of `graph` that the connect pass lists, after tracing
  /// the list.
  void connect_pass(const krGraph* graph);

  // ---- Insert pass ----

  /// Makes the element of `block` in the current network and enters it in the block map; true
  /// when the block and everything inserted for it entered the map.
  bool insert_block(const KRBlock* block);
  /// A context reference to the referenced model's context, or to a fresh one.
  bool insert_model_reference(const KRBlock* block);
  /// An enable port block: a component, and inside a subsystem an enable input of the instance.
  bool insert_enable_block(const KRBlock* block);
  /// An Inport or Outport block: a port of the network, and inside a subsystem one of the
  /// instance.
  bool insert_port_block(const KRBlock* block);
  /// An action port block: an action input of the network, and inside a subsystem one of the
  /// instance, which the entry names.
  bool insert_action_block(const KRBlock* block);
  /// A trigger port block: an input of the kind of its trigger type (see insert_trigger_port).
  bool insert_trigger_block(const KRBlock* block);
  /// A network input port of `kind` named `name` driving a signal of its own, with an
  /// unconnected block component beside it; null when the network makes no port.
  qor::Port* insert_trigger_port(qor::PortKind kind, const std::string& name, const KRBlock* block);
  /// Inserts the contents of a virtual subsystem into the current network.
  bool insert_subsystem_block_flattened(const KRBlock* block);
  /// Makes a network and its instance for a subsystem, and (when the options descend) its
  /// contents inside that network.
  bool insert_subsystem_block_not_flattened(const KRBlock* block);

  // ---- Connect pass ----

  /// Joins every input of `block` that has a source to the port that drives it.
  void connect_block(const KRBlock* block);
  /// Joins two ports of one network; throws "AddingDriverToConnectedInPort" or
  /// "PortsAreConnected".
  bool connect_ports(qor::Port* src, qor::Port* dst, const krPort* enginePort);
  /// Makes a typed, named signal in `network` from `src` to `dst`; throws
  /// "FailedToCreateASignal" when the IR makes none.
  bool create_signal(qor::Port* src, qor::Port* dst, qor::Network* network, const krPort* enginePort);
  /// Joins ports of two networks through a Goto in the source network and one From per
  /// destination network.
  void connect_through_goto(qor::Port* src, qor::Port* dst, const krPort* enginePort);

  // ---- Types and rates ----

  /// The QOR type of what an engine port carries: a record for a bus, an array for more than
  /// one element, else a built-in type; null when the port's data give none.
  const qor::Type* get_port_type(const krPort* port, const KrSigHierInfo* hier, const KRBlock* block);
  /// Refreshes the types and rates of the signals of `network` and the networks below it.
  void update_network(qor::Network* network);

 private:
  const TraversalStrategy& strategy() const { return *creator_->strategy_; }
  const Context& options() const { return creator_->options_; }
  bool preserve() const;

  /// Enters `entry` for `block`. A block already in the map is traced and, unless `soft`,
  /// raises "MapInsertionFailed"; with `soft` the result is false.
  bool enter(const KRBlock* block, const BlockEntry& entry, bool soft = false);
  /// Inserts blocks of a graph in order, as the subsystem insertions list them.
  bool insert_all(const std::vector<const KRBlock*>& blocks, const KRBlock* owner, bool filter);

  qor::Component* make_block_comp(const KRBlock* block, int numIn, int numOut, const std::string& type);
  qor::Port* source_port(const BlockEntry& entry, int index) const;
  qor::Port* destination_port(const BlockEntry& entry, int index) const;
  const BlockEntry& entry_of(const KRBlock* block) const;

  const qor::Type* bus_type(const krPort* port, const KRBlock* block);
  const qor::Type* plain_type(const krPort* port);
  /// Follows a subsystem to the block that drives the Outport of `port`'s index.
  void enter_subsystems(const krPort*& port, const KRBlock*& block);
  /// Walks back through Inports of subsystems and signal conversions, which pass a bus on
  /// unchanged, to the block that forms it; throws "RanIntoNullBlock" when there is none.
  void walk_to_bus_origin(const krPort*& port, const KRBlock*& block);
  /// The members of the bus that `block` forms at `port`: one for each input that has a source,
  /// or the port itself for a block without inputs.
  qor::RecordTypeFactory bus_members(const krPort* port, const KRBlock* block);
  struct TypeAndRate {
    const qor::Type* type;
    double rate;
  };
  /// Port blocks by the names of the network ports made for them.
  using PortBlocks = std::unordered_map<std::string, const KRBlock*>;
  TypeAndRate port_type_and_rate(const qor::Signal* signal, const KRBlock* block, int output);
  TypeAndRate from_port_map(const qor::Signal* signal, const PortBlocks& inports);
  TypeAndRate from_sources(const qor::Signal* signal, const krPort* source);
  /// Sets type and rate of `signal`, which reaches input `input` of `block`, from the compiled
  /// diagram.
  void refresh(qor::Signal* signal, const KRBlock* block, int input, const PortBlocks& inports);

  std::unordered_map<qor::Signal*, GotoEntry> gotoMap_;
  qor_creator::Impl::BlockMap* blockMap_;
  qor::Network* network_;
  qor::Component* parent_ = nullptr;
  qor::TypeManager* types_;
  const KRRootBD* diagram_;
  std::list<qor::Ctx*>* contexts_;
  qor_creator::Impl* creator_;
  int gotoCounter_ = 0;
  std::vector<const KRBlock*>* journal_;
  /// The ports whose bus type is being worked out; met again, they take the non-bus rule.
  std::unordered_set<const krPort*> typing_;
};

/// Appends the blocks of `graph` that a pass handles to `out` (see the build's passes).
void collect_blocks(const krGraph* graph, std::vector<const KRBlock*>& out, Pass pass, bool flatten,
                    bool descend, const qor_creator::Impl& creator);

/// A compiled sample time as a signal's rate: its period, -1 for none or an undefined period.
double rate_of(const KrSampleTime* time);

/// Raises a creator error of `key`, with the block path of `block` as its argument.
[[noreturn]] void raise_for_block(CreatorKey key, const KRBlock* block);

}  // namespace kr_qor::detail

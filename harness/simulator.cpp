// The simulator: elaboration (which block computes, which output each input reads, in which
// order each system runs) and the stepping of the elaborated diagram.
#include "harness/simulator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <queue>
#include <sstream>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/engine.h"
#include "harness/sim_model.h"

namespace krharness {
namespace detail {

struct System;

/// A node or a nonvirtual subsystem of one system.
struct Item {
  Node* node = nullptr;
  System* child = nullptr;
  /// Creation order: handles are given out in creation order.
  double key = 0;
  /// Items of the same system whose outputs this one reads in the same step.
  std::vector<std::size_t> preds;
  /// An action subsystem: the item of the If or SwitchCase whose step runs it. It has no place
  /// of its own in its system's order.
  std::optional<std::size_t> runBy;
  /// An If or SwitchCase: the action subsystems that its step runs, in their order.
  std::vector<std::size_t> runs;
};

enum class SystemKind { Root, Atomic, Action, Enabled };

/// The root system or a nonvirtual subsystem, with what it runs in order.
struct System {
  KRBlock* owner = nullptr;
  System* parent = nullptr;
  std::size_t indexInParent = 0;
  int depth = 0;
  SystemKind kind = SystemKind::Root;
  Source control;
  /// Whether its states start again when it runs after a step in which it did not.
  bool resetStates = false;
  /// Whether it has missed a step in which it could have run since it last ran.
  bool missed = false;
  /// The data stores whose memory lies in this system.
  std::vector<Store*> stores;
  std::vector<Item> items;
  /// The items that run in turn; the action subsystems run within their If or SwitchCase.
  std::vector<std::size_t> order;
};

struct Elaboration {
  Elaboration(KRRootBD* diagram, View viewKind, Environment env);

  DiagramView view;
  Environment environment;
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<System>> systems;
  std::vector<std::unique_ptr<Store>> stores;
  std::vector<Node*> rootOutports;
  /// While the shape probe runs, a block that fails keeps its outputs and the step goes on, so
  /// that shapes still reach the blocks after it (a bus may come round a loop to the block that
  /// first saw a scalar).
  bool probing = false;

  void run(Step& step);
  void start();
  void probeShapes(const Stimulus& inputs);
  void appendOrder(const System& system, std::vector<KRBlock*>& out) const;

 private:
  struct PortBlocks {
    std::map<int, KRBlock*> inports, outports;
  };

  std::unordered_map<const KRBlock*, Node*> nodeOf_;
  std::unordered_map<const Node*, std::pair<System*, std::size_t>> itemOf_;
  std::unordered_map<const krGraph*, std::map<std::string, Store*>> memories_;
  std::map<std::string, std::vector<KRBlock*>> gotos_;
  std::unordered_map<const krGraph*, PortBlocks> portBlocks_;

  [[noreturn]] void fail(const KRBlock* block, const std::string& what) const;
  void index(const krGraph* graph);
  void build(const krGraph* graph, System* system);
  System* addSystem(KRBlock* owner, System* parent, SystemKind kind);
  void addNode(KRBlock* block, System* system, bool rootPort);
  Store* storeOf(const KRBlock* block) const;
  int portNumber(const KRBlock* portBlock) const;
  KRBlock* portBlock(const KRBlock* subsystem, bool outport, int number);
  const KRBlock* gotoOf(const KRBlock* from) const;
  Source resolveInput(const krPort* input, int depth);
  Source resolveOutput(krPort* output, int depth);
  void attachActionSubsystem(System& system);
  void resolveRates();
  Rate inheritedRate(const Node& node, const Rate& base) const;
  bool due(const System& system, const Step& step) const;
  void addDependency(System* system, std::size_t item, const Node* producer);
  void schedule(System& system);
  std::vector<std::size_t> sortItems(const System& system, const std::vector<std::size_t>& members,
                                     const std::vector<std::vector<std::size_t>>& preds) const;
  void runSystem(System& system, Step& step);
  void runChild(System& child, Step& step);
  void idleSystem(System& system, const Step& step);
  void restart(System& system);
  bool active(const System& system, const Step& step) const;
};

namespace {

constexpr int kRoutingLimit = 10000;
/// The choice "reset" of an Action Port's "InitializeStates" and an Enable port's
/// "StatesWhenEnabling" ("held" is 0).
constexpr int kReset = 1;

bool isNonvirtual(const KRBlock* subsystem) {
  return subsystem && static_cast<const SubsystemBlock*>(subsystem)->getSubsystemType() != KR_SS_VIRTUAL;
}

bool sameLayout(const BusLayout* a, const BusLayout* b) {
  if (!a || !b) return a == b;
  if (a->elements.size() != b->elements.size()) return false;
  for (std::size_t i = 0; i < a->elements.size(); ++i) {
    const BusElement& x = a->elements[i];
    const BusElement& y = b->elements[i];
    if (x.name != y.name || x.width != y.width || !sameLayout(x.nested.get(), y.nested.get())) return false;
  }
  return true;
}

bool sameShape(const Value& a, const Value& b) {
  return a.width() == b.width() && a.dims == b.dims && sameLayout(a.bus.get(), b.bus.get());
}

}  // namespace

void Node::fail(const std::string& what) const {
  throw SimulationError(path + ": " + what);
}

Elaboration::Elaboration(KRRootBD* diagram, View viewKind, Environment env)
    : view(diagram, viewKind), environment(std::move(env)) {
  index(view.rootGraph());
  System* root = addSystem(nullptr, nullptr, SystemKind::Root);
  build(view.rootGraph(), root);
  for (const auto& node : nodes)
    for (int i = 0; i < node->block->getNumInputPorts(); ++i)
      node->inputs.push_back(resolveInput(node->block->getInputPort(i), 0));
  for (const auto& system : systems) {
    if (system->kind != SystemKind::Action && system->kind != SystemKind::Enabled) continue;
    const krPort* control = nullptr;
    for (int i = 0; i < system->owner->getNumInputPorts(); ++i) {
      const krPort* port = system->owner->getInputPort(i);
      if (port->getKind() == KR_PORT_ACTION || port->getKind() == KR_PORT_ENABLE) control = port;
    }
    if (!control) fail(system->owner, "has no control input");
    system->control = resolveInput(control, 0);
    if (system->kind == SystemKind::Action) attachActionSubsystem(*system);
  }
  for (const auto& node : nodes) {
    const auto [system, item] = itemOf_.at(node.get());
    for (std::size_t i = 0; i < node->inputs.size(); ++i)
      if (node->model->feedsThrough(static_cast<int>(i))) addDependency(system, item, node->inputs[i].node);
  }
  for (const auto& system : systems)
    if (system->control.node) addDependency(system->parent, system->indexInParent, system->control.node);
  resolveRates();
  for (const auto& system : systems)
    schedule(*system);
  std::stable_sort(rootOutports.begin(), rootOutports.end(),
                   [&](const Node* a, const Node* b) { return portNumber(a->block) < portNumber(b->block); });
}

/// An action subsystem runs within the step of the If or SwitchCase that drives its action
/// port, which must stand in the system around it (virtual subsystems and Goto/From pairs
/// between them only route).
void Elaboration::attachActionSubsystem(System& system) {
  const Node* control = system.control.node;
  const auto type = control->block->getBlockType();
  if (type != KRBLK_If && type != KRBLK_SwitchCase)
    fail(system.owner, "its action port is not driven by an If or SwitchCase");
  const auto [controlSystem, controlItem] = itemOf_.at(control);
  if (controlSystem != system.parent)
    fail(system.owner, "its If or SwitchCase " + control->path + " lies in another system");
  system.parent->items[system.indexInParent].runBy = controlItem;
}

void Elaboration::fail(const KRBlock* block, const std::string& what) const {
  throw SimulationError(blockPath(block) + ": " + what);
}

/// Walks every graph once: refuses undriven inputs, and files the Goto blocks and the
/// data-store memories that reads and writes find by name.
void Elaboration::index(const krGraph* graph) {
  for (KRBlock* block : view.blocks(graph)) {
    for (int i = 0; i < block->getNumInputPorts(); ++i)
      if (!view.source(block->getInputPort(i))) fail(block, fmt::format("input {} is not driven", i + 1));
    switch (block->getBlockType()) {
      case KRBLK_Goto:
        gotos_[view.param(block, "GotoTag")].push_back(block);
        break;
      case KRBLK_DataStoreMemory: {
        const BuildContext context{view, environment, block, blockPath(block)};
        auto store = std::make_unique<Store>();
        store->memory = block;
        store->initial = context.number("InitialValue");
        if (const std::string bus = busTypeName(context.text("OutDataTypeStr")); !bus.empty()) {
          Value shape;
          try {
            shape.bus = environment.busLayout(bus);
          } catch (const std::invalid_argument& error) {
            context.fail(error.what());
          }
          shape.data.resize(shape.bus->width);
          shape.dims = {static_cast<std::int64_t>(shape.bus->width)};
          if (store->initial.width() == 1) {
            store->initial = Value::filled(store->initial.data[0], shape);
          } else if (store->initial.width() == shape.width()) {
            store->initial.bus = shape.bus;
          } else {
            context.fail("the initial value does not fit bus type " + bus);
          }
        } else if (const TypeSetting type =
                       context.dataType("OutDataTypeStr", {{"auto", TypeSetting::From::Rule}});
                   type.from == TypeSetting::From::Own) {
          store->type = type.own;
          store->initial = store->initial.as(type.own);
        }
        store->value = store->initial;
        auto& byName = memories_[graph];
        if (!byName.emplace(context.text("DataStoreName"), store.get()).second)
          context.fail("a second data store of that name in the same system");
        stores.push_back(std::move(store));
        break;
      }
      default:
        break;
    }
    if (const krGraph* inner = get_subsystem_graph_graphical_time(block)) index(inner);
  }
}

System* Elaboration::addSystem(KRBlock* owner, System* parent, SystemKind kind) {
  auto system = std::make_unique<System>();
  system->owner = owner;
  system->parent = parent;
  system->kind = kind;
  if (parent) {
    system->depth = parent->depth + 1;
    system->indexInParent = parent->items.size();
    parent->items.emplace_back().child = system.get();
    parent->items.back().key = owner->getHandle();
  }
  systems.push_back(std::move(system));
  return systems.back().get();
}

/// Puts the computing blocks of `graph` into `system`: virtual subsystems add theirs to the same
/// system, nonvirtual ones become systems of their own, routing blocks add nothing.
void Elaboration::build(const krGraph* graph, System* system) {
  const bool rootGraph = graph == view.rootGraph();
  for (KRBlock* block : view.blocks(graph)) {
    switch (block->getBlockType()) {
      case KRBLK_SubSystem: {
        const krGraph* inner = get_subsystem_graph_graphical_time(block);
        if (isNonvirtual(block) &&
            BuildContext{view, environment, block, blockPath(block)}.rate("SystemSampleTime").kind !=
                Rate::Kind::Inherited)
          fail(block, "a subsystem with a rate of its own is not simulated");
        switch (static_cast<const SubsystemBlock*>(block)->getSubsystemType()) {
          case KR_SS_VIRTUAL:
            build(inner, system);
            break;
          case KR_SS_ATOMIC:
            build(inner, addSystem(block, system, SystemKind::Atomic));
            break;
          case KR_SS_ACTION:
            build(inner, addSystem(block, system, SystemKind::Action));
            break;
          case KR_SS_ENABLED:
            build(inner, addSystem(block, system, SystemKind::Enabled));
            break;
          default:
            fail(block, "this kind of subsystem is not simulated");
        }
        break;
      }
      case KRBLK_Inport:
        if (rootGraph) addNode(block, system, true);
        break;
      case KRBLK_Outport:
        if (rootGraph || isNonvirtual(krGraph::GraphGetOwner(graph))) addNode(block, system, rootGraph);
        break;
      case KRBLK_ActionPort:
        system->resetStates = view.choice(block, "InitializeStates") == kReset;
        break;
      case KRBLK_EnablePort:
        system->resetStates = view.choice(block, "StatesWhenEnabling") == kReset;
        break;
      case KRBLK_DataStoreMemory:
        system->stores.push_back(memories_.at(graph).at(view.param(block, "DataStoreName")));
        break;
      case KRBLK_Goto:
      case KRBLK_From:
        break;
      default:
        addNode(block, system, false);
    }
  }
}

void Elaboration::addNode(KRBlock* block, System* system, bool rootPort) {
  auto node = std::make_unique<Node>();
  node->block = block;
  node->path = blockPath(block);
  BuildContext context{view, environment, block, node->path};
  context.rootPort = rootPort;
  const auto type = block->getBlockType();
  if (type == KRBLK_DataStoreRead || type == KRBLK_DataStoreWrite) context.store = storeOf(block);
  node->model = makeModel(context);
  node->rate = context.rate();
  node->inherits = node->rate.kind == Rate::Kind::Inherited;
  node->out.resize(
      static_cast<std::size_t>(std::max(block->getNumOutputPorts(), type == KRBLK_Outport ? 1 : 0)));
  itemOf_[node.get()] = {system, system->items.size()};
  system->items.emplace_back().node = node.get();
  system->items.back().key = block->getHandle();
  nodeOf_[block] = node.get();
  if (rootPort && type == KRBLK_Outport) rootOutports.push_back(node.get());
  nodes.push_back(std::move(node));
}

/// The nearest memory of the block's store name, in its graph or a graph around it.
Store* Elaboration::storeOf(const KRBlock* block) const {
  const std::string name = view.param(block, "DataStoreName");
  for (const krGraph* graph = block->getGraph(); graph;) {
    if (const auto it = memories_.find(graph); it != memories_.end())
      if (const auto found = it->second.find(name); found != it->second.end()) return found->second;
    const KRBlock* owner = krGraph::GraphGetOwner(graph);
    graph = owner ? owner->getGraph() : nullptr;
  }
  fail(block, "no Data Store Memory named " + name + " in this system or around it");
}

int Elaboration::portNumber(const KRBlock* portBlock) const {
  const std::string text = view.param(portBlock, "Port");
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    fail(portBlock, "port number " + text + " is not a number");
  }
}

KRBlock* Elaboration::portBlock(const KRBlock* subsystem, bool outport, int number) {
  const krGraph* inner = get_subsystem_graph_graphical_time(subsystem);
  auto [it, made] = portBlocks_.try_emplace(inner);
  if (made) {
    for (KRBlock* block : view.blocks(inner)) {
      if (block->getBlockType() == KRBLK_Inport) it->second.inports[portNumber(block)] = block;
      if (block->getBlockType() == KRBLK_Outport) it->second.outports[portNumber(block)] = block;
    }
  }
  const auto& byNumber = outport ? it->second.outports : it->second.inports;
  const auto found = byNumber.find(number);
  if (found == byNumber.end()) fail(subsystem, fmt::format("has no port block for port {}", number));
  return found->second;
}

/// The Goto that a From reads: among those of its tag that it can see (a local one in its own
/// graph, a scoped one in a graph around it, a global one anywhere), the one in its own graph
/// when there are several.
const KRBlock* Elaboration::gotoOf(const KRBlock* from) const {
  const std::string tag = view.param(from, "GotoTag");
  std::vector<const KRBlock*> visible;
  if (const auto it = gotos_.find(tag); it != gotos_.end()) {
    for (const KRBlock* candidate : it->second) {
      const int visibility = view.choice(candidate, "TagVisibility");
      bool seen = visibility == 2 || candidate->getGraph() == from->getGraph();
      for (const krGraph* graph = from->getGraph(); visibility == 1 && graph && !seen;) {
        seen = graph == candidate->getGraph();
        const KRBlock* owner = krGraph::GraphGetOwner(graph);
        graph = owner ? owner->getGraph() : nullptr;
      }
      if (seen) visible.push_back(candidate);
    }
  }
  if (visible.size() > 1)
    std::erase_if(visible, [&](const KRBlock* g) { return g->getGraph() != from->getGraph(); });
  if (visible.empty()) fail(from, "no Goto of tag " + tag + " is visible");
  if (visible.size() > 1) fail(from, "several Gotos of tag " + tag + " are visible");
  return visible.front();
}

Source Elaboration::resolveInput(const krPort* input, int depth) {
  krPort* source = view.source(input);
  if (!source) fail(input->getOwner(), fmt::format("input {} is not driven", input->getIndex() + 1));
  return resolveOutput(source, depth + 1);
}

/// Follows routing blocks back to the node whose output a signal is.
Source Elaboration::resolveOutput(krPort* output, int depth) {
  KRBlock* block = output->getOwner();
  if (depth > kRoutingLimit) fail(block, "its signal routing runs in a circle");
  switch (block->getBlockType()) {
    case KRBLK_SubSystem: {
      KRBlock* outport = portBlock(block, true, output->getIndex() + 1);
      if (!isNonvirtual(block)) return resolveInput(outport->getInputPort(0), depth);
      return {nodeOf_.at(outport), 0};
    }
    case KRBLK_Inport: {
      if (const auto it = nodeOf_.find(block); it != nodeOf_.end()) return {it->second, 0};
      const KRBlock* subsystem = krGraph::GraphGetOwner(block->getGraph());
      const int number = portNumber(block);
      if (number < 1 || number > subsystem->getNumInputPorts()) fail(block, "its port has no input outside");
      return resolveInput(subsystem->getInputPort(number - 1), depth);
    }
    case KRBLK_From:
      return resolveInput(gotoOf(block)->getInputPort(0), depth);
    default: {
      const auto it = nodeOf_.find(block);
      if (it == nodeOf_.end()) fail(block, "gives no value");
      return {it->second, output->getIndex()};
    }
  }
}

/// Gives every block its rate: the base step is the fastest period of a block's own, and a
/// block that inherits takes the fastest rate among its inputs (constant when every input is
/// constant; the base rate when it has no input, or when its inputs only inherit from each
/// other). Every period and offset must be a whole number of base steps.
void Elaboration::resolveRates() {
  Rate base;
  base.kind = Rate::Kind::Periodic;
  base.period = 0;
  for (const auto& node : nodes)
    if (node->rate.kind == Rate::Kind::Periodic && (base.period == 0 || node->rate.period < base.period))
      base.period = node->rate.period;
  if (base.period == 0) base.period = 1;
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& node : nodes) {
      if (!node->inherits) continue;
      const Rate rate = inheritedRate(*node, base);
      changed = changed || !(rate == node->rate);
      node->rate = rate;
    }
  }
  for (const auto& node : nodes) {
    Rate& rate = node->rate;
    if (rate.kind == Rate::Kind::Inherited) rate = base;
    if (rate.kind == Rate::Kind::Constant && !node->inherits && !node->inputs.empty() &&
        inheritedRate(*node, base).kind == Rate::Kind::Periodic)
      node->fail("a constant rate does not fit inputs that change");
    if (rate.kind != Rate::Kind::Periodic) continue;
    const double period = rate.period / base.period;
    const double offset = rate.offset / base.period;
    if (std::abs(period - std::round(period)) > 1e-9 * period ||
        std::abs(offset - std::round(offset)) > 1e-9 * period)
      node->fail(fmt::format("its rate is not a whole number of base steps of {}", base.period));
    rate.periodSteps = std::llround(period);
    rate.offsetSteps = std::llround(offset);
  }
}

/// The rate that the node's inputs give it; inherited while an input that decides is unknown.
Rate Elaboration::inheritedRate(const Node& node, const Rate& base) const {
  if (node.inputs.empty()) return base;
  const Rate* fastest = nullptr;
  bool unknown = false;
  for (const Source& input : node.inputs) {
    const Rate& rate = input.node->rate;
    if (rate.kind == Rate::Kind::Inherited) unknown = true;
    if (rate.kind != Rate::Kind::Periodic) continue;
    if (fastest && rate.period == fastest->period && rate.offset != fastest->offset)
      node.fail(fmt::format("its inputs have the rates [{} {}] and [{} {}]: there is no rate to inherit",
                            fastest->period, fastest->offset, rate.period, rate.offset));
    if (!fastest || rate.period < fastest->period) fastest = &rate;
  }
  if (fastest) return *fastest;
  Rate rate;
  if (!unknown) rate.kind = Rate::Kind::Constant;
  return rate;
}

/// Records that item `item` of `system` reads `producer` in the same step: at the level of the
/// lowest system that holds both, the unit that holds the producer runs first.
void Elaboration::addDependency(System* system, std::size_t item, const Node* producer) {
  auto [other, otherItem] = itemOf_.at(producer);
  while (system->depth > other->depth)
    item = std::exchange(system, system->parent)->indexInParent;
  while (other->depth > system->depth)
    otherItem = std::exchange(other, other->parent)->indexInParent;
  while (system != other) {
    item = std::exchange(system, system->parent)->indexInParent;
    otherItem = std::exchange(other, other->parent)->indexInParent;
  }
  if (item == otherItem) {
    const Item& unit = system->items[item];
    fail(unit.node ? unit.node->block : unit.child->owner, "is in an algebraic loop");
  }
  system->items[item].preds.push_back(otherItem);
}

/// Orders a system's items: each after the items it reads, ties in creation order. An If or
/// SwitchCase and the action subsystems that it runs are one unit, which follows whatever any
/// of them reads; the subsystems of one unit are ordered among themselves in the same way.
void Elaboration::schedule(System& system) {
  const std::size_t n = system.items.size();
  const auto unit = [&](std::size_t i) { return system.items[i].runBy.value_or(i); };
  std::vector<std::size_t> units;
  std::vector<std::vector<std::size_t>> preds(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t u = unit(i);
    if (u == i) {
      units.push_back(i);
    } else {
      system.items[u].runs.push_back(i);
    }
    for (std::size_t p : system.items[i].preds) {
      if (unit(p) != u) {
        preds[u].push_back(unit(p));
      } else if (i == u) {
        fail(system.items[u].node->block, "reads an action subsystem that it runs: an algebraic loop");
      } else if (p != u) {
        preds[i].push_back(p);
      }
    }
  }
  system.order = sortItems(system, units, preds);
  for (std::size_t u : units)
    system.items[u].runs = sortItems(system, system.items[u].runs, preds);
}

/// The `members` of a system in an order that puts each after its `preds` among them, ties in
/// creation order; fails when they wait for each other in a circle.
std::vector<std::size_t> Elaboration::sortItems(const System& system, const std::vector<std::size_t>& members,
                                                const std::vector<std::vector<std::size_t>>& preds) const {
  std::unordered_map<std::size_t, std::size_t> waiting;
  std::unordered_map<std::size_t, std::vector<std::size_t>> successors;
  for (std::size_t i : members)
    waiting[i] = 0;
  for (std::size_t i : members)
    for (std::size_t p : preds[i])
      if (waiting.contains(p)) {
        ++waiting[i];
        successors[p].push_back(i);
      }
  auto later = [&](std::size_t a, std::size_t b) { return system.items[a].key > system.items[b].key; };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> ready(later);
  for (std::size_t i : members)
    if (waiting[i] == 0) ready.push(i);
  std::vector<std::size_t> order;
  while (!ready.empty()) {
    const std::size_t i = ready.top();
    ready.pop();
    order.push_back(i);
    for (std::size_t s : successors[i])
      if (--waiting[s] == 0) ready.push(s);
  }
  if (order.size() == members.size()) return order;
  // Every member left waits for another member left; walking back along those waits must meet
  // one member twice, and that member is on a loop.
  std::size_t at =
      *std::find_if(members.begin(), members.end(), [&](std::size_t i) { return waiting[i] != 0; });
  std::unordered_map<std::size_t, bool> seen;
  while (!seen[at]) {
    seen[at] = true;
    for (std::size_t p : preds[at])
      if (waiting.contains(p) && waiting[p] != 0) {
        at = p;
        break;
      }
  }
  const Item& item = system.items[at];
  fail(item.node ? item.node->block : item.child->owner, "is in an algebraic loop");
}

bool Elaboration::active(const System& system, const Step& step) const {
  switch (system.kind) {
    case SystemKind::Action:
      return system.control.node->ranIn(step.index) &&
             system.control.node->out[static_cast<std::size_t>(system.control.port)].data.at(0) != 0;
    case SystemKind::Enabled: {
      const Value& enable = system.control.node->out[static_cast<std::size_t>(system.control.port)];
      return std::any_of(enable.data.begin(), enable.data.end(), [](double v) { return v > 0; });
    }
    default:
      return true;
  }
}

void Elaboration::runSystem(System& system, Step& step) {
  for (std::size_t i : system.order) {
    Item& item = system.items[i];
    if (item.child) {
      runChild(*item.child, step);
      continue;
    }
    // Between the hits of its rate a block holds its outputs, and an If runs nothing.
    if (!item.node->rate.hits(step.index)) continue;
    if (probing) {
      try {
        item.node->model->output(*item.node, step);
      } catch (const SimulationError&) {
      }
    } else {
      item.node->model->output(*item.node, step);
    }
    item.node->lastStep = step.index;
    item.node->stamp = ++step.clock;
    // The If or SwitchCase has chosen: the action subsystems of the chosen output run now.
    for (std::size_t r : item.runs)
      runChild(*system.items[r].child, step);
  }
}

/// Runs a subsystem when its control lets it, else leaves it idle for the step when it could
/// have run.
void Elaboration::runChild(System& child, Step& step) {
  if (active(child, step)) {
    if (child.resetStates && child.missed) restart(child);
    child.missed = false;
    runSystem(child, step);
  } else if (due(child, step)) {
    child.missed = true;
    idleSystem(child, step);
  }
}

/// Whether the subsystem could run in this step: an action subsystem at the hits of its If or
/// SwitchCase, other subsystems at every step.
bool Elaboration::due(const System& system, const Step& step) const {
  return system.kind != SystemKind::Action || system.control.node->rate.hits(step.index);
}

void Elaboration::idleSystem(System& system, const Step& step) {
  for (Item& item : system.items) {
    if (item.child) {
      item.child->missed = item.child->missed || due(*item.child, step);
      idleSystem(*item.child, step);
    } else {
      item.node->model->idle(*item.node);
    }
  }
}

/// Gives every state inside the system, nested systems included, its initial value again.
void Elaboration::restart(System& system) {
  for (Store* store : system.stores)
    store->value = store->initial;
  for (Item& item : system.items) {
    if (item.child) {
      restart(*item.child);
    } else {
      item.node->model->restart(*item.node);
    }
  }
}

void Elaboration::run(Step& step) {
  runSystem(*systems.front(), step);
  for (const auto& node : nodes)
    if (node->ranIn(step.index)) node->model->update(*node);
}

void Elaboration::start() {
  for (const auto& system : systems)
    system->missed = false;
  for (const auto& store : stores)
    store->value = store->initial;
  for (const auto& node : nodes) {
    node->lastStep = -1;
    node->stamp = 0;
    for (Value& out : node->out)
      out = Value::scalar(0);
    node->model->start(*node);
  }
}

/// Initial outputs (delays, Merges, held Outports) take the shape of the values that reach
/// them, which is known only once a step has run: run step 0 until the shapes that the
/// stateful blocks see stop changing. Failures here are left for the real run to report.
void Elaboration::probeShapes(const Stimulus& inputs) {
  probing = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{probing};
  for (std::size_t pass = 0; pass <= nodes.size(); ++pass) {
    start();
    Step step{0, 0, &inputs};
    try {
      run(step);
    } catch (const SimulationError&) {
    }
    bool learned = false;
    for (const auto& node : nodes) {
      if (!node->ranIn(0)) continue;
      node->hints.resize(node->inputs.size());
      for (std::size_t i = 0; i < node->inputs.size(); ++i) {
        const Value& now = node->in(i);
        if (now.data.empty() || (node->hint(i) && sameShape(node->hints[i], now))) continue;
        node->hints[i] = now;
        learned = true;
      }
    }
    if (!learned) return;
  }
}

void Elaboration::appendOrder(const System& system, std::vector<KRBlock*>& out) const {
  for (std::size_t i : system.order) {
    const Item& item = system.items[i];
    if (item.child) {
      appendOrder(*item.child, out);
      continue;
    }
    out.push_back(item.node->block);
    for (std::size_t r : item.runs)
      appendOrder(*system.items[r].child, out);
  }
}

}  // namespace detail

Simulator::Simulator(KRRootBD* diagram, View view, Environment environment)
    : elaboration_(std::make_unique<detail::Elaboration>(diagram, view, std::move(environment))) {}

Simulator::~Simulator() = default;

Trace Simulator::run(int steps, const Stimulus& inputs) {
  detail::Elaboration& e = *elaboration_;
  Trace trace;
  for (const detail::Node* port : e.rootOutports)
    trace.outports.push_back({krsvToStdString(port->block->getName()), {}});
  if (steps <= 0) return trace;
  e.probeShapes(inputs);
  e.start();
  detail::Step step{0, 0, &inputs};
  for (int k = 0; k < steps; ++k) {
    step.index = k;
    e.run(step);
    for (std::size_t o = 0; o < e.rootOutports.size(); ++o)
      trace.outports[o].steps.push_back(e.rootOutports[o]->out[0].data);
  }
  return trace;
}

std::vector<KRBlock*> Simulator::executionOrder() const {
  std::vector<KRBlock*> out;
  elaboration_->appendOrder(*elaboration_->systems.front(), out);
  return out;
}

Trace simulate(KRRootBD* diagram, View view, int steps, const Stimulus& inputs,
               const Environment& environment) {
  return Simulator(diagram, view, environment).run(steps, inputs);
}

const Trace::Series& Trace::at(std::string_view name) const {
  for (const Series& series : outports)
    if (series.name == name) return series;
  throw std::out_of_range("no Outport named " + std::string(name));
}

std::vector<double> Trace::scalars(std::string_view name) const {
  std::vector<double> out;
  for (const auto& value : at(name).steps) {
    if (value.size() != 1) throw std::out_of_range("Outport " + std::string(name) + " is not a scalar");
    out.push_back(value.front());
  }
  return out;
}

std::string compareTraces(const Trace& expected, const Trace& actual, double tolerance) {
  if (expected.outports.size() != actual.outports.size())
    return fmt::format("{} Outports expected, {} found", expected.outports.size(), actual.outports.size());
  for (std::size_t o = 0; o < expected.outports.size(); ++o) {
    const auto& want = expected.outports[o];
    const auto& got = actual.outports[o];
    if (want.name != got.name)
      return fmt::format("Outport {} is {}, expected {}", o + 1, got.name, want.name);
    if (want.steps.size() != got.steps.size())
      return fmt::format("{}: {} steps expected, {} found", want.name, want.steps.size(), got.steps.size());
    for (std::size_t k = 0; k < want.steps.size(); ++k) {
      const auto& a = want.steps[k];
      const auto& b = got.steps[k];
      bool same = a.size() == b.size();
      for (std::size_t i = 0; same && i < a.size(); ++i) {
        const double scale = std::max({1.0, std::abs(a[i]), std::abs(b[i])});
        same = a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])) ||
               std::abs(a[i] - b[i]) <= tolerance * scale;
      }
      if (!same)
        return fmt::format("{} at step {}: [{}] expected, [{}] found", want.name, k, fmt::join(a, " "),
                           fmt::join(b, " "));
    }
  }
  return {};
}

std::string toString(const Trace& trace) {
  std::ostringstream out;
  const std::size_t steps = trace.outports.empty() ? 0 : trace.outports.front().steps.size();
  for (std::size_t k = 0; k < steps; ++k) {
    out << "step " << k << ":";
    for (const auto& series : trace.outports)
      out << fmt::format("  {} = [{}]", series.name, fmt::join(series.steps[k], " "));
    out << "\n";
  }
  return out.str();
}

}  // namespace krharness

// What the creator's tests share.
#include "creator_fixture.h"

#include <sstream>
#include <variant>

#include "engine/block.h"
#include "engine/diagram.h"
#include "engine/topology.h"
#include "harness/builder.h"
#include "testing/engine.h"

namespace creator_test {

// Builds test input for the creator and turns its results into text and values that a test can
// compare. listing walks a context's networks, using describe for ports and signalsOf for signals;
// findNetwork and findComp pick single elements by name. On the input side, ScriptedStrategy
// answers source queries through sourceOf, whether they come from getSrcBlock, getSrcPort or an
// iterator's cursor, so one script entry steers them alike. The script is shared by clones and by
// the test that made it, so a change to it takes effect at the next query.
kr_qor::Context options(kr_qor::Context::SourceApi api, bool descend) {
  kr_qor::Context o;
  o.setFlag(api);
  if (!descend) {
    o.setDescendModelReferenceHierarchy(kr_qor::Context::DoNotDescendModelRef);
    o.setDescendLibrarySubsystem(kr_qor::Context::DoNotDescendLibrarySub);
  }
  return o;
}

void addBusThroughSubsystems(krharness::Builder& b) {
  auto s1 = b.root().subsystem("S1", krharness::SubsystemKind::Atomic);
  s1.add("Constant", "c1");
  s1.add("Constant", "c2");
  s1.add("BusCreator", "inner");
  s1.add("Outport", "o");
  s1.connect({"c1 -> inner/1", "c2 -> inner/2", "inner -> o"});
  krhost::testing::setSignalName(s1["c1"], 0, "a");
  krhost::testing::setSignalName(s1["c2"], 0, "b");
  auto s2 = b.root().subsystem("S2", krharness::SubsystemKind::Atomic);
  s2.add("Inport", "bi");
  s2.add("SignalConversion", "sc");
  s2.add("Terminator", "t");
  s2.connect({"bi -> sc", "sc -> t"});
  b.root().connect("S1 -> S2");
}

namespace {

const char* kindName(qor::PortKind kind) {
  if (kind == qor::PortKind::SubsystemEnable()) return "enable";
  if (kind == qor::PortKind::SubsystemAction()) return "action";
  if (kind == qor::PortKind::TriggerRising()) return "trigger-rising";
  if (kind == qor::PortKind::TriggerFalling()) return "trigger-falling";
  if (kind == qor::PortKind::TriggerEither()) return "trigger-either";
  if (kind == qor::PortKind::TriggerFunction_call()) return "trigger-call";
  return "";
}

// The direction is found by fetching the input at the same index and comparing addresses. For
// output 0 of a gain, getInPort(0) gives the gain's input, a different object, so the result is
// false. A network's port is looked up on the network that its owner leads to.
bool isInput(const qor::Port* port) {
  const qor::Component* owner = port->getOwner();
  if (port->isNetworkPort()) {
    const qor::Network* network = owner->getNetwork();
    return network->getInPort(port->getIndex()) == port;
  }
  return owner->getInPort(port->getIndex()) == port;
}

}  // namespace

std::string describe(const qor::Port* port) {
  if (port == nullptr) return "(none)";
  const bool input = isInput(port);
  if (port->isNetworkPort()) {
    // A control kind replaces the direction word on a network's port, as in <enable E>, while a
    // component's port below keeps i or o and gets the kind appended, as in S:i1(enable).
    std::string kind = port->getKind().isControl() ? kindName(port->getKind()) : (input ? "in" : "out");
    return "<" + kind + " " + port->getName() + ">";
  }
  std::string text = port->getOwner()->getName() + (input ? ":i" : ":o") + std::to_string(port->getIndex());
  if (port->getKind().isControl()) text += std::string("(") + kindName(port->getKind()) + ")";
  return text;
}

std::string listing(const qor::Ctx& ctx) {
  std::ostringstream out;
  for (const qor::Network* network = ctx.getFirstNetwork(); network != nullptr;
       network = network->nextNetwork()) {
    out << "network " << network->getName();
    std::string ports;
    for (int i = 0; i < network->getNumIn(); ++i)
      ports += (ports.empty() ? "" : ", ") + describe(network->getInPort(i));
    for (int i = 0; i < network->getNumOut(); ++i)
      ports += (ports.empty() ? "" : ", ") + describe(network->getOutPort(i));
    if (!ports.empty()) out << " [" << ports << "]";
    out << "\n";
    for (auto it = network->comps_begin(); it != network->comps_end(); ++it) {
      const qor::Component* comp = *it;
      out << "  " << comp->getClassName() << " " << comp->getName() << " (" << comp->getNumIn() << " in, "
          << comp->getNumOut() << " out)\n";
    }
    for (const qor::Signal* signal : signalsOf(*network)) {
      out << "  signal " << signal->getName() << ": ";
      std::string drivers;
      for (const qor::Port* driver : signal->getDrivers())
        drivers += (drivers.empty() ? "" : " + ") + describe(driver);
      // Several drivers are joined by plus signs, so a signal driven by outputs 0 of x and y reads
      // x:o0 + y:o0 ->. Without receivers the line ends at the arrow.
      out << (drivers.empty() ? "(no driver)" : drivers) << " ->";
      for (const qor::Port* receiver : signal->getReceivers())
        out << " " << describe(receiver);
      out << "\n";
    }
  }
  return out.str();
}

qor::Network* findNetwork(const qor::Ctx& ctx, const std::string& name) {
  for (qor::Network* network = ctx.getFirstNetwork(); network != nullptr; network = network->nextNetwork())
    if (network->getName() == name) return network;
  return nullptr;
}

qor::Component* findComp(const qor::Network& network, const std::string& name) {
  for (auto it = network.comps_begin(); it != network.comps_end(); ++it)
    if ((*it)->getName() == name) return *it;
  return nullptr;
}

std::vector<qor::Signal*> signalsOf(const qor::Network& network) {
  std::vector<qor::Signal*> out;
  // The header signal, not null, marks the end of the list; a network whose first signal is the
  // header gives an empty vector.
  for (qor::Signal* s = network.getFirstSignal(); s != network.getHeaderSignal(); s = s->getNextSignal())
    out.push_back(s);
  return out;
}

ScriptedStrategy::ScriptedStrategy(std::shared_ptr<Script> script, const KRBlock* block)
    : TraversalStrategy(block), script_(std::move(script)) {}

std::unique_ptr<kr_qor::TraversalStrategy> ScriptedStrategy::clone(const KRBlock* block) const {
  return std::make_unique<ScriptedStrategy>(script_, block);
}

ScriptedStrategy::Source ScriptedStrategy::sourceOf(const KRBlock* block, int input) const {
  // A scripted entry wins even when it is empty: {} means no source and does not fall back to the
  // graphical one.
  if (const auto found = script_->sources.find({block, input}); found != script_->sources.end())
    return found->second;
  kr_qor::GraphicalStrategy graphical;
  graphical.setRoot(block->getBlockDiagram()->getCompBd(false));
  KRBlock* source = graphical.getSrcBlock(block, input);
  const krPort* port = graphical.getSrcPort(block, input);
  // The port pointer stays null here; getSrcPort finds it again from the block and index.
  return {source, port == nullptr ? -1 : port->getIndex()};
}

KRBlock* ScriptedStrategy::getSrcBlock(const KRBlock* block, int input) const {
  return sourceOf(block, input).block;
}

krPort* ScriptedStrategy::getSrcPort(const KRBlock* block, int input) const {
  const Source source = sourceOf(block, input);
  // A scripted port comes first because it may belong to another block than the source named, or
  // stand in where that block has no such output.
  if (source.port != nullptr) return source.port;
  return source.block == nullptr || source.index < 0 ? nullptr : source.block->getOutputPort(source.index);
}

std::vector<KRBlock*> ScriptedStrategy::getBlocks(const krGraph* graph) const {
  kr_qor::GraphicalStrategy graphical;
  graphical.setRoot(getRoot());
  std::vector<KRBlock*> blocks = graphical.getBlocks(graph);
  // An unset std::function tests false, and calling it would throw, so blocks are filtered only
  // when a test has set the predicate.
  if (script_->hidden) std::erase_if(blocks, script_->hidden);
  return blocks;
}

namespace {

// Keeps only a reference to its strategy and resolves the source anew at each call, so the
// strategy must outlive its iterators.
class ScriptedCursor : public kr_qor::TraversalStrategy::Ptr {
 public:
  ScriptedCursor(const ScriptedStrategy& strategy, const KRBlock* block, int input)
      : Ptr(block, input), strategy_(strategy) {}
  KRBlock* block() const override { return strategy_.sourceOf(block_, dst_).block; }
  krPort* port() const override { return strategy_.getSrcPort(block_, dst_); }
  int srcPortIdx() const override { return strategy_.sourceOf(block_, dst_).index; }

 private:
  const ScriptedStrategy& strategy_;
};

}  // namespace

kr_qor::TraversalStrategy::Iterator ScriptedStrategy::begin() const {
  return Iterator(std::make_unique<ScriptedCursor>(*this, getBlock(), 0));
}

// One past the last input; for a block without inputs, begin and end both stand at 0.
kr_qor::TraversalStrategy::Iterator ScriptedStrategy::end() const {
  return Iterator(std::make_unique<ScriptedCursor>(*this, getBlock(), inputCount()));
}

krsv::BaseMsgID raisedBy(const std::function<void()>& call) {
  // Only host exceptions are turned into an identifier; other types pass on to the caller.
  // ADD_FAILURE does not stop the test, so an empty identifier still has to be returned.
  try {
    call();
  } catch (const krsv::IException& e) {
    return e.diagnostic().id();
  }
  ADD_FAILURE() << "nothing was raised";
  return krsv::BaseMsgID("", "");
}

std::vector<std::string> textArgs(const krsv::BaseMsgID& id) {
  std::vector<std::string> out;
  // Arguments of other types are skipped, so positions in the result can differ from those in the
  // identifier.
  for (const auto& arg : id.args())
    if (const auto* text = std::get_if<std::string>(&arg)) out.push_back(*text);
  return out;
}

}  // namespace creator_test

// The blocks that the data-store elimination makes for its reads and routing: a Data Store
// Read, a Bus Creator, a Bus Selector, a Signal Conversion; and the random endings of names.
#include <random>
#include <stdexcept>

#include "dsm/eliminator.h"
#include "dsm/params.h"
#include "ir/qor.h"

namespace kr_qor {

// Creates the block without a name and then claims one, so the final name can differ from `wanted`
// when the network or its diagram system already holds that. Callers that need the name read it
// back from the component.
qor::Component* DSMEliminator::newBlock(qor::Network* network, int numIn, int numOut,
                                        const std::string& libraryPath, const std::string& wanted) {
  qor::Component* c = network->newComp(qor::BlockComp::Factory(1, 1, numIn, numOut, libraryPath), "");
  c->setName(state_.claimName(network, wanted));
  return c;
}

// Works only for a group whose component list began with a Data Store Memory block, since the
// constructor sets `memoryComp_` from that first entry alone; otherwise `refuse` throws.
std::string DSMEliminator::memoryParam(const char* name) const {
  if (memoryComp_ == nullptr)
    refuse("the store \"" + storeName_ + "\" needs its " + name +
           ", but the group gives no Data Store Memory block first");
  return state_.params().text(memoryComp_->getSource(), name);
}

// Gives "1" to "10000" as text. Two calls may give the same number; `claimName` in `newBlock`
// still keeps the block names apart.
std::string DSMEliminator::randomSuffix() {
  // Opening the device costs more than a draw from it, so each thread opens it once.
  thread_local std::random_device device("default");
  // The remainder lies in 0 to 2147483646: a draw of 2147483648 gives 1, while 2147483647 gives 0,
  // which the next line turns into 1 because a purely multiplicative generator cannot leave zero.
  std::uint_fast32_t seed = static_cast<std::uint_fast32_t>(device() % 2147483647u);
  if (seed == 0) seed = 1;
  std::minstd_rand engine(seed);
  std::uniform_int_distribution<int> draw(1, 10000);
  return std::to_string(draw(engine));
}

AbstractDSMElimNode* DSMEliminator::addDataStoreRead(AbstractDSMElimNode* scope, bool elementWise) {
  qor::Component* c =
      newBlock(scopeNetwork(scope), 0, 1, "built-in/DataStoreRead", "Data Store Read_" + storePathName_);
  c->addProperty("DataStoreName", storeName_);
  c->addProperty("BlockType", "DataStoreRead");
  c->addProperty("DSMNodeType", "r");
  c->addProperty("DSMElementWise", elementWise ? "true" : "false");
  emitAddDataStoreRead(c);
  AbstractDSMElimNode* node = adopt(std::make_unique<DSRNode>(c, scope, state_.params()));
  readWorklist_.push_back(node);
  insertAfter(node, nullptr);
  noteLinked(node);
  return node;
}

AbstractDSMElimNode* DSMEliminator::addBusCreator(int numInputs, AbstractDSMElimNode* read) {
  // Read before the block is made, so a group without a memory block is refused while the network
  // is still unchanged.
  const std::string busType = memoryParam("OutDataTypeStr");
  qor::Component* c =
      newBlock(read->getComponent()->getNetwork(), numInputs, 1, "korvel/Signal Routing/Bus Creator",
               "BusCreator_" + storePathName_ + "_" + randomSuffix());
  c->setNvtcgDraw(true);
  c->addProperty("Inputs", std::to_string(numInputs));
  c->addProperty("Name", c->getName());
  c->addProperty("Type", "block");
  c->addProperty("DSMNodeType", "bc");
  c->addProperty("BlockType", "BusCreator");
  emitAddBusCreator(numInputs, c, busType);
  auto node = std::make_unique<DSMBusCreatorNode>(c, read->parent(), state_.params(), numInputs);
  // The node is owned through `adopt` but, unlike a new read, is neither linked among the scope's
  // children nor queued in `readWorklist_`.
  node->setDstNodes({read});
  return adopt(std::move(node));
}

// Makes one selector per source node and element: asking twice for "a" from one source returns the
// first node, while "b" gets a block of its own.
AbstractDSMElimNode* DSMEliminator::addBusSelector(const std::string& element, AbstractDSMElimNode* source) {
  const auto key = std::make_pair(static_cast<const AbstractDSMElimNode*>(source), element);
  if (const auto found = selectorBySource_.find(key); found != selectorBySource_.end()) return found->second;

  qor::Component* c =
      newBlock(source->getComponent()->getNetwork(), 1, 1, "korvel/Signal Routing/Bus Selector",
               "BusSelector_" + storePathName_ + "_" + randomSuffix());
  c->setNvtcgDraw(true);
  c->addProperty("OutputSignals", element);
  c->addProperty("Name", c->getName());
  c->addProperty("Type", "block");
  c->addProperty("DSMNodeType", "bs");
  c->addProperty("BlockType", "BusSelector");
  emitAddBusSelector(c, element, source->getComponent());
  auto node = std::make_unique<DSMBusSelectorNode>(c, source->parent(), state_.params(), element);
  node->getSrcNodes()->push_back(source);
  AbstractDSMElimNode* raw = adopt(std::move(node));
  // The raw pointer stays valid as the table grows, because `nodes_` owns the node through a
  // unique_ptr.
  selectorBySource_.emplace(key, raw);
  return raw;
}

// Returns the bare component and makes no tree node, so `nodeFor` does not find it.
qor::Component* DSMEliminator::addSignalConversion(qor::Network* n, const qor::Component* neighbour) {
  qor::Component* c = newBlock(n, 1, 1, "korvel/Signal Attributes/Signal Conversion",
                               "Signal Conversion_" + storePathName_ + "_" + randomSuffix());
  c->setNvtcgDraw(true);
  c->addProperty("Inputs", "1");
  c->addProperty("Name", c->getName());
  c->addProperty("Type", "block");
  c->addProperty("BlockType", "SignalConversion");
  emitAddSignalConversion(c, neighbour);
  return c;
}

}  // namespace kr_qor

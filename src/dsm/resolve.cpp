// Read resolution: a whole write in every scope that needs one, and for every read the node
// whose value it sees, found by walking back through what ran before it in the same step, or
// else taken from the end of the previous step through a Delay.
#include "dsm/eliminator.h"
#include "ir/qor.h"

namespace kr_qor {

namespace {

bool isWrite(const AbstractDSMElimNode* n) {
  return n->kind() == dsmBlockType::Write;
}

/// The port that drives input 0 of a write: the value it writes.
qor::Port* writtenValue(const AbstractDSMElimNode* write) {
  const qor::Signal* signal = write->getComponent()->getInSignal(0);
  return signal == nullptr ? nullptr : signal->getDriver();
}

}  // namespace

void DSMEliminator::ensureFullWriteInRoot() {
  if (hasWrites_ && !nothingToDo_) ensureFullWrite(root_);
}

void DSMEliminator::ensureFullWrite(AbstractDSMElimNode* scope) {
  AbstractDSMElimNode* wholeRead = nullptr;
  for (AbstractDSMElimNode* child = scope->getFirstChild(); child != nullptr; child = child->next()) {
    if (isWrite(child) && !child->isElementWise()) return;
    if (wholeRead == nullptr && child->kind() == dsmBlockType::Read && !child->isElementWise())
      wholeRead = child;
  }
  if (wholeRead == nullptr) wholeRead = addDataStoreRead(scope, false);
  addWholeWriteFedBy(scope, wholeRead, false);
}

AbstractDSMElimNode* DSMEliminator::addWholeWriteFedBy(AbstractDSMElimNode* scope, AbstractDSMElimNode* read,
                                                       bool elementWise) {
  // The write runs right after the read, so it stands beside it: a read inside a plain
  // subsystem keeps its write inside too, where an atomic one runs them both.
  qor::Network* network = read->getComponent()->getNetwork();
  qor::Component* c =
      newBlock(network, 1, 0, "built-in/DataStoreWrite", "Data Store Write_" + storePathName_);
  c->addProperty("BlockType", "DataStoreWrite");
  c->addProperty("DataStoreName", storeName_);
  c->addProperty("DSMNodeType", "w");
  c->addProperty("DSMElementWise", elementWise ? "true" : "false");
  emitAddDataStoreWrite(c);

  qor::Port* source = read->getComponent()->getOutPort(0);
  if (source->getSignal() == nullptr) state_.makeSignal(network, source);
  qor::Port* destination = c->getInPort(0);
  source->getSignal()->addReceiver(destination);
  emitAddLine(source, destination);
  AbstractDSMElimNode* node = adopt(std::make_unique<DSWNode>(c, scope, state_.params()));
  insertAfter(node, read);
  noteLinked(node);
  return node;
}

void DSMEliminator::resolveAllReads() {
  if (!hasWrites_ || nothingToDo_) return;
  readWorklist_.clear();
  for (const auto& node : nodes_)
    if (node->kind() == dsmBlockType::Read) readWorklist_.push_back(node.get());
  while (!readWorklist_.empty()) {
    resolveFrontRead();
    emitSeparator();
  }
}

void DSMEliminator::resolveFrontRead() {
  AbstractDSMElimNode* read = readWorklist_.front();
  if (mode_ >= 2.0) {
    if (!resolveRead(read, "")) read->getSrcNodes()->clear();
  } else if (read->isElementWise()) {
    resolveElementRead(read);
  } else {
    resolveWholeRead(read);
  }
  readWorklist_.pop_front();
}

void DSMEliminator::resolveElementRead(AbstractDSMElimNode* read) {
  const std::string element = read->elementName();
  DSMNodeList& sources = *read->getSrcNodes();
  if (!resolveRead(read, element)) {
    sources.clear();
    return;
  }
  AbstractDSMElimNode* source = sources.back();
  const dsmBlockType kind = source->kind();
  qor::Port* feed = nullptr;
  if (kind == dsmBlockType::Write && !source->isElementWise()) {
    feed = writtenValue(source);
  } else if (kind == dsmBlockType::BusCreator ||
             ((kind == dsmBlockType::Merge || kind == dsmBlockType::Delay) && !source->isElementWise())) {
    feed = source->getComponent()->getOutPort(0);
  } else {
    return;  // an element-wise writer of this element feeds the read as it is
  }
  AbstractDSMElimNode* selector = addBusSelector(element, source);
  qor::Port* input = selector->getComponent()->getInPort(0);
  if (input->getSignal() == nullptr && feed != nullptr) connectAcrossLevels(feed, input);
  read->setSrcNodes({selector});
}

void DSMEliminator::resolveWholeRead(AbstractDSMElimNode* read) {
  const int n = static_cast<int>(elementNames_.size());
  AbstractDSMElimNode* creator = addBusCreator(n, read);
  DSMNodeList& sources = *read->getSrcNodes();
  for (int i = 0; i < n; ++i) {
    const std::string& element = elementNames_[static_cast<std::size_t>(i)];
    if (!resolveRead(read, element)) {
      sources.clear();
      continue;
    }
    AbstractDSMElimNode* source = sources.back();
    creator->getSrcNodes()->push_back(source);
    qor::Port* port = nullptr;
    const bool whole = !source->isElementWise();
    if (isWrite(source) && !whole) {
      port = writtenValue(source);
    } else if ((source->kind() == dsmBlockType::Merge || source->kind() == dsmBlockType::Delay) && !whole) {
      port = source->getComponent()->getOutPort(0);
    } else {
      qor::Port* feed = isWrite(source) ? writtenValue(source) : source->getComponent()->getOutPort(0);
      AbstractDSMElimNode* selector = addBusSelector(element, source);
      qor::Port* input = selector->getComponent()->getInPort(0);
      if (input->getSignal() == nullptr && feed != nullptr) connectAcrossLevels(feed, input);
      port = selector->getComponent()->getOutPort(0);
    }
    if (port != nullptr) connectAcrossLevels(port, creator->getComponent()->getInPort(i));
  }
  read->setSrcNodes({creator});
}

bool DSMEliminator::resolveRead(AbstractDSMElimNode* read, const std::string& element) {
  return resolveFromEarlierWriters(read, element) || resolveFromPreviousStep(read, element);
}

bool DSMEliminator::resolveFromEarlierWriters(AbstractDSMElimNode* read, const std::string& element) {
  AbstractDSMElimNode* cursor = read;
  AbstractDSMElimNode* anchor = read;
  while (cursor != nullptr) {
    if (isWrite(cursor)) {
      if (element.empty() || cursor->elementName() == element || !cursor->isElementWise()) {
        read->getSrcNodes()->push_back(cursor);
        return true;
      }
    } else if (cursor != anchor && !anchor->hasSibling(cursor) && isActionKind(cursor->kind())) {
      // A branch that ran before: the value leaves it through a Merge of all its siblings;
      // one on the read's own output ran earlier in the same step and gives its value as it ends.
      if (AbstractDSMElimNode* writer = findLastWriter(cursor, element)) {
        AbstractDSMElimNode* target = onOneOutput(anchor, cursor) ? cursor : commonScope(read, writer);
        AbstractDSMElimNode* merge = addMergesUpTo(writer, element, target);
        read->setSrcNodes({merge != nullptr ? merge : writer});
        return true;
      }
    }
    // Reads, Merges, Delays and bus blocks before it are passed over in one jump.
    if (AbstractDSMElimNode* before = skipBack(cursor->prev(), EarlierWalk)) {
      cursor = before;
    } else {
      cursor = anchor = cursor->parent();
    }
  }
  return false;
}

bool DSMEliminator::resolveFromPreviousStep(AbstractDSMElimNode* read, const std::string& element) {
  AbstractDSMElimNode* writer = findLastWriter(root_, element);
  if (writer == nullptr) return false;
  if (relateNodes(read, writer) == 2) return false;
  AbstractDSMElimNode* merge = addMergesUpTo(writer, element, commonScope(read, writer));
  AbstractDSMElimNode* delay = addDelay(merge != nullptr ? merge : writer);
  read->setSrcNodes({delay});
  return true;
}

}  // namespace kr_qor

// Merges of the last writers of sibling branches, level by level up to a target scope; the
// branches that an If or SwitchCase block lacks for that (one that holds the store's value
// on every output without an action subsystem, and on the else or default output when it was
// not shown); and Delays that carry the store's value into the next step.
#include <algorithm>
#include <utility>

#include "dsm/eliminator.h"
#include "dsm/params.h"
#include "engine/block_type.h"
#include "ir/qor.h"
#include "xform/queries.h"

namespace kr_qor {

qor::Port* DSMEliminator::valuePortOf(AbstractDSMElimNode* node) {
  if (node->kind() == dsmBlockType::Write) {
    const qor::Signal* signal = node->getComponent()->getInSignal(0);
    return signal == nullptr ? nullptr : signal->getDriver();
  }
  return node->getComponent()->getOutPort(0);
}

AbstractDSMElimNode* DSMEliminator::lastWritingBranch(const DSMNodeList& members,
                                                      const std::string& element) {
  // Branches on one output run in the order in which they stand among their scope's children.
  AbstractDSMElimNode* chosen = nullptr;
  for (AbstractDSMElimNode* m : members) {
    if (findLastWriter(m, element) == nullptr) continue;
    bool later = chosen == nullptr || chosen->parent() != m->parent();
    for (const AbstractDSMElimNode* x = chosen; !later && x != nullptr; x = x->next())
      later = x == m;
    if (later) chosen = m;
  }
  if (chosen != nullptr) return chosen;
  // A branch that the tree holds no access of stands anywhere among the others; one that
  // holds accesses stands where it runs, and a read added to it sees what runs before it.
  for (AbstractDSMElimNode* m : members)
    if (m->getFirstChild() != nullptr) return m;
  return members.front();
}

AbstractDSMElimNode* DSMEliminator::addMergesUpTo(AbstractDSMElimNode* writer, const std::string& element,
                                                  AbstractDSMElimNode* target) {
  if (target == nullptr) target = root_;
  AbstractDSMElimNode* branch = writer->parent();
  if (branch == target || branch == nullptr) return nullptr;
  AbstractDSMElimNode* made = nullptr;
  while (true) {
    completeBranches(branch);
    // One input per output of the block: the branch being climbed, which ends with the writer
    // (or the Merge just made for it), and for every other output the value its branches leave.
    const BranchPlace here = placeOf(branch);
    std::vector<DSMNodeList> outputs;
    std::vector<int> numbers;
    // A branch without control block has no other outputs.
    const DSMNodeList none;
    const DSMNodeList& all = here.control == nullptr ? none : branchesOfControl_[here.control];
    for (AbstractDSMElimNode* b : all) {
      const int output = placeOf(b).output;
      if (b == branch || output == here.output) continue;
      const auto at = std::find(numbers.begin(), numbers.end(), output);
      if (at == numbers.end()) {
        numbers.push_back(output);
        outputs.push_back({b});
      } else {
        outputs[static_cast<std::size_t>(at - numbers.begin())].push_back(b);
      }
    }
    DSMNodeList inputs;
    for (const DSMNodeList& members : outputs) {
      AbstractDSMElimNode* b = lastWritingBranch(members, element);
      AbstractDSMElimNode* last = findLastWriterInScope(b, element);
      if (last == nullptr) {
        ensureFullWrite(b);
        last = findLastWriterInScope(b, element);
      }
      // A later write nested deeper in the branch reaches its end through its own Merges.
      AbstractDSMElimNode* deep = findLastWriter(b, element);
      if (deep != nullptr && deep->parent() != b) {
        if (AbstractDSMElimNode* merged = addMergesUpTo(deep, element, b)) last = merged;
      }
      if (last == nullptr) continue;
      selectElementOfWriter(last, element);
      inputs.push_back(last);
    }
    AbstractDSMElimNode* last = made != nullptr ? made : writer;
    selectElementOfWriter(last, element);
    inputs.push_back(last);
    made = addMerge(inputs);
    branch = branch->parent();
    if (branch == target || branch == nullptr) return made;
  }
}

void DSMEliminator::completeBranches(AbstractDSMElimNode* branch) {
  if (!isActionKind(branch->kind())) return;
  qor::Component* control = controlBlockOf(branch);
  if (control == nullptr || !completedControls_.insert(control)) return;
  const std::string& type = state_.params().text(control->getSource(), "BlockType");
  const bool isIf = type == "If";
  if (!isIf && type != "SwitchCase") return;
  const char* shownParam = isIf ? "ShowElse" : "ShowDefaultCase";
  const bool shown =
      state_.defaultShownEarlier(control) || state_.params().text(control->getSource(), shownParam) == "on";

  // Every output that no action subsystem takes still runs nothing when it is chosen; a
  // branch there holds the store's value so that the Merge sees it.
  const int outputs = control->getNumOut();
  for (int i = 0; i < outputs; ++i) {
    if (actionBranchOn(control, i) != nullptr) continue;
    ensureFullWrite(addHoldingBranch(branch, control, i, isIf, shown));
  }
  if (!shown) {
    emitSetParam(control, shownParam, "on", false);
    state_.noteShownDefault(control);
    control->addOutPort();
    ensureFullWrite(addHoldingBranch(branch, control, outputs, isIf, true));
  }
}

AbstractDSMElimNode* DSMEliminator::addHoldingBranch(AbstractDSMElimNode* branch, qor::Component* control,
                                                     int output, bool isIf, bool lastIsDefault) {
  qor::Network* network = control->getNetwork();
  qor::Port* out = control->getOutPort(output);
  // The new branch takes the place of a Terminator on the output; its line goes first, as
  // every removal's lines do.
  if (qor::Signal* signal = out->getSignal()) {
    for (qor::Port* r : signal->getReceivers()) {
      if (r->isNetworkPort() || getCompType(r->getOwner()) != KRBLK_Terminator) continue;
      emitDeleteLine(out, r);
      signal->disconnectReceiver(r);
      emitDeleteBlock(r->getOwner());
      state_.removeComponent(r->getOwner());
    }
  }

  const std::string name =
      state_.claimName(network, (isIf ? "Else_" : "Default_") + storePathName_ + "_" + randomSuffix());
  qor::Network* inner = ctx_->createNetwork(0, 0, name);
  inner->setShouldDraw(true);
  qor::Component* instance = network->newComp(qor::NetworkInstComp::Factory(inner), "");
  state_.addInstance(instance);
  // The library block brings its action port block, "Action Port"; the port is named after it.
  state_.notePort(inner->addInPort(qor::PortKind::SubsystemAction(), "Action Port"));
  instance->addInPorts(1, qor::PortKind::SubsystemAction());
  qor::Port* action = instance->getInPort(instance->getNumIn() - 1);
  action->setName("Action Port");
  instance->setName(name);

  const bool last = output == control->getNumOut() - 1;
  const char* kind = isIf ? (output == 0             ? "if"
                             : lastIsDefault && last ? "else"
                                                     : "elseif")
                          : (lastIsDefault && last ? "switchDefault" : "switchCase");
  instance->addProperty("Name", name);
  instance->addProperty("BlockType", "SubSystem");
  instance->addProperty("Type", "block");
  instance->addProperty("DSMNodeType", kind);

  qor::Signal* signal = out->getSignal();
  if (signal == nullptr) signal = state_.makeNamedSignal(network, "ctrlSig", out);
  signal->addReceiver(action);
  emitAddIfActionSubsystem(network, name, control, output);
  emitAddLine(out, action);

  AbstractDSMElimNode* node =
      adopt(std::make_unique<DSMSubsysNode>(instance, branch->parent(), state_.params()));
  insertAfter(node, branch);
  noteLinked(node);
  // The new output excludes every branch of the block, those on one output alike.
  DSMNodeList others = branchesOfControl_[control];
  if (others.empty()) others.push_back(branch);
  for (AbstractDSMElimNode* other : others) {
    DSMNodeList siblings = *other->getSiblings();
    siblings.push_back(node);
    other->setSiblings(std::move(siblings));
  }
  node->setSiblings(std::move(others));
  notePlace(node, {control, output});
  return node;
}

AbstractDSMElimNode* DSMEliminator::addMerge(const DSMNodeList& inputs) {
  const int n = static_cast<int>(inputs.size());
  std::vector<qor::Component*>& components = mergeComponents_;
  components.clear();
  for (AbstractDSMElimNode* input : inputs)
    components.push_back(input->getComponent());
  // The lowest instance that holds the inputs gives both the Merge's network and its scope.
  qor::Component* common = commonInstanceOf(components);
  AbstractDSMElimNode* scope = scopeOfInstance(common);

  DSMNodeList sorted = inputs;
  std::sort(sorted.begin(), sorted.end());
  auto key = std::make_pair(static_cast<const AbstractDSMElimNode*>(scope), std::move(sorted));
  if (const auto found = mergeByInputs_.find(key); found != mergeByInputs_.end()) return found->second;

  qor::Network* network = common == nullptr
                              ? ctx_->getTopNetwork()
                              : static_cast<qor::NetworkInstComp*>(common)->getReferenceNetwork();
  qor::Component* c = newBlock(network, n, 1, "korvel/Signal Routing/Merge",
                               "Merge_" + storePathName_ + "_" + randomSuffix());
  c->setNvtcgDraw(true);
  c->addProperty("Inputs", std::to_string(n));
  c->addProperty("Name", "Merge");
  c->addProperty("Type", "block");
  c->addProperty("DSMNodeType", "m");
  c->addProperty("BlockType", "Merge");

  auto node = std::make_unique<DSMMergeNode>(c, scope, state_.params());
  node->getSrcNodes()->assign(inputs.begin(), inputs.end());
  if (!inputs.empty() && inputs.front()->isElementWise()) {
    node->setElementWise(true);
    node->setElementName(std::string(inputs.front()->elementName()));
  }
  // The branch that holds the first input; the Merge follows it.
  AbstractDSMElimNode* anchor = inputs.empty() ? nullptr : inputs.front()->parent();
  while (anchor != nullptr && anchor->parent() != scope)
    anchor = anchor->parent();

  emitAddMerge(c);
  createdComps_.insert(c);
  for (int i = 0; i < n; ++i) {
    if (i == 0 && anchor != nullptr) emitPlaceRightOf(c, anchor->getComponent());
    // Input 0 takes the last branch, the one the writer was found in.
    if (qor::Port* feed = valuePortOf(inputs[static_cast<std::size_t>(n - 1 - i)]))
      connectAcrossLevels(feed, c->getInPort(i));
  }
  AbstractDSMElimNode* merge = adopt(std::move(node));
  mergeByInputs_.emplace(std::move(key), merge);
  insertAfter(merge, anchor);
  noteLinked(merge);
  return merge;
}

void DSMEliminator::selectElementOfWriter(AbstractDSMElimNode*& node, const std::string& element) {
  if (node->isElementWise() || element.empty()) return;
  AbstractDSMElimNode* selector = addBusSelector(element, node);
  qor::Port* input = selector->getComponent()->getInPort(0);
  // The value of the whole writer: what a write is given, what a Merge puts out.
  if (input->getSignal() == nullptr)
    if (qor::Port* feed = valuePortOf(node)) connectAcrossLevels(feed, input);
  node = selector;
}

AbstractDSMElimNode* DSMEliminator::addDelay(AbstractDSMElimNode* node) {
  if (AbstractDSMElimNode* const* found = delayBySource_.find(node)) return *found;
  AbstractDSMElimNode* scope = node->parent();
  qor::Network* network = scopeNetwork(scope);
  const std::string initial = memoryParam("InitialValue");
  const std::string type = memoryParam("OutDataTypeStr");

  qor::Component* delay =
      newBlock(network, 1, 1, "built-in/Delay", "Delay_" + storePathName_ + "_" + randomSuffix());
  delay->setNvtcgDraw(true);
  delay->addProperty("DelayLength", "1");
  delay->addProperty("Name", "Delay");
  delay->addProperty("Type", "block");
  delay->addProperty("BlockType", "Delay");
  delay->addProperty("InitialCondition", initial);
  delay->addProperty("DSMNodeType", "d");
  emitAddDelay(delay);
  qor::Port* source = valuePortOf(node);

  qor::Component* typed = nullptr;
  // A whole value of a bus store leaves the Delay as a bus of the store's type, whichever
  // write or Merge it comes from: the Delay's initial condition alone is one number.
  const bool busStore = state_.isStoreBusType(type) || type.rfind("Bus: ", 0) == 0;
  if (busStore && !node->isElementWise()) {
    typed = newBlock(network, 1, 1, "korvel/Signal Attributes/Signal Specification",
                     "Signal Specification_" + storePathName_ + "_" + randomSuffix());
    typed->setNvtcgDraw(true);
    typed->addProperty("OutDataTypeStr", type);
    typed->addProperty("BusOutputAsStruct", "on");
    emitAddSignalSpecification(typed);
  }

  auto made = std::make_unique<DSMDelayNode>(delay, scope, state_.params());
  made->getSrcNodes()->push_back(node);
  made->setReplacement(typed);
  if (node->isElementWise()) {
    made->setElementWise(true);
    made->setElementName(std::string(node->elementName()));
  }
  if (source != nullptr) {
    emitPlaceRightOf(delay, source->getOwner());
    connectAcrossLevels(source, delay->getInPort(0));
  }
  if (typed != nullptr) connectAcrossLevels(delay->getOutPort(0), typed->getInPort(0));
  AbstractDSMElimNode* raw = adopt(std::move(made));
  delayBySource_[node] = raw;
  return raw;
}

}  // namespace kr_qor

// The walk of the class-instance analysis: which memories can hold objects, which reads and
// writes access their elements, and which linked subsystem instances carry an object in and
// out again through a This store of their own.
#include <array>
#include <string_view>

#include "engine/block.h"
#include "engine/block_type.h"
#include "ir/qor.h"
#include "refactor/icm_names.h"
#include "refactor/mdl_xform_icm.h"
#include "services/ustring.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

/// The dialog parameter of a Data Store Memory that holds its type text.
constexpr int kMemoryTypeTextParam = 21;

template <std::size_t N>
bool isOneOf(const std::string& text, const std::array<std::string_view, N>& choices) {
  for (std::string_view choice : choices)
    if (text == choice) return true;
  return false;
}

/// A data-store read or write directly inside one of these is an element access.
constexpr std::array<std::string_view, 4> kVariableAccessors = {
    "ASCET2KorvelLib/Read Variable", "ASCET2KorvelLib/Write Variable", "ASCET2KorvelLib/Read Class Variable",
    "ASCET2KorvelLib/Write Class Variable"};
/// What feeds the object into an instance's "thisIn", and what takes it from "thisOut".
constexpr std::array<std::string_view, 2> kClassReaders = {"ASCET2KorvelLib/Read Class Instance",
                                                           "ASCET2KorvelLib/Read Class Variable"};
constexpr std::array<std::string_view, 2> kClassWriters = {"ASCET2KorvelLib/Write Class Instance",
                                                           "ASCET2KorvelLib/Write Class Variable"};
/// The whole-object reader and writer are accessors, never methods.
constexpr std::array<std::string_view, 2> kObjectAccessors = {"ASCET2KorvelLib/Read Class Instance",
                                                              "ASCET2KorvelLib/Write Class Instance"};
/// Mode 2: a memory holds objects when one of its reads or writes is linked here...
constexpr std::array<std::string_view, 2> kObjectStoreLinks = {
    "ASCET2KorvelLib/Write Class Instance/writeVariable", "ASCET2KorvelLib/Read Class Instance/readVariable"};
/// ...or, for the This store of an instance, here.
constexpr std::array<std::string_view, 2> kThisStoreLinks = {
    "ASCET2KorvelLib/Write Class Variable/writeVariable", "ASCET2KorvelLib/Read Class Variable/readVariable"};

KRBlock* blockOf(const qor::Component* c) {
  return c == nullptr || c->getSource() <= 0.0 ? nullptr : KRBlock::Handle2Block(c->getSource(), false);
}

std::string linkPathOf(const KRBlock* block) {
  if (block == nullptr || !KRRootBlockPlatformInfo::getGrBlockIsLinked(block)) return {};
  return cvt_ustring_string(KRRootBlockPlatformInfo::getLinkInfo(block, false), false);
}

/// The network of a subsystem instance; null for any other component.
qor::Network* networkOf(const qor::Component* c) {
  if (c == nullptr || !c->isNetworkInstance()) return nullptr;
  return static_cast<const qor::NetworkInstComp*>(c)->getReferenceNetwork();
}

/// The block inside a class reader that drives the reader's output `port`: it must be a
/// data-store read.
qor::Component* readerRead(const qor::Port* port) {
  const qor::Network* network = networkOf(port->getOwner());
  const qor::Port* output = network == nullptr ? nullptr : network->getOutPort(port->getIndex());
  const qor::Signal* signal = output == nullptr ? nullptr : output->getSignal();
  const qor::Port* driver = signal == nullptr ? nullptr : signal->getDriver();
  if (driver == nullptr || getCompType(driver->getOwner()) != KRBLK_DataStoreRead) return nullptr;
  return driver->getOwner();
}

/// The block inside a class writer that its input `port` feeds first: it must be a data-store
/// write.
qor::Component* writerWrite(const qor::Port* port) {
  const qor::Network* network = networkOf(port->getOwner());
  const qor::Port* input = network == nullptr ? nullptr : network->getInPort(port->getIndex());
  const qor::Signal* signal = input == nullptr ? nullptr : input->getSignal();
  const qor::Port* receiver = signal == nullptr ? nullptr : signal->getFirstReceiver();
  if (receiver == nullptr || getCompType(receiver->getOwner()) != KRBLK_DataStoreWrite) return nullptr;
  return receiver->getOwner();
}

}  // namespace

std::pair<std::string, std::string> MdlXform_ICM::storeAndElements(qor::Component* c) {
  return {getCompStrParam(c, "DataStoreName"), getCompStrParam(c, "DataStoreElements")};
}

void MdlXform_ICM::blockAnalysis(qor::Component* c) {
  const int type = getCompType(c);
  if (type == KRBLK_DataStoreMemory) {
    analyzeDataStoreMemory(c);
    return;
  }
  if (type != KRBLK_DataStoreRead && type != KRBLK_DataStoreWrite) return;
  if (c->getNumIn() != 1 && c->getNumOut() != 1) return;
  auto [store, elements] = storeAndElements(c);

  if (mode_ < 1) {
    if (!elements.empty()) accesses_.emplace(c, {std::move(store), std::move(elements)});
    return;
  }
  const qor::NetworkInstComp* holder =
      c->getNetwork() == nullptr ? nullptr : c->getNetwork()->getFirstInstance();
  if (holder == nullptr || !isOneOf(getLibraryLinkPath(holder), kVariableAccessors)) return;
  // An accessor without elements reads or writes the whole object.
  accesses_.emplace(c,
                    {std::move(store), elements.empty() ? std::string(kWholeObject) : std::move(elements)});
}

void MdlXform_ICM::analyzeDataStoreMemory(qor::Component* memory) {
  const KRBlock* block = blockOf(memory);
  if (block == nullptr) return;
  const std::string typeText = cvt_ustring_string(block->getGrPrmValueText(kMemoryTypeTextParam), false);
  const bool busTyped = isBusTypeText(typeText);
  if (mode_ > 2 || (mode_ < 2 && !busTyped)) return;
  const std::vector<double> handles = getDSReadWriteHandles(memory->getSource());

  if (mode_ == 2) {
    const bool isThisStore = thisStores_.count(memory) != 0;
    bool holdsObjects = false;
    for (double handle : handles) {
      const std::string link = linkPathOf(KRBlock::Handle2Block(handle, false));
      holdsObjects = isOneOf(link, kObjectStoreLinks) || (isThisStore && isOneOf(link, kThisStoreLinks));
      if (holdsObjects) break;
    }
    if (!holdsObjects) return;
  }
  const std::string className = classNameOfType(typeText);
  storeClasses_.emplace_back(memory, className);
  classOfStore_.emplace(memory, className);

  for (double handle : handles) {
    const KRBlock* accessor = KRBlock::Handle2Block(handle, false);
    if (accessor == nullptr) continue;  // the engine named something that is gone: no accessor
    // A read or write with several ports does more than move the object; the memory is
    // then no object.
    if (accessor->getNumInputPorts() > 1 || accessor->getNumOutputPorts() > 1) {
      excludedStores_.insert(memory);
      break;
    }
    accessorStores_.emplace(handle, memory);
  }
}

std::pair<qor::Component*, std::string> MdlXform_ICM::findDsmOfAccessor(
    const qor::Component* accessor) const {
  if (accessor == nullptr) return {nullptr, {}};
  const auto store = accessorStores_.find(accessor->getSource());
  if (store == accessorStores_.end()) return {nullptr, {}};
  const auto cls = classOfStore_.find(store->second);
  if (cls == classOfStore_.end()) return {nullptr, {}};
  return {store->second, cls->second};
}

void MdlXform_ICM::walkIntoNtwInstComp(qor::NetworkInstComp* nic, XFORM_PHASE phase, bool) {
  SubsystemRecord record;
  // An instance without block is no link, and so no method.
  if (isLinked(nic) && analyzeClassInstance(nic, record)) {
    if (!record.storeName.empty()) {
      linkedInstances_.push_back(std::move(record));
    } else if (!record.maskValue.empty()) {
      registerClassInstance(record.maskValue, nic, instancesByMaskValue_);
    }
  }
  // Methods hold accessors and methods of their own.
  networkTraversal(nic->getReferenceNetwork(), phase, false);
}

namespace {

/// The This store of an instance whose network takes the object in on input `in` and gives it
/// back on output `out`: input `in` feeds exactly one whole write, and a whole read of the same
/// store drives output `out`, and the network holds a memory of that name.
qor::Component* findThisStore(MdlXform_ICM& analysis, const qor::Network* network, int in, int out,
                              const std::map<std::string, qor::Component*>& storesHere) {
  const auto wholeAccessName = [&analysis](const qor::Port* port, int type) -> std::string {
    if (port == nullptr) return {};
    qor::Component* c = port->getOwner();
    if (getCompType(c) != type || !analysis.getCompStrParam(c, "DataStoreElements").empty()) return {};
    return analysis.getCompStrParam(c, "DataStoreName");
  };
  const qor::Port* input = network->getInPort(in);
  const qor::Signal* entering = input == nullptr ? nullptr : input->getSignal();
  if (entering == nullptr || entering->getReceivers().size() != 1) return nullptr;
  const qor::Port* output = network->getOutPort(out);
  const qor::Signal* leaving = output == nullptr ? nullptr : output->getSignal();
  if (leaving == nullptr) return nullptr;

  const std::string written = wholeAccessName(entering->getFirstReceiver(), KRBLK_DataStoreWrite);
  const std::string read = wholeAccessName(leaving->getDriver(), KRBLK_DataStoreRead);
  if (written.empty() || written != read) return nullptr;
  const auto store = storesHere.find(written);
  return store == storesHere.end() ? nullptr : store->second;
}

/// The data-store memories that `network` holds directly, by store name.
std::map<std::string, qor::Component*> memoriesByName(MdlXform_ICM& analysis, const qor::Network& network) {
  std::map<std::string, qor::Component*> memories;
  for (auto it = network.comps_begin(); it != network.comps_end(); ++it)
    if (getCompType(*it) == KRBLK_DataStoreMemory)
      memories.emplace(analysis.getCompStrParam(*it, "DataStoreName"), *it);
  return memories;
}

}  // namespace

std::map<std::string, int> MdlXform_ICM::objectInputs(qor::NetworkInstComp* instance) {
  std::map<std::string, int> inputStores;
  for (int i = 0; i < instance->getNumIn(); ++i) {
    const qor::Port* driver = getCompDriver(instance, i);
    if (driver == nullptr) continue;
    qor::Component* d = driver->getOwner();
    if (mode_ == 0) {
      if (getCompType(d) != KRBLK_DataStoreRead) continue;
      auto [store, elements] = storeAndElements(d);
      if (elements.empty()) inputStores.emplace(std::move(store), i);
    } else if (getCompType(d) == KRBLK_SubSystem && instance->getInPortName(i) == "thisIn" &&
               isOneOf(getLibraryLinkPath(d), kClassReaders)) {
      if (qor::Component* read = readerRead(driver)) inputStores.emplace(storeAndElements(read).first, i);
    }
  }
  return inputStores;
}

qor::Component* MdlXform_ICM::objectOutputAccessor(qor::NetworkInstComp* instance, int out) {
  const qor::Port* receiver = getCompReceiver(instance, out);
  if (receiver == nullptr || receiver->getNextPort() != nullptr) return nullptr;
  qor::Component* e = receiver->getOwner();
  if (mode_ == 0) return getCompType(e) == KRBLK_DataStoreWrite ? e : nullptr;
  if (getCompType(e) != KRBLK_SubSystem || instance->getOutPortName(out) != "thisOut" ||
      !isOneOf(getLibraryLinkPath(e), kClassWriters))
    return nullptr;
  return writerWrite(receiver);
}

bool MdlXform_ICM::analyzeClassInstance(qor::NetworkInstComp* instance, SubsystemRecord& record) {
  const std::string link = getLibraryLinkPath(instance);
  if (mode_ > 0 && isOneOf(link, kObjectAccessors)) return false;
  const std::string maskValue = getMaskParamType(instance);

  // Where an object may come in: store name -> input.
  const std::map<std::string, int> inputStores = objectInputs(instance);
  const qor::Network* network = instance->getReferenceNetwork();
  std::map<std::string, qor::Component*> storesHere;
  if (!inputStores.empty() && network != nullptr) storesHere = memoriesByName(*this, *network);

  int matchedInput = -1;
  for (int i = 0; i < instance->getNumOut() && matchedInput < 0; ++i) {
    qor::Component* accessor = objectOutputAccessor(instance, i);
    if (accessor == nullptr) continue;
    auto [store, elements] = storeAndElements(accessor);
    if (mode_ == 0 && !elements.empty()) continue;
    if (inputStores.empty()) {
      if (mode_ == 0) pendingAccessors_.push_back(accessor);
      continue;
    }
    const auto in = inputStores.find(store);
    qor::Component* thisStore = in == inputStores.end() || network == nullptr
                                    ? nullptr
                                    : findThisStore(*this, network, in->second, i, storesHere);
    if (thisStore == nullptr) {
      if (mode_ == 0) pendingAccessors_.push_back(accessor);
      continue;
    }
    matchedInput = in->second;
    record.storeName = std::move(store);
    record.thisStore = thisStore;
    record.accessor = accessor;
    record.elementPath = std::move(elements);
    record.thisInName = instance->getInPortName(matchedInput);
    record.thisOutName = instance->getOutPortName(i);
  }

  // Reads wired into a method that do not carry its object make their store unfit.
  if (mode_ == 0)
    for (const auto& [store, input] : inputStores)
      if (input != matchedInput) pendingAccessors_.push_back(getCompDriver(instance, input)->getOwner());

  if (matchedInput >= 0) thisStores_.insert(record.thisStore);
  if (matchedInput >= 0 || !maskValue.empty()) {
    record.instance = instance;
    record.linkPath = link;
    record.maskValue = maskValue;
  }
  return true;
}

void MdlXform_ICM::postTraversalProcessing(qor::Network*) {
  for (const qor::Component* accessor : pendingAccessors_)
    if (qor::Component* memory = findDsmOfAccessor(accessor).first) excludedStores_.insert(memory);
  pendingAccessors_.clear();
}

}  // namespace kr_qor

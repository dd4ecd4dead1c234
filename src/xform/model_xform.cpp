// The refactoring base: construction, the traversal of the network hierarchy, system paths,
// the exclusion set, parameter caches and free names.
#include "xform/model_xform.h"

#include "creator/util.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "xform/queries.h"

namespace kr_qor {

namespace {

/// The block that the first instance of `c`'s network stands for, and that instance.
struct Holder {
  qor::NetworkInstComp* instance = nullptr;
  KRBlock* block = nullptr;
};

// Either field may stay null: the instance in a top network, or the block when no host block is
// found for the instance's source handle. Callers test the instance first, then the block.
Holder holderOf(const qor::Component* c) {
  Holder holder;
  qor::Network* network = c->getNetwork();
  holder.instance = network == nullptr ? nullptr : network->getFirstInstance();
  if (holder.instance != nullptr) holder.block = KRBlock::Handle2Block(holder.instance->getSource(), false);
  return holder;
}

}  // namespace

std::string getCompFullPath(const qor::Component* c) {
  const Holder holder = holderOf(c);
  if (holder.instance == nullptr) return {};
  // The block's own path doubles a "/" inside each name, the subsystem's too.
  if (holder.block != nullptr) return util::block_fullpath_name(holder.block);

  std::string path;
  // Walks outward and puts each name in front of the text so far: for B inside A the path is "/B",
  // then "/A/B". The walk ends at the network that has no instance, whose own name is not added.
  for (const qor::NetworkInstComp* instance = holder.instance; instance != nullptr;) {
    path.insert(0, "/" + instance->getName());
    qor::Network* outer = instance->getNetwork();
    instance = outer == nullptr ? nullptr : outer->getFirstInstance();
  }
  return path;
}

std::string getPortFullName(const qor::Port* p) {
  std::string name = getCompFullPath(p->getOwner());
  if (p->isNetworkPort()) return name + "/" + p->getName() + "/0";
  return name + "/" + p->getOwner()->getName() + "/" + std::to_string(p->getIndex());
}

ModelXform::ModelXform() = default;

ModelXform::ModelXform(qor::Ctx* ctx) : ctx_(ctx) {
  if (ctx_ != nullptr) {
    currentPath_ = ctx_->getName();
    modelName_ = ctx_->getName();
  }
}

ModelXform::~ModelXform() = default;

void ModelXform::postTraversalProcessing(qor::Network*) {}

void ModelXform::walkIntoNtwInstComp(qor::NetworkInstComp* nic, XFORM_PHASE phase, bool skipLinked) {
  networkTraversal(nic->getReferenceNetwork(), phase, skipLinked);
}

void ModelXform::blockAnalysis(qor::Component*) {}

void ModelXform::modelRefactoring() {}

void ModelXform::networkTraversal(qor::Network* ntw, XFORM_PHASE phase, bool skipLinked) {
  if (ntw == nullptr) return;
  // Instances are only collected here and entered after the loop, so postTraversalProcessing has
  // seen the whole of this network before any nested one is analysed.
  std::vector<qor::NetworkInstComp*> instances;
  for (auto it = ntw->comps_begin(); it != ntw->comps_end(); ++it) {
    qor::Component* c = *it;
    // A null entry ends the walk instead of being skipped; instances collected before it are still
    // entered.
    if (c == nullptr) break;
    if (c->isNetworkInstance() && skipLinked && isLinked(c)) continue;
    if (c->isCtxReference()) continue;
    if (c->isNetworkInstance()) {
      instances.push_back(static_cast<qor::NetworkInstComp*>(c));
      continue;
    }
    if (getCompType(c) != 0) blockAnalysis(c);
  }
  postTraversalProcessing(ntw);
  for (qor::NetworkInstComp* nic : instances) {
    // The length is enough to undo the extension, because nested calls restore their own: "M"
    // grows to "M/A", then "M/A/B", and shrinks back to "M/A" and "M".
    const std::size_t length = currentPath_.size();
    currentPath_ += "/" + nic->getName();
    walkIntoNtwInstComp(nic, phase, skipLinked);
    currentPath_.resize(length);
  }
}

bool ModelXform::isExcluded(const qor::Component* c) const {
  return exclusionSet_.count(c->getSource()) != 0;
}

std::string ModelXform::getCompPath(qor::Component* c) {
  // The property lives on the component, so clearSystemState does not drop it, and the path stays
  // as first computed even if an enclosing instance is renamed. Empty text counts as not yet
  // computed.
  std::string path = c->getPropertyValueString("BlockPath");
  if (!path.empty()) return path;
  const Holder holder = holderOf(c);
  if (holder.instance == nullptr) {
    path = modelName_;
  } else {
    path = getCompFullPath(c);
    // Only the path built from instance names lacks the model: with model "m", "/A/B" becomes
    // "m/A/B". The block's full path already starts with it.
    if (holder.block == nullptr) path.insert(0, modelName_);
  }
  c->addProperty("BlockPath", path);
  return path;
}

// The reference survives later insertions, since an unordered_map keeps its elements in place when
// it rehashes, but not clearSystemState.
KRBlockParam& ModelXform::getCompParams(qor::Component* c) {
  // The cache is made in its entry, which a host failure while reading leaves out of the map.
  return paramCache_.try_emplace(c, c, false).first->second;
}

int ModelXform::getCompEnumParam(qor::Component* c, std::string_view name) {
  return getCompParams(c).getNumParam(name, -1);
}

std::string ModelXform::getCompStrParam(qor::Component* c, std::string_view name) {
  return getCompParams(c).getStrParam(name, -1);
}

FreeNames& ModelXform::systemNames(qor::Network* ntw) {
  auto found = systemNames_.find(ntw);
  if (found != systemNames_.end()) return found->second;
  // The set is filled in place and gathered once; after that it learns only the names claimed
  // through it, until clearSystemState makes the next call gather again.
  FreeNames& names = systemNames_[ntw];
  takeSystemNames(names, ntw);
  return names;
}

std::string ModelXform::freeName(qor::Network* ntw, std::string_view wanted) {
  return systemNames(ntw).claim(wanted);
}

std::string ModelXform::randomFreeName(qor::Network* ntw, std::string_view stem) {
  return freeName(ntw, std::string(stem) + getRandomNumberInString());
}

void ModelXform::clearSamePortCache() {
  samePortCache_.clear();
}

// These maps are keyed by raw pointers, so an entry left behind could be found again by a new
// object at the same address. The recorded commands, the orphaned port list, the exclusion set and
// the current path are kept.
void ModelXform::clearSystemState() {
  port2Blk_.clear();
  compLabels_.clear();
  portLabels_.clear();
  paramCache_.clear();
  samePortCache_.clear();
  systemNames_.clear();
}

}  // namespace kr_qor

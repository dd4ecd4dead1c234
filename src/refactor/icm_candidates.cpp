// The steps of the class-instance analysis after its walk: classes with This and their objects
// from the matched instances, the instances that join an object through their mask value, the
// element paths of each class, and the classes without This of mode 0.
#include <unordered_set>

#include "engine/block_type.h"
#include "ir/qor.h"
#include "refactor/icm_names.h"
#include "refactor/mdl_xform_icm.h"
#include "xform/queries.h"

namespace kr_qor {

// Compares paths in order and stops at the first match. The pointer leads into `fcns` itself, so
// adding to that vector can invalidate it.
const MemberFcn* findMemberFcn(const MemberFcns& fcns, const std::string& path) {
  for (const MemberFcn& fcn : fcns)
    if (fcn.path == path) return &fcn;
  return nullptr;
}

namespace {

// The first entry for a path wins, and a later one with other port names is dropped. A function
// first met through its ports thus keeps their names when a mask-value instance with empty names
// follows.
void addMemberFcn(CandidateClass& cls, MemberFcn fcn) {
  if (findMemberFcn(cls.memberFcns, fcn.path) == nullptr) cls.memberFcns.push_back(std::move(fcn));
}

/// Records that `instance`, whose object does not pass through its ports, acts on `object`:
/// the instance joins the object's calls and its library path the class's member functions.
void addCallWithoutThis(CandidateClass& cls, ObjSpecificInfo& object, qor::Component* instance,
                        std::string linkPath, const std::string& maskValue) {
  // The accessor and This store stay null in this record, so buildObjectRecord reports -1 as the
  // call's This handle even in a class with This.
  SubsystemRecord record;
  record.instance = instance;
  record.linkPath = std::move(linkPath);
  record.maskValue = maskValue;
  // The path is copied here, which must come before the record is moved into the object's list on
  // the next step.
  addMemberFcn(cls, {record.linkPath, {}, {}});
  object.instances.push_back(std::move(record));
}

// Gives null both for an absent key and for a reference whose target is gone, so callers need a
// single test.
template <class T, class K>
std::shared_ptr<T> lockAt(const std::unordered_map<K, std::weak_ptr<T>>& refs, const K& key) {
  const auto it = refs.find(key);
  return it == refs.end() ? nullptr : it->second.lock();
}

}  // namespace

// Groups the instances matched by the walk by class and then by key. A (class name, mask parameter
// type) pair names a class, so one class name with two mask types makes two classes, and a store
// can be a key in both.
void MdlXform_ICM::buildCandidateClasses() {
  for (const SubsystemRecord& record : linkedInstances_) {
    auto [memory, className] = findDsmOfAccessor(record.accessor);
    if (memory == nullptr) continue;
    qor::Component* key = memory;
    if (!record.elementPath.empty()) {
      // The instance works on one element of the stored object, an object of the element's
      // class, which it keeps in its own This store.
      key = record.thisStore;
      // Both the key and the class name change here. An element text "Store.pump" becomes the path
      // "pump", whose type in the store's class then gives the new class name.
      className = classNameOfType(getElementType(className, elementPathOf(record.elementPath)));
      if (key == nullptr || className.empty()) continue;
    }
    // The test uses the final key: an instance working on an element is dropped when its own This
    // store is excluded, not when the outer store is.
    if (excludedStores_.count(key) != 0) continue;
    // An empty mask value, or one with no known bus type, leaves the mask parameter type empty.
    const auto busType = record.maskValue.empty() ? busTypes_.end() : busTypes_.find(record.maskValue);
    const std::string maskParamType = busType == busTypes_.end() ? std::string() : busType->second;

    // A new entry holds a null pointer until the block below fills it.
    auto [entry, made] = classesWithThis_.try_emplace({className, maskParamType});
    if (made) {
      entry->second = std::make_shared<CandidateClass>();
      entry->second->name = className;
      entry->second->maskParamType = maskParamType;
    }
    const ClassPtr& cls = entry->second;
    addMemberFcn(*cls, {record.linkPath, record.thisInName, record.thisOutName});
    // A known key only gains one more instance. The object keeps the mask value of the instance
    // that made it, and the lookup maps stay as they are.
    if (ObjectPtr* existing = cls->objects.find(key)) {
      (*existing)->instances.push_back(record);
      continue;
    }
    auto object = std::make_shared<ObjSpecificInfo>();
    object->key = key;
    object->maskValue = record.maskValue;
    object->instances.push_back(record);
    cls->objects.emplace(key, object);
    // The class's own map keeps the object alive; these maps hold weak references. Because emplace
    // never overwrites, a key that stands in two classes stays with the first one here.
    classOfKey_.emplace(key, cls);
    objectOfKey_.emplace(key, object);
    classOfObject_.emplace(object.get(), cls);
    if (!record.maskValue.empty()) addCandidateUnderKey(record.maskValue, object, objectsByMaskValue_);
  }
  dropLapsedReferences();
}

// Removes entries whose target no longer exists. A mask value whose list becomes empty keeps its
// entry, and the search over it then finds nothing.
void MdlXform_ICM::dropLapsedReferences() {
  std::erase_if(classOfKey_, [](const auto& entry) { return entry.second.expired(); });
  std::erase_if(objectOfKey_, [](const auto& entry) { return entry.second.expired(); });
  std::erase_if(classOfObject_, [](const auto& entry) { return entry.second.expired(); });
  for (auto& [value, objects] : objectsByMaskValue_)
    objects.eraseIf([](const auto& entry) { return entry.second.expired(); });
}

// Depends on buildCandidateClasses, which fills the objects by mask value. Instances that join an
// object leave the list, since buildCandidatesFromAccesses would otherwise also put them into a
// class without This.
void MdlXform_ICM::resolveCandidateObjects() {
  for (auto& [maskValue, instances] : instancesByMaskValue_) {
    const auto objects = objectsByMaskValue_.find(maskValue);
    if (instances.empty() || objects == objectsByMaskValue_.end()) continue;
    // Joined instances are collected first and erased after the loop, so the container does not
    // change while it is being walked.
    std::unordered_set<const qor::Component*> joined;
    for (qor::Component* instance : instances.values())
      if (findEnclosingCandidate(instance, maskValue, objects->second)) joined.insert(instance);
    instances.eraseIf([&joined](const qor::Component* c) { return joined.count(c) != 0; });
  }
}

// Searches outward from the instance's own network, and the nearest level that holds a matching
// object wins. For an instance in network C, held by B, held by A, an object stored in A is taken
// only when C and B have none.
bool MdlXform_ICM::findEnclosingCandidate(qor::Component* instance, const std::string& maskValue,
                                          const ObjectRefs& objects) {
  std::unordered_set<const qor::Network*> visited;
  // The set of visited networks ends the search if the chain of holders ever returns to a network
  // already seen.
  for (qor::Network* network = instance->getNetwork();
       network != nullptr && visited.insert(network).second;) {
    for (const auto& [raw, ref] : objects) {
      const ObjectPtr object = ref.lock();
      if (object == nullptr || object->key == nullptr || object->key->getNetwork() != network) continue;
      // The member function goes to the class that owns the object: a key may also stand in
      // another class, of another mask parameter type.
      const ClassPtr cls = lockAt(classOfObject_, static_cast<const ObjSpecificInfo*>(object.get()));
      if (cls == nullptr) continue;
      addCallWithoutThis(*cls, *object, instance, getLibraryLinkPath(instance), maskValue);
      return true;
    }
    // A network used in several places is followed upward through its first instance only.
    const qor::NetworkInstComp* holder = network->getFirstInstance();
    network = holder == nullptr ? nullptr : holder->getNetwork();
  }
  return false;
}

// Looks through every class in map order and returns the first that has the key. The two pointers
// are either both set or both null.
std::pair<MdlXform_ICM::ClassPtr, MdlXform_ICM::ObjectPtr> MdlXform_ICM::findCandidatesForDsm(
    const qor::Component* memory) const {
  for (const auto& [key, cls] : classesWithThis_)
    if (const ObjectPtr* object = cls->objects.find(memory)) return {cls, *object};
  return {nullptr, nullptr};
}

void MdlXform_ICM::analyzeElementAccesses() {
  for (const auto& [accessor, access] : accesses_) {
    qor::Component* memory = findDsmOfAccessor(accessor).first;
    if (memory == nullptr || excludedStores_.count(memory) != 0) continue;
    // For example, "Store.a.b" gives "a.b", and "@" stays "@".
    const std::string path = elementPathOf(access.second);
    const qor::Component* key = memory;
    ClassPtr cls = lockAt(classOfKey_, key);
    ObjectPtr object = lockAt(objectOfKey_, key);
    // Both pointers are replaced together, so the object always belongs to the class that receives
    // the path.
    if (cls == nullptr || object == nullptr) std::tie(cls, object) = findCandidatesForDsm(memory);
    if (cls == nullptr) continue;
    // Everything else is a write, because blockAnalysis records only data-store reads and writes.
    // Paths are kept once per class, while each accessor is kept on its object.
    if (getCompType(accessor) == KRBLK_DataStoreRead) {
      cls->getPaths.insert(path);
      object->getAccessors.push_back(accessor);
    } else {
      cls->setPaths.insert(path);
      object->setAccessors.push_back(accessor);
    }
  }
}

// Mask values with the same bus type share one class, and each value makes one object: two values
// of one type give one class with two objects. The class's own name stays empty, as the map key
// carries it.
void MdlXform_ICM::buildCandidatesFromAccesses() {
  for (const auto& [maskValue, instances] : instancesByMaskValue_) {
    const auto busType = busTypes_.find(maskValue);
    if (instances.empty() || busType == busTypes_.end()) continue;
    ClassPtr& cls = classesWithoutThis_[busType->second];
    if (cls == nullptr) cls = std::make_shared<CandidateClass>();
    auto object = std::make_shared<ObjSpecificInfo>();
    object->maskValue = maskValue;
    const std::vector<qor::Component*> members = instances.values();
    for (qor::Component* instance : members)
      addCallWithoutThis(*cls, *object, instance, getLibraryLinkPath(instance), maskValue);
    // The object's own key stays null, so its first instance serves as the map key. The list is
    // known to be non-empty from the check above, which `front` relies on.
    cls->objects.emplace(members.front(), std::move(object));
  }
}

}  // namespace kr_qor

// The records of a finished class-instance analysis: one per class that has objects.
#include "refactor/icm_records.h"

#include "ir/qor.h"
#include "refactor/mdl_xform_icm.h"

namespace kr_qor {

namespace {

// A null component gives -1, the same value that ObjectRecord starts with for no handle.
double handleOf(const qor::Component* c) {
  return c == nullptr ? -1.0 : c->getSource();
}

// Keeps order and length, one handle per component, with -1 in the place of a null.
std::vector<double> handlesOf(const std::vector<qor::Component*>& components) {
  std::vector<double> handles;
  handles.reserve(components.size());
  for (const qor::Component* c : components)
    handles.push_back(handleOf(c));
  return handles;
}

}  // namespace

// Two records can carry the same class name when their mask parameter types differ, since only the
// first part of the key becomes the name.
ClassRecords collectClassRecords(const MdlXform_ICM& analysis) {
  ClassRecords records;
  for (const auto& [key, cls] : analysis.getClassesWithThis())
    if (!cls->objects.empty()) records.push_back(buildClassRecord(key.first, *cls, true));
  for (const auto& [busType, cls] : analysis.getClassesWithoutThis())
    if (!cls->objects.empty()) records.push_back(buildClassRecord(busType, *cls, false));
  return records;
}

// The name comes in as a parameter because a class without This has none of its own. Copying from
// the sets gives the paths in ascending order without duplicates.
ClassRecord buildClassRecord(const std::string& className, const CandidateClass& cls, bool hasThis) {
  ClassRecord record;
  record.className = className;
  record.hasThis = hasThis;
  record.maskParamType = cls.maskParamType;
  record.memberFcns = cls.memberFcns;
  record.getFcnNames.assign(cls.getPaths.begin(), cls.getPaths.end());
  record.setFcnNames.assign(cls.setPaths.begin(), cls.setPaths.end());
  for (const auto& [key, object] : cls.objects)
    record.objects.push_back(buildObjectRecord(key, *object, hasThis));
  return record;
}

ObjectRecord buildObjectRecord(const qor::Component* key, const ObjSpecificInfo& object, bool hasThis) {
  ObjectRecord record;
  // Without This, instances with handles 12 and 15 give (12, -1) and (15, -1).
  for (const SubsystemRecord& instance : object.instances)
    record.functionCalls.emplace_back(handleOf(instance.instance),
                                      hasThis ? handleOf(instance.thisStore) : -1.0);
  // Returning here keeps the data store handle at -1; the key of such an object is an instance and
  // must not be reported as a store.
  if (!hasThis) return record;
  record.dataStoreHandle = handleOf(key);
  record.getCallHandles = handlesOf(object.getAccessors);
  record.setCallHandles = handlesOf(object.setAccessors);
  return record;
}

// Swapping with an empty temporary also gives up the capacity, which `clear` would keep.
void destroyClassRecords(ClassRecords& records) {
  ClassRecords().swap(records);
}

}  // namespace kr_qor

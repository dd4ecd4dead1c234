// The result of the class-instance analysis: one plain record per reported class, with its
// objects, and the Numora structure arrays that the scripting method returns. Blocks are named
// by their handles; -1 stands for none.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "arrays/nx.h"
#include "refactor/icm_candidates.h"

namespace kr_qor {

class MdlXform_ICM;

/// One object of a reported class.
struct ObjectRecord {
  /// The handle of the object's Data Store Memory or This store; -1 for a class without This.
  double dataStoreHandle = -1.0;
  /// Per instance of the object, in its order: (instance handle, This store handle or -1).
  std::vector<std::pair<double, double>> functionCalls;
  /// The handles of the reads and of the writes of its elements, in the order found.
  std::vector<double> getCallHandles;
  std::vector<double> setCallHandles;

  friend bool operator==(const ObjectRecord&, const ObjectRecord&) = default;
};

/// One reported class.
struct ClassRecord {
  std::string className;
  /// True for a class whose objects live in data stores, false for one found only through the
  /// mask values of its instances.
  bool hasThis = false;
  /// Empty for a class without This.
  std::string maskParamType;
  MemberFcns memberFcns;
  /// Element paths in ascending byte order ("@" before letters).
  std::vector<std::string> getFcnNames;
  std::vector<std::string> setFcnNames;
  std::vector<ObjectRecord> objects;

  friend bool operator==(const ClassRecord&, const ClassRecord&) = default;
};

/// Records own everything they hold; the vector owns its records.
using ClassRecords = std::vector<ClassRecord>;

/// The records of a finished analysis: classes with This in (name, mask parameter type) order,
/// then classes without This in name order; a class without objects is left out.
ClassRecords collectClassRecords(const MdlXform_ICM& analysis);
/// One class's record under `className`.
ClassRecord buildClassRecord(const std::string& className, const CandidateClass& cls, bool hasThis);
/// One object's record; `key` is the object's key in its class.
ObjectRecord buildObjectRecord(const qor::Component* key, const ObjSpecificInfo& object, bool hasThis);
/// Frees the records and their storage.
void destroyClassRecords(ClassRecords& records);

/// The N-by-1 structure array of the records with the fields "Class", "HasThis",
/// "MaskParamType", "MemberFcns", "GetFcns", "SetFcns", "Objects"; no array (null) for no
/// record. Every array made gets scope 6. Failures of the array interface pass on; nothing is
/// left behind.
nx::ArrayPtr classesToStructArray(const ClassRecords& records);
/// The N-by-1 structure array of one class's objects with the fields "DSM", "FcnCalls",
/// "GetCalls", "SetCalls"; null for no object.
nx::ArrayPtr objectsToStructArray(const std::vector<ObjectRecord>& objects);

}  // namespace kr_qor

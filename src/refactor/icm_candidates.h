// What the class-instance analysis finds in a model before it reports: the linked subsystem
// instances it met, and the candidate classes with their objects that it groups them into.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "refactor/insertion_order.h"

namespace qor {
class Component;
}

namespace kr_qor {

/// One instance of a linked subsystem as the analysis saw it. Pointers are the context's and
/// not owned; they stay valid while the analysis runs.
struct SubsystemRecord {
  /// The network-instance component.
  qor::Component* instance = nullptr;
  /// The library path the instance's block links to.
  std::string linkPath;
  /// "DataStoreName" of the accessor; empty when no object was matched through the ports.
  std::string storeName;
  /// The value of the instance's bus-typed mask parameter, or empty.
  std::string maskValue;
  /// The data-store write that receives the object leaving the instance.
  qor::Component* accessor = nullptr;
  /// The Data Store Memory inside the instance that holds its copy of the object, or null.
  qor::Component* thisStore = nullptr;
  /// "DataStoreElements" of the accessor when it writes one element of a store; else empty.
  std::string elementPath;
  /// The names of the instance's ports through which the object enters and leaves.
  std::string thisInName;
  std::string thisOutName;
};

/// A member function of a class: the library path of its subsystem and the names of the ports
/// that carry the object (both empty for a function found through a mask value).
struct MemberFcn {
  std::string path;
  std::string thisIn;
  std::string thisOut;

  friend bool operator==(const MemberFcn&, const MemberFcn&) = default;
};
using MemberFcns = std::vector<MemberFcn>;

/// One object of a candidate class.
struct ObjSpecificInfo {
  /// The Data Store Memory that holds the object, or the This store of an instance that
  /// writes one element of a store; null for an object of a class without This.
  qor::Component* key = nullptr;
  std::string maskValue;
  /// The instances that act on the object, in the order they were found.
  std::vector<SubsystemRecord> instances;
  /// The data-store reads and writes of its elements, in the order found.
  std::vector<qor::Component*> getAccessors;
  std::vector<qor::Component*> setAccessors;
};

/// One candidate class.
struct CandidateClass {
  std::string name;
  std::string maskParamType;
  /// One entry per distinct function path, in the order met.
  MemberFcns memberFcns;
  /// Element paths read and written ("@" for the whole object).
  std::set<std::string> getPaths;
  std::set<std::string> setPaths;
  /// The class's objects by key, in the order they were made. The class owns them.
  InsertionMap<const qor::Component*, std::shared_ptr<ObjSpecificInfo>> objects;
};

/// The first member function with that path, or null.
const MemberFcn* findMemberFcn(const MemberFcns& fcns, const std::string& path);

}  // namespace kr_qor

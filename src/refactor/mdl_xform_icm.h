// The class-instance analysis of models imported from ASCET. Such a model keeps the state of an
// object in a Data Store Memory of a bus type, calls its methods through linked subsystems
// that copy the object into a store of their own (their This store) and back, and reaches its
// elements through accessor blocks of the library "ASCET2KorvelLib". The analysis walks a QOR
// context, finds these patterns and groups them into candidate classes with their objects. It
// changes nothing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "refactor/icm_candidates.h"
#include "refactor/icm_records.h"
#include "refactor/insertion_order.h"
#include "xform/model_xform.h"

namespace qor {
class Component;
class Ctx;
class Network;
class NetworkInstComp;
}  // namespace qor

namespace kr_qor {

/// Runs the analysis of `context` in `mode` and returns its classes. Mode 0 recognises objects
/// by data-store reads and writes wired straight to linked subsystems; mode 1 by the class
/// reader and writer blocks of the library; mode 2 as mode 1, but a memory holds objects only
/// when one of its reads or writes lies in a class-instance accessor. A null context or a mode
/// outside 0 to 2 gives no class. Nothing in the context changes; host refusals are not
/// expected (every evaluator failure counts as "no answer"), exceptions of the array or IR
/// interfaces pass on.
ClassRecords runICMAnalysis(qor::Ctx* context, XFORM_PHASE phase, int mode);

/// The analysis of one context; lives for one `runICMAnalysis`. It holds pointers into the
/// context, which must outlive it, and owns its candidate classes.
///
/// Wherever a pattern would follow something that is not there (an unconnected port, a port
/// a network lacks, a handle that names no block, an instance without block, an evaluator
/// answer of the wrong kind) the pattern does not match and the analysis goes on.
class MdlXform_ICM : public ModelXform {
 public:
  using ClassKey = std::pair<std::string, std::string>;  ///< (class name, mask parameter type)
  using ClassPtr = std::shared_ptr<CandidateClass>;
  using ObjectPtr = std::shared_ptr<ObjSpecificInfo>;
  /// Weak references to objects, in the order they were added.
  using ObjectRefs = InsertionMap<const ObjSpecificInfo*, std::weak_ptr<ObjSpecificInfo>>;

  MdlXform_ICM(qor::Ctx* context, int mode);
  ~MdlXform_ICM() override;

  int getMode() const { return mode_; }

  // ---- Traversal hooks

  /// Resolves the reads and writes wired to an instance without being the object it carries:
  /// their memories cannot hold objects. Then forgets them.
  void postTraversalProcessing(qor::Network* ntw) override;
  /// Records a linked instance that matches an object (or carries a bus-typed mask value),
  /// then walks its network whatever `skipLinked` says.
  void walkIntoNtwInstComp(qor::NetworkInstComp* nic, XFORM_PHASE phase, bool skipLinked) override;
  /// Memories, and element accesses of data-store reads and writes.
  void blockAnalysis(qor::Component* c) override;

  // ---- Steps after the traversal, in this order

  /// Classes with This and their objects from the matched instances.
  void buildCandidateClasses();
  /// Joins each instance known only by its mask value to the nearest object of that value.
  void resolveCandidateObjects();
  /// The element paths read and written, per class and object.
  void analyzeElementAccesses();
  /// Mode 0: a class without This for each mask value whose instances joined no object.
  void buildCandidatesFromAccesses();

  // ---- Queries

  /// Records a memory that can hold objects in this mode, with its class name and accessors.
  void analyzeDataStoreMemory(qor::Component* memory);
  /// Fills `record` for a linked instance; false for an instance that is a class reader or
  /// writer itself (modes 1 and 2).
  bool analyzeClassInstance(qor::NetworkInstComp* instance, SubsystemRecord& record);
  /// The memory that a read or write block accesses, with its class name; (null, "") when the
  /// analysis recorded none.
  std::pair<qor::Component*, std::string> findDsmOfAccessor(const qor::Component* accessor) const;
  /// The first class with This (in key order) that has an object under `memory`, and that
  /// object; both null when none.
  std::pair<ClassPtr, ObjectPtr> findCandidatesForDsm(const qor::Component* memory) const;
  /// Joins `instance` to the first of `objects` whose key lies in the instance's network, or
  /// else in the network around it, and so on outward; false when none does.
  bool findEnclosingCandidate(qor::Component* instance, const std::string& maskValue,
                              const ObjectRefs& objects);
  /// The value of the instance's only text mask parameter when it names a bus type; else empty.
  std::string getMaskParamType(qor::Component* instance);
  /// True when `value` names a bus type; a yes is remembered with the bus type's name.
  bool isBusTypedParamValue(const std::string& value);
  /// Adds `instance` under `maskValue`.
  static void registerClassInstance(const std::string& maskValue, qor::Component* instance,
                                    std::map<std::string, InsertionSet<qor::Component*>>& byMaskValue);
  /// Adds a weak reference to `object` under `maskValue`.
  static void addCandidateUnderKey(const std::string& maskValue, const ObjectPtr& object,
                                   std::map<std::string, ObjectRefs>& byMaskValue);

  /// The library path that the component's block links to; empty for a block that is no link
  /// and for a component without block.
  static std::string getLibraryLinkPath(const qor::Component* c);

  // ---- The engine's answers through the evaluator; a failed call or an answer of the wrong
  // kind gives empty text or no handles.

  /// The bus type that a parameter value names, or empty.
  static std::string isParamOfBusType(const std::string& value);
  /// The type of an element (a path "a.b" inside `busType`), or empty.
  static std::string getElementType(const std::string& busType, const std::string& elementPath);
  /// The handles of a memory's read and write blocks: every value of a numeric answer.
  static std::vector<double> getDSReadWriteHandles(double handle);

  // ---- What the analysis found

  const std::map<ClassKey, ClassPtr>& getClassesWithThis() const { return classesWithThis_; }
  const std::map<std::string, ClassPtr>& getClassesWithoutThis() const { return classesWithoutThis_; }

 private:
  /// Reads "DataStoreName" and "DataStoreElements" of a component's block.
  std::pair<std::string, std::string> storeAndElements(qor::Component* c);
  /// Where an object may come into `instance`: store name -> the input that carries it (a
  /// whole read, or a class reader on "thisIn"); the first input of each name.
  std::map<std::string, int> objectInputs(qor::NetworkInstComp* instance);
  /// The accessor of the block that output `out` of `instance` alone feeds, when that block may
  /// take the object back (a write, or a class writer on "thisOut"); else null.
  qor::Component* objectOutputAccessor(qor::NetworkInstComp* instance, int out);
  /// Drops lapsed weak references.
  void dropLapsedReferences();

  int mode_ = 0;
  std::vector<SubsystemRecord> linkedInstances_;
  std::map<std::string, InsertionSet<qor::Component*>> instancesByMaskValue_;
  std::map<ClassKey, ClassPtr> classesWithThis_;
  std::unordered_set<const qor::Component*> thisStores_;
  std::map<std::string, ClassPtr> classesWithoutThis_;
  std::unordered_map<const qor::Component*, std::weak_ptr<CandidateClass>> classOfKey_;
  std::unordered_map<const qor::Component*, std::weak_ptr<ObjSpecificInfo>> objectOfKey_;
  /// The class that owns each object.
  std::unordered_map<const ObjSpecificInfo*, std::weak_ptr<CandidateClass>> classOfObject_;
  std::map<std::string, ObjectRefs> objectsByMaskValue_;
  /// Each analysed memory with its class name, in traversal order; the map gives the first
  /// class name of each.
  std::vector<std::pair<qor::Component*, std::string>> storeClasses_;
  std::unordered_map<const qor::Component*, std::string> classOfStore_;
  std::map<double, qor::Component*> accessorStores_;
  std::unordered_set<const qor::Component*> excludedStores_;
  /// Element accesses: accessor -> (store name, element text), in traversal order.
  InsertionMap<qor::Component*, std::pair<std::string, std::string>> accesses_;
  std::vector<qor::Component*> pendingAccessors_;
  /// Mask value -> bus type name, for values the engine called bus-typed.
  std::map<std::string, std::string> busTypes_;
};

}  // namespace kr_qor

// The Data Store Read and Write blocks of a diagram under the Data Store Memory block that each
// uses, found in one walk over the diagram, so that a request can tell which blocks a store's
// elimination would leave behind without a walk per store.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KRBlock;
class krGraph;

namespace kr_qor {

class DSMParamCache;

/// The accesses of the stores of the diagrams it is asked about. A diagram is walked the
/// first time one of its blocks is asked about; it must not change afterwards.
class DSMStoreAccesses {
 public:
  /// `params` must outlive this.
  explicit DSMStoreAccesses(DSMParamCache& params) : params_(params) {}

  /// The memory that the read or write `access` uses: the nearest one of its store's name in
  /// its system or a system around it; null when there is none.
  const KRBlock* memoryOf(const KRBlock* access);
  /// The handles of the reads and writes that use `memory`, in the order of the walk.
  const std::vector<double>& accessesOf(const KRBlock* memory);

 private:
  void walk(const KRBlock* block);
  void walkGraph(const krGraph* graph);
  /// The memory of the store `name` seen from `graph`, whose memories are indexed already.
  const KRBlock* memoryFrom(const krGraph* graph, const std::string& name) const;

  DSMParamCache& params_;
  std::unordered_set<const krGraph*> walked_;
  /// The memories of each system by store name.
  std::unordered_map<const krGraph*, std::unordered_map<std::string, const KRBlock*>> memories_;
  std::unordered_map<const KRBlock*, std::vector<double>> accesses_;
  std::unordered_map<const KRBlock*, const KRBlock*> memoryOfAccess_;
};

}  // namespace kr_qor

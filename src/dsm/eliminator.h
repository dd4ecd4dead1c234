// The eliminator of one data store: it builds the store's node tree from the store's memory,
// read and write components, gives every read the node whose value it sees (a write, a Merge
// of sibling branches, a Delay of the previous step, a Bus Selector or a Bus Creator), and
// then carries the result out: reads and writes give way to signals, and the memory goes.
// Every change is made in the QOR context and written as a command line, in the same order.
//
// The work is spread over files by what it does: the tree and its queries (eliminator.cpp),
// path texts and command lines (lines.cpp), the blocks it makes (create.cpp), read resolution
// (resolve.cpp), Merges, branch completion and Delays (merges.cpp), routing across levels
// (routing.cpp) and finalisation (finalize.cpp).
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dsm/elim_state.h"
#include "dsm/flat_table.h"
#include "dsm/nodes.h"

namespace qor {
class Component;
class Network;
class Port;
class Signal;
}  // namespace qor

namespace kr_qor {

/// Eliminates one data store. Made, run and destroyed for one group of one request; it owns
/// its nodes and no component. Host failures pass through; a group without a memory block
/// throws `std::invalid_argument` when the store's initial value or type is needed.
class DSMEliminator {
 public:
  /// The group's components in execution order: the memory first, if any (it is taken out of
  /// `components`), then reads and writes. Builds the tree unless nothing is left to do.
  /// `group` (1-based) names the group in messages. When `resolving` (the passes will run),
  /// throws std::invalid_argument for an action subsystem whose If or SwitchCase block cannot
  /// be found and for an order that no step runs; otherwise such a subsystem counts as plain.
  DSMEliminator(std::vector<qor::Component*>& components, DSMElimState& state,
                const std::vector<std::string>& elementNames, double mode, std::size_t group, bool resolving);
  ~DSMEliminator();
  DSMEliminator(const DSMEliminator&) = delete;
  DSMEliminator& operator=(const DSMEliminator&) = delete;

  /// From now on finalisation routes the reads and writes that the request marked global
  /// through ports instead of the passes' results (the switch at 1).
  void useGlobalMarks() { globalMode_ = true; }

  bool hasReads() const { return hasReads_; }
  bool hasWrites() const { return hasWrites_; }
  bool nothingToDo() const { return nothingToDo_; }
  const std::string& storeName() const { return storeName_; }
  qor::Component* memoryComp() const { return memoryComp_; }
  AbstractDSMElimNode* root() const { return root_; }
  /// Every node, in creation order.
  const std::vector<std::unique_ptr<AbstractDSMElimNode>>& nodes() const { return nodes_; }
  const std::vector<qor::Component*>& isolatedComps() const { return isolatedComps_; }

  // ---- The passes, in the order the request runs them

  /// Makes the root hold a whole write among its children, when the store has writes.
  void ensureFullWriteInRoot();
  /// Gives every read its source node, or none.
  void resolveAllReads();
  /// Moves every read's receivers to its source, replaces a read without source, deletes
  /// writes, isolated blocks and the memory.
  void finalize();

  // ---- Tree queries

  /// The network that `scope` stands for.
  qor::Network* scopeNetwork(const AbstractDSMElimNode* scope) const;
  /// True when no port of `c` carries a signal.
  static bool isUnconnected(const qor::Component* c);
  /// The first node made for `c` (null stands for the top network), or null. Found at once
  /// for the component of a scope; any other is looked for along the nodes.
  AbstractDSMElimNode* nodeFor(const qor::Component* c) const;
  /// The last writer (a write or Merge of `element`, or whole) that reaches the end of
  /// `scope`, searching nested branches; with an empty element only whole writers count.
  AbstractDSMElimNode* findLastWriter(AbstractDSMElimNode* scope, const std::string& element);
  /// The last writer among the direct children of `scope`.
  AbstractDSMElimNode* findLastWriterInScope(AbstractDSMElimNode* scope, const std::string& element);
  /// How reader `a` and writer `b` lie: 0 in exclusive branches, 1 apart, 2 with b's branch
  /// just before a's, 3 one within the other.
  int relateNodes(const AbstractDSMElimNode* a, const AbstractDSMElimNode* b) const;
  /// The lowest network instance (among those mapped) that holds every component, or null
  /// for the top network. A mapped instance given with components inside it gives itself.
  qor::Component* commonNetworkInstance(std::vector<qor::Component*> components) const;
  /// `commonNetworkInstance` of a list that the caller keeps.
  qor::Component* commonInstanceOf(std::span<qor::Component* const> components) const;
  /// The scope node of `commonNetworkInstance`, or the nearest one above it; null when none.
  AbstractDSMElimNode* commonScopeOfComponents(std::vector<qor::Component*> components) const;
  /// The scope node of the instance `c` (null for the top network), or the nearest one above
  /// it; null when none.
  AbstractDSMElimNode* scopeOfInstance(qor::Component* c) const;
  AbstractDSMElimNode* commonScope(const AbstractDSMElimNode* a, const AbstractDSMElimNode* b) const;

  // ---- Path texts and command lines (each appended to the request's result)

  std::string componentPath(const qor::Component* c) const;
  std::string networkPath(const qor::Network* n) const;
  std::string portText(const qor::Port* p) const;

  void emitDeleteBlock(const qor::Component* c);
  void emitDeleteBlockByPath(const std::string& path);
  void emitDeleteLine(const qor::Port* src, const qor::Port* dst);
  void emitDeleteLines(const qor::Signal* signal);
  void emitDeleteLineByPath(const std::string& system, const std::string& src, const std::string& dst);
  void emitAddLine(const qor::Port* src, const qor::Port* dst);
  void emitReplaceByTerminator(const qor::Network* n, const qor::Component* write, const qor::Port* end,
                               const std::string& name);
  void emitReplaceByConstant(const qor::Component* read);
  void emitSetBlockPosition(const std::string& a, const std::string& b, double distance,
                            const char* direction);
  void emitPlaceRightOf(const qor::Component* a, const qor::Component* b);
  void emitAddBusCreator(int numInputs, const qor::Component* c, const std::string& busType);
  void emitAddBusSelector(const qor::Component* c, const std::string& signals,
                          const qor::Component* neighbour);
  void emitSetParamByPath(const std::string& path, const std::string& param, const std::string& value,
                          bool unquoted);
  void emitSetParam(const qor::Component* c, const std::string& param, const std::string& value,
                    bool unquoted);
  void emitAddDataStoreRead(const qor::Component* c);
  void emitAddDataStoreWrite(const qor::Component* c);
  void emitAddDelay(const qor::Component* c);
  void emitAddMerge(const qor::Component* c);
  void emitAddSignalSpecification(const qor::Component* c);
  void emitAddSignalConversion(const qor::Component* c, const qor::Component* neighbour);
  void emitAddIfActionSubsystem(const qor::Network* n, const std::string& name, const qor::Component* control,
                                int output);
  void emitAddOutport(const qor::Network* n, const std::string& name, const qor::Component* neighbour);
  void emitAddInport(const qor::Network* n, const std::string& name, const qor::Component* neighbour);
  void emitSeparator();

  // ---- Blocks the elimination makes

  AbstractDSMElimNode* addDataStoreRead(AbstractDSMElimNode* scope, bool elementWise);
  AbstractDSMElimNode* addBusCreator(int numInputs, AbstractDSMElimNode* read);
  AbstractDSMElimNode* addBusSelector(const std::string& element, AbstractDSMElimNode* source);
  qor::Component* addSignalConversion(qor::Network* n, const qor::Component* neighbour);
  /// A number from 1 to 10000 in decimal, drawn afresh from the system's random device.
  static std::string randomSuffix();

  // ---- Read resolution

  void ensureFullWrite(AbstractDSMElimNode* scope);
  AbstractDSMElimNode* addWholeWriteFedBy(AbstractDSMElimNode* scope, AbstractDSMElimNode* read,
                                          bool elementWise);
  void resolveFrontRead();
  void resolveElementRead(AbstractDSMElimNode* read);
  void resolveWholeRead(AbstractDSMElimNode* read);
  bool resolveRead(AbstractDSMElimNode* read, const std::string& element);
  bool resolveFromEarlierWriters(AbstractDSMElimNode* read, const std::string& element);
  bool resolveFromPreviousStep(AbstractDSMElimNode* read, const std::string& element);

  // ---- Merges, branch completion and Delays

  AbstractDSMElimNode* addMergesUpTo(AbstractDSMElimNode* writer, const std::string& element,
                                     AbstractDSMElimNode* target);
  void completeBranches(AbstractDSMElimNode* branch);
  AbstractDSMElimNode* addMerge(const DSMNodeList& inputs);
  void selectElementOfWriter(AbstractDSMElimNode*& node, const std::string& element);
  AbstractDSMElimNode* addDelay(AbstractDSMElimNode* node);

  // ---- Routing across levels

  /// Connects `src` to the free receiving port `dst` wherever both lie, through new or
  /// reused subsystem ports.
  void connectAcrossLevels(qor::Port* src, qor::Port* dst);

 private:
  /// The three backward walks over a scope's children, each with the kinds it stops at:
  /// the walk from a read (writes and branches), the search for the last writer (writes,
  /// Merges and branches), and that search among direct children (writes and Merges).
  enum Walk : int { EarlierWalk = 0, LastWriterWalk = 1, InScopeWalk = 2 };
  static bool stopsAt(const AbstractDSMElimNode* node, Walk walk);
  /// `from` when the walk stops at it, else the nearest previous sibling at which it stops
  /// (null when none). Runs of passed-over siblings are jumped through a cache that stays
  /// valid until a node that some walk stops at joins the scope (the nodes' walk marks).
  AbstractDSMElimNode* skipBack(AbstractDSMElimNode* from, Walk walk);
  /// Tells the walk caches that `node` was linked among its parent's children.
  void noteLinked(const AbstractDSMElimNode* node);

  // Tree building (eliminator.cpp)
  void buildTree(const std::vector<qor::Component*>& components);
  /// The instance that the root stands for (null for the top network): the lowest one that
  /// holds the accesses and the If and SwitchCase blocks of the action subsystems around
  /// them, and lies in no subsystem whose Action Port resets its states but not the store's.
  qor::Component* rootInstanceFor(const std::vector<qor::Component*>& components);
  void groupActionSiblings();
  /// Refuses an order in which something other than the branches of one If or SwitchCase
  /// block stands between two of them: the block runs its branches in its own step.
  void checkBranchOrder() const;
  std::string readStoreName() const;
  /// Takes ownership of a node and enters it in the indexes.
  AbstractDSMElimNode* adopt(std::unique_ptr<AbstractDSMElimNode> node);
  /// Throws std::invalid_argument naming argument 1 and the group, then `why`.
  [[noreturn]] void refuse(const std::string& why) const;

  /// Where a branch stands: its If or SwitchCase block and the output that chooses it.
  struct BranchPlace {
    qor::Component* control = nullptr;
    int output = -1;
  };
  /// The place of a branch node; one without control block for any other node.
  BranchPlace placeOf(const AbstractDSMElimNode* branch) const;
  /// Enters `branch` at `place` among the branches of its control block.
  void notePlace(AbstractDSMElimNode* branch, BranchPlace place);
  /// True when `a` and `b` are two branches on one output of one block: both run, in order.
  bool onOneOutput(const AbstractDSMElimNode* a, const AbstractDSMElimNode* b) const;
  /// The If or SwitchCase block whose output reaches the action input of `branch`.
  qor::Component* controlBlockOf(const AbstractDSMElimNode* branch) const;
  /// The instance of the first action subsystem that output `i` of `control` reaches, or null.
  qor::Component* actionBranchOn(const qor::Component* control, int i) const;
  /// The branch of `members` (branches on one output, in the order of their block's outputs
  /// met) whose end carries the value that the output leaves: the last that writes `element`,
  /// else the first that holds anything, else the first.
  AbstractDSMElimNode* lastWritingBranch(const DSMNodeList& members, const std::string& element);

  // Blocks (create.cpp)
  /// A new block component of `network` with a free name close to `wanted`.
  qor::Component* newBlock(qor::Network* network, int numIn, int numOut, const std::string& libraryPath,
                           const std::string& wanted);
  /// A parameter of the memory block; throws when the group has none.
  std::string memoryParam(const char* name) const;

  // Merges (merges.cpp)
  AbstractDSMElimNode* addHoldingBranch(AbstractDSMElimNode* branch, qor::Component* control, int output,
                                        bool isIf, bool lastIsDefault);
  /// The port that carries the value of a write, Merge, Delay, Bus Selector or Bus Creator.
  static qor::Port* valuePortOf(AbstractDSMElimNode* node);

  // Routing (routing.cpp)
  void routeUp(qor::Port*& src, const qor::Network* common, const std::vector<qor::Component*>& chain,
               bool created);
  void routeDown(qor::Port*& src, const qor::Network* common, const std::vector<qor::Component*>& chain);

  // Finalisation (finalize.cpp)
  void finalizeReads();
  void removeWrites();
  void replaceReadByConstant(AbstractDSMElimNode* read);
  void routeGlobalRead(AbstractDSMElimNode* read);
  /// Adds an input or output port named close to the store's name to `network` and to its
  /// instance.
  qor::Port* addStorePort(qor::Network* network, bool input);

  /// A line of command text, appended to the request's lines.
  void emit(std::string_view text);
  /// Builds one command line operand by operand (lines.cpp).
  class LineBuilder;
  /// A new line calling `call`, built in `lineBuffer_`.
  LineBuilder line(std::string_view call);
  /// The line that adds a block of `library` at `path`, or where `c` stands.
  void emitAddBlock(const char* library, const std::string& path);
  void emitAddBlock(const char* library, const qor::Component* c);
  /// The line that places the block at the path that `a` appends beside the one that `b`
  /// appends; each appends its path to the text it is given.
  template <class PathA, class PathB>
  void emitPlaceBeside(PathA a, PathB b, double distance, const char* direction);
  /// The lines that add a port block of `library` named `name` to `n` beside `neighbour`;
  /// nothing when `n` is null.
  void emitAddPortBlock(const char* library, const qor::Network* n, const std::string& name,
                        const qor::Component* neighbour, const char* direction);
  /// The path texts, appended to `out`.
  void appendComponentPath(std::string& out, const qor::Component* c) const;
  void appendNetworkPath(std::string& out, const qor::Network* n) const;
  void appendPortText(std::string& out, const qor::Port* p) const;
  /// What appends the path of `c`, for the line builder.
  auto pathOf(const qor::Component* c) const {
    return [this, c](std::string& out) { appendComponentPath(out, c); };
  }

  DSMElimState& state_;
  qor::Ctx* ctx_;
  std::vector<std::unique_ptr<AbstractDSMElimNode>> nodes_;
  AbstractDSMElimNode* root_ = nullptr;
  std::string storeName_;
  /// The store's name as it stands in a block or port name, "/" doubled.
  std::string storePathName_;
  qor::Component* memoryComp_ = nullptr;
  double mode_;
  std::vector<std::string> elementNames_;
  std::deque<AbstractDSMElimNode*> readWorklist_;
  bool hasWrites_ = false;
  bool hasReads_ = false;
  bool nothingToDo_ = false;
  bool globalMode_ = false;
  qor::Network* rootNetwork_ = nullptr;
  std::vector<qor::Component*> isolatedComps_;
  DSMFlatSet<const qor::Component*> createdComps_;
  std::size_t group_;
  bool resolving_;

  // Indexes over `nodes_`, each giving the first node that the scan of `nodes_` would give.
  /// The nodes of network instances and of the top network (null), the components of scopes.
  DSMFlatTable<const qor::Component*, AbstractDSMElimNode*> nodeByComponent_;
  using MergeKey = std::pair<const AbstractDSMElimNode*, DSMNodeList>;
  using SelectorKey = std::pair<const AbstractDSMElimNode*, std::string>;
  struct KeyHash {
    std::size_t operator()(const MergeKey& key) const;
    std::size_t operator()(const SelectorKey& key) const;
  };
  /// Merges by their scope and their inputs in order of address: an input set is the same
  /// whatever order it was given in. Only looked up, never walked.
  std::unordered_map<MergeKey, AbstractDSMElimNode*, KeyHash> mergeByInputs_;
  DSMFlatTable<const AbstractDSMElimNode*, AbstractDSMElimNode*> delayBySource_;
  std::unordered_map<SelectorKey, AbstractDSMElimNode*, KeyHash> selectorBySource_;
  /// Control blocks whose outputs all have a branch by now.
  DSMFlatSet<const qor::Component*> completedControls_;
  DSMFlatTable<const AbstractDSMElimNode*, BranchPlace> placeOfBranch_;
  /// The branch nodes of each control block, in the order they were placed. Node-based, since
  /// the Merges walk a block's list while they place branches of other blocks.
  std::unordered_map<const qor::Component*, DSMNodeList> branchesOfControl_;
  /// Reads or writes that finalisation leaves in place (unmarked ones with the switch at 1).
  bool accessKept_ = false;
  /// Where each command line is built before it leaves, copied to its own length.
  std::string lineBuffer_;
  /// What `commonInstanceOf` climbs with, and the components of a Merge's inputs.
  mutable std::vector<qor::Component*> commonList_;
  mutable std::vector<int> commonDepths_;
  std::vector<qor::Component*> mergeComponents_;
  /// The block of the diagram whose path was asked last, and that path.
  mutable double memoHandle_ = std::numeric_limits<double>::quiet_NaN();
  mutable std::string memoPath_;
  /// The chains of a connection across levels, from each end up to the common network.
  std::vector<qor::Component*> upChain_;
  std::vector<qor::Component*> downChain_;
  /// Where an operand made of pieces is put together, and the text of a distance.
  std::string operandBuffer_;
  std::string gapBuffer_;
};

}  // namespace kr_qor

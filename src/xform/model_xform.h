// The base of the refactorings that work on one QOR context: the traversal of its network
// hierarchy with the hooks that refactorings override, the exclusion set, the parameter
// caches, and the recording of changes as engine commands or as "m2mObj." command lines.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <stack>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/block_type.h"
#include "engine/engine_commands.h"
#include "support/export.h"
#include "support/free_names.h"
#include "xform/block_param.h"

class KRBlock;
namespace qor {
class Component;
class Ctx;
class Network;
class NetworkInstComp;
class Port;
}  // namespace qor

/// Passed through a traversal to its hooks; only forwarded.
enum XFORM_PHASE : int { XFORM_PHASE_ANALYSIS = 0 };

/// The output form of a refactoring: exactly 1 records engine commands; every other value
/// records "m2mObj." command lines.
enum RefactoringOpts : int { REFACTOR_NUMORA_CMDS = 0, REFACTOR_ENGINE_CMDS = 1 };

namespace kr_qor {

/// The full path of the system that holds `c`: the full path of the block of its network's
/// first instance ("/" doubled inside every name); when that instance has no block, "/" and
/// each instance's name from the outermost in. Empty text in a top network.
KRQOR_EXPORT std::string getCompFullPath(const qor::Component* c);

/// A name of `p` that no other port shares: the system path of its owner, then "/", the
/// port's name and "/0" for a network port, or "/", the owner's name, "/" and the index.
KRQOR_EXPORT std::string getPortFullName(const qor::Port* p);

/// Base of the refactorings of one context. It owns its engine commands, its command lines
/// and its parameter caches; it owns no QOR or host object. A refactoring object serves one
/// request (a compile-time driver keeps one for all systems of a diagram) on one thread.
///
/// Every command-text line goes through `kr_qor::quoted`, and every new block or port name of
/// the text form through `freeName`: a name or value from the model never ends an operand,
/// and a new name never addresses a block that exists.
class KRQOR_EXPORT ModelXform {
 public:
  using Commands = std::vector<std::unique_ptr<krQorToEngine::Command>>;
  /// A system port pair left unused by `disconnectPorts`: (network, (network port, instance
  /// port)).
  using OrphanEntry = std::pair<qor::Network*, std::pair<qor::Port*, qor::Port*>>;
  /// For one instance, the port through which a source is available there.
  using InstancePortMap = std::map<qor::Component*, qor::Port*>;

  /// No context: empty paths.
  ModelXform();
  /// Keeps `ctx` (not owned, may be null); both paths become its name. Output form 0, parent
  /// system handle -1.0, labels from 0, everything else empty.
  explicit ModelXform(qor::Ctx* ctx);
  ModelXform(const ModelXform&) = delete;
  ModelXform& operator=(const ModelXform&) = delete;

  // ---- Traversal and its hooks

  /// Called once per network after its block components; empty here.
  virtual void postTraversalProcessing(qor::Network* ntw);
  /// Enters an instance: here, `networkTraversal` of its reference network.
  virtual void walkIntoNtwInstComp(qor::NetworkInstComp* nic, XFORM_PHASE phase, bool skipLinked);
  /// Analyses one component that stands for a block; empty here.
  virtual void blockAnalysis(qor::Component* c);
  /// Makes the changes once the analysis is done; empty here.
  virtual void modelRefactoring();
  /// Declared after the hooks, so that it takes the last places of the table of virtual
  /// operations, where other libraries built against this class expect it.
  virtual ~ModelXform();

  /// Analyses the block components of `ntw` in network order, then calls
  /// `postTraversalProcessing`, then enters its instances in order, depth first (linked ones
  /// not when `skipLinked`; context references never). The current path is extended by "/" and
  /// each instance's name while it is entered, and is back as it was afterwards.
  void networkTraversal(qor::Network* ntw, XFORM_PHASE phase, bool skipLinked);

  // ---- State

  qor::Ctx* getCtx() const { return ctx_; }
  const std::string& getCurrentPath() const { return currentPath_; }
  const std::string& getModelName() const { return modelName_; }
  int getOutputForm() const { return outputForm_; }
  /// True when changes are recorded as engine commands (output form exactly 1).
  bool isEngineForm() const { return outputForm_ == REFACTOR_ENGINE_CMDS; }

  /// True, with the reason given to `analysisInfo`, when `block`, the block of `c`, is masked
  /// or, in the engine form, under a variant condition: blocks under different conditions
  /// cannot become one.
  bool isMaskedOrConditional(const qor::Component* c, const KRBlock* block) const;

  /// True when the handle of `c` is in the exclusion set (exact comparison).
  bool isExcluded(const qor::Component* c) const;
  /// Replaces the exclusion set.
  void setExclusionSet(std::set<double> handles) { exclusionSet_ = std::move(handles); }

  /// The engine commands in the order recorded; the caller may take them.
  Commands& getEngineCmds() { return engineCmds_; }
  /// The command lines in the order recorded.
  std::vector<std::string>& getNumoraCmds() { return numoraCmds_; }
  void clearNumoraCmds() { numoraCmds_.clear(); }

  /// The system path of `c`, kept in its "BlockPath" property after the first call: the
  /// model name in the top network, else `getCompFullPath`, preceded by the model name when
  /// the instance has no block.
  std::string getCompPath(qor::Component* c);

  // ---- Block parameters

  /// A dialog parameter of `c`'s block from its cache, made on first use: the first value
  /// (-1 for a numeric name the block lacks, empty text for a text name).
  int getCompEnumParam(qor::Component* c, std::string_view name);
  std::string getCompStrParam(qor::Component* c, std::string_view name);
  /// The cache of `c`, made on first use; never null.
  KRBlockParam& getCompParams(qor::Component* c);

  // ---- Free names

  /// A name that the system of `ntw` does not hold yet, now taken there: `wanted` when free,
  /// else its closing number counted upward (or the smallest free number appended). The
  /// system's names are gathered on first use: the network's components and ports and the
  /// blocks of the diagram system that the network stands for. Names are in path form.
  std::string freeName(qor::Network* ntw, std::string_view wanted);
  /// `freeName(ntw, stem + getRandomNumberInString())`: a random ending that does not collide.
  std::string randomFreeName(qor::Network* ntw, std::string_view stem);

  // ---- Labels and engine commands

  /// The label of `c`, bound by a `LabelCommand` when first given.
  int getLabel(qor::Component* c);
  /// (block label, port number) of `p`. A port that stands for a port block (a port of an
  /// Inport or Outport component, or any network port) is labelled on its own, port number 0:
  /// by the block's handle when the port-block map has one, else by the block's path.
  std::pair<int, int> getLabel(qor::Port* p);
  /// Labels the new component `c` and records `InsertBlock` into the system of `c`'s network.
  void createInsertBlockEngineCmd(qor::Component* c, const std::string& libPath, bool hasPriority,
                                  int priority);
  void createRemoveBlockCmd(qor::Component* c);
  /// `ConnectPorts` (connect true) or `DisconnectPorts`.
  void createRewiringCmd(qor::Port* src, qor::Port* dst, bool connect);
  void createSetEnumParamCmd(qor::Component* c, int paramIndex, int value);
  void createSetStrParamCmd(qor::Component* c, int paramIndex, const std::string& value);
  void createSigPropsCopyCmd(qor::Port* from, qor::Port* to);
  /// Recorded in either output form.
  void createPortReplacementRecord(qor::Port* oldPort, qor::Port* newPort, bool flag);
  void createBlkReplacementRecord(qor::Component* oldComp, qor::Component* newComp);

  // ---- Command lines (each appended to the command lines)

  void createRemoveBlockNumoraCmd(qor::Component* c);
  /// For the port block that network port `p` stands for.
  void createRemoveBlockNumoraCmd(qor::Port* p);
  void createInsertBlockNumoraCmd(qor::Component* c, bool hasPriority, int priority);
  void createInsertPortNumoraCmd(qor::Port* p, const std::string& libPath);
  void createSetParamNumoraCmd(qor::Component* c, const std::string& name, const std::string& value);
  void createTraceabilityCmd(qor::Component* a, qor::Component* b);
  /// Places `c` by the block of path `refPath`.
  void createPosRefNumoraCmd(qor::Component* c, const std::string& refPath, const std::string& position);
  void createPosRefNumoraCmd(qor::Component* a, qor::Component* b, const std::string& position);
  void createPosRefNumoraCmd(qor::Port* a, qor::Port* b, const std::string& position);
  /// An addLine (add true) or deleteLine line from `src` to `dst`, in the system of `src`.
  void createRewiringNumoraCmd(qor::Port* src, qor::Port* dst, bool add);

  // ---- Edit operations (QOR changed where something is made; recorded in the output form)

  /// A new block component of `libPath` with `nIn` inputs and `nOut` outputs in `ntw`, source
  /// -1.0. In text form `name` is first made free in the system (and updated to the name
  /// used); in engine form it is used as given, the engine resolving a clash. Never null.
  qor::Component* insertBlkComp(qor::Network* ntw, std::string& name, const std::string& libPath, int nIn,
                                int nOut, bool hasPriority, int priority);
  /// Records the removal of `c`'s block; `c` stays in its network, its signals untouched.
  void removeBlkComp(qor::Component* c);
  /// Sets a parameter by index (engine form) or by its name from `getParamNameByIndex`.
  void setStrParam(qor::Component* c, InternalBlockTypeEnum type, int index, const std::string& value);
  void setEnumParam(qor::Component* c, InternalBlockTypeEnum type, int index, int value);
  /// Sets a parameter by name; text form only, nothing in engine form.
  void setStrParam(qor::Component* c, const std::string& name, const std::string& value);
  void setEnumParam(qor::Component* c, const std::string& name, int value);

  // ---- Port blocks

  /// Enters, for each port of `ntw` (inputs first), the Inport or Outport block it stands
  /// for, or null; an existing entry stays.
  void buildPort2BlkMap(qor::Network* ntw);
  const std::map<qor::Port*, KRBlock*>& getPort2BlkMap() const { return port2Blk_; }

  // ---- Connections across subsystem boundaries

  /// Connects `src` to `dst`, through new ports of the subsystems between them when they lie
  /// in different networks. A new port takes the name of the reference port of its network
  /// (`getRefPortInNetwork`), followed by `suffix`, made free in its system; without one it
  /// is named "Out" or "In" followed by the suffix. Ports made for a source are reused by
  /// later connections from it.
  void connectPorts(qor::Port* src, qor::Port* dst, const std::string& suffix,
                    const std::vector<qor::Port*>& refPorts);
  /// Carries `src` out through the instances of `chain` (innermost on top); returns the
  /// outermost new instance output.
  qor::Port* wireFromSrcThroughSS(qor::Port* src, std::stack<qor::NetworkInstComp*>& chain,
                                  InstancePortMap& cache, const std::string& suffix,
                                  const std::vector<qor::Port*>& refPorts);
  /// Carries a signal into the instances of `chain` (outermost on top) down to `dst`; returns
  /// the outermost new instance input.
  qor::Port* wireToDstThroughSS(qor::Port* dst, std::stack<qor::NetworkInstComp*>& chain,
                                InstancePortMap& cache, const std::string& suffix,
                                const std::vector<qor::Port*>& refPorts);
  /// The reference port for a new port of `ntw`: the first listed port in `ntw` when it is a
  /// network port; for a component port, the output of `ntw` that the first later listed port
  /// of `ntw`'s instance names by its index. Null when the list has none.
  qor::Port* getRefPortInNetwork(qor::Network* ntw, const std::vector<qor::Port*>& refPorts) const;
  /// Adds (instance, port) to the ports made for `src`; an existing entry stays.
  void cacheSamePort(qor::Port* src, qor::Component* instance, qor::Port* port);
  /// Forgets every port made for a source; to be called when a refactoring ends, since those
  /// ports may be removed afterwards.
  void clearSamePortCache();
  /// Forgets what belongs to the system just refactored: port blocks, component and port
  /// labels, parameter caches, the ports made for sources and the gathered system names. The
  /// label counter goes on, so labels stay unique for the object's life. A refactoring calls
  /// it when its run ends, since the context's ports and components may be gone afterwards.
  void clearSystemState();
  const std::map<qor::Port*, InstancePortMap>& getSamePortCache() const { return samePortCache_; }

  /// Disconnects `rcv` from its signal and, while that leaves a system port without use,
  /// disconnects it too, up to `stop`; the unused system ports are listed, deepest first.
  void disconnectPorts(qor::Port* stop, qor::Port* rcv);
  /// Deletes one unused system port pair (its port block, in text form).
  void removeSystemPorts(const OrphanEntry& entry);
  const std::vector<OrphanEntry>& getOrphanedSystemPorts() const { return orphanedSysPorts_; }
  void clearOrphanedSystemPorts() { orphanedSysPorts_.clear(); }
  /// Moves every receiver of `oldPort`'s signal to `newPort`: the same signal is then driven by
  /// `newPort`. Recorded as a disconnection and a connection per receiver, then a port
  /// replacement.
  void redirectToSrcPort(qor::Port* oldPort, qor::Port* newPort);

 protected:
  /// Records `command`: echoed under the debug hook, then appended.
  void record(std::unique_ptr<krQorToEngine::Command> command, const std::string& echo);
  /// Records the `LabelCommand` that binds label `id` to the block of `path`.
  void bindLabelToPath(int id, const std::string& path);
  /// Records the `LabelCommand` that binds label `id` to the block of `handle`, echoed as `echo`.
  void bindLabelToHandle(int id, double handle, const std::string& echo);
  /// Appends one command line.
  void addLine(std::string line) { numoraCmds_.push_back(std::move(line)); }
  /// The names of the system of `ntw`, gathered on first use.
  FreeNames& systemNames(qor::Network* ntw);

  qor::Ctx* ctx_ = nullptr;
  std::string currentPath_;
  std::string modelName_;
  int outputForm_ = REFACTOR_NUMORA_CMDS;
  std::unordered_map<qor::Component*, KRBlockParam> paramCache_;
  double parentSystemHandle_ = -1.0;
  std::set<double> exclusionSet_;
  int nextLabel_ = 0;
  /// Looked up on nearly every engine command, never walked in an order that shows.
  std::unordered_map<qor::Component*, int> compLabels_;
  std::unordered_map<qor::Port*, int> portLabels_;
  std::map<qor::Port*, KRBlock*> port2Blk_;
  std::vector<OrphanEntry> orphanedSysPorts_;
  Commands engineCmds_;
  std::vector<std::string> numoraCmds_;
  std::map<qor::Port*, InstancePortMap> samePortCache_;
  /// The names of each system that a name was made free in, by network.
  std::map<qor::Network*, FreeNames> systemNames_;
};

}  // namespace kr_qor

// The creator's implementation object: the contexts it built or adopted, the map from diagram
// blocks to the QOR elements made for them, the observers that keep both in step with later
// changes, the creation options with the traversal strategy chosen from them, and the block
// handler through which removed blocks leave the map.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "creator/handler.h"
#include "creator/options.h"
#include "creator/qor_creator.h"
#include "ir/observer.h"
#include "support/export.h"

class KRBlock;
class KRRootBD;
class krGraph;
namespace qor {
class Component;
class Ctx;
class Port;
}  // namespace qor

namespace kr_qor {

class TraversalStrategy;
class qor_visitor;

namespace detail {
class qor_creator_helper;
}

/// What the creator made for one block: either a component (`comp` set, ports null) or the
/// ports of a port-like block (`comp` null). `port` lies in the block's own network,
/// `outerPort` on the network instance that encloses it; `direction` says on which side of
/// that instance `outerPort` lies.
struct BlockEntry {
  /// The values of `direction`: Outport blocks give the output side, all other blocks the input side.
  static constexpr std::int32_t kInputSide = 0;
  static constexpr std::int32_t kOutputSide = 1;

  qor::Port* port = nullptr;
  qor::Port* outerPort = nullptr;
  qor::Component* comp = nullptr;
  std::int32_t direction = kInputSide;
};

/// The implementation of the creator. All operations but the destructor are shared with the
/// scripting class's implementation, which derives from this class; calls between them go
/// through the virtual table.
///
/// Lifetime rules that the class relies on:
/// - contexts belong to the registry (`qor::QorGlobalCtx`); the creator lists and observes
///   them but never destroys one except to undo a failed build;
/// - every element that an entry of the block map names is observed; when the IR is about to
///   destroy it, its observer destroys itself and takes the entry with it, so the map never
///   hands out a destroyed element;
/// - blocks are known by their handles, which the host never gives twice: the blocks of a
///   closed diagram go without an event and leave their entries behind, and a later block
///   that takes a closed one's place in memory must not find them.
class KRQOR_EXPORT qor_creator::Impl {
 public:
  /// The observers of the creator: of a listed context, or of the element of a mapped block.
  class observer : public qor::Observer {
   public:
    ~observer() override;
    /// The IR replaced the subject by `newSubject`, which this observer now follows.
    void subjectMoved(qor::Subject* newSubject) override = 0;
    /// The subject is about to be destroyed: the observer leaves the owner's list and destroys
    /// itself, taking with it what it keeps in step (see the subclasses).
    void willBeDeleted(qor::Subject* subject) override;
    /// 0 for a list observer, 1 for a map observer.
    virtual int type() const = 0;
    /// Forget what the destructor would otherwise clean up in the owner.
    virtual void releaseSubject() = 0;
    virtual bool handleDestroyEvent(const KRRootBD* diagram);

   protected:
    explicit observer(Impl* owner) : owner_(owner) {}
    friend class Impl;

    Impl* owner_;
    /// The node of the owner's observer list that holds this observer.
    std::list<std::unique_ptr<observer>>::iterator position_;
  };

  /// Follows one context of the context list.
  class list_observer : public observer {
   public:
    /// Starts observing `ctx` and puts it at the front of the owner's context list.
    list_observer(Impl* owner, qor::Ctx* ctx);
    /// Takes the context out of the list unless released.
    ~list_observer() override;
    void subjectMoved(qor::Subject* newSubject) override;
    int type() const override { return 0; }
    void releaseSubject() override { owning_ = false; }

   private:
    std::list<qor::Ctx*>::iterator node_;
    bool owning_ = true;
  };

  /// Follows the element made for one block.
  class map_observer : public observer {
   public:
    /// Starts observing `owner->getSubject(block)`.
    map_observer(Impl* owner, const KRBlock* block);
    /// Erases the block's entries in the block map and the observer map unless released.
    ~map_observer() override;
    /// The entry's `comp` (or, when it has none, its `port`) becomes `newSubject`.
    void subjectMoved(qor::Subject* newSubject) override;
    int type() const override { return 1; }
    void releaseSubject() override { released_ = true; }

   private:
    /// The handle of the block; the block itself may be gone.
    double block_;
    bool released_ = false;
  };

  /// Receives the block-removed event (kind 1) for the owner: an observed block leaves the
  /// block map and the observer map.
  class block_handler : public qor_base_handler {
   public:
    explicit block_handler(Impl* owner);
    ~block_handler() override;
    bool use_cpp() override { return true; }
    void accept(qor_visitor& visitor) override;
    /// Drops the observer and the entries of `block`; a block that is not observed is ignored.
    void deleteBlk(const KRBlock* block);
    Impl* owner() const { return owner_; }

   private:
    Impl* owner_;
  };

  /// Whether `insertCtx` looks for the context in the list first.
  enum DoSearch { NoSearch = 0, Search = 1 };

  /// Both maps are keyed by the block's handle (`KRBlock::getHandle`).
  using BlockMap = std::unordered_map<double, BlockEntry>;
  using ObserverList = std::list<std::unique_ptr<observer>>;
  using ObserverMap = std::unordered_map<double, ObserverList::iterator>;

  /// Default options, graphical sources; the block handler is registered.
  Impl();
  /// Stops observing, unregisters the block handler; the contexts stay in the registry.
  virtual ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  /// The context of the root diagram or subsystem block that `handle` names; throws
  /// "HandleIsNotABlockDiagramOrSubsystem" for any other handle.
  virtual void create(double handle);
  /// Refreshes types and rates of the context of a root diagram; false when the handle names
  /// no root diagram or the diagram has no context.
  virtual bool update(double handle);
  /// Builds the context of a root diagram, or selects the existing one of its name (reporting
  /// "QorContextAlreadyExists"). Throws "RequireCphaseCompBlocks" for an uncompiled diagram
  /// unless the options ask for graphical sources in context.
  virtual void create(const KRRootBD* diagram);
  /// Builds the context of a subsystem anew; throws "RequireCphaseCompBlocks" as for a root
  /// diagram.
  virtual void create(KRBlock* subsystem);
  /// Builds a context named `ctxName` from `graph`; on failure the context is removed again,
  /// the block map holds nothing of it, and the failure passes on.
  virtual void createCore(const krGraph* graph, const std::string& ctxName, const std::string& networkName,
                          double handle, const KRRootBD* diagram);
  virtual qor::Ctx* getCurrentCtx() const;
  virtual qor::Ctx* getNamedCtx(const std::string& name) const;
  /// The component of `block` (for a port block, the owner of its port); throws
  /// "NoSuchBlockFound" or "ElementIsNotABlock".
  virtual qor::Component* getComponentForBlock(const KRBlock* block);
  /// Marks the element of a block that the creation inserted and starts observing it; throws
  /// "NoSuchBlockFound" or "MapInsertionFailed".
  virtual void insertBlk(const KRBlock* block);
  /// Stops observing everything and empties the context list, the block map and the observer
  /// map; the contexts stay in the registry.
  virtual void clearCtx();
  /// Removes the buffer components of the listed contexts that only pass a signal on; throws
  /// "SignalWithMultipleDrivers", leaving the network where it was found unchanged.
  virtual void kill_redundant_buffer_comps();
  /// Stops observing blocks and empties the block map and the observer map; the context list
  /// and its observers stay.
  virtual void clearComponentMap();
  /// The element to observe for a block: its component, else its port, else the enclosing
  /// instance's port; null when the block has no entry.
  virtual qor::Subject* getSubject(const KRBlock* block);
  /// Makes `ctx` current: moves a listed one to the front (with `Search`), or lists it anew.
  virtual void insertCtx(qor::Ctx* ctx, DoSearch search);

  /// Copies the options and chooses the traversal strategy from their source API.
  void setCreatorCtx(const Context& options);
  const Context& getCreatorCtx() const { return options_; }
  /// Replaces the traversal strategy, keeping the options; for callers with a strategy of
  /// their own. `strategy` must not be null.
  void setStrategy(std::unique_ptr<TraversalStrategy> strategy);

  const BlockMap& blockMap() const { return *blockMap_; }
  const ObserverMap& observerMap() const { return *observerMap_; }
  const std::list<qor::Ctx*>& contextList() const { return contexts_; }
  const ObserverList& observerList() const { return observers_; }
  const TraversalStrategy& strategy() const { return *strategy_; }

 private:
  friend class detail::qor_creator_helper;

  /// Drops the observer of `block` and both of its entries; nothing when it is not observed.
  void dropObserved(const KRBlock* block);
  /// Undoes what a failed build made: its context and the entries it entered.
  void undoFailedBuild(qor::Ctx* ctx, const std::string& ctxName, const std::vector<const KRBlock*>& entered);

  std::list<qor::Ctx*> contexts_;
  ObserverList observers_;
  std::unique_ptr<BlockMap> blockMap_;
  std::unique_ptr<ObserverMap> observerMap_;
  Context options_;
  std::unique_ptr<TraversalStrategy> strategy_;
  block_handler handler_;
};

}  // namespace kr_qor

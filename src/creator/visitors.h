// The visitors that carry an event's data to the handlers of a dispatch: the general visit for
// scripting handlers and the one for a creator's block handler.
#pragma once

#include "creator/creator_impl.h"
#include "creator/handler.h"

class KRBlock;
class KRRootBD;

namespace kr_qor {

/// The abstract visitor: a handler's `accept` calls the overload for its kind.
class qor_visitor {
 public:
  qor_visitor() = default;
  qor_visitor(const qor_visitor&) = delete;
  qor_visitor& operator=(const qor_visitor&) = delete;

  virtual void visit(qor_base_handler& handler) = 0;
  virtual void visit(qor_creator::Impl::block_handler& handler) = 0;
  virtual ~qor_visitor();
};

/// A compiled-diagram event (kinds 0 and 3) of the model `root`: a native handler gets its
/// `invoke`, a scripting handler has its object's "invoke" called with the model's handle.
/// Block handlers ignore it.
class qorBlockSortingVisitor : public qor_visitor {
 public:
  explicit qorBlockSortingVisitor(KRRootBD* root) : root_(root) {}
  void visit(qor_base_handler& handler) override;
  void visit(qor_creator::Impl::block_handler& handler) override;

 private:
  KRRootBD* root_;
};

/// A block removed from `root` (kind 1): each creator's block handler drops the block; scripting
/// handlers get nothing.
class qorBlockRemoveVisitor : public qor_visitor {
 public:
  qorBlockRemoveVisitor(KRRootBD* root, KRBlock* block) : root_(root), block_(block) {}
  void visit(qor_base_handler& handler) override;
  void visit(qor_creator::Impl::block_handler& handler) override;

  KRRootBD* root() const { return root_; }
  KRBlock* block() const { return block_; }

 private:
  KRRootBD* root_;
  KRBlock* block_;
};

}  // namespace kr_qor

// The event visitors, and the scripting handler's side of the double dispatch.
#include "creator/visitors.h"

#include "engine/diagram.h"

namespace kr_qor {

qor_visitor::~qor_visitor() = default;

void qor_handler::accept(qor_visitor& visitor) {
  visitor.visit(static_cast<qor_base_handler&>(*this));
}

void qorBlockSortingVisitor::visit(qor_base_handler& handler) {
  if (handler.use_cpp())
    handler.invoke(root_);
  else
    handler.callScriptInvoke(root_->getHandle());
}

void qorBlockSortingVisitor::visit(qor_creator::Impl::block_handler& /*handler*/) {}

void qorBlockRemoveVisitor::visit(qor_base_handler& /*handler*/) {}

void qorBlockRemoveVisitor::visit(qor_creator::Impl::block_handler& handler) {
  handler.deleteBlk(block_);
}

}  // namespace kr_qor

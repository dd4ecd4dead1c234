// The creator's public face: builds the QOR context of a block diagram or of one subsystem and
// answers which QOR element stands for a block. All work is done by the implementation object
// it owns (creator/creator_impl.h).
#pragma once

#include <memory>
#include <string>

#include "support/export.h"

class KRBlock;
class KRRootBD;
namespace qor {
class Component;
class Ctx;
}  // namespace qor

namespace kr_qor {

class Context;

/// The creator facade. It owns one implementation object and remembers whether it has been
/// used; options can be changed with `init` only before the first `create` or `update`.
class KRQOR_EXPORT qor_creator {
 public:
  class Impl;

  /// A creator with default options (graphical sources).
  qor_creator();
  /// Adopts `impl`, which must not be null; the facade owns it from now on.
  explicit qor_creator(Impl* impl);
  /// Adopts `impl` and applies `options` to it. When applying fails, `impl` is deleted and the
  /// failure passes on.
  qor_creator(const Context& options, Impl* impl);
  virtual ~qor_creator();
  qor_creator(const qor_creator&) = delete;
  qor_creator& operator=(const qor_creator&) = delete;

  /// Builds (or, for a root diagram whose context exists, selects again) the context of the
  /// root diagram or subsystem block that `handle` names. Throws the creator's diagnostics as
  /// krsv::IException.
  virtual void create(double handle);
  /// Refreshes types and rates of the context of the diagram that `handle` names; false when
  /// there is no such diagram or context.
  virtual bool update(double handle);
  virtual void create(KRRootBD* diagram);
  virtual void create(KRBlock* subsystem);
  /// The current context (the one built or selected last), or null.
  virtual qor::Ctx* getCurrentCtx() const;
  /// The context of that name in the process-wide registry, whoever built it; null when none.
  virtual qor::Ctx* getNamedCtx(const std::string& name) const;
  /// The component made for `block`; throws "NoSuchBlockFound" or "ElementIsNotABlock".
  virtual qor::Component* getComponentForBlock(KRBlock* block);
  /// The creation options held by the implementation.
  virtual const Context* getCreatorCtx() const;

  /// Applies `options` (copied). Throws "CreatorIsAlreadyInitialized" once the facade has been
  /// used for a `create` or `update`, even one that failed; the options are then unchanged.
  void init(const Context* options);

  /// The implementation object (never null).
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
  bool used_ = false;
};

}  // namespace kr_qor

// The native object of a scripting "Creator": a handler and a creator in one, so that a
// subscribed "Creator" builds the QOR context of every model whose event it receives.
#pragma once

#include <cstdint>

#include "creator/creator_impl.h"
#include "creator/handler.h"
#include "creator/qor_creator.h"

namespace kr_qor::NHOS {

/// A scripting handler whose object's "invoke" builds a context, and the creator facade that
/// builds it. Destruction takes down the facade first (its implementation and block handler
/// go), then the handler part, which leaves the registry when it is registered.
class creator : public qor_handler, public qor_creator {
 public:
  class Impl;

  /// A creator with default options (graphical sources), subscribed to nothing yet.
  explicit creator(std::uint32_t eventKind = event::PostBlockSortingModel);
  ~creator() override;

  /// Removes the buffer components of the listed contexts that only pass a signal on; passes
  /// on "SignalWithMultipleDrivers".
  void killRedundantBufferComps();
  /// Hands the current context (possibly null) to model generation, which reports its failures
  /// in its closing line and throws nothing.
  void generateModel();
  /// Empties the block map; the context list stays.
  void clearComponentMap();
};

/// The implementation object of a scripting creator; it works as every creator's does.
class creator::Impl : public qor_creator::Impl {
 public:
  Impl() = default;
  ~Impl() override;
};

}  // namespace kr_qor::NHOS

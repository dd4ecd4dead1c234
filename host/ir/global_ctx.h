// The process-wide registry of contexts, in which contexts are created, found and removed by name.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ir/ctx.h"

namespace krhost::testing {
class IrTamper;
}

namespace qor {

/// Owns every context of the process, one per name.
class QorGlobalCtx {
 public:
  QorGlobalCtx(const QorGlobalCtx&) = delete;
  QorGlobalCtx& operator=(const QorGlobalCtx&) = delete;

  /// A new, empty context named `name` (no networks, no top network). A context of that name
  /// is removed first, as `removeCtx` does. Only the arguments (name, 0, 1) are accepted;
  /// others give null and change nothing.
  Ctx* createCtx(const std::string& name, int reserved, int replace);
  /// The context of that name, or null.
  Ctx* findCtx(const std::string& name) const;
  /// Removes and destroys the context of that name, telling the observers of it and of its
  /// contents first (see `Ctx`); no context of that name: nothing happens. While the observers
  /// are told, the registry no longer holds the context.
  void removeCtx(const std::string& name);

 private:
  friend class QorIxtDriver;
  friend class krhost::testing::IrTamper;

  QorGlobalCtx() = default;
  ~QorGlobalCtx();
  void removeAll();

  std::map<std::string, std::unique_ptr<Ctx>> contexts_;
};

/// The way to the registry.
class QorIxtDriver {
 public:
  /// The process-wide registry; never null.
  static QorGlobalCtx* getQorGlobalCtx();
};

}  // namespace qor

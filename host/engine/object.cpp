// Handles: the registry from handle to live object, and the counter that never gives a handle
// out twice.

#include <cmath>
#include <vector>

#include "engine/object.h"

namespace {

/// Handles carry a fraction so that code which truncates them to integers fails visibly.
constexpr double kHandleFraction = 0.0001220703125;

/// The object of handle n + kHandleFraction stands at position n; a destroyed object leaves a
/// null behind. Handles are never given out twice (the table is never reset), so a handle held
/// across a reset of the stand-in names nothing.
std::vector<KorvelObject*>& registry() {
  // Never destroyed: objects that static storage owns unregister themselves at exit.
  static auto& objects = *new std::vector<KorvelObject*>{nullptr};
  return objects;
}

double nextHandle() {
  return static_cast<double>(registry().size()) + kHandleFraction;
}

std::size_t positionOf(double handle) {
  return static_cast<std::size_t>(handle);
}

}  // namespace

KorvelObject::KorvelObject(int kind) : handle_(nextHandle()), kind_(kind) {
  registry().push_back(this);
}

KorvelObject::~KorvelObject() {
  registry()[positionOf(handle_)] = nullptr;
}

namespace KRGraphicalClasses::KRBlockDiagramAPI::Utility {

KorvelObject* Handle2KorvelObject(double handle) {
  if (!(handle >= 1.0) || !(handle < static_cast<double>(registry().size()))) return nullptr;
  const std::size_t position = positionOf(handle);
  if (handle != static_cast<double>(position) + kHandleFraction) return nullptr;
  return registry()[position];
}

}  // namespace KRGraphicalClasses::KRBlockDiagramAPI::Utility

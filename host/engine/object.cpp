// Handles: the registry from handle to live object, and the counter that never gives a handle
// out twice.

#include <cmath>
#include <unordered_map>

#include "engine/object.h"

namespace {

std::unordered_map<double, KorvelObject*>& registry() {
  // Never destroyed: objects that static storage owns unregister themselves at exit.
  static auto& objects = *new std::unordered_map<double, KorvelObject*>;
  return objects;
}

/// Handles carry a fraction so that code which truncates them to integers fails visibly. The
/// counter is never reset, so a handle held across a reset of the stand-in names nothing.
double nextHandle() {
  static double counter = 0.0;
  counter += 1.0;
  return counter + 0.0001220703125;
}

}  // namespace

KorvelObject::KorvelObject(int kind) : handle_(nextHandle()), kind_(kind) {
  registry()[handle_] = this;
}

KorvelObject::~KorvelObject() {
  registry().erase(handle_);
}

namespace KRGraphicalClasses::KRBlockDiagramAPI::Utility {

KorvelObject* Handle2KorvelObject(double handle) {
  if (std::isnan(handle)) return nullptr;
  auto it = registry().find(handle);
  return it == registry().end() ? nullptr : it->second;
}

}  // namespace KRGraphicalClasses::KRBlockDiagramAPI::Utility

// The interface through which the library reaches an instance of the class-object system.
#pragma once

#include "objects/class_info.h"

namespace nhos {

/// One instance. It holds one native object for each class of its ancestry that the library
/// registered (made by that class's createInstance, possibly null). The interface lives as
/// long as the instance: until the last array that holds it is destroyed. A deleted instance,
/// and one whose classes a reset removed, has no native objects any more.
class HOSObjectInterface {
 public:
  virtual ~HOSObjectInterface() = default;

  /// The native object of the class of that handle, or null when the instance has none of it
  /// (the class is not in its ancestry, or its native object is null).
  virtual void* getNativeObject(HOSClassHandle cls) const = 0;
  /// The same, for the class of that full name ("Korvel.KRQOR.Context").
  virtual void* getNativeObject(const char* fullClassName) const = 0;
  /// The full name of the instance's own class (a script class for a script subclass).
  virtual const char* getClassName() const = 0;
  /// The handle of the instance's own class; null once the class is gone.
  virtual HOSClassHandle getClassHandle() const = 0;
};

}  // namespace nhos

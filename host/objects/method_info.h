// Methods of the class-object system: their signatures, the slots through which arguments
// and results pass, and the method description that the library supplies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arrays/nx.h"
#include "objects/class_info.h"
#include "objects/description.h"
#include "objects/interned.h"

namespace nhos {

/// Who calls a method; the stand-in has one client, HOSGetPublicClient().
struct HOSClient {
  const char* name = "public";
};

/// One argument or result of a method, in the form that its type name gives it (see
/// HOSTypeRepository): `number` for "double scalar", `int32` for "int32 scalar", `uint32` for
/// "uint32 scalar", `logical` for "logical scalar", `text` for "asciiString" (owned by the
/// system, valid during the call), and `array` for every array type and every class (an array
/// of objects). Slots start zeroed.
union HOSSlot {
  nxArray_tag* array;
  const char* text;
  double number;
  std::int32_t int32;
  std::uint32_t uint32;
  bool logical;
};

/// The type names of a method's inputs and outputs, in order. Made with createMethodSignature,
/// owned by whoever made it and destroyed with `delete`.
class HOSMethodSignature {
 public:
  /// A new, empty signature (the caller owns it).
  static HOSMethodSignature* createMethodSignature();

  /// A standard type name or a class name (full, or inside the package of the method's class).
  void addInput(const internal::InternedName& typeName);
  /// The class of that handle.
  void addInput(HOSClassHandle cls);
  void addOutput(const internal::InternedName& typeName);
  void addOutput(HOSClassHandle cls);

  /// One entry: a type name, or the handle of a class (then the name is empty).
  struct Entry {
    internal::InternedName name;
    HOSClassHandle cls;
  };
  const std::vector<Entry>& inputs() const { return inputs_; }
  const std::vector<Entry>& outputs() const { return outputs_; }

 private:
  HOSMethodSignature() = default;
  std::vector<Entry> inputs_;
  std::vector<Entry> outputs_;
};

/// The library's description of one method. The system takes it over at
/// HOSClassDefinition::addMethod and deletes it with its class.
class HOSMethodInfo : public CAllocated {
 public:
  HOSMethodInfo() = default;
  HOSMethodInfo(const HOSMethodInfo&) = delete;
  HOSMethodInfo& operator=(const HOSMethodInfo&) = delete;
  virtual ~HOSMethodInfo() = default;

  /// The method's name; asked once, when it is added.
  virtual const char* getName() const = 0;
  /// The signature, owned by the description; asked at every call. A null signature is taken
  /// as no inputs and no outputs.
  virtual HOSMethodSignature* getSignature() const = 0;
  /// Runs the method. Each argument slot holds the caller's value converted to the type that
  /// the signature names for it; the arrays stay the caller's. `resultCount` holds the number
  /// of results the caller asked for, and the method sets it to the number of result slots it
  /// filled. There are at least as many result slots as the signature has outputs, and at least
  /// one. An array that the method puts into a result slot is the system's from then on. A
  /// constructor finds the object under construction as element 0 of the array in result slot
  /// 0 and need not set a count. To fail, throw (krsv::IException or std::exception).
  virtual void invoke(HOSClient* client, int& resultCount, HOSSlot* results, int argCount, HOSSlot* args) = 0;
  /// A static method is called on its class, with no object; false by default.
  virtual bool isStatic() const { return false; }
  /// An abstract method is one that a script subclass must implement; see AbstractMethodInfo.
  virtual bool isAbstract() const { return false; }
};

/// A method that the class declares and a script subclass implements. Its own invoke is never
/// called: a call reaches the subclass's body, and a class whose abstract methods are not all
/// implemented by a script class cannot be constructed.
class AbstractMethodInfo : public HOSMethodInfo {
 public:
  bool isAbstract() const final { return true; }
};

}  // namespace nhos

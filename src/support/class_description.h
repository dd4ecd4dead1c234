// What every scripting class of the plug-in shares: descriptions allocated zero-filled with the
// C allocator and freed with the host's release routine by their deleting destructors,
// signatures, the native object behind element 0 of an object array, and the registration of a
// class with its package.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>

#include "objects/nhos.h"
#include "services/memory.h"

namespace kr_qor::support {

/// The registration kind with which the plug-in adds its classes.
inline constexpr int kClassRegistrationKind = 2;
/// The attribute code of the plug-in's properties.
inline constexpr int kPropertyAttributes = 3020;

/// Gives a description type `Base` (a class, method or property description of the host) the
/// plug-in's storage: `new` allocates zero-filled with the C allocator and throws
/// groundel::core::except::bad_alloc when that fails; `delete`, which the class-object system
/// applies once it owns the description, runs the virtual destructor and frees with utFree.
template <class Base>
class Described : public Base {
 public:
  using Base::Base;

  static void* operator new(std::size_t size) {
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the host frees descriptions with utFree
    void* memory = std::calloc(1, size);
    if (memory == nullptr) throw groundel::core::except::bad_alloc();
    return memory;
  }
  static void operator delete(void* memory) noexcept { utFree(memory); }
};

/// One type of a signature: a standard type name or a class name, or the handle of a class.
class SignatureType {
 public:
  SignatureType(const char* name) : name_(name) {}        // NOLINT(google-explicit-constructor)
  SignatureType(nhos::HOSClassHandle cls) : cls_(cls) {}  // NOLINT(google-explicit-constructor)

  const char* name() const { return name_; }
  nhos::HOSClassHandle cls() const { return cls_; }

 private:
  const char* name_ = nullptr;
  nhos::HOSClassHandle cls_;
};

/// A new signature with the inputs and outputs in order; names are interned.
std::unique_ptr<nhos::HOSMethodSignature> makeSignature(std::initializer_list<SignatureType> inputs,
                                                        std::initializer_list<SignatureType> outputs);

/// The interface of the object in element 0 of an object array; null for a null or empty array
/// and for an array that holds no objects.
nhos::HOSObjectInterface* objectAt0(const nxArray_tag* array);

/// The native object of class `cls` behind element 0 of `array`; null when there is no object
/// or it has no native object of that class.
template <class Native>
Native* nativeAt0(const nxArray_tag* array, nhos::HOSClassHandle cls) {
  const nhos::HOSObjectInterface* object = objectAt0(array);
  return object == nullptr ? nullptr : static_cast<Native*>(object->getNativeObject(cls));
}

/// The same, naming the class by its full name ("Korvel.KRQOR.Creator").
template <class Native>
Native* nativeAt0(const nxArray_tag* array, const char* fullClassName) {
  const nhos::HOSObjectInterface* object = objectAt0(array);
  return object == nullptr ? nullptr : static_cast<Native*>(object->getNativeObject(fullClassName));
}

/// A method description: its name, the handle of its class (to reach native objects) and the
/// signature it owns. `Base` is nhos::HOSMethodInfo or nhos::AbstractMethodInfo.
template <class Base = nhos::HOSMethodInfo>
class MethodDescription : public Described<Base> {
 public:
  /// `name` must outlive the description (a literal).
  MethodDescription(const char* name, nhos::HOSClassHandle cls,
                    std::unique_ptr<nhos::HOSMethodSignature> signature)
      : name_(name), class_(cls), signature_(std::move(signature)) {}

  const char* getName() const override { return name_; }
  nhos::HOSMethodSignature* getSignature() const override { return signature_.get(); }

 protected:
  nhos::HOSClassHandle classHandle() const { return class_; }
  /// The native object of this class behind the object array in `slot`.
  template <class Native>
  Native* native(const nhos::HOSSlot& slot) const {
    return nativeAt0<Native>(slot.array, class_);
  }

 private:
  const char* name_;
  nhos::HOSClassHandle class_;
  std::unique_ptr<nhos::HOSMethodSignature> signature_;
};

/// A class description whose instances each own a `Native` made with `new Native()` and
/// deleted through `Native*`.
template <class Native>
class NativeClassDescription : public Described<nhos::HOSClassInfo> {
 public:
  void* createInstance() override { return new Native(); }
  void destroyInstance(void* native) override { delete static_cast<Native*>(native); }
  bool isOkToDestroy(void* /*native*/) override { return true; }
};

/// The type of a property or signature entry: the repository's standard type of that name, or,
/// when it holds none, one made by the type factory of the class being defined.
nhos::HOSDataTypePtr typeNamed(const nhos::HOSClassDefinition& definition, const char* typeName);

/// Adds a property bound to a getter and a setter on the native object of the class being
/// defined, with the plug-in's attribute code.
template <class NativePtr, class T>
void addProperty(nhos::HOSClassDefinition& definition, const char* name, const char* typeName,
                 typename nhos::HOSPropCT<NativePtr, T>::Getter get,
                 typename nhos::HOSPropCT<NativePtr, T>::Setter set) {
  using Property = Described<nhos::HOSPropCT<NativePtr, T>>;
  definition.addProperty(new Property(name, typeNamed(definition, typeName), kPropertyAttributes,
                                      definition.getClassHandle(), get, set, nullptr));
}

/// Adds a new description of class `Info` to the package; the package owns it from then on.
template <class Info>
void registerClass(nhos::HOSPackageDefinition& package) {
  package.addClass(new Info(), kClassRegistrationKind);
}

}  // namespace kr_qor::support

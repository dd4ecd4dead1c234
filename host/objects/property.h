// Properties of the class-object system: the property description that the system reads and
// writes, and the host's template that binds a property to a getter and a setter on the
// native object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "arrays/nx.h"
#include "objects/class_info.h"
#include "objects/description.h"
#include "objects/object.h"
#include "objects/types.h"

namespace nhos {

/// The description of one property. The system takes it over at
/// HOSClassDefinition::addProperty and deletes it with its class.
class HOSPropInfo : public CAllocated {
 public:
  HOSPropInfo() = default;
  HOSPropInfo(const HOSPropInfo&) = delete;
  HOSPropInfo& operator=(const HOSPropInfo&) = delete;
  virtual ~HOSPropInfo() = default;

  /// The property's name; asked once, when it is added.
  virtual const char* getName() const = 0;
  virtual HOSDataType* getType() const = 0;
  /// The host's attribute code, kept and reported; the stand-in gives it no meaning.
  virtual int getAttributes() const = 0;
  virtual bool isReadable() const = 0;
  virtual bool isWritable() const = 0;
  /// The value of the property of `object` as a new array (the caller owns it). Throws
  /// krsv::IException when it cannot be read.
  virtual nxArray_tag* getValue(const HOSObjectInterface& object) const = 0;
  /// Sets the property of `object` from `value` (still the caller's). Throws krsv::IException
  /// when it cannot be written or the value does not convert.
  virtual void setValue(const HOSObjectInterface& object, const nxArray_tag* value) const = 0;
};

namespace detail {

/// The native object of `cls` in `object`; throws krsv::IException "nhos:NoNativeObject" when
/// there is none.
void* nativeFor(const HOSObjectInterface& object, HOSClassHandle cls, const std::string& property);
/// Throws krsv::IException of component "nhos" with `key` and the property's name.
[[noreturn]] void refuseProperty(const char* key, const std::string& property);

/// How a property value of type T is read from and written to arrays. A written value is held
/// while the setter runs.
template <class T>
struct PropValue;

template <>
struct PropValue<bool> {
  using Held = bool;
  /// A real numeric or logical scalar; true for any nonzero value.
  static Held read(const nxArray_tag* value, const std::string& property);
  static bool pass(const Held& held) { return held; }
  static nxArray_tag* toArray(bool value) { return nxCreateLogicalScalar(value); }
};

template <>
struct PropValue<const char*> {
  using Held = std::optional<std::string>;
  /// A character array of ASCII characters gives its text; an empty double array gives a null
  /// text.
  static Held read(const nxArray_tag* value, const std::string& property);
  static const char* pass(const Held& held) { return held ? held->c_str() : nullptr; }
  /// A null text reads as an empty 0-by-0 character array.
  static nxArray_tag* toArray(const char* value) { return nxCreateString(value); }
};

template <class Number>
struct PropNumber {
  using Held = Number;
  static Held read(const nxArray_tag* value, const std::string& property);
  static Number pass(const Held& held) { return held; }
  static nxArray_tag* toArray(Number value);
};
template <>
struct PropValue<double> : PropNumber<double> {};
template <>
struct PropValue<std::int32_t> : PropNumber<std::int32_t> {};
template <>
struct PropValue<std::uint32_t> : PropNumber<std::uint32_t> {};

}  // namespace detail

/// A property of the class `cls` whose value lives in the native object of that class, read by
/// `get` and written by `set`. T is bool (a logical scalar), const char* (a text; a null text
/// reads as an empty character array), double, std::int32_t or std::uint32_t. A null getter
/// makes the property unreadable, a null setter read-only. The third accessor, when given, is
/// asked before every write and refuses it by answering false.
/// Allocate it with calloc and construct it in place (or with `new`, see CAllocated).
template <class NativePtr, class T>
class HOSPropCT : public HOSPropInfo {
  static_assert(std::is_pointer_v<NativePtr>, "the native object is reached through a pointer");

 public:
  using Getter = T (*)(NativePtr);
  using Setter = void (*)(NativePtr, T);
  using WriteCheck = bool (*)(NativePtr);

  HOSPropCT(const char* name, HOSDataTypePtr type, int attributes, HOSClassHandle cls, Getter get, Setter set,
            WriteCheck check)
      : name_(name ? name : ""),
        type_(std::move(type)),
        attributes_(attributes),
        cls_(cls),
        get_(get),
        set_(set),
        check_(check) {}

  const char* getName() const override { return name_.c_str(); }
  HOSDataType* getType() const override { return type_.get(); }
  int getAttributes() const override { return attributes_; }
  bool isReadable() const override { return get_ != nullptr; }
  bool isWritable() const override { return set_ != nullptr; }

  nxArray_tag* getValue(const HOSObjectInterface& object) const override {
    if (!get_) detail::refuseProperty("PropertyNotReadable", name_);
    auto native = static_cast<NativePtr>(detail::nativeFor(object, cls_, name_));
    return detail::PropValue<T>::toArray(get_(native));
  }

  void setValue(const HOSObjectInterface& object, const nxArray_tag* value) const override {
    if (!set_) detail::refuseProperty("PropertyReadOnly", name_);
    auto native = static_cast<NativePtr>(detail::nativeFor(object, cls_, name_));
    if (check_ && !check_(native)) detail::refuseProperty("PropertyWriteRefused", name_);
    const auto held = detail::PropValue<T>::read(value, name_);
    set_(native, detail::PropValue<T>::pass(held));
  }

 private:
  std::string name_;
  HOSDataTypePtr type_;
  int attributes_;
  HOSClassHandle cls_;
  Getter get_;
  Setter set_;
  WriteCheck check_;
};

}  // namespace nhos

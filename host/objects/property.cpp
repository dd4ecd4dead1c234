// The conversions of property values, for the host's property template.
#include "objects/property.h"

#include "objects/convert.h"
#include "objects/registry.h"

namespace nhos::detail {

using krhost::objects::fail;

void* nativeFor(const HOSObjectInterface& object, HOSClassHandle cls, const std::string& property) {
  void* native = object.getNativeObject(cls);
  if (!native) fail("NoNativeObject", property, "the object has no native object of " + cls.getText());
  return native;
}

void refuseProperty(const char* key, const std::string& property) {
  fail(key, property);
}

bool PropValue<bool>::read(const nxArray_tag* value, const std::string& property) {
  return krhost::objects::scalarValue(value, "PropertyValueType", property) != 0.0;
}

std::optional<std::string> PropValue<const char*>::read(const nxArray_tag* value,
                                                        const std::string& property) {
  if (auto text = krhost::objects::asciiText(value)) return text;
  if (value && nxIsDouble(value) && nxIsEmpty(value)) return std::nullopt;
  fail("PropertyValueType", property, "expected a text of ASCII characters");
}

template <class Number>
Number PropNumber<Number>::read(const nxArray_tag* value, const std::string& property) {
  const double v = krhost::objects::scalarValue(value, "PropertyValueType", property);
  if constexpr (std::is_same_v<Number, std::int32_t>) {
    return krhost::objects::toInt32(v);
  } else if constexpr (std::is_same_v<Number, std::uint32_t>) {
    return krhost::objects::toUint32(v);
  } else {
    return v;
  }
}

template <class Number>
nxArray_tag* PropNumber<Number>::toArray(Number value) {
  if constexpr (std::is_same_v<Number, std::int32_t>) {
    return nxCreateNumericScalar(nxINT32_CLASS, value);
  } else if constexpr (std::is_same_v<Number, std::uint32_t>) {
    return nxCreateNumericScalar(nxUINT32_CLASS, value);
  } else {
    return nxCreateDoubleScalar(value);
  }
}

template struct PropNumber<double>;
template struct PropNumber<std::int32_t>;
template struct PropNumber<std::uint32_t>;

}  // namespace nhos::detail

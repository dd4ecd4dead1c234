// Conversions of script values to plain values.
#include "objects/convert.h"

#include "objects/registry.h"

namespace krhost::objects {

double scalarValue(const nxArray_tag* value, const char* key, const std::string& what) {
  const bool scalar = value && (nxIsNumeric(value) || nxIsLogical(value)) && !nxIsComplex(value) &&
                      nxGetNumberOfElements(value) == 1;
  if (!scalar) fail(key, what, "expected a real scalar");
  return nxGetScalar(value);
}

std::int32_t toInt32(double value) {
  // The array interface owns the one rule of numeric conversion.
  return static_cast<std::int32_t>(
      nxGetScalar(nx::ArrayPtr(nxCreateNumericScalar(nxINT32_CLASS, value)).get()));
}

std::uint32_t toUint32(double value) {
  return static_cast<std::uint32_t>(
      nxGetScalar(nx::ArrayPtr(nxCreateNumericScalar(nxUINT32_CLASS, value)).get()));
}

std::optional<std::string> asciiText(const nxArray_tag* value) {
  if (!nxIsChar(value)) return std::nullopt;
  const char16_t* chars = nxGetChars(value);
  std::string text;
  for (nxSize i = 0; i < nxGetNumberOfElements(value); ++i) {
    if (chars[i] >= 0x80 || chars[i] == 0) return std::nullopt;
    text.push_back(static_cast<char>(chars[i]));
  }
  return text;
}

}  // namespace krhost::objects

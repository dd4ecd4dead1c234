// Conversions of script values (arrays) to the plain values that methods and properties take.
// Internal to the stand-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "arrays/nx.h"

namespace krhost::objects {

/// The value of a real numeric or logical scalar; anything else throws "nhos:`key`" naming
/// `what`.
double scalarValue(const nxArray_tag* value, const char* key, const std::string& what);

/// `value` converted as the integer class would convert it (rounded, saturated).
std::int32_t toInt32(double value);
std::uint32_t toUint32(double value);

/// The text of a character array of ASCII characters, or nothing for any other array.
std::optional<std::string> asciiText(const nxArray_tag* value);

}  // namespace krhost::objects

// UTF-16 conversions on Boost.Locale's UTF converters.
#include "services/ustring.h"

#include <cstddef>
#include <cstdint>

#include <boost/locale/encoding_utf.hpp>

namespace {

/// Parameter texts and names are nearly always plain ASCII, whose code units are the same in
/// both forms: they are copied unit by unit, and only other text goes through the converter.
template <class Unit>
bool isAscii(const Unit* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (static_cast<std::uint32_t>(text[i]) >= 0x80U) return false;
  return true;
}

std::string toUtf8(const KrUString& text) {
  if (isAscii(text.data(), text.size())) return std::string(text.begin(), text.end());
  return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
}

}  // namespace

namespace krsv {

std::string ConvertUStringWithEscaping(const KrUString& text, bool /*escape*/, int /*style*/) {
  return toUtf8(text);
}

}  // namespace krsv

std::string krsvToStdString(const KrUString& text) {
  return toUtf8(text);
}

std::string cvt_ustring_string(const KrUString& text, bool /*flag*/) {
  return toUtf8(text);
}

KrUString krsvToUString(std::string_view text) {
  if (isAscii(text.data(), text.size())) return KrUString(text.begin(), text.end());
  return boost::locale::conv::utf_to_utf<char16_t>(text.data(), text.data() + text.size());
}

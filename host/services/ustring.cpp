// UTF-16 conversions on Boost.Locale's UTF converters.
#include "services/ustring.h"

#include <algorithm>
#include <cstdint>

#include <boost/locale/encoding_utf.hpp>

namespace {

/// True when every unit of the text is below 0x80: ASCII, which both forms write alike, unit
/// for unit. Most names and paths are, and they are copied without the converter.
template <class Unit>
bool isAscii(const Unit* begin, const Unit* end) {
  return std::all_of(begin, end, [](Unit unit) { return static_cast<std::uint32_t>(unit) < 0x80u; });
}

std::string toUtf8(const KrUString& text) {
  if (isAscii(text.data(), text.data() + text.size())) return std::string(text.begin(), text.end());
  return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
}

}  // namespace

namespace krsv {

std::string ConvertUStringWithEscaping(const KrUString& text, bool escape, int /*style*/) {
  std::string out = toUtf8(text);
  // A real host's escaped name differs from the plain one; a line break standing as a blank is
  // the one difference the stand-in keeps, so that a caller mixing the two forms is seen.
  if (escape) std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

}  // namespace krsv

std::string krsvToStdString(const KrUString& text) {
  return toUtf8(text);
}

std::string cvt_ustring_string(const KrUString& text, bool /*flag*/) {
  return toUtf8(text);
}

KrUString krsvToUString(std::string_view text) {
  if (isAscii(text.data(), text.data() + text.size())) return KrUString(text.begin(), text.end());
  return boost::locale::conv::utf_to_utf<char16_t>(text.data(), text.data() + text.size());
}

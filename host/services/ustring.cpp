// UTF-16 conversions on Boost.Locale's UTF converters.
#include "services/ustring.h"

#include <boost/locale/encoding_utf.hpp>

namespace {

std::string toUtf8(const KrUString& text) {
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
  return boost::locale::conv::utf_to_utf<char16_t>(text.data(), text.data() + text.size());
}

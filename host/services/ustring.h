// UTF-16 text as the host keeps it, and its conversions to narrow (UTF-8) text.
#pragma once

#include <string>
#include <string_view>

/// The host's UTF-16 text.
using KrUString = std::u16string;

namespace krsv {

/// Escape styles of ConvertUStringWithEscaping. The stand-in escapes every style alike.
enum class EscapeStyle : int { None = 0, Identifier = 2, Message = 4 };

/// UTF-16 to UTF-8. With escaping on, each line break is written as a blank and everything
/// else, "/" included, as it stands; with escaping off this is plain conversion. Invalid UTF-16
/// is dropped.
std::string ConvertUStringWithEscaping(const KrUString& text, bool escape, int style);

}  // namespace krsv

/// UTF-16 to UTF-8 without escaping.
std::string krsvToStdString(const KrUString& text);

/// UTF-16 to UTF-8; the flag is the host's "lossy" flag and changes nothing here.
std::string cvt_ustring_string(const KrUString& text, bool flag);

/// UTF-8 to UTF-16. Invalid UTF-8 is dropped.
KrUString krsvToUString(std::string_view text);

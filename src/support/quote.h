// The one way to put a name or value into command text: as one operand on one line, whose
// quotes are doubled and whose control characters are written as expressions, so that nothing
// the model holds can close the operand early, end the line, and run as code.
#pragma once

#include <string>
#include <string_view>

namespace kr_qor {

/// `text` as one operand of command text. Without control characters it is a quoted literal:
/// a `'`, the text with each `'` doubled, and a closing `'` ("a'b" gives 'a''b'). With them,
/// each control character (below 32, and 127) becomes `char(n)` with its decimal code, joined
/// to the quoted pieces around it in brackets, separated by ", ": "a", line feed, "b" gives
/// ['a', char(10), 'b'], which the scripting language evaluates to the same text. Every other
/// character, "/" and bytes of UTF-8 included, stays as it is.
std::string quoted(std::string_view text);

/// Appends `quoted(text)` to `line`; for builders that write a line piece by piece.
void appendQuoted(std::string& line, std::string_view text);

}  // namespace kr_qor

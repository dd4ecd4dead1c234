// The one way to put a name or value into command text: as a quoted operand whose quotes
// are doubled, so that nothing the model holds can close the operand early and run as code.
#pragma once

#include <string>
#include <string_view>

namespace kr_qor {

/// `text` as a quoted operand of command text: a `'`, the text with each `'` doubled, and a
/// closing `'`. Nothing else in the text changes (no other character is escaped, "/" stays).
std::string quoted(std::string_view text);

/// Appends `quoted(text)` to `line`; for builders that write a line piece by piece.
void appendQuoted(std::string& line, std::string_view text);

}  // namespace kr_qor

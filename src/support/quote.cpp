// Quoted operands of command text.
#include "support/quote.h"

#include <algorithm>

namespace kr_qor {

namespace {

bool isControl(char ch) {
  const auto code = static_cast<unsigned char>(ch);
  return code < 32 || code == 127;
}

/// Appends `piece`, which holds no control character, between quotes; a doubled quote is the
/// one way to carry a quote inside a literal.
void appendLiteral(std::string& line, std::string_view piece) {
  line += '\'';
  for (std::size_t from = 0;;) {
    const std::size_t quote = piece.find('\'', from);
    if (quote == std::string_view::npos) {
      line.append(piece.substr(from));
      break;
    }
    line.append(piece.substr(from, quote + 1 - from));
    line += '\'';
    from = quote + 1;
  }
  line += '\'';
}

}  // namespace

void appendQuoted(std::string& line, std::string_view text) {
  if (std::none_of(text.begin(), text.end(), isControl)) {
    appendLiteral(line, text);
    return;
  }
  // A line break inside a literal would end the line where the caller runs text line by
  // line, so each control character is an expression of its own, joined to the literals.
  line += '[';
  bool first = true;
  const auto separate = [&] {
    if (!first) line += ", ";
    first = false;
  };
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isControl(text[i])) continue;
    if (i > from) {
      separate();
      appendLiteral(line, text.substr(from, i - from));
    }
    if (i < text.size()) {
      separate();
      line += "char(" + std::to_string(static_cast<unsigned char>(text[i])) + ")";
    }
    from = i + 1;
  }
  line += ']';
}

std::string quoted(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  appendQuoted(line, text);
  return line;
}

}  // namespace kr_qor

// Quoted operands of command text.
#include "support/quote.h"

namespace kr_qor {

void appendQuoted(std::string& line, std::string_view text) {
  line += '\'';
  // The text goes in whole pieces between its quotes; a doubled quote is the one way to carry a
  // quote inside an operand.
  for (std::size_t from = 0;;) {
    const std::size_t quote = text.find('\'', from);
    if (quote == std::string_view::npos) {
      line.append(text.substr(from));
      break;
    }
    line.append(text.substr(from, quote + 1 - from));
    line += '\'';
    from = quote + 1;
  }
  line += '\'';
}

std::string quoted(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  appendQuoted(line, text);
  return line;
}

}  // namespace kr_qor

// Quoted operands of command text.
#include "support/quote.h"

namespace kr_qor {

void appendQuoted(std::string& line, std::string_view text) {
  line.reserve(line.size() + text.size() + 2);
  line += '\'';
  for (char ch : text) {
    // A doubled quote is the one way to carry a quote inside an operand.
    if (ch == '\'') line += '\'';
    line += ch;
  }
  line += '\'';
}

std::string quoted(std::string_view text) {
  std::string line;
  appendQuoted(line, text);
  return line;
}

}  // namespace kr_qor

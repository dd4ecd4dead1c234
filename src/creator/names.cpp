// The names that the creator gives.
#include "creator/names.h"

#include "engine/block.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "support/path_form.h"

namespace kr_qor {

std::string mangle_name(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (const char c : text) {
    switch (c) {
      case '(':
        out += "_LPAREN_";
        break;
      case ')':
        out += "_RPAREN_";
        break;
      case '-':
        out += "_MINUS_";
        break;
      case '.':
        out += "_PERIOD_";
        break;
      case '/':
        out += "_SLASH_";
        break;
      case '<':
        out += "_LT_";
        break;
      case '>':
        out += "_GT_";
        break;
      default: {
        // Printable but not space, in the C locale: bytes above 127 are not printable.
        const auto byte = static_cast<unsigned char>(c);
        out += (byte > 0x20 && byte < 0x7f) ? c : '_';
      }
    }
  }
  return out;
}

std::string escape_slashes(std::string_view text) {
  return pathForm(text);
}

std::string escape_text(const KrUString& text) {
  return krsv::ConvertUStringWithEscaping(text, true, static_cast<int>(krsv::EscapeStyle::Identifier));
}

std::string escaped_name(const KRBlock* block) {
  return escape_text(block->getName());
}

std::string diagram_ctx_name(const KRRootBD* diagram) {
  return escape_text(diagram->getName());
}

std::string block_full_path(const KRBlock* block) {
  KrUString path;
  if (const krGraph* graph = block->getGraph()) path = graph->getFullPath();
  path += u'/';
  path += block->getName();
  return escape_text(path);
}

}  // namespace kr_qor

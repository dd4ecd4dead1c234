// The names that the creator gives: identifiers made from block paths, names with their "/"
// doubled, and the block path used in the creator's messages and trace lines.
#pragma once

#include <string>
#include <string_view>

#include "services/ustring.h"

class KRBlock;
class KRRootBD;

namespace kr_qor {

/// An identifier made from a path, byte by byte: "(" ")" "-" "." "/" "<" ">" become
/// "_LPAREN_" "_RPAREN_" "_MINUS_" "_PERIOD_" "_SLASH_" "_LT_" "_GT_", other printable
/// characters but space stay, and every other byte (space, control, above 127) becomes "_".
std::string mangle_name(std::string_view text);

/// `text` in path form (`pathForm`): every "/" doubled.
std::string escape_slashes(std::string_view text);

/// Host text as the creator writes it: converted with escaping, in the identifier style.
std::string escape_text(const KrUString& text);

/// The block's name, converted as `escape_text` does.
std::string escaped_name(const KRBlock* block);

/// The name of a root diagram's context: the diagram's name converted as `escape_text` does.
/// Building and refreshing a context both find it under this name.
std::string diagram_ctx_name(const KRRootBD* diagram);

/// The full path of the block's graph, "/" and the block's name, converted as `escape_text`
/// does. Unlike the context name of a subsystem, the "/" inside the name stay single.
std::string block_full_path(const KRBlock* block);

}  // namespace kr_qor

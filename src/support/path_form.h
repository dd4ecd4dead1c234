// The one way to put a name into a path: each "/" of the name doubled, the separators between
// names single, whatever the name begins or ends with.
#pragma once

#include <string>
#include <string_view>

#include "services/ustring.h"

namespace kr_qor {

/// `name` in path form: each "/" doubled ("a/b" gives "a//b", "/x" gives "//x"), so that a
/// path joined from such names with single slashes keeps each name whole. Nothing else changes.
std::string pathForm(std::string_view name);

/// The UTF-8 name of a diagram block in path form (the form the creator gives components and
/// ports, and the form its names take in paths and command text).
std::string pathFormName(const KrUString& name);

}  // namespace kr_qor

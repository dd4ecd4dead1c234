// How the graph IR refuses a call that would break its graph: with a host diagnostic.
#pragma once

#include <string>

namespace qor::detail {

/// Throws krsv::IException with the diagnostic "qor:<key>" and `detail` as its one argument.
[[noreturn]] void refuse(const char* key, const std::string& detail);

}  // namespace qor::detail

// Names in path form.
#include "support/path_form.h"

namespace kr_qor {

std::string pathForm(std::string_view name) {
  std::string doubled;
  doubled.reserve(name.size() + 2);
  for (const char ch : name) {
    doubled += ch;
    if (ch == '/') doubled += '/';
  }
  return doubled;
}

std::string pathFormName(const KrUString& name) {
  return pathForm(krsvToStdString(name));
}

}  // namespace kr_qor

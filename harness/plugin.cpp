// Loading the plug-in through the dynamic loader.
#include "harness/plugin.h"

#include <dlfcn.h>

#include <stdexcept>

namespace krharness {

Plugin::Plugin(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  // dlerror describes the latest loader failure, so it is read before any other loader call.
  if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
}

void* Plugin::symbol(const char* name) const {
  void* found = dlsym(handle_, name);
  // An entry whose address is null counts as missing.
  if (found == nullptr) throw std::runtime_error(std::string("the plug-in has no entry ") + name);
  return found;
}

}  // namespace krharness

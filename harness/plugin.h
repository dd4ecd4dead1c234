// The plug-in loaded as a host loads it: by file, with its entries found by name. A host keeps
// a plug-in loaded until the process ends, since it owns what the plug-in defined in it (the
// scripting package, the connections to diagram events), so there is no unloading here.
//
//   const krharness::Plugin plugin(path);
//   plugin.entry<void()>("NMInitialize_kr_qor_creator")();
#pragma once

#include <string>

namespace krharness {

class Plugin {
 public:
  /// Loads the shared library at `path` (all its symbols bound now, none made global). Throws
  /// std::runtime_error with the loader's message when it cannot be loaded.
  explicit Plugin(const std::string& path);

  /// The entry of that name, as a function of that type. Throws std::runtime_error when the
  /// plug-in exports no such name.
  template <class Function>
  Function* entry(const char* name) const {
    return reinterpret_cast<Function*>(symbol(name));  // NOLINT: how entries are found by name
  }

  /// The address of an exported name; throws as `entry` does.
  void* symbol(const char* name) const;

 private:
  void* handle_;
};

}  // namespace krharness

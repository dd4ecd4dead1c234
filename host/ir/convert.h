// The scripting array form of IR objects, as Numora code sees a context or a component.
#pragma once

#include "arrays/nx.h"

namespace qor {

class Component;
class Ctx;

/// A new 1-by-1 structure array with the fields "Class" ("qor.Ctx"), "Name" (the context's
/// name) and "Handle" (-1). The caller owns it. A null context gives an empty 0-by-0 double
/// matrix.
nx::ArrayPtr convertToNxArray(const Ctx* ctx);
/// The same for a component: "Class" is "qor.Component", "Name" its name, "Handle" its source
/// handle.
nx::ArrayPtr convertToNxArray(const Component* component);

}  // namespace qor

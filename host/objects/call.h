// Calls into the class-object system as a script makes them: constructing, calling methods,
// reading and writing properties, deleting. Every call throws krsv::IException (component
// "nhos" for its own refusals) and leaves nothing behind when it fails. Internal to the
// stand-in; om.h and the test API are its callers.
#pragma once

#include <string>
#include <vector>

#include "objects/registry.h"

namespace krhost::objects {

/// Arguments of a call: the caller's arrays, still the caller's.
using Args = std::vector<const nxArray_tag*>;

/// Calls `method` on the object in element 0 of args[0] (an object array), looked up on the
/// object's own class as om.h describes; returns exactly `nlhs` results (an array result may
/// be null when the method gave no array).
std::vector<nx::ArrayPtr> callMethod(nhos::HOSClient* client, const std::string& method, int nlhs,
                                     const Args& args);

/// Calls a static method of `cls`.
std::vector<nx::ArrayPtr> callStaticMethod(nhos::HOSClient* client, ClassRecord& cls,
                                           const std::string& method, int nlhs, const Args& args);

/// Constructs an instance of `cls` and returns the 1-by-1 array that holds it. Native objects
/// are made for every registered class of the ancestry; then the constructor of the first
/// registered class of the ancestry that has one runs with `args` (overload chosen by the
/// argument count); then the constructor bodies of the script classes, the deepest base
/// first, each with the object array followed by `args`.
nx::ArrayPtr construct(nhos::HOSClient* client, ClassRecord& cls, const Args& args);

/// The value of property `name` of the object in element 0 of `object`.
nx::ArrayPtr readProperty(const nxArray_tag* object, const std::string& name);
void writeProperty(const nxArray_tag* object, const std::string& name, const nxArray_tag* value);

/// Deletes the handle object in element 0 of `object`: asks isOkToDestroy of every native
/// object, then destroys them. The arrays that hold the instance keep a deleted instance.
void deleteObject(const nxArray_tag* object);

}  // namespace krhost::objects

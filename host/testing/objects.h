// Test-only access to the class-object system: what a script does with classes and objects,
// played from C++. There is no scripting language; tests, the harness and the tour construct
// objects, call methods, read and write properties and define script subclasses here.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "services/krsv.h"

namespace krhost::testing {

/// One argument of a scripted call: an array that the caller keeps, or a value made into an
/// array for the call (a number gives a double scalar, a bool a logical scalar, a text a
/// character array, nullptr an empty double array). Copyable.
class Arg {
 public:
  Arg(const nxArray_tag* array) : array_(array) {}         // NOLINT(google-explicit-constructor)
  Arg(const nx::ArrayPtr& array) : array_(array.get()) {}  // NOLINT(google-explicit-constructor)
  Arg(std::nullptr_t);                                     // NOLINT(google-explicit-constructor)
  Arg(const char* text);                                   // NOLINT(google-explicit-constructor)
  template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
  Arg(T value) : Arg(makeNumber(static_cast<double>(value), std::is_same_v<T, bool>)) {}  // NOLINT

  const nxArray_tag* get() const { return array_; }

 private:
  struct Made {
    std::shared_ptr<nxArray_tag> array;
  };
  explicit Arg(Made made) : owned_(std::move(made.array)), array_(owned_.get()) {}
  static Made makeNumber(double value, bool logical);

  std::shared_ptr<nxArray_tag> owned_;
  const nxArray_tag* array_;
};

/// What a scripted call gives back: its results, or the diagnostic that stopped it.
struct CallResult {
  krsv::DiagnosticPtr error;         // null on success
  std::vector<nx::ArrayPtr> values;  // on success as many as asked (an entry may be null)

  bool ok() const { return !error; }
  /// The diagnostic's message, empty on success; for failure messages of tests.
  std::string message() const { return error ? error->message() : std::string{}; }
  /// Result i, or null.
  nxArray_tag* value(std::size_t i = 0) const { return i < values.size() ? values[i].get() : nullptr; }
};

/// Constructs an object of the class of that full name ("Korvel.KRQOR.Creator") with the
/// arguments; value(0) is the 1-by-1 array that holds it. The object lives while some array
/// holds it: destroying the last one releases it, which runs destroyInstance for each of its
/// native objects. A duplicate of the array (nxDuplicateArray) shares a handle object and
/// copies a value object.
CallResult constructObject(const std::string& className, const std::vector<Arg>& args = {});

/// Calls `method` on the object held by `object` as a script would (`object.method(args)`):
/// the object array is the first argument, and `nlhs` results are asked for. See om.h for
/// how the method is found.
CallResult callMethod(const nxArray_tag* object, const std::string& method, const std::vector<Arg>& args = {},
                      int nlhs = 0);

/// Calls a static method of a class (`Class.method(args)`).
CallResult callStaticMethod(const std::string& className, const std::string& method,
                            const std::vector<Arg>& args = {}, int nlhs = 1);

/// Reads a property of the object (value(0)).
CallResult getObjectProperty(const nxArray_tag* object, const std::string& name);
/// Writes a property; null on success, else the diagnostic.
krsv::DiagnosticPtr setObjectProperty(const nxArray_tag* object, const std::string& name, const Arg& value);

/// Deletes a handle object (`delete(h)`), also while arrays still hold it: asks isOkToDestroy,
/// then runs destroyInstance for its native objects. Later calls on it fail.
krsv::DiagnosticPtr deleteObject(const nxArray_tag* object);

/// A class written in the script: it derives from registered or script classes and gives C++
/// bodies for its methods. A body is called as an evaluator function: prhs[0] is the object
/// array, the call's arguments follow as the caller gave them, and it fills `nlhs` results.
/// Its methods come before those of its bases, so `omCallMethod(..., "invoke", ...)` on an
/// object of a subclass of "Korvel.KRQOR.Handler" runs the subclass's "invoke".
struct ScriptClass {
  std::string name;                ///< its full name; not taken by another class
  std::vector<std::string> bases;  ///< full names, in order
  std::map<std::string, eval::Function> methods;
  /// Runs after the constructor of the registered base (which gets the same arguments), with
  /// prhs[0] the object array under construction; may be empty.
  eval::Function constructor;
};

/// Defines a script class; null on success, else the diagnostic (a taken name, an unknown base,
/// an enumeration as base, handle and value bases mixed). Script classes go at reset.
krsv::DiagnosticPtr defineScriptClass(ScriptClass cls);

/// What a listing tells of a class.
struct ClassSummary {
  std::string fullName;
  std::string description;
  bool isHandle = false;
  bool isEnumeration = false;
  bool isConstructedOnLoad = false;
  int registrationKind = 0;
  std::string underlyingType;  ///< of an enumeration, empty otherwise
};

/// What a listing tells of a method. A type given as a class handle is written as the class's
/// full name.
struct MethodSummary {
  std::string name;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  bool isStatic = false;
  bool isAbstract = false;
  bool isConstructor = false;
};

struct EnumValue {
  std::string name;
  nx::ArrayPtr value;
};

/// The names of the classes of a package, in the order they were added (defining its members
/// when needed); empty for an unknown package or one whose definition failed.
std::vector<std::string> listClasses(const std::string& packageName);
/// The names of the packages inside a package that are not hidden, in the order they were added.
std::vector<std::string> listPackages(const std::string& packageName);
/// A registered or script class (defining its members when needed), or nothing.
std::optional<ClassSummary> describeClass(const std::string& className);
/// The methods of a registered class in the order they were added; empty for any other.
std::vector<MethodSummary> listMethods(const std::string& className);
/// The properties of a registered class in the order they were added.
std::vector<std::string> listProperties(const std::string& className);
/// The enumerators of an enumeration in the order they were added, each with its value.
std::vector<EnumValue> enumValues(const std::string& className);

/// Destroys every package and class description, as the host does when it shuts down.
/// resetHost keeps them: a plug-in defines its package once per process.
void unloadClassObjects();

/// The number of instances that are alive: constructed, not yet released, deleted or reset.
std::size_t liveObjectCount();

}  // namespace krhost::testing

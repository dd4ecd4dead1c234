// Method calls of the class-object system: finding the method, converting the arguments to
// the types its signature names, running it, and turning its result slots into arrays.
#include "objects/call.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "objects/convert.h"
#include "services/krsv.h"

namespace krhost::objects {
namespace {

/// The standard types, by what a value of each becomes in its slot.
enum class Standard {
  LogicalScalar,
  DoubleScalar,
  Int32Scalar,
  Uint32Scalar,
  AsciiString,
  Cell,
  Struct,
  Logical,
  Any
};

std::optional<Standard> standardType(const std::string& name) {
  static const std::unordered_map<std::string, Standard> table = {
      {"logical scalar", Standard::LogicalScalar},
      {"double scalar", Standard::DoubleScalar},
      {"int32 scalar", Standard::Int32Scalar},
      {"uint32 scalar", Standard::Uint32Scalar},
      {"asciiString", Standard::AsciiString},
      {"cell", Standard::Cell},
      {"struct", Standard::Struct},
      {"logical", Standard::Logical},
      {"char", Standard::Any},
      {"double", Standard::Any},
      {"any", Standard::Any},
  };
  const auto found = table.find(name);
  return found == table.end() ? std::nullopt : std::optional(found->second);
}

/// A type of a signature, resolved: a standard type or a class.
struct Type {
  Standard standard = Standard::Any;
  ClassRecord* cls = nullptr;

  bool holdsArray() const {
    return cls || standard == Standard::Cell || standard == Standard::Struct ||
           standard == Standard::Logical || standard == Standard::Any;
  }
};

/// Resolves an entry of a signature of a method of `owner`: a class handle, a standard name, a
/// class inside the owner's package, or a class by full name.
Type resolve(const nhos::HOSMethodSignature::Entry& entry, const ClassRecord& owner) {
  if (!entry.cls.isNull()) return {Standard::Any, const_cast<ClassRecord*>(entry.cls.record())};
  const std::string& name = entry.name.str();
  if (const auto standard = standardType(name)) return {*standard, nullptr};
  ClassRecord* cls = owner.package ? findClass(owner.package->fullName + "." + name) : nullptr;
  if (!cls) cls = findClass(name);
  if (!cls) fail("UndefinedType", name, "named by a method of " + owner.fullName);
  return {Standard::Any, cls};
}

const std::vector<nhos::HOSMethodSignature::Entry>& inputsOf(const nhos::HOSMethodInfo& method) {
  static const std::vector<nhos::HOSMethodSignature::Entry> none;
  const nhos::HOSMethodSignature* signature = method.getSignature();
  return signature ? signature->inputs() : none;
}

const std::vector<nhos::HOSMethodSignature::Entry>& outputsOf(const nhos::HOSMethodInfo& method) {
  static const std::vector<nhos::HOSMethodSignature::Entry> none;
  const nhos::HOSMethodSignature* signature = method.getSignature();
  return signature ? signature->outputs() : none;
}

/// The overload that a call with `nargs` arguments asking for `nlhs` results reaches (see
/// om.h), or null.
nhos::HOSMethodInfo* pickOverload(const std::vector<nhos::HOSMethodInfo*>& overloads, std::size_t nargs,
                                  int nlhs) {
  nhos::HOSMethodInfo* chosen = nullptr;
  for (nhos::HOSMethodInfo* method : overloads) {
    if (inputsOf(*method).size() != nargs) continue;
    if (nlhs == 0) return method;
    if (outputsOf(*method).size() >= static_cast<std::size_t>(nlhs)) chosen = method;
  }
  return chosen;
}

std::string countsText(std::size_t nargs, int nlhs) {
  return std::to_string(nargs) + " arguments and " + std::to_string(nlhs) + " results";
}

/// Leaves a catch clause by throwing the host exception of what was caught.
[[noreturn]] void rethrowAsHostException(const std::string& where) {
  krsv::DiagnosticPtr d = krsvCreateDiagnosticFromCatchClause();
  if (!d) fail("MethodFailed", where, "an exception of unknown type");
  krsvThrowIExceptionFromDiagnostic(std::move(d), nullptr);
}

/// Converts one argument into its slot; texts are kept in `texts` for the call.
void convertArgument(const nxArray_tag* value, const Type& type, nhos::HOSSlot& slot,
                     std::deque<std::string>& texts, const std::string& where) {
  if (type.cls) {
    ClassRecord* held =
        nxGetClassID(value) == nxOBJECT_CLASS ? findClass(arrays::objectArrayClass(value)) : nullptr;
    if (!held || !held->derivesFrom(type.cls))
      fail("ArgumentType", where, "expected an object of " + type.cls->fullName);
    slot.array = const_cast<nxArray_tag*>(value);
    return;
  }
  switch (type.standard) {
    case Standard::LogicalScalar:
      slot.logical = scalarValue(value, "ArgumentType", where) != 0.0;
      return;
    case Standard::DoubleScalar:
      slot.number = scalarValue(value, "ArgumentType", where);
      return;
    case Standard::Int32Scalar:
      slot.int32 = toInt32(scalarValue(value, "ArgumentType", where));
      return;
    case Standard::Uint32Scalar:
      slot.uint32 = toUint32(scalarValue(value, "ArgumentType", where));
      return;
    case Standard::AsciiString: {
      auto text = asciiText(value);
      if (!text) fail("ArgumentType", where, "expected a text of ASCII characters");
      slot.text = texts.emplace_back(std::move(*text)).c_str();
      return;
    }
    case Standard::Cell:
      if (!nxIsCell(value)) fail("ArgumentType", where, "expected a cell array");
      break;
    case Standard::Struct:
      if (!nxIsStruct(value)) fail("ArgumentType", where, "expected a structure array");
      break;
    case Standard::Logical:
      if (!nxIsLogical(value)) fail("ArgumentType", where, "expected a logical array");
      break;
    case Standard::Any:
      break;
  }
  slot.array = const_cast<nxArray_tag*>(value);
}

/// The array of a result slot; an array in the slot is taken over.
nx::ArrayPtr resultArray(nhos::HOSSlot& slot, const Type& type) {
  if (type.holdsArray()) return nx::ArrayPtr(std::exchange(slot.array, nullptr));
  switch (type.standard) {
    case Standard::LogicalScalar:
      return nx::ArrayPtr(nxCreateLogicalScalar(slot.logical));
    case Standard::DoubleScalar:
      return nx::ArrayPtr(nxCreateDoubleScalar(slot.number));
    case Standard::Int32Scalar:
      return nx::ArrayPtr(nxCreateNumericScalar(nxINT32_CLASS, slot.int32));
    case Standard::Uint32Scalar:
      return nx::ArrayPtr(nxCreateNumericScalar(nxUINT32_CLASS, slot.uint32));
    case Standard::AsciiString:
      return nx::ArrayPtr(nxCreateString(slot.text));
    default:
      return nullptr;
  }
}

/// Runs a registered method. With `constructing`, the method is a constructor that finds that
/// object array in result slot 0 and gives no results.
std::vector<nx::ArrayPtr> invokeRegistered(nhos::HOSClient* client, ClassRecord& owner,
                                           nhos::HOSMethodInfo& method, int nlhs, const Args& args,
                                           nxArray_tag* constructing) {
  const std::string where = owner.fullName + "." + method.getName();
  const auto& inputs = inputsOf(method);
  const auto& outputs = outputsOf(method);

  std::vector<nhos::HOSSlot> argSlots(std::max<std::size_t>(args.size(), 1));
  std::deque<std::string> texts;
  for (std::size_t i = 0; i < args.size(); ++i)
    convertArgument(args[i], resolve(inputs[i], owner), argSlots[i], texts,
                    where + " argument " + std::to_string(i + 1));

  const std::size_t nslots = std::max({outputs.size(), static_cast<std::size_t>(nlhs), std::size_t{1}});
  std::vector<Type> resultTypes;
  for (std::size_t k = 0; k < nslots; ++k)
    resultTypes.push_back(k < outputs.size() ? resolve(outputs[k], owner) : Type{});
  std::vector<nhos::HOSSlot> results(nslots);
  for (auto& slot : results)
    slot.array = nullptr;
  if (constructing) results[0].array = constructing;

  // Whatever array a method left in a slot is the system's: destroy those that are not handed on.
  auto dropResults = [&] {
    for (std::size_t k = constructing ? 1 : 0; k < nslots; ++k)
      if (resultTypes[k].holdsArray()) nxDestroyArray(std::exchange(results[k].array, nullptr));
  };

  int count = nlhs;
  try {
    method.invoke(client, count, results.data(), static_cast<int>(args.size()), argSlots.data());
  } catch (...) {
    dropResults();
    rethrowAsHostException(where);
  }
  std::vector<nx::ArrayPtr> out;
  if (!constructing) {
    if (count < nlhs) {
      dropResults();
      fail("TooFewOutputs", where,
           "gave " + std::to_string(count) + " of " + std::to_string(nlhs) + " results");
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(nlhs); ++k)
      out.push_back(resultArray(results[k], resultTypes[k]));
  }
  dropResults();
  return out;
}

/// Runs the body of a script method with the arguments as they are.
std::vector<nx::ArrayPtr> invokeScript(const eval::Function& body, const std::string& where, int nlhs,
                                       const Args& args) {
  const eval::Function run = body;  // the class may go while its method runs
  std::vector<nxArray_tag*> in;
  for (const nxArray_tag* a : args)
    in.push_back(const_cast<nxArray_tag*>(a));
  std::vector<nxArray_tag*> raw(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);
  std::vector<nx::ArrayPtr> out;
  out.reserve(raw.size());
  try {
    run(nlhs, raw.data(), static_cast<int>(in.size()), in.data());
  } catch (...) {
    for (nxArray_tag* a : raw)
      nxDestroyArray(a);
    rethrowAsHostException(where);
  }
  for (nxArray_tag* a : raw)
    out.emplace_back(a);
  for (std::size_t k = 0; k < static_cast<std::size_t>(nlhs); ++k)
    if (!out[k]) fail("TooFewOutputs", where, "result " + std::to_string(k + 1) + " was not set");
  out.resize(static_cast<std::size_t>(nlhs));
  return out;
}

/// The live instance in element 0 of `array`.
Object& liveObject(const nxArray_tag* array) {
  Object* object = objectAt(array, 0);
  if (!object) fail("NotAnObject", "", "expected an array holding an object");
  if (!object->alive()) fail("DeletedObject", object->getClassName());
  return *object;
}

/// The class on which a call with that object array is looked up.
ClassRecord& classOfCall(const nxArray_tag* array) {
  if (objectAt(array, 0)) {
    Object& object = liveObject(array);
    return *object.cls();
  }
  if (nxGetClassID(array) != nxOBJECT_CLASS) fail("NotAnObject", "", "the first argument holds no object");
  return requireClass(arrays::objectArrayClass(array));
}

std::vector<nx::ArrayPtr> dispatch(nhos::HOSClient* client, ClassRecord& cls, const std::string& name,
                                   int nlhs, const Args& args, bool wantStatic) {
  if (nlhs < 0) fail("BadCall", name, "a negative number of results");
  const std::string where = cls.fullName + "." + name;
  for (ClassRecord* c : cls.ancestry) {
    if (c->isScript()) {
      if (wantStatic) continue;
      const auto body = c->scriptMethods.find(name);
      if (body != c->scriptMethods.end())
        return invokeScript(body->second, c->fullName + "." + name, nlhs, args);
      continue;
    }
    ensureDefined(*c);
    if (name == c->name) continue;  // constructors are reached only by constructing
    const auto found = c->methodsByName.find(name);
    if (found == c->methodsByName.end()) continue;
    std::vector<nhos::HOSMethodInfo*> overloads;
    for (nhos::HOSMethodInfo* m : found->second)
      if (m->isStatic() == wantStatic) overloads.push_back(m);
    if (overloads.empty()) continue;
    nhos::HOSMethodInfo* method = pickOverload(overloads, args.size(), nlhs);
    if (!method) fail("NoMatchingSignature", where, "no overload takes " + countsText(args.size(), nlhs));
    if (method->isAbstract()) fail("AbstractMethod", where, "no script class implements it");
    return invokeRegistered(client, *c, *method, nlhs, args, nullptr);
  }
  fail("UndefinedMethod", where);
}

/// Refuses classes that cannot have instances: enumerations, and classes with an abstract
/// method that no script class of the ancestry implements.
void checkConstructible(ClassRecord& cls) {
  for (ClassRecord* c : cls.ancestry) {
    if (c->isScript()) continue;
    ensureDefined(*c);
    if (c->info->isEnumeration()) fail("NotConstructible", cls.fullName, "an enumeration has no instances");
    for (const auto& method : c->methods) {
      if (!method->isAbstract()) continue;
      const bool implemented = std::any_of(
          cls.ancestry.begin(), cls.ancestry.end(),
          [&](const ClassRecord* s) { return s->isScript() && s->scriptMethods.count(method->getName()); });
      if (!implemented)
        fail("AbstractClass", cls.fullName, std::string("abstract method ") + method->getName());
    }
  }
}

}  // namespace

std::vector<nx::ArrayPtr> callMethod(nhos::HOSClient* client, const std::string& method, int nlhs,
                                     const Args& args) {
  if (args.empty()) fail("NotAnObject", method, "a method call needs its object");
  return dispatch(client, classOfCall(args[0]), method, nlhs, args, false);
}

std::vector<nx::ArrayPtr> callStaticMethod(nhos::HOSClient* client, ClassRecord& cls,
                                           const std::string& method, int nlhs, const Args& args) {
  return dispatch(client, cls, method, nlhs, args, true);
}

nx::ArrayPtr construct(nhos::HOSClient* client, ClassRecord& cls, const Args& args) {
  checkConstructible(cls);
  auto* object = new Object(cls);
  nx::ArrayPtr held = holdObject(object);  // from here on the array's reference owns the instance
  object->makeNatives();

  bool constructed = false;
  for (ClassRecord* c : cls.ancestry) {
    if (c->isScript()) continue;
    const auto found = c->methodsByName.find(c->name);
    if (found == c->methodsByName.end()) continue;
    nhos::HOSMethodInfo* ctor = pickOverload(found->second, args.size(), 1);
    if (!ctor)
      fail("NoMatchingConstructor", c->fullName,
           "no constructor takes " + std::to_string(args.size()) + " arguments");
    invokeRegistered(client, *c, *ctor, 1, args, held.get());
    constructed = true;
    break;
  }
  const bool scripted = std::any_of(cls.ancestry.begin(), cls.ancestry.end(), [](const ClassRecord* c) {
    return c->isScript() && c->scriptConstructor;
  });
  if (!constructed && !scripted && !args.empty())
    fail("NoMatchingConstructor", cls.fullName, "the class has no constructor");

  Args withObject{held.get()};
  withObject.insert(withObject.end(), args.begin(), args.end());
  for (std::size_t i = cls.ancestry.size(); i-- > 0;) {
    const ClassRecord* c = cls.ancestry[i];
    if (c->isScript() && c->scriptConstructor)
      invokeScript(c->scriptConstructor, c->fullName + " constructor", 0, withObject);
  }
  if (!object->alive()) fail("DeletedObject", cls.fullName, "deleted while it was constructed");
  return held;
}

namespace {

nhos::HOSPropInfo& findProperty(Object& object, const std::string& name) {
  for (ClassRecord* c : object.cls()->ancestry) {
    if (c->isScript()) continue;
    ensureDefined(*c);
    const auto found = c->propertiesByName.find(name);
    if (found != c->propertiesByName.end()) return *found->second;
  }
  fail("UndefinedProperty", std::string(object.getClassName()) + "." + name);
}

}  // namespace

nx::ArrayPtr readProperty(const nxArray_tag* array, const std::string& name) {
  Object& object = liveObject(array);
  return nx::ArrayPtr(findProperty(object, name).getValue(object));
}

void writeProperty(const nxArray_tag* array, const std::string& name, const nxArray_tag* value) {
  Object& object = liveObject(array);
  findProperty(object, name).setValue(object, value);
}

void deleteObject(const nxArray_tag* array) {
  Object& object = liveObject(array);
  if (!object.cls()->isHandle()) fail("NotAHandle", object.getClassName(), "only handle objects are deleted");
  if (!object.okToDestroy()) fail("NotOkToDestroy", object.getClassName());
  object.destroyNatives();
}

}  // namespace krhost::objects

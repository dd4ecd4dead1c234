// Test-only access to the class-object system.
#include "testing/objects.h"

#include <algorithm>

#include "objects/call.h"
#include "objects/om.h"

namespace krhost::testing {
namespace {

using objects::Args;
using objects::ClassRecord;

// The list holds the pointers that Arg::get gives and owns nothing, so `args` must outlive each
// use of it.
Args arrays(const std::vector<Arg>& args) {
  Args out;
  for (const Arg& a : args)
    out.push_back(a.get());
  return out;
}

/// Runs `body`, turning a failure into the result's diagnostic.
template <class Body>
CallResult attempt(Body&& body) {
  // An exception of any type that `body` throws ends here, so a test sees it as a CallResult and
  // not as an exception.
  CallResult result;
  try {
    result.values = body();
  } catch (...) {
    result.values.clear();
    // This has to run inside the catch block, where the exception is still current. The fallback
    // below it matters because ok() looks at `error` alone: with a null diagnostic a failed call
    // would pass for a success.
    result.error = krsvCreateDiagnosticFromCatchClause();
    if (!result.error) result.error = krsvCreateDiagnostic(krsv::BaseMsgID("nhos", "MethodFailed"), "");
  }
  return result;
}

// Drops the values and keeps the diagnostic, which is null when the attempt succeeded.
krsv::DiagnosticPtr errorOf(CallResult result) {
  return std::move(result.error);
}

/// The registered or script class of that name, defined; null when there is none or it
/// cannot be defined.
ClassRecord* definedClass(const std::string& name) {
  // Only a krsv::IException counts as "cannot be defined"; an exception of another type passes
  // through to the caller of the listing.
  try {
    ClassRecord* cls = objects::findClass(name);
    if (cls) objects::ensureDefined(*cls);
    return cls;
  } catch (const krsv::IException&) {
    return nullptr;
  }
}

objects::PackageRecord* definedPackage(const std::string& name) {
  try {
    objects::PackageRecord* package = objects::findPackage(name);
    // Defining comes before the record is handed out, because the listings read its classes and
    // inner packages straight from it.
    if (package) objects::ensureDefined(*package);
    return package;
  } catch (const krsv::IException&) {
    return nullptr;
  }
}

std::vector<std::string> typeNames(const nhos::HOSMethodSignature* signature, bool inputs) {
  std::vector<std::string> out;
  // A method without a signature is thus still listed, with no input or output types.
  if (!signature) return out;
  for (const auto& entry : inputs ? signature->inputs() : signature->outputs())
    out.push_back(entry.cls.isNull() ? entry.name.str() : entry.cls.getText());
  return out;
}

}  // namespace

// The Made constructor ties the new array to nxDestroyArray in a shared pointer, so copies of the
// Arg share one array and the last copy destroys it.
Arg::Arg(std::nullptr_t)
    : Arg(Made{std::shared_ptr<nxArray_tag>(nxCreateDoubleMatrix(0, 0, nxREAL), nxDestroyArray)}) {}

Arg::Arg(const char* text) : Arg(Made{std::shared_ptr<nxArray_tag>(nxCreateString(text), nxDestroyArray)}) {}

// A bool arrives here as 0.0 or 1.0 with `logical` set: true becomes a logical scalar, while the
// int 1 becomes the double scalar 1.0.
Arg::Made Arg::makeNumber(double value, bool logical) {
  nxArray_tag* array = logical ? nxCreateLogicalScalar(value != 0.0) : nxCreateDoubleScalar(value);
  return Made{std::shared_ptr<nxArray_tag>(array, nxDestroyArray)};
}

CallResult constructObject(const std::string& className, const std::vector<Arg>& args) {
  return attempt([&] {
    std::vector<nx::ArrayPtr> out;
    // The class is looked up inside the body, so a failed lookup is reported in the result like a
    // failed constructor.
    out.push_back(objects::construct(HOSGetPublicClient(), objects::requireClass(className), arrays(args)));
    return out;
  });
}

CallResult callMethod(const nxArray_tag* object, const std::string& method, const std::vector<Arg>& args,
                      int nlhs) {
  return attempt([&] {
    // The object goes in front of the caller's arguments: for two arguments a and b the call gets
    // object, a, b.
    Args all{object};
    const Args rest = arrays(args);
    all.insert(all.end(), rest.begin(), rest.end());
    return objects::callMethod(HOSGetPublicClient(), method, nlhs, all);
  });
}

CallResult callStaticMethod(const std::string& className, const std::string& method,
                            const std::vector<Arg>& args, int nlhs) {
  return attempt([&] {
    // No object is put in front here: the class comes from its name and the arguments are passed
    // on as given.
    return objects::callStaticMethod(HOSGetPublicClient(), objects::requireClass(className), method, nlhs,
                                     arrays(args));
  });
}

CallResult getObjectProperty(const nxArray_tag* object, const std::string& name) {
  return attempt([&] {
    std::vector<nx::ArrayPtr> out;
    out.push_back(objects::readProperty(object, name));
    return out;
  });
}

krsv::DiagnosticPtr setObjectProperty(const nxArray_tag* object, const std::string& name, const Arg& value) {
  return errorOf(attempt([&] {
    objects::writeProperty(object, name, value.get());
    // An empty list satisfies attempt, which stores a vector; errorOf then discards it.
    return std::vector<nx::ArrayPtr>{};
  }));
}

krsv::DiagnosticPtr deleteObject(const nxArray_tag* object) {
  return errorOf(attempt([&] {
    objects::deleteObject(object);
    return std::vector<nx::ArrayPtr>{};
  }));
}

krsv::DiagnosticPtr defineScriptClass(ScriptClass definition) {
  return errorOf(attempt([&] {
    auto& reg = objects::registry();
    // This reference stays usable to the end, since only the constructor is moved out of
    // `definition`.
    const std::string& name = definition.name;
    // rfind from position 0 matches a prefix only: "Korvel.Mine" is refused, "My.Korvel.Mine" is
    // not. An empty name is reported as taken too.
    if (name.empty() || name.rfind("Korvel.", 0) == 0 || name == "Korvel" || objects::findClass(name))
      objects::fail("ClassNameTaken", name);
    // The record belongs to this function until the last step, so a base that is refused leaves no
    // half-built class in the registry.
    auto cls = std::make_unique<ClassRecord>(name, name, nullptr);
    cls->ancestry = {cls.get()};
    for (std::size_t i = 0; i < definition.bases.size(); ++i) {
      ClassRecord& base = objects::requireClass(definition.bases[i]);
      objects::ensureDefined(base);
      // isScript is tested first so that `info` is read for registered bases only.
      if (!base.isScript() && base.info->isEnumeration())
        objects::fail("BadBaseClass", base.fullName, "an enumeration");
      // The first base settles whether the class is a handle class, and later ones must agree.
      // With a handle base and then a value base, the first pass sets scriptHandle to true and the
      // second finds false and fails.
      if (i > 0 && base.isHandle() != cls->scriptHandle)
        objects::fail("BadBaseClass", base.fullName, "handle and value bases are mixed");
      cls->scriptHandle = base.isHandle();
      cls->bases.push_back(&base);
      // An ancestor reached through two bases is entered once. If D has the script bases B and C,
      // which both derive from a script class A without bases, the list becomes D, B, A, C.
      for (ClassRecord* inherited : base.ancestry)
        if (!cls->derivesFrom(inherited)) cls->ancestry.push_back(inherited);
    }
    cls->scriptMethods.insert(definition.methods.begin(), definition.methods.end());
    cls->scriptConstructor = std::move(definition.constructor);
    cls->state = objects::DefineState::Defined;
    // The plain pointer must be taken before the next statement, which moves ownership into
    // scriptClasses and leaves `cls` null.
    reg.scriptOrder.push_back(cls.get());
    reg.scriptClasses.emplace(name, std::move(cls));
    return std::vector<nx::ArrayPtr>{};
  }));
}

std::vector<std::string> listClasses(const std::string& packageName) {
  std::vector<std::string> out;
  // The entries are the classes' `name`, whereas describeClass reports `fullName`.
  if (objects::PackageRecord* package = definedPackage(packageName))
    for (const auto& cls : package->classes)
      out.push_back(cls->name);
  return out;
}

std::vector<std::string> listPackages(const std::string& packageName) {
  std::vector<std::string> out;
  // Only the outer package is defined here; the inner ones are merely asked whether they are
  // hidden.
  if (objects::PackageRecord* package = definedPackage(packageName))
    for (const auto& inner : package->packages)
      if (!inner->info->isHidden()) out.push_back(inner->name);
  return out;
}

std::optional<ClassSummary> describeClass(const std::string& className) {
  ClassRecord* cls = definedClass(className);
  if (!cls) return std::nullopt;
  ClassSummary out;
  out.fullName = cls->fullName;
  out.isHandle = cls->isHandle();
  out.underlyingType = cls->underlyingType;
  out.registrationKind = cls->registrationKind;
  // A class without `info` keeps the summary's defaults: an empty description and false flags.
  if (cls->info) {
    const char* description = cls->info->getDescription();
    // The description may be null, and a std::string must not be assigned from a null pointer.
    out.description = description ? description : "";
    out.isEnumeration = cls->info->isEnumeration();
    out.isConstructedOnLoad = cls->info->isConstructedOnLoad();
  }
  return out;
}

std::vector<MethodSummary> listMethods(const std::string& className) {
  std::vector<MethodSummary> out;
  ClassRecord* cls = definedClass(className);
  if (!cls) return out;
  for (const auto& method : cls->methods) {
    MethodSummary summary;
    summary.name = method->getName();
    summary.inputs = typeNames(method->getSignature(), true);
    summary.outputs = typeNames(method->getSignature(), false);
    summary.isStatic = method->isStatic();
    summary.isAbstract = method->isAbstract();
    // A constructor is recognised by its name alone: it equals the class's `name`.
    summary.isConstructor = summary.name == cls->name;
    out.push_back(std::move(summary));
  }
  return out;
}

std::vector<std::string> listProperties(const std::string& className) {
  std::vector<std::string> out;
  if (ClassRecord* cls = definedClass(className))
    for (const auto& property : cls->properties)
      out.push_back(property->getName());
  return out;
}

std::vector<EnumValue> enumValues(const std::string& className) {
  std::vector<EnumValue> out;
  if (ClassRecord* cls = definedClass(className))
    for (const auto& value : cls->enumValues)
      out.push_back({value->getName(), nx::ArrayPtr(value->getValue())});
  return out;
}

void unloadClassObjects() {
  objects::registry().unload();
}

std::size_t liveObjectCount() {
  // Entries of `live` count only while alive() holds, so the result can be smaller than the size
  // of `live`.
  const auto& live = objects::registry().live;
  return static_cast<std::size_t>(
      std::count_if(live.begin(), live.end(), [](const objects::Object* o) { return o->alive(); }));
}

}  // namespace krhost::testing

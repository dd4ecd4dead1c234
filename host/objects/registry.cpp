// The package tree, the look-up of classes by full name, the definition of members when they
// are first needed, and the reset of the whole class-object system.
#include "objects/registry.h"

#include <algorithm>

#include "services/krsv.h"
#include "testing/services.h"

namespace krhost::objects {
namespace {

/// Pops the owned entries of `list` from the back, so that the newest goes first.
template <class T>
void destroyNewestFirst(std::vector<std::unique_ptr<T>>& list) {
  while (!list.empty()) {
    auto last = std::move(list.back());
    list.pop_back();
  }
}

std::string diagnosticText() {
  krsv::DiagnosticPtr d = krsvCreateDiagnosticFromCatchClause();
  return d ? d->message() : std::string("unknown exception");
}

/// Splits "a.b.c" into its parts.
std::vector<std::string_view> splitName(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

const testing::detail::ResetHook resetHook([] { registry().reset(); });

/// Runs the `defineMembers` of a package or class record the first time it is needed. A
/// failed definition is kept and reported again, under `failureKey`, at each later look-up.
template <class Record>
void defineOnce(Record& record, const char* failureKey) {
  switch (record.state) {
    case DefineState::Defined:
    case DefineState::Defining:  // a look-up from inside its own defineMembers sees what is there
      return;
    case DefineState::Broken:
      fail(failureKey, record.fullName, record.failure);
    case DefineState::Pending:
      break;
  }
  if (!record.info) {
    record.state = DefineState::Defined;
    return;
  }
  record.state = DefineState::Defining;
  try {
    record.info->defineMembers(record.definition);
  } catch (...) {
    record.state = DefineState::Broken;
    record.failure = diagnosticText();
    fail(failureKey, record.fullName, record.failure);
  }
  record.state = DefineState::Defined;
}

}  // namespace

void fail(const char* key, std::string arg, const std::string& text) {
  krsv::BaseMsgID id("nhos", key, 1);
  id.setArg(0, std::move(arg));
  krsvThrowIExceptionFromDiagnostic(krsvCreateDiagnostic(id, text), nullptr);
}

ClassRecord::ClassRecord(std::string name_, std::string fullName_, PackageRecord* package_)
    : name(std::move(name_)), fullName(std::move(fullName_)), package(package_) {}

ClassRecord::~ClassRecord() {
  destroyNewestFirst(enumValues);
  destroyNewestFirst(properties);
  destroyNewestFirst(methods);
}

bool ClassRecord::derivesFrom(const ClassRecord* other) const {
  return std::find(ancestry.begin(), ancestry.end(), other) != ancestry.end();
}

PackageRecord::PackageRecord(std::string name_, std::string fullName_, PackageRecord* parent_)
    : name(std::move(name_)), fullName(std::move(fullName_)), parent(parent_) {}

PackageRecord::~PackageRecord() {
  clear();
}

void PackageRecord::clear() {
  classesByName.clear();
  packagesByName.clear();
  destroyNewestFirst(classes);
  destroyNewestFirst(packages);
}

void ensureDefined(PackageRecord& package) {
  defineOnce(package, "PackageDefinitionFailed");
}

void ensureDefined(ClassRecord& cls) {
  defineOnce(cls, "ClassDefinitionFailed");
}

PackageRecord* findPackage(std::string_view fullName) {
  const auto parts = splitName(fullName);
  PackageRecord* package = &registry().root;
  if (parts.front() != package->name) return nullptr;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    ensureDefined(*package);
    const auto found = package->packagesByName.find(parts[i]);
    if (found == package->packagesByName.end()) return nullptr;
    package = found->second;
  }
  return package;
}

ClassRecord* findClass(std::string_view fullName) {
  auto& reg = registry();
  if (const auto script = reg.scriptClasses.find(fullName); script != reg.scriptClasses.end())
    return script->second.get();
  const std::size_t dot = fullName.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  PackageRecord* package = findPackage(fullName.substr(0, dot));
  if (!package) return nullptr;
  ensureDefined(*package);
  const auto found = package->classesByName.find(fullName.substr(dot + 1));
  return found == package->classesByName.end() ? nullptr : found->second;
}

ClassRecord& requireClass(std::string_view fullName) {
  ClassRecord* cls = findClass(fullName);
  if (!cls) fail("UndefinedClass", std::string(fullName));
  return *cls;
}

Registry::Registry() : root("Korvel", "Korvel", nullptr) {
  root.state = DefineState::Defined;
}

Registry::~Registry() {
  unload();
}

void Registry::unload() {
  reset();
  root.clear();
}

void Registry::reset() {
  // Native objects go first, while the descriptions that destroy them still exist. Orphaning
  // may release other instances, so take them one by one.
  std::vector<Object*> orphans(live.begin(), live.end());
  for (Object* object : orphans)
    object->retain();
  for (Object* object : orphans)
    object->orphan();
  for (Object* object : orphans)
    object->release();
  scriptOrder.clear();
  while (!scriptClasses.empty())
    scriptClasses.erase(std::prev(scriptClasses.end()));
  // Packages and classes stay: a plug-in defines them once per process, as a host keeps them.
}

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace krhost::objects

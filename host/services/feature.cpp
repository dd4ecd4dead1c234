// Feature switches and testing hooks, registered by name.
#include "services/feature.h"

#include <map>
#include <stdexcept>

namespace {

template <class T>
std::map<std::string, T*>& registry() {
  static std::map<std::string, T*> entries;
  return entries;
}

template <class T>
void enter(const std::string& name, T* object) {
  if (!registry<T>().emplace(name, object).second)
    throw std::logic_error("a setting named " + name + " exists already");
}

template <class T>
T* lookUp(const std::string& name) {
  const auto it = registry<T>().find(name);
  return it == registry<T>().end() ? nullptr : it->second;
}

}  // namespace

KrFeature::KrFeature(const char* name, const char* description, const char* source, const char* group,
                     std::uint32_t id, std::uint32_t defaultValue, ChangeCallback onChange)
    : name_(name),
      description_(description),
      source_(source),
      group_(group),
      id_(id),
      default_(defaultValue),
      value_(defaultValue),
      onChange_(onChange) {
  enter(name_, this);
}

KrFeature::~KrFeature() {
  registry<KrFeature>().erase(name_);
}

void KrFeature::setValue(std::uint32_t value) {
  value_ = value;
  if (onChange_) onChange_(*this);
}

KrFeature* KrFeature::find(const std::string& name) {
  return lookUp<KrFeature>(name);
}

void KrFeature::resetAll() {
  for (auto& [name, feature] : registry<KrFeature>())
    feature->resetToDefault();
}

KrTestingHook::KrTestingHook(const char* name, const char* description, const char* source, const char* group,
                             std::int32_t value, ChangeCallback onChange)
    : name_(name),
      description_(description),
      source_(source),
      group_(group),
      default_(value),
      value_(value),
      onChange_(std::move(onChange)) {
  enter(name_, this);
}

KrTestingHook::~KrTestingHook() {
  registry<KrTestingHook>().erase(name_);
}

void KrTestingHook::setValue(std::int32_t value) {
  value_ = value;
  if (onChange_) onChange_(*this);
}

KrTestingHook* KrTestingHook::find(const std::string& name) {
  return lookUp<KrTestingHook>(name);
}

void KrTestingHook::resetAll() {
  for (auto& [name, hook] : registry<KrTestingHook>())
    hook->resetToDefault();
}

namespace {

KrFeature krqor2engineFromNumora("krqor2engineFromNumora", "Engine commands of QOR refactorings from Numora",
                                 "kr_host", "Engine", 1000001, 0, nullptr);
KrFeature enableAutomaticQORCreator("EnableAutomaticQORCreator", "Create QOR automatically at compile time",
                                    "kr_host", "Engine", 1000002, 0, nullptr);
KrTestingHook genEngineCommandDebug("GenEngineCommandDebug", "Echo engine commands and analysis lines",
                                    "kr_host", "Engine", 0, {});

}  // namespace

KrFeature* KRFEAT_krqor2engineFromNumora = &krqor2engineFromNumora;
KrFeature* KRFEAT_EnableAutomaticQORCreator = &enableAutomaticQORCreator;
KrTestingHook* KRTH_GenEngineCommandDebug = &genEngineCommandDebug;

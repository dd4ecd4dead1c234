// Feature switches and testing hooks: named host settings whose values are read each time
// they are needed. Every switch and hook registers itself by name while it lives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// A feature switch: an unsigned 32-bit value, 0 unless the host sets it.
class KrFeature {
 public:
  using ChangeCallback = void (*)(KrFeature&);

  /// Registers the switch under `name`; throws std::logic_error when a live switch holds
  /// that name already.
  KrFeature(const char* name, const char* description, const char* source, const char* group,
            std::uint32_t id, std::uint32_t defaultValue, ChangeCallback onChange);
  ~KrFeature();
  KrFeature(const KrFeature&) = delete;
  KrFeature& operator=(const KrFeature&) = delete;

  std::uint32_t getValue() const { return value_; }
  /// Sets the value, as the host's settings do; calls the change callback when there is one.
  void setValue(std::uint32_t value);
  void resetToDefault() { value_ = default_; }

  const std::string& getName() const { return name_; }
  const std::string& getDescription() const { return description_; }
  const std::string& getSource() const { return source_; }
  const std::string& getGroup() const { return group_; }
  std::uint32_t getId() const { return id_; }

  /// Keeps a switch of another module linked in; it does nothing else.
  void ifLinkerFailsAddtoYourModuleDependencies_kr_feature() const {}

  /// The live switch of that name, or null.
  static KrFeature* find(const std::string& name);
  /// Puts every live switch back to its default value.
  static void resetAll();

 private:
  std::string name_, description_, source_, group_;
  std::uint32_t id_;
  std::uint32_t default_;
  std::uint32_t value_;
  ChangeCallback onChange_;
};

/// A testing hook: a signed 32-bit value, for the host's tests and debug output.
class KrTestingHook {
 public:
  using ChangeCallback = std::function<void(KrTestingHook&)>;

  /// Registers the hook under `name`; throws std::logic_error when a live hook holds it.
  KrTestingHook(const char* name, const char* description, const char* source, const char* group,
                std::int32_t value, ChangeCallback onChange);
  ~KrTestingHook();
  KrTestingHook(const KrTestingHook&) = delete;
  KrTestingHook& operator=(const KrTestingHook&) = delete;

  std::int32_t getValue() const { return value_; }
  void setValue(std::int32_t value);
  void resetToDefault() { value_ = default_; }

  const std::string& getName() const { return name_; }
  const std::string& getDescription() const { return description_; }
  const std::string& getGroup() const { return group_; }

  /// The live hook of that name, or null.
  static KrTestingHook* find(const std::string& name);
  /// Puts every live hook back to its value at construction.
  static void resetAll();

 private:
  std::string name_, description_, source_, group_;
  std::int32_t default_;
  std::int32_t value_;
  ChangeCallback onChange_;
};

/// Switches and hooks that the host itself defines.
extern KrFeature* KRFEAT_krqor2engineFromNumora;
extern KrFeature* KRFEAT_EnableAutomaticQORCreator;
extern KrTestingHook* KRTH_GenEngineCommandDebug;

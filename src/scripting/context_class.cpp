// The scripting class "Context": a value class whose native object is a kr_qor::Context, with
// one property for each option and a constructor that resets them.
#include "scripting/context_class.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "creator/options.h"
#include "support/class_description.h"

namespace kr_qor {

namespace {

// The names of the source traversals as scripts write them, by SourceApi value.
constexpr const char* kSourceApiNames[] = {"GraphicalSrc", "ActualSrc", "GraphicalContextSrc"};

bool getPreserve(Context* options) {
  return options->getPreserve() == Context::PreserveComps;
}
void setPreserve(Context* options, bool value) {
  options->setFlag(value ? Context::PreserveComps : Context::DoNotPreserveComps);
}

bool getUsePostCompileVirtual(Context* options) {
  return options->getPostCompileVirtual() == Context::KeepPostCompileVirtual;
}
void setUsePostCompileVirtual(Context* options, bool value) {
  options->setFlag(value ? Context::KeepPostCompileVirtual : Context::SkipPostCompileVirtual);
}

/// A value without a name reads as no text.
const char* getSourceApi(Context* options) {
  const auto value = static_cast<std::uint32_t>(options->getSourceApi());
  return value < std::size(kSourceApiNames) ? kSourceApiNames[value] : nullptr;
}
/// Any text but the three names, and no text, selects graphical sources.
void setSourceApi(Context* options, const char* text) {
  std::uint32_t value = Context::GraphicalSrc;
  for (std::uint32_t i = 0; text != nullptr && i < std::size(kSourceApiNames); ++i)
    if (std::strcmp(text, kSourceApiNames[i]) == 0) value = i;
  options->setFlag(static_cast<Context::SourceApi>(value));
}

bool getDescendModelRef(Context* options) {
  return options->shouldDescendModelReferenceHierarchy();
}
void setDescendModelRef(Context* options, bool value) {
  options->setDescendModelReferenceHierarchy(value ? Context::DescendModelRef
                                                   : Context::DoNotDescendModelRef);
}

bool getDescendLibrarySub(Context* options) {
  return options->shouldDescendLibrarySubsystem();
}
void setDescendLibrarySub(Context* options, bool value) {
  options->setDescendLibrarySubsystem(value ? Context::DescendLibrarySub : Context::DoNotDescendLibrarySub);
}

/// The constructor: the object under construction gets all five options at 0.
class ContextConstructor : public support::MethodDescription<> {
 public:
  explicit ContextConstructor(nhos::HOSClassHandle cls)
      : MethodDescription("Context", cls, support::makeSignature({}, {"Context"})) {}

  void invoke(nhos::HOSClient* /*client*/, int& /*resultCount*/, nhos::HOSSlot* results, int /*argCount*/,
              nhos::HOSSlot* /*args*/) override {
    if (auto* options = native<Context>(results[0])) *options = Context();
  }
};

}  // namespace

/// The class description of "Context".
class ContextHOSClassInfo : public support::NativeClassDescription<Context> {
 public:
  const char* getName() const override { return "Context"; }
  bool isHandleClass() const override { return false; }

  void defineMembers(nhos::HOSClassDefinition& definition) override {
    using support::addProperty;
    addProperty<Context*, bool>(definition, "preserve", "logical scalar", &getPreserve, &setPreserve);
    addProperty<Context*, bool>(definition, "usePostCompileVirtual", "logical scalar",
                                &getUsePostCompileVirtual, &setUsePostCompileVirtual);
    addProperty<Context*, const char*>(definition, "sourceApi", "asciiString", &getSourceApi, &setSourceApi);
    addProperty<Context*, bool>(definition, "descendModelRef", "logical scalar", &getDescendModelRef,
                                &setDescendModelRef);
    addProperty<Context*, bool>(definition, "descendLibrarySub", "logical scalar", &getDescendLibrarySub,
                                &setDescendLibrarySub);
    definition.addMethod(new ContextConstructor(definition.getClassHandle()));
  }
};

void registerContextClass(nhos::HOSPackageDefinition& package) {
  support::registerClass<ContextHOSClassInfo>(package);
}

}  // namespace kr_qor

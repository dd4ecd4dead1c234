// Tests of the stand-in's class-object system, on a small package defined here: a handle class
// with overloads and an abstract method, a value class with properties, a class with a static
// method, and an enumeration.
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrays/nx.h"
#include "objects/nhos.h"
#include "testing/objects.h"
#include "testing/services.h"

namespace {

using krhost::testing::Arg;
using nx::ArrayPtr;

int descriptionsAlive = 0;  // every description of the test package, so that a leak shows
int nativesAlive = 0;
int packageDefinitions = 0;

/// Counts the descriptions of the test package while they live.
struct Counted {
  Counted() { ++descriptionsAlive; }
  ~Counted() { --descriptionsAlive; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

/// A method whose body is a lambda. "@class" in a type list stands for the class's handle.
class Method : public nhos::HOSMethodInfo, Counted {
 public:
  using Body = std::function<void(int& count, nhos::HOSSlot* results, nhos::HOSSlot* args)>;
  Method(nhos::HOSClassHandle cls, const char* name, std::vector<std::string> in,
         std::vector<std::string> out, Body body, bool isStatic = false)
      : name_(name),
        body_(std::move(body)),
        static_(isStatic),
        signature_(nhos::HOSMethodSignature::createMethodSignature()) {
    for (const auto& type : in)
      type == "@class" ? signature_->addInput(cls)
                       : signature_->addInput(nhos::internal::makeInterned(type.c_str()));
    for (const auto& type : out)
      type == "@class" ? signature_->addOutput(cls)
                       : signature_->addOutput(nhos::internal::makeInterned(type.c_str()));
  }
  ~Method() override { delete signature_; }
  const char* getName() const override { return name_; }
  nhos::HOSMethodSignature* getSignature() const override { return signature_; }
  void invoke(nhos::HOSClient*, int& count, nhos::HOSSlot* results, int, nhos::HOSSlot* args) override {
    body_(count, results, args);
  }
  bool isStatic() const override { return static_; }

 private:
  const char* name_;
  Body body_;
  bool static_;
  nhos::HOSMethodSignature* signature_;
};

class AbstractInvoke : public nhos::AbstractMethodInfo, Counted {
 public:
  explicit AbstractInvoke(nhos::HOSClassHandle cls)
      : signature_(nhos::HOSMethodSignature::createMethodSignature()) {
    signature_->addInput(cls);
    signature_->addInput(nhos::internal::makeInterned("double scalar"));
  }
  ~AbstractInvoke() override { delete signature_; }
  const char* getName() const override { return "invoke"; }
  nhos::HOSMethodSignature* getSignature() const override { return signature_; }
  void invoke(nhos::HOSClient*, int& count, nhos::HOSSlot*, int, nhos::HOSSlot*) override { count = 0; }

 private:
  nhos::HOSMethodSignature* signature_;
};

// ---- "Hook": a handle class like the library's event handlers. ----

struct HookNative {
  std::uint32_t kind = 0;
  std::int32_t id = 0;
  bool registered = false;
};

template <class Native>
Native* nativeOf(nhos::HOSSlot slot, nhos::HOSClassHandle cls) {
  nhos::HOSObjectInterface* object = omGetArrayElement(slot.array, 0);
  return object ? static_cast<Native*>(object->getNativeObject(cls)) : nullptr;
}

class HookInfo : public nhos::HOSClassInfo, Counted {
 public:
  const char* getName() const override { return "Hook"; }
  bool isHandleClass() const override { return true; }
  void* createInstance() override {
    ++nativesAlive;
    return new HookNative;
  }
  void destroyInstance(void* native) override {
    --nativesAlive;
    delete static_cast<HookNative*>(native);
  }
  bool isOkToDestroy(void* native) override { return !static_cast<HookNative*>(native)->registered; }
  void defineMembers(nhos::HOSClassDefinition& def) override {
    const nhos::HOSClassHandle cls = def.getClassHandle();
    def.addMethod(new Method(cls, "ident", {"@class", "uint32 scalar"}, {}, [cls](int& n, auto*, auto* args) {
      n = 0;
      nativeOf<HookNative>(args[0], cls)->kind = args[1].uint32;
    }));
    def.addMethod(new Method(cls, "ident", {"@class"}, {"int32 scalar"}, [cls](int& n, auto*, auto* args) {
      n = 0;
      nativeOf<HookNative>(args[0], cls)->registered = false;
    }));
    def.addMethod(
        new Method(cls, "ident", {"@class"}, {"int32 scalar"}, [cls](int& n, auto* results, auto* args) {
          n = 1;
          results[0].int32 = nativeOf<HookNative>(args[0], cls)->id;
        }));
    def.addMethod(new AbstractInvoke(cls));
    def.addMethod(new Method(cls, "add", {"Korvel.TestPkg.Hook"}, {}, [](int& n, auto*, auto* args) {
      n = 0;
      auto* hook = static_cast<HookNative*>(
          omGetArrayElement(args[0].array, 0)->getNativeObject("Korvel.TestPkg.Hook"));
      hook->registered = true;
      hook->id = 7;
    }));
    def.addMethod(
        new Method(cls, "kind", {"@class"}, {"uint32 scalar"}, [cls](int& n, auto* results, auto* args) {
          n = 1;
          results[0].uint32 = nativeOf<HookNative>(args[0], cls)->kind;
        }));
    def.addMethod(
        new Method(cls, "Hook", {"uint32 scalar"}, {"Hook"}, [cls](int&, auto* results, auto* args) {
          nativeOf<HookNative>(results[0], cls)->kind = args[0].uint32;
        }));
  }
};

// ---- "Options": a value class with properties. ----

struct OptionsNative {
  bool flag = true;
  std::uint32_t mode = 0;
};

const char* const kModes[] = {"Fast", "Exact", "Both"};

class OptionsInfo : public nhos::HOSClassInfo, Counted {
 public:
  const char* getName() const override { return "Options"; }
  void* createInstance() override {
    ++nativesAlive;
    return new OptionsNative;
  }
  void destroyInstance(void* native) override {
    --nativesAlive;
    delete static_cast<OptionsNative*>(native);
  }
  void defineMembers(nhos::HOSClassDefinition& def) override {
    const nhos::HOSClassHandle cls = def.getClassHandle();
    using Flag = nhos::HOSPropCT<OptionsNative*, bool>;
    using Mode = nhos::HOSPropCT<OptionsNative*, const char*>;
    def.addProperty(new Flag(
        "flag", nhos::HOSTypeRepository::getType("logical scalar"), 3020, cls,
        [](OptionsNative* o) { return o->flag; }, [](OptionsNative* o, bool v) { o->flag = v; }, nullptr));
    def.addProperty(new Mode(
        "mode", def.getTypeFactory()->createType("modeText"), 3020, cls,
        [](OptionsNative* o) { return o->mode < 3 ? kModes[o->mode] : nullptr; },
        [](OptionsNative* o, const char* v) { o->mode = v && std::string(v) == "Exact" ? 1 : 0; }, nullptr));
    def.addProperty(new Flag(
        "fixed", nhos::HOSTypeRepository::getType("logical scalar"), 3020, cls,
        [](OptionsNative*) { return true; }, nullptr, nullptr));
    def.addMethod(
        new Method(cls, "setRawMode", {"@class", "double scalar"}, {}, [cls](int& n, auto*, auto* args) {
          n = 0;
          nativeOf<OptionsNative>(args[0], cls)->mode = static_cast<std::uint32_t>(args[1].number);
        }));
  }
};

// ---- "Tools": a static method; "Color": an enumeration. ----

class ToolsInfo : public nhos::HOSClassInfo, Counted {
 public:
  const char* getName() const override { return "Tools"; }
  bool isHandleClass() const override { return true; }
  void defineMembers(nhos::HOSClassDefinition& def) override {
    def.addMethod(new Method(
        def.getClassHandle(), "repeat", {"asciiString", "int32 scalar"}, {"any"},
        [](int& n, auto* results, auto* args) {
          if (args[1].int32 < 0) throw std::runtime_error("negative count");
          std::string text;
          for (int i = 0; i < args[1].int32; ++i)
            text += args[0].text;
          results[0].array = matrix::to_numora(ArrayPtr(nxCreateString(text.c_str())));
          n = 1;
        },
        true));
  }
};

class ColorValue : public nhos::HOSEnumInfo, Counted {
 public:
  ColorValue(std::string name, std::uint32_t value) : name_(std::move(name)), value_(value) {}
  const char* getName() const override { return name_.c_str(); }
  nxArray_tag* getValue() const override { return nxCreateNumericScalar(nxUINT32_CLASS, value_); }

 private:
  std::string name_;
  std::uint32_t value_;
};

class ColorInfo : public nhos::HOSClassInfo, Counted {
 public:
  const char* getName() const override { return "Color"; }
  const char* getDescription() const override { return "Color enumeration"; }
  bool isEnumeration() const override { return true; }
  void defineMembers(nhos::HOSClassDefinition& def) override {
    def.setUnderlyingType(nhos::internal::makeInterned("uint32"), 0, 0, 1);
    for (auto [name, value] : {std::pair{"Red", 0U}, {"Blue", 3U}, {"Green", 2U}})
      def.addEnumValue(new ColorValue(name, value));
  }
};

class TestPackage : public nhos::HOSPackageInfo, Counted {
 public:
  const char* getName() const override { return "TestPkg"; }
  void defineMembers(nhos::HOSPackageDefinition& def) override {
    ++packageDefinitions;
    def.addClass(new ColorInfo, 2);
    def.addClass(new HookInfo, 2);
    def.addClass(new OptionsInfo, 2);
    def.addClass(new ToolsInfo, 2);
  }
};

/// The key of a failed call's diagnostic, empty when it succeeded.
std::string failureKey(const krhost::testing::CallResult& result) {
  return result.error ? result.error->id().key() : std::string{};
}

std::string failureKey(const krsv::DiagnosticPtr& error) {
  return error ? error->id().key() : std::string{};
}

class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    krhost::testing::resetHost();
    krhost::testing::unloadClassObjects();
    packageDefinitions = 0;
    // As the library does: allocated zero-filled with the C allocator, constructed in place.
    void* memory = std::calloc(1, sizeof(TestPackage));
    krsvGetKorvelHOSPackage()->addPackage(new (memory) TestPackage);
  }
  void TearDown() override {
    krhost::testing::resetHost();
    krhost::testing::unloadClassObjects();
    EXPECT_EQ(descriptionsAlive, 0) << "an unload leaves descriptions behind";
    EXPECT_EQ(nativesAlive, 0) << "a reset leaves native objects behind";
  }

  /// A script subclass of "Hook" whose "invoke" records the handle it is given.
  void defineRecordingHook() {
    krhost::testing::ScriptClass script;
    script.name = "RecordingHook";
    script.bases = {"Korvel.TestPkg.Hook"};
    script.methods["invoke"] = [this](int, nxArray_tag**, int nrhs, nxArray_tag* const prhs[]) {
      ASSERT_EQ(nrhs, 2);
      invoked.push_back(nxGetScalar(prhs[1]));
    };
    ASSERT_EQ(krhost::testing::defineScriptClass(std::move(script)), nullptr);
  }

  std::vector<double> invoked;
};

TEST_F(Objects, PackagesAreDefinedWhenFirstNeededAndListedInOrder) {
  nhos::HOSPackage* korvel = krsvGetKorvelHOSPackage();
  const nhos::HOSMember member = korvel->findMember(nhos::internal::makeInterned("TestPkg"));
  ASSERT_TRUE(member.isPackage());
  EXPECT_EQ(member.getPackage()->getFullName(), "Korvel.TestPkg");
  EXPECT_EQ(packageDefinitions, 0);
  EXPECT_TRUE(korvel->findMember(nhos::internal::makeInterned("Other")).isNull());

  EXPECT_EQ(krhost::testing::listClasses("Korvel.TestPkg"),
            (std::vector<std::string>{"Color", "Hook", "Options", "Tools"}));
  EXPECT_EQ(krhost::testing::listPackages("Korvel"), std::vector<std::string>{"TestPkg"});
  EXPECT_TRUE(member.getPackage()->findMember(nhos::internal::makeInterned("Hook")).isClass());
  EXPECT_EQ(packageDefinitions, 1);

  // A second package of the same name is refused, and its description is deleted all the same.
  const int before = descriptionsAlive;
  EXPECT_THROW(korvel->addPackage(new TestPackage), krsv::IException);
  EXPECT_EQ(descriptionsAlive, before);

  const auto methods = krhost::testing::listMethods("Korvel.TestPkg.Hook");
  ASSERT_EQ(methods.size(), 7U);
  EXPECT_EQ(methods[0].inputs, (std::vector<std::string>{"Korvel.TestPkg.Hook", "uint32 scalar"}));
  EXPECT_TRUE(methods[3].isAbstract);
  EXPECT_TRUE(methods[6].isConstructor);
  EXPECT_TRUE(krhost::testing::listMethods("Korvel.TestPkg.Tools")[0].isStatic);
  EXPECT_EQ(krhost::testing::listProperties("Korvel.TestPkg.Options"),
            (std::vector<std::string>{"flag", "mode", "fixed"}));

  const auto colors = krhost::testing::enumValues("Korvel.TestPkg.Color");
  ASSERT_EQ(colors.size(), 3U);
  const std::pair<const char*, double> expected[] = {{"Red", 0}, {"Blue", 3}, {"Green", 2}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(colors[i].name, expected[i].first);
    EXPECT_EQ(nxGetClassID(colors[i].value.get()), nxUINT32_CLASS);
    EXPECT_EQ(nxGetScalar(colors[i].value.get()), expected[i].second);
  }
  const auto color = krhost::testing::describeClass("Korvel.TestPkg.Color");
  ASSERT_TRUE(color);
  EXPECT_TRUE(color->isEnumeration);
  EXPECT_EQ(color->underlyingType, "uint32");
  EXPECT_EQ(color->description, "Color enumeration");
  EXPECT_EQ(color->registrationKind, 2);
}

TEST_F(Objects, ValueObjectsHavePropertiesAndCopy) {
  auto made = krhost::testing::constructObject("Korvel.TestPkg.Options");
  ASSERT_TRUE(made.ok()) << made.message();
  nxArray_tag* options = made.value();
  auto read = [](const nxArray_tag* object, const char* name) {
    auto r = krhost::testing::getObjectProperty(object, name);
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() ? std::move(r.values[0]) : nullptr;
  };
  EXPECT_TRUE(nxIsLogical(read(options, "flag").get()));
  EXPECT_EQ(nxArrayToStdString(read(options, "mode").get()), "Fast");

  EXPECT_EQ(krhost::testing::setObjectProperty(options, "flag", 0), nullptr);  // any number converts
  EXPECT_EQ(krhost::testing::setObjectProperty(options, "mode", "Exact"), nullptr);
  EXPECT_EQ(nxGetScalar(read(options, "flag").get()), 0);
  EXPECT_EQ(nxArrayToStdString(read(options, "mode").get()), "Exact");
  EXPECT_EQ(krhost::testing::setObjectProperty(options, "mode", nullptr), nullptr);  // a null text
  EXPECT_EQ(nxArrayToStdString(read(options, "mode").get()), "Fast");

  // A getter's null text reads as an empty character array.
  ASSERT_TRUE(krhost::testing::callMethod(options, "setRawMode", {3}).ok());
  ArrayPtr none = read(options, "mode");
  EXPECT_TRUE(nxIsChar(none.get()) && nxIsEmpty(none.get()));

  // A copy of a value object is a new object with the properties copied.
  ASSERT_EQ(krhost::testing::setObjectProperty(options, "mode", "Exact"), nullptr);
  ArrayPtr copy(nxDuplicateArray(options));
  EXPECT_EQ(nativesAlive, 2);
  ASSERT_EQ(krhost::testing::setObjectProperty(copy.get(), "flag", true), nullptr);
  EXPECT_EQ(nxGetScalar(read(options, "flag").get()), 0);
  EXPECT_EQ(nxArrayToStdString(read(copy.get(), "mode").get()), "Exact");
}

TEST_F(Objects, OverloadsAreChosenByTheCountsOfArgumentsAndResults) {
  defineRecordingHook();
  auto made = krhost::testing::constructObject("RecordingHook", {3});
  ASSERT_TRUE(made.ok()) << made.message();
  nxArray_tag* hook = made.value();
  auto kind = [&] { return nxGetScalar(krhost::testing::callMethod(hook, "kind", {}, 1).value()); };
  EXPECT_EQ(kind(), 3);  // the registered constructor ran with the subclass's arguments

  ASSERT_TRUE(krhost::testing::callMethod(hook, "add").ok());
  auto id = krhost::testing::callMethod(hook, "ident", {}, 1);  // `id = h.ident()`
  ASSERT_TRUE(id.ok()) << id.message();
  EXPECT_EQ(nxGetClassID(id.value()), nxINT32_CLASS);
  EXPECT_EQ(nxGetScalar(id.value()), 7);

  ASSERT_TRUE(krhost::testing::callMethod(hook, "ident", {Arg(5)}).ok());  // `h.ident(5)`
  EXPECT_EQ(kind(), 5);
  // Registered hooks refuse an explicit delete; `h.ident()` leaves the registry.
  EXPECT_NE(krhost::testing::deleteObject(hook), nullptr);
  ASSERT_TRUE(krhost::testing::callMethod(hook, "ident").ok());
  EXPECT_EQ(krhost::testing::deleteObject(hook), nullptr);
  EXPECT_EQ(nativesAlive, 0);
  EXPECT_EQ(krhost::testing::liveObjectCount(), 0U);
  EXPECT_EQ(failureKey(krhost::testing::callMethod(hook, "kind", {}, 1)), "DeletedObject");
}

TEST_F(Objects, AScriptSubclassRunsItsInvokeThroughOmCallMethod) {
  // The abstract class itself has no instances.
  EXPECT_EQ(failureKey(krhost::testing::constructObject("Korvel.TestPkg.Hook", {0})), "AbstractClass");
  defineRecordingHook();
  auto made = krhost::testing::constructObject("RecordingHook", {0});
  ASSERT_TRUE(made.ok()) << made.message();

  // As the library calls a script handler: the object's interface, a fresh array of its
  // class holding it, and the call by name with the public client.
  nhos::HOSObjectInterface* object = omGetArrayElement(made.value(), 0);
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->getClassName(), "RecordingHook");
  EXPECT_NE(object->getNativeObject("Korvel.TestPkg.Hook"), nullptr);
  EXPECT_EQ(object->getNativeObject("Korvel.TestPkg.Options"), nullptr);
  ArrayPtr self(omCreateNHOSMatrix(1, 1, object->getClassName()));
  omSetArrayElement(self.get(), 0, object);
  ArrayPtr handle(nxCreateDoubleScalar(12.5));
  nxArray_tag* args[] = {self.get(), handle.get()};
  omCallMethod(object->getClassName(), "invoke", HOSGetPublicClient(), 0, nullptr, 2, args, false);
  EXPECT_EQ(invoked, std::vector<double>{12.5});

  // The call through the registered base reaches the subclass's body too.
  omCallMethod("Korvel.TestPkg.Hook", "invoke", HOSGetPublicClient(), 0, nullptr, 2, args, false);
  EXPECT_EQ(invoked.size(), 2U);
}

TEST_F(Objects, TheLastReferenceRunsDestroyInstanceAndResetRunsTheRest) {
  defineRecordingHook();
  auto first = krhost::testing::constructObject("RecordingHook", {1});
  ASSERT_TRUE(first.ok()) << first.message();
  ArrayPtr shared(nxDuplicateArray(first.value()));  // a handle: the same object
  EXPECT_EQ(nativesAlive, 1);
  first.values.clear();
  EXPECT_EQ(nativesAlive, 1);
  ASSERT_TRUE(krhost::testing::callMethod(shared.get(), "ident", {Arg(4)}).ok());
  shared.reset();
  EXPECT_EQ(nativesAlive, 0);
  EXPECT_EQ(krhost::testing::liveObjectCount(), 0U);

  // A reset destroys the native objects of live instances and every description; the arrays
  // that still hold them stay safe to use and to destroy.
  auto kept = krhost::testing::constructObject("Korvel.TestPkg.Options");
  ASSERT_TRUE(kept.ok());
  krhost::testing::resetHost();
  EXPECT_EQ(nativesAlive, 0);
  krhost::testing::unloadClassObjects();
  EXPECT_EQ(descriptionsAlive, 0);
  EXPECT_FALSE(krhost::testing::getObjectProperty(kept.value(), "flag").ok());
  EXPECT_EQ(omGetArrayElement(kept.value(), 0)->getNativeObject("Korvel.TestPkg.Options"), nullptr);
}

TEST_F(Objects, FailuresAreDiagnosticsNeverCrashes) {
  defineRecordingHook();
  auto hook = krhost::testing::constructObject("RecordingHook", {1});
  auto options = krhost::testing::constructObject("Korvel.TestPkg.Options");
  ASSERT_TRUE(hook.ok() && options.ok());
  ArrayPtr number(nxCreateDoubleScalar(1));
  struct Case {
    const char* what;
    std::function<krhost::testing::CallResult()> call;
    const char* key;
  };
  const Case cases[] = {
      {"unknown class", [] { return krhost::testing::constructObject("Korvel.TestPkg.Nothing"); },
       "UndefinedClass"},
      {"enumeration", [] { return krhost::testing::constructObject("Korvel.TestPkg.Color"); },
       "NotConstructible"},
      {"no such constructor",
       [] {
         return krhost::testing::constructObject("RecordingHook", {1, 2});
       },
       "NoMatchingConstructor"},
      {"unknown method", [&] { return krhost::testing::callMethod(hook.value(), "fly"); }, "UndefinedMethod"},
      {"no overload",
       [&] {
         return krhost::testing::callMethod(hook.value(), "ident", {1, 2});
       },
       "NoMatchingSignature"},
      {"argument type", [&] { return krhost::testing::callMethod(hook.value(), "ident", {"five"}); },
       "ArgumentType"},
      {"method of another class", [&] { return krhost::testing::callMethod(options.value(), "add"); },
       "UndefinedMethod"},
      {"more results than declared",
       [&] { return krhost::testing::callMethod(hook.value(), "ident", {Arg(1)}, 1); },
       "NoMatchingSignature"},
      {"fewer results than asked",
       [&] { return krhost::testing::callMethod(hook.value(), "invoke", {2.5}, 1); }, "TooFewOutputs"},
      {"not an object", [&] { return krhost::testing::callMethod(number.get(), "kind", {}, 1); },
       "NotAnObject"},
      {"static call of an instance method",
       [] { return krhost::testing::callStaticMethod("Korvel.TestPkg.Hook", "kind"); }, "UndefinedMethod"},
      {"text not ASCII",
       [] {
         return krhost::testing::callStaticMethod("Korvel.TestPkg.Tools", "repeat", {"\xE2\x82\xAC", 2});
       },
       "ArgumentType"},
      {"method throws",
       [] {
         return krhost::testing::callStaticMethod("Korvel.TestPkg.Tools", "repeat", {"a", -1});
       },
       "StdException"},
      {"unknown property", [&] { return krhost::testing::getObjectProperty(options.value(), "speed"); },
       "UndefinedProperty"},
  };
  for (const auto& c : cases) {
    const auto result = c.call();
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(failureKey(result), c.key) << c.what << ": " << result.message();
    EXPECT_TRUE(result.values.empty()) << c.what;
  }
  EXPECT_EQ(failureKey(krhost::testing::setObjectProperty(options.value(), "fixed", true)),
            "PropertyReadOnly");
  EXPECT_EQ(failureKey(krhost::testing::setObjectProperty(options.value(), "flag", "yes")),
            "PropertyValueType");

  auto repeated = krhost::testing::callStaticMethod("Korvel.TestPkg.Tools", "repeat", {"ab", 2});
  ASSERT_TRUE(repeated.ok()) << repeated.message();
  EXPECT_EQ(nxArrayToStdString(repeated.value()), "abab");

  EXPECT_EQ(omCreateNHOSMatrix(1, 1, "Korvel.Nothing.Here"), nullptr);
  EXPECT_EQ(omGetArrayElement(number.get(), 0), nullptr);
  EXPECT_EQ(omGetArrayElement(hook.value(), 1), nullptr);
  EXPECT_THROW(omCallMethod("NoSuchClass", "invoke", HOSGetPublicClient(), 0, nullptr, 0, nullptr, false),
               krsv::IException);
  ArrayPtr wrong(omCreateNHOSMatrix(1, 1, "Korvel.TestPkg.Options"));
  EXPECT_THROW(omSetArrayElement(wrong.get(), 0, omGetArrayElement(hook.value(), 0)), krsv::IException);
}

}  // namespace

// "Event" and "Handler" as a script uses them: a script subclass of "Handler" implements
// "invoke", constructs objects with an event kind and subscribes them with "add"; compiling a
// diagram then calls "invoke" on the subscribed objects of each raised kind, in subscription
// order.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "objects/om.h"
#include "scripting_fixture.h"

namespace {

using namespace scripting_test;

constexpr const char* kHandlerClass = "Korvel.KRQOR.Handler";
constexpr std::uint32_t kPostBlockSorting = 0, kTGCreated = 2, kPostCompBlock = 3;

class HandlerClass : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    diagram = kt::newDiagram("model");
    kt::ScriptClass script;
    script.name = "Recorder";
    script.bases = {kHandlerClass};
    script.methods["invoke"] = [this](int, nxArray_tag**, int nrhs, nxArray_tag* const prhs[]) {
      ASSERT_EQ(nrhs, 2);
      const nhos::HOSObjectInterface* object = omGetArrayElement(prhs[0], 0);
      ASSERT_EQ(nxGetScalar(prhs[1]), diagram->getHandle());
      calls.push_back(nameOf(object));
      if (object == thrower) throw std::runtime_error("invoke failed");
    };
    ASSERT_EQ(kt::defineScriptClass(std::move(script)), nullptr);
  }

  /// A new "Recorder" of that kind, known by `name` in the calls.
  nx::ArrayPtr recorder(const std::string& name, std::uint32_t kind) {
    nx::ArrayPtr object = make("Recorder", {kind});
    names.emplace_back(omGetArrayElement(object.get(), 0), name);
    return object;
  }
  std::string nameOf(const nhos::HOSObjectInterface* object) const {
    for (const auto& [known, name] : names)
      if (known == object) return name;
    return "?";
  }
  static std::int32_t idOf(const nxArray_tag* handler) {
    const nx::ArrayPtr id = ask(handler, "ident");
    return id ? static_cast<std::int32_t>(nxGetScalar(id.get())) : -2;
  }
  /// Compiles the diagram and returns the names of the handlers invoked, in order.
  std::vector<std::string> compiled() {
    calls.clear();
    kt::compile(diagram);
    return std::move(calls);
  }

  KRRootBD* diagram = nullptr;
  std::vector<std::pair<const nhos::HOSObjectInterface*, std::string>> names;
  std::vector<std::string> calls;
  const nhos::HOSObjectInterface* thrower = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(HandlerClass, TheEventEnumerationNamesTheKindsInItsOrder) {
  const auto cls = kt::describeClass("Korvel.KRQOR.Event");
  ASSERT_TRUE(cls.has_value());
  EXPECT_TRUE(cls->isEnumeration);
  EXPECT_FALSE(cls->isHandle);
  EXPECT_EQ(cls->underlyingType, "uint32");
  EXPECT_EQ(cls->description, "Event enumeration");

  const std::vector<kt::EnumValue> values = kt::enumValues("Korvel.KRQOR.Event");
  const std::vector<std::pair<std::string, double>> expected = {
      {"PostBlockSortingModel", 0}, {"PostCompBlock", 3}, {"TGCreated", 2}};
  ASSERT_EQ(values.size(), expected.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].name, expected[i].first);
    EXPECT_EQ(nxGetClassID(values[i].value.get()), nxUINT32_CLASS);
    EXPECT_EQ(nxGetScalar(values[i].value.get()), expected[i].second);
  }
  EXPECT_FALSE(kt::constructObject("Korvel.KRQOR.Event").ok());
}

TEST_F(HandlerClass, SubscribedHandlersAreInvokedForTheirKindInSubscriptionOrder) {
  nx::ArrayPtr a = recorder("a", kPostBlockSorting);
  nx::ArrayPtr b = recorder("b", kPostCompBlock);
  nx::ArrayPtr c = recorder("c", kPostBlockSorting);
  nx::ArrayPtr never = recorder("never", kTGCreated);
  nx::ArrayPtr unsubscribed = recorder("unsubscribed", kPostBlockSorting);
  EXPECT_EQ(idOf(c.get()), 0);  // not yet added

  // Subscribed in another order than made: c first. A second "add" keeps the first id.
  for (const nxArray_tag* h : {c.get(), never.get(), a.get(), b.get(), a.get()})
    run(h, "add");
  EXPECT_EQ(idOf(c.get()), 0);
  EXPECT_EQ(idOf(a.get()), 2);
  EXPECT_EQ(idOf(b.get()), 3);

  // Event 25 raises kind 0, event 34 kind 3; "TGCreated" is never raised.
  EXPECT_EQ(compiled(), (Names{"c", "a", "b"}));

  // A new kind keeps the handler's id and place: b, now of kind 0, still comes after a.
  run(b.get(), "ident", {kPostBlockSorting});
  EXPECT_EQ(idOf(b.get()), 3);
  EXPECT_EQ(compiled(), (Names{"c", "a", "b"}));
  run(a.get(), "ident", {kPostCompBlock});
  EXPECT_EQ(compiled(), (Names{"c", "b", "a"}));
}

TEST_F(HandlerClass, LeavingOrDestroyingAHandlerTakesItOutAndTheLastTakesTheRegistry) {
  nx::ArrayPtr a = recorder("a", kPostBlockSorting);
  nx::ArrayPtr b = recorder("b", kPostBlockSorting);
  run(a.get(), "add");
  run(b.get(), "add");

  run(a.get(), "ident");  // asking for no result: leave the registry
  EXPECT_EQ(compiled(), Names{"b"});
  EXPECT_NE(kr_qor::handlerRegistryIfExists(), nullptr);

  b.reset();  // the last array goes, and with it the object and its registration
  EXPECT_EQ(kr_qor::handlerRegistryIfExists(), nullptr);
  EXPECT_EQ(compiled(), Names{});

  // A registry made afresh numbers from 0 again.
  run(a.get(), "add");
  EXPECT_EQ(idOf(a.get()), 0);
  EXPECT_EQ(kt::deleteObject(a.get()), nullptr);
  EXPECT_EQ(kr_qor::handlerRegistryIfExists(), nullptr);
}

TEST_F(HandlerClass, AnInvokeThatThrowsEndsTheDispatchAndTheNextRunsNormally) {
  nx::ArrayPtr a = recorder("a", kPostBlockSorting);
  nx::ArrayPtr b = recorder("b", kPostBlockSorting);
  nx::ArrayPtr c = recorder("c", kPostBlockSorting);
  for (const nxArray_tag* h : {a.get(), b.get(), c.get()})
    run(h, "add");

  thrower = omGetArrayElement(b.get(), 0);
  calls.clear();
  EXPECT_THROW(kt::compile(diagram), krsv::IException);
  EXPECT_EQ(calls, (Names{"a", "b"}));

  thrower = nullptr;
  EXPECT_EQ(compiled(), (Names{"a", "b", "c"}));
}

TEST_F(HandlerClass, MethodsOnAnEmptyObjectArrayDoNothing) {
  // An array of the class with no object in it: no method may reach through it.
  const nx::ArrayPtr empty(omCreateNHOSMatrix(1, 1, kHandlerClass));
  ASSERT_NE(empty, nullptr);
  for (const char* method : {"add", "ident"})
    run(empty.get(), method);
  run(empty.get(), "ident", {kPostCompBlock});
  EXPECT_EQ(kr_qor::handlerRegistryIfExists(), nullptr);
}

}  // namespace

// The event visitors: a compiled-diagram event runs a native handler's invoke or a scripting
// handler's Numora "invoke" with the model's handle; a removed block reaches each creator's
// block handler and no scripting handler.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/creator_impl.h"
#include "creator/handler.h"
#include "creator/trace.h"
#include "creator/visitors.h"
#include "engine/engine.h"
#include "objects/nhos.h"
#include "support/class_description.h"
#include "testing/engine.h"
#include "testing/objects.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using kr_qor::qor_base_handler;

// The full name has to match the two getName() results below, class "Listener" in package
// "KRQORTEST", under the package that SetUp adds it to. The script class names it as its base, and
// nativeAt0 is given it to find the native handler.
constexpr const char* kListener = "Korvel.KRQORTEST.Listener";

/// A handle class whose native object is a scripting handler and whose "invoke" a script
/// subclass implements.
class ListenerInfo : public kr_qor::support::NativeClassDescription<kr_qor::qor_handler> {
 public:
  const char* getName() const override { return "Listener"; }
  bool isHandleClass() const override { return true; }
  void defineMembers(nhos::HOSClassDefinition& definition) override {
    const nhos::HOSClassHandle cls = definition.getClassHandle();
    definition.addMethod(new Invoke(cls));
  }

 private:
  class Invoke : public kr_qor::support::MethodDescription<nhos::AbstractMethodInfo> {
   public:
    // The signature takes the object itself and one double and returns nothing, which is why the
    // script's method expects exactly two arguments.
    explicit Invoke(nhos::HOSClassHandle cls)
        : MethodDescription("invoke", cls, kr_qor::support::makeSignature({cls, "double scalar"}, {})) {}
    void invoke(nhos::HOSClient*, int& count, nhos::HOSSlot*, int, nhos::HOSSlot*) override { count = 0; }
  };
};

class ListenerPackage : public kr_qor::support::Described<nhos::HOSPackageInfo> {
 public:
  const char* getName() const override { return "KRQORTEST"; }
  void defineMembers(nhos::HOSPackageDefinition& definition) override {
    kr_qor::support::registerClass<ListenerInfo>(definition);
  }
};

/// A native handler that records the diagrams its invoke is given.
class NativeProbe : public qor_base_handler {
 public:
  // Registration is called from this constructor, where virtual calls already reach NativeProbe's
  // overrides. From the base constructor, use_cpp() would not resolve to the override below.
  explicit NativeProbe(std::uint32_t kind) : qor_base_handler(kind) { registerIfCpp(); }
  bool use_cpp() override { return true; }
  void invoke(KRRootBD* root) override { invoked.push_back(root); }
  // The cast picks the visitor's overload for the base type, so the probe is treated as a plain
  // native handler.
  void accept(kr_qor::qor_visitor& visitor) override { visitor.visit(static_cast<qor_base_handler&>(*this)); }
  std::vector<KRRootBD*> invoked;
};

class Visitors : public ::testing::Test {
 protected:
  // The order matters: the package with the listener class is added before the script class that
  // names it as a base is defined.
  void SetUp() override {
    kt::resetHost();
    kt::unloadClassObjects();
    krsvGetKorvelHOSPackage()->addPackage(new ListenerPackage());
    kt::ScriptClass script;
    script.name = "ScriptListener";
    script.bases = {kListener};
    // The lambda stands in for the script's method body. It maps the object argument back to its
    // native handler, so a test can tell which listener ran and with which handle. It returns
    // void, as ASSERT_EQ requires.
    script.methods["invoke"] = [this](int, nxArray_tag**, int nrhs, nxArray_tag* const prhs[]) {
      ASSERT_EQ(nrhs, 2);
      invokedBy.push_back(kr_qor::support::nativeAt0<kr_qor::qor_handler>(prhs[0], kListener));
      handles.push_back(nxGetScalar(prhs[1]));
    };
    ASSERT_EQ(kt::defineScriptClass(std::move(script)), nullptr);
    diagram = kt::newDiagram("model");
  }
  // A test's local arrays and probes are destroyed before TearDown runs, so their handlers must
  // have left by now. A registry that still exists means that one stayed behind.
  void TearDown() override {
    kt::resetHost();
    kt::unloadClassObjects();
    EXPECT_EQ(kr_qor::handlerRegistryIfExists(), nullptr);
  }

  /// A new script listener and its native handler, subscribed to `kind`.
  std::pair<nx::ArrayPtr, kr_qor::qor_handler*> listener(std::uint32_t kind) {
    // The check is EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a
    // value.
    kt::CallResult made = kt::constructObject("ScriptListener");
    EXPECT_TRUE(made.ok()) << made.message();
    auto* handler = kr_qor::support::nativeAt0<kr_qor::qor_handler>(made.value(), kListener);
    // The event is set before attach, so the handler already has its kind when it is attached.
    handler->setEvent(kind);
    handler->attach(kr_qor::support::objectAt0(made.value()));
    // The caller must keep the array as long as it uses the raw pointer: the native handler dies
    // with the last array.
    return {std::move(made.values[0]), handler};
  }

  std::vector<const kr_qor::qor_handler*> invokedBy;
  std::vector<double> handles;
  KRRootBD* diagram = nullptr;
};

TEST_F(Visitors, CompiledDiagramEventsReachInvokeWithTheModelHandle) {
  auto [first, firstHandler] = listener(kr_qor::event::PostBlockSortingModel);
  auto [other, otherHandler] = listener(kr_qor::event::PostCompBlock);
  NativeProbe native(kr_qor::event::PostBlockSortingModel);

  // One visitor serves both dispatches below. The kind given to dispatchEvent selects the
  // handlers, and the visitor only carries the diagram.
  kr_qor::qorBlockSortingVisitor sorting(diagram);
  kr_qor::dispatchEvent(kr_qor::event::PostBlockSortingModel, sorting);
  EXPECT_EQ(invokedBy, std::vector<const kr_qor::qor_handler*>{firstHandler});
  EXPECT_EQ(handles, std::vector<double>{diagram->getHandle()});
  EXPECT_EQ(native.invoked, std::vector<KRRootBD*>{diagram});

  kr_qor::dispatchEvent(kr_qor::event::PostCompBlock, sorting);
  // Only otherHandler is added by the second event; firstHandler appears once, from the first.
  EXPECT_EQ(invokedBy, (std::vector<const kr_qor::qor_handler*>{firstHandler, otherHandler}));

  // A removed block means nothing to scripting or other native handlers.
  KRBlock* gain = kt::addBlock(diagram->getRootGraph(), "Gain", "G");
  kr_qor::qorBlockRemoveVisitor removed(diagram, gain);
  // Both handlers are moved to the removal event, so the unchanged counts below come from the
  // visitor passing them over and not from a missing subscription. The two handles are those of
  // the earlier dispatches.
  firstHandler->setEvent(kr_qor::event::BlockRemoved);
  native.setEvent(kr_qor::event::BlockRemoved);
  kr_qor::dispatchEvent(kr_qor::event::BlockRemoved, removed);
  EXPECT_EQ(handles.size(), 2U);
  EXPECT_EQ(native.invoked.size(), 1U);
}

TEST_F(Visitors, DestroyingTheScriptObjectTakesItsHandlerOutOfTheRegistry) {
  auto [object, handler] = listener(kr_qor::event::PostBlockSortingModel);
  ASSERT_NE(kr_qor::handlerRegistryIfExists(), nullptr);
  // The script object is the only subscriber here, so its handler is the whole registry, and the
  // registry itself goes once that handler does.
  EXPECT_EQ(kr_qor::handlerRegistryIfExists()->handlers(), std::vector<qor_base_handler*>{handler});
  object.reset();  // the last array goes: the native handler is destroyed
  EXPECT_EQ(kr_qor::handlerRegistryIfExists(), nullptr);
}

TEST_F(Visitors, AttachingTwiceKeepsTheFirstObjectAndOnlyTraces) {
  auto [object, handler] = listener(kr_qor::event::PostCompBlock);
  // This object is made directly and not through listener(), so its own native handler is never
  // attached. That is why the registry still holds one handler at the end.
  kt::CallResult second = kt::constructObject("ScriptListener");
  ASSERT_TRUE(second.ok()) << second.message();
  nhos::HOSObjectInterface* first = handler->getScriptingObject();
  const std::uint32_t id = handler->getId();

  // Capture starts after the first attach, so the three lines come from the second one alone.
  kt::LogCapture capture("KRQOR::Creator");
  kt::setLogMask("KRQOR::Creator", kr_qor::kTraceSeverity);
  handler->attach(kr_qor::support::objectAt0(second.value()));
  EXPECT_EQ(handler->getScriptingObject(), first);
  EXPECT_EQ(handler->getId(), id);
  EXPECT_EQ(kr_qor::handlerRegistryIfExists()->size(), 1U);
  const auto lines = capture.messages();
  ASSERT_EQ(lines.size(), 3U);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the line open.
  EXPECT_EQ(lines[0].rfind("this is ", 0), 0U);
  EXPECT_EQ(lines[1], "Event() is 3");
  EXPECT_EQ(lines[2].rfind("owner is ", 0), 0U);
}

TEST_F(Visitors, RemovedBlockLeavesOnlyTheCreatorThatMapsIt) {
  KRBlock* in = kt::addBlock(diagram->getRootGraph(), "Inport", "In1");
  KRBlock* gain = kt::addBlock(diagram->getRootGraph(), "Gain", "G");
  kt::addLine(diagram->getRootGraph(), in, 0, gain, 0);
  kt::compile(diagram);
  kr_qor::qor_creator::Impl first;
  kr_qor::qor_creator::Impl second;
  // The cast selects the create overload that takes a const diagram.
  first.create(static_cast<const KRRootBD*>(diagram));
  ASSERT_TRUE(first.blockMap().contains(gain->getHandle()));
  // The second creator gets the same context but, as the last check shows, no block map entries.
  // The removal must therefore cope with a creator that does not know the block.
  second.insertCtx(first.getCurrentCtx(), kr_qor::qor_creator::Impl::NoSearch);

  // The visitor only announces the removal. The block stays in the diagram, so its handle can
  // still be read in the checks below.
  kr_qor::qorBlockRemoveVisitor removed(diagram, gain);
  kr_qor::dispatchEvent(kr_qor::event::BlockRemoved, removed);
  EXPECT_FALSE(first.blockMap().contains(gain->getHandle()));
  EXPECT_FALSE(first.observerMap().contains(gain->getHandle()));
  EXPECT_TRUE(first.blockMap().contains(in->getHandle()));
  EXPECT_TRUE(second.blockMap().empty());
}

}  // namespace

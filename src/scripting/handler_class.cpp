// The class "Handler": its six methods and its class description. A script subclass
// implements "invoke", constructs an object with an event kind and calls "add"; from then on a
// dispatch of that kind calls the object's "invoke" with the object and the model's handle.
//
// Three methods answer the name "ident"; the class-object system tells them apart by counts:
// `h.ident(kind)` changes the kind, `h.ident()` asking for no result leaves the registry, and
// `id = h.ident()` answers the id.
#include "scripting/handler_class.h"

#include <cstdint>

#include "creator/handler.h"
#include "support/class_description.h"

namespace kr_qor {

namespace {

using support::makeSignature;
using support::MethodDescription;

/// `h.ident(kind)`: subscribes the handler to another event kind, keeping its id and place.
class kr2qor_default_change : public MethodDescription<> {
 public:
  explicit kr2qor_default_change(nhos::HOSClassHandle cls)
      : MethodDescription("ident", cls, makeSignature({cls, "uint32 scalar"}, {})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* /*results*/, int /*argCount*/,
              nhos::HOSSlot* args) override {
    resultCount = 0;
    if (auto* handler = native<qor_handler>(args[0])) handler->setEvent(args[1].uint32);
  }
};

/// `h.ident()` with no result: the handler leaves the registry.
class kr2qor_default_remove : public MethodDescription<> {
 public:
  explicit kr2qor_default_remove(nhos::HOSClassHandle cls)
      : MethodDescription("ident", cls, makeSignature({cls}, {"int32 scalar"})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* /*results*/, int /*argCount*/,
              nhos::HOSSlot* args) override {
    resultCount = 0;
    if (auto* handler = native<qor_handler>(args[0])) handler->detach();
  }
};

/// `id = h.ident()`: the id the registry gave, -1 for an object without a native handler. With
/// no object at all the result stays as the system zeroed it.
class kr2qor_default_ident : public MethodDescription<> {
 public:
  explicit kr2qor_default_ident(nhos::HOSClassHandle cls)
      : MethodDescription("ident", cls, makeSignature({cls}, {"int32 scalar"})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* results, int /*argCount*/,
              nhos::HOSSlot* args) override {
    resultCount = 1;
    const nhos::HOSObjectInterface* object = support::objectAt0(args[0].array);
    if (object == nullptr) return;
    const auto* handler = static_cast<const qor_handler*>(object->getNativeObject(classHandle()));
    results[0].int32 = handler == nullptr ? -1 : static_cast<std::int32_t>(handler->getId());
  }
};

/// "invoke", which script subclasses implement; a dispatch reaches their body, never this one.
class kr2qor_default_invoke : public MethodDescription<nhos::AbstractMethodInfo> {
 public:
  explicit kr2qor_default_invoke(nhos::HOSClassHandle cls)
      : MethodDescription("invoke", cls, makeSignature({cls, "double scalar"}, {})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* /*results*/, int /*argCount*/,
              nhos::HOSSlot* /*args*/) override {
    resultCount = 0;
  }
};

/// "add": registers the handler with its object, so that dispatches call the object's "invoke".
/// A second "add" keeps the first registration.
class kr2qor_add : public MethodDescription<> {
 public:
  explicit kr2qor_add(nhos::HOSClassHandle cls)
      : MethodDescription("add", cls, makeSignature({"Korvel.KRQOR.Handler"}, {})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* /*results*/, int /*argCount*/,
              nhos::HOSSlot* args) override {
    resultCount = 0;
    nhos::HOSObjectInterface* object = support::objectAt0(args[0].array);
    if (object == nullptr) return;
    if (auto* handler = static_cast<qor_handler*>(object->getNativeObject(classHandle())))
      handler->attach(object);
  }
};

/// The constructor `Handler(kind)`: the object under construction takes the event kind.
class QorHandlerConstructor : public MethodDescription<> {
 public:
  explicit QorHandlerConstructor(nhos::HOSClassHandle cls)
      : MethodDescription("Handler", cls, makeSignature({"uint32 scalar"}, {"Handler"})) {}

  void invoke(nhos::HOSClient* /*client*/, int& /*resultCount*/, nhos::HOSSlot* results, int /*argCount*/,
              nhos::HOSSlot* args) override {
    if (auto* handler = native<qor_handler>(results[0])) handler->setEvent(args[0].uint32);
  }
};

/// The class description of "Handler".
class QorHandlerInfo : public support::NativeClassDescription<qor_handler> {
 public:
  const char* getName() const override { return "Handler"; }
  bool isHandleClass() const override { return true; }

  void defineMembers(nhos::HOSClassDefinition& definition) override {
    const nhos::HOSClassHandle cls = definition.getClassHandle();
    definition.addMethod(new kr2qor_default_change(cls));
    definition.addMethod(new kr2qor_default_remove(cls));
    definition.addMethod(new kr2qor_default_ident(cls));
    definition.addMethod(new kr2qor_default_invoke(cls));
    definition.addMethod(new kr2qor_add(cls));
    definition.addMethod(new QorHandlerConstructor(cls));
  }
};

}  // namespace

void registerHandlerClass(nhos::HOSPackageDefinition& package) {
  support::registerClass<QorHandlerInfo>(package);
}

}  // namespace kr_qor

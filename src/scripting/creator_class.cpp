// The class "Creator": its eleven methods and its class description. Every method finds its
// object in element 0 of its first argument (a constructor, in its first result slot) and
// never goes through a missing object or native creator: queries then answer empty or
// nothing, the other methods do nothing.
#include "scripting/creator_class.h"

#include <cstdint>
#include <string>

#include "creator/messages.h"
#include "creator/options.h"
#include "creator/trace.h"
#include "engine/block.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "ir/convert.h"
#include "ir/qor.h"
#include "scripting/nhos_creator.h"
#include "services/ustring.h"
#include "support/class_description.h"

namespace kr_qor {

namespace {

using NHOS::creator;
using support::makeSignature;
using support::MethodDescription;

constexpr const char* kCreatorClass = "Korvel.KRQOR.Creator";
constexpr const char* kContextClass = "Korvel.KRQOR.Context";

nxArray_tag* emptyMatrix() {
  return nxCreateNumericMatrix(0, 0, nxDOUBLE_CLASS, nxREAL);
}

/// Puts `array` into the first result slot, which the system owns from then on.
void giveResult(int& resultCount, nhos::HOSSlot* results, nx::ArrayPtr array) {
  results[0].array = matrix::to_numora(std::move(array));
  resultCount = 1;
}

/// The text of a character array, as a context name; empty for anything else.
std::string contextName(const nxArray_tag* chars) {
  const KrUString text(nxGetChars(chars), nxGetNumberOfElements(chars));
  return krsv::ConvertUStringWithEscaping(text, false, static_cast<int>(krsv::EscapeStyle::Message));
}

/// The compiled system that `handle` names, with its compiled diagram: a root diagram, or a
/// nonvirtual subsystem block of a compiled diagram. Nothing for any other handle.
struct CompiledSystem {
  const bdCompInfo* info = nullptr;
  const KRCompBD* compiled = nullptr;
};

CompiledSystem compiledSystem(double handle) {
  if (const KRRootBD* diagram = util::convert_handle_to_bd(handle)) {
    const KRCompBD* compiled = diagram->getCompBd(false);
    return compiled == nullptr ? CompiledSystem{} : CompiledSystem{compiled->getBdCompInfo(), compiled};
  }
  const KRBlock* block = KRBlock::Handle2Block(handle, false);
  if (block == nullptr || block->getBlockType() != KRBLK_SubSystem) return {};
  const bdCompInfo* info = static_cast<const SubsystemBlock*>(block)->GetSubsystemCompInfo();
  return {info, info == nullptr ? nullptr : block->getBlockDiagram()->getCompBd(false)};
}

/// The components of a compiled system in its sorted order: a 1-by-n cell array, n the block
/// count of the system; cells after the last component found stay empty. An unmapped block
/// fails with "NoSuchBlockFound".
nx::ArrayPtr sortedComponents(creator& native, const CompiledSystem& system) {
  const auto n = static_cast<nxSize>(system.info->getNumBlocks());
  nx::ArrayPtr cells(nxCreateCellMatrix(1, n));
  const std::vector<KRBlock*>* sorted = system.compiled->getSortedBlockList(system.info->getGraph());
  if (sorted == nullptr) return cells;
  nxSize next = 0;
  for (KRBlock* block : *sorted) {
    if (next == n) break;
    if (const qor::Component* comp = native.getComponentForBlock(block)) {
      nxSetCell(cells.get(), next++, qor::convertToNxArray(comp).release());
    } else {
      trace("No component for the port?!");
    }
  }
  return cells;
}

/// A method bound to an argument-less member of the native creator.
class kr2qor_voidvoid_invoke : public MethodDescription<> {
 public:
  using Member = void (creator::*)();

  kr2qor_voidvoid_invoke(nhos::HOSClassHandle cls, Member member, const char* name)
      : MethodDescription(name, cls, makeSignature({cls}, {})), member_(member) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* /*results*/, int /*argCount*/,
              nhos::HOSSlot* args) override {
    resultCount = 0;
    if (creator* native = this->native<creator>(args[0])) (native->*member_)();
  }

 private:
  Member member_;
};

/// `ctx = c.getCurrentCtx()`: the current context, or an empty matrix.
class kr2qor_create_getCurrentCtx : public MethodDescription<> {
 public:
  explicit kr2qor_create_getCurrentCtx(nhos::HOSClassHandle cls)
      : MethodDescription("getCurrentCtx", cls, makeSignature({kCreatorClass}, {"any"})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* results, int /*argCount*/,
              nhos::HOSSlot* args) override {
    resultCount = 0;
    const nhos::HOSObjectInterface* object = support::objectAt0(args[0].array);
    if (object == nullptr) return;
    const auto* native = static_cast<const creator*>(object->getNativeObject(classHandle()));
    const qor::Ctx* ctx = native == nullptr ? nullptr : native->getCurrentCtx();
    giveResult(resultCount, results,
               ctx == nullptr ? nx::ArrayPtr(emptyMatrix()) : qor::convertToNxArray(ctx));
  }
};

/// `ctx = c.getNamedCtx(name)`: the context of that name in the registry, whoever built it, or
/// an empty matrix (also when `name` is no character array).
class kr2qor_create_getNamedCtx : public MethodDescription<> {
 public:
  explicit kr2qor_create_getNamedCtx(nhos::HOSClassHandle cls)
      : MethodDescription("getNamedCtx", cls, makeSignature({kCreatorClass, "char"}, {"any"})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* results, int argCount,
              nhos::HOSSlot* args) override {
    resultCount = 0;
    const nhos::HOSObjectInterface* object = support::objectAt0(args[0].array);
    if (object == nullptr) return;
    const auto* native = static_cast<const creator*>(object->getNativeObject(classHandle()));
    trace("cosi is ", object);
    trace("default_invoke_id is ", lazy([this] { return classHandle().getText(); }));
    trace("pp is ", native);
    const nxArray_tag* name = argCount > 1 ? args[1].array : nullptr;
    const qor::Ctx* ctx = native != nullptr && name != nullptr && nxIsChar(name)
                              ? native->getNamedCtx(contextName(name))
                              : nullptr;
    giveResult(resultCount, results,
               ctx == nullptr ? nx::ArrayPtr(emptyMatrix()) : qor::convertToNxArray(ctx));
  }
};

/// `c.invoke(handle)`: builds (or selects again) the context of a root diagram or subsystem.
/// A dispatch of the creator's event kind calls it with the model's handle.
class kr2qor_create_invoke : public MethodDescription<> {
 public:
  explicit kr2qor_create_invoke(nhos::HOSClassHandle cls)
      : MethodDescription("invoke", cls, makeSignature({cls, "double scalar"}, {})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* /*results*/, int /*argCount*/,
              nhos::HOSSlot* args) override {
    resultCount = 0;
    if (creator* native = this->native<creator>(args[0])) native->create(args[1].number);
  }
};

/// `c.update(handle)`: refreshes types and rates of a diagram's context; "FaileToUpdateQOR"
/// when the creator holds no context of it.
class kr2qor_update_invoke : public MethodDescription<> {
 public:
  explicit kr2qor_update_invoke(nhos::HOSClassHandle cls)
      : MethodDescription("update", cls, makeSignature({cls, "double scalar"}, {})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* /*results*/, int /*argCount*/,
              nhos::HOSSlot* args) override {
    resultCount = 0;
    creator* native = this->native<creator>(args[0]);
    if (native != nullptr && !native->update(args[1].number)) raiseCreatorError(CreatorKey::FaileToUpdateQOR);
  }
};

/// `list = c.getSortedComponentList(handle)`: the components of a compiled root diagram or
/// subsystem in sorted order. An empty cell array for a missing object or creator, a missing or
/// empty handle, and a handle that names no compiled system.
class kr2qor_create_sortedComponentList : public MethodDescription<> {
 public:
  explicit kr2qor_create_sortedComponentList(nhos::HOSClassHandle cls)
      : MethodDescription("getSortedComponentList", cls, makeSignature({kCreatorClass, "double"}, {"any"})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* results, int argCount,
              nhos::HOSSlot* args) override {
    creator* native = this->native<creator>(args[0]);
    const nxArray_tag* handle = argCount > 1 ? args[1].array : nullptr;
    CompiledSystem system;
    if (native != nullptr && handle != nullptr && !nxIsEmpty(handle))
      system = compiledSystem(nxGetElementAsDouble(handle, 0));
    giveResult(
        resultCount, results,
        system.info == nullptr ? nx::ArrayPtr(nxCreateCellMatrix(0, 0)) : sortedComponents(*native, system));
  }
};

/// `Creator(options, kind)`: applies the options of a "Context" and subscribes to `kind`.
class CreatorConstructor : public MethodDescription<> {
 public:
  explicit CreatorConstructor(nhos::HOSClassHandle cls)
      : MethodDescription("Creator", cls, makeSignature({kContextClass, "uint32 scalar"}, {cls})) {}

  void invoke(nhos::HOSClient* /*client*/, int& /*resultCount*/, nhos::HOSSlot* results, int /*argCount*/,
              nhos::HOSSlot* args) override {
    creator* native = this->native<creator>(results[0]);
    if (native == nullptr) return;
    // A "Context" element without options leaves the defaults.
    native->init(support::nativeAt0<Context>(args[0].array, kContextClass));
    native->setEvent(args[1].uint32);
  }
};

/// `Creator(kind)`: default options, subscribed to `kind`.
class CreatorConstructor2r : public MethodDescription<> {
 public:
  explicit CreatorConstructor2r(nhos::HOSClassHandle cls)
      : MethodDescription("Creator", cls, makeSignature({"uint32 scalar"}, {cls})) {}

  void invoke(nhos::HOSClient* /*client*/, int& /*resultCount*/, nhos::HOSSlot* results, int /*argCount*/,
              nhos::HOSSlot* args) override {
    if (creator* native = this->native<creator>(results[0])) native->setEvent(args[0].uint32);
  }
};

/// `c.add()`: registers the creator with its object, so that dispatches of its kind call the
/// object's "invoke". A second "add" keeps the first registration.
class kr2qor_create_add : public MethodDescription<> {
 public:
  explicit kr2qor_create_add(nhos::HOSClassHandle cls)
      : MethodDescription("add", cls, makeSignature({kCreatorClass}, {})) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* /*results*/, int /*argCount*/,
              nhos::HOSSlot* args) override {
    resultCount = 0;
    nhos::HOSObjectInterface* object = support::objectAt0(args[0].array);
    if (object == nullptr) return;
    auto* native = static_cast<creator*>(object->getNativeObject(kCreatorClass));
    if (native == nullptr) return;
    trace("pp is ", native, " and cosi is ", object);
    native->attach(object);
  }
};

/// The class description of "Creator".
class QorCreatorInfo : public support::NativeClassDescription<creator> {
 public:
  const char* getName() const override { return "Creator"; }
  bool isHandleClass() const override { return true; }

  void defineMembers(nhos::HOSClassDefinition& definition) override {
    const nhos::HOSClassHandle cls = definition.getClassHandle();
    definition.addMethod(
        new kr2qor_voidvoid_invoke(cls, &creator::killRedundantBufferComps, "killRedundantBufferComps"));
    definition.addMethod(new kr2qor_voidvoid_invoke(cls, &creator::generateModel, "generateModel"));
    definition.addMethod(new kr2qor_voidvoid_invoke(cls, &creator::clearComponentMap, "clearComponentMap"));
    definition.addMethod(new kr2qor_create_getCurrentCtx(cls));
    definition.addMethod(new kr2qor_create_getNamedCtx(cls));
    definition.addMethod(new kr2qor_create_invoke(cls));
    definition.addMethod(new kr2qor_update_invoke(cls));
    definition.addMethod(new kr2qor_create_sortedComponentList(cls));
    definition.addMethod(new CreatorConstructor(cls));
    definition.addMethod(new CreatorConstructor2r(cls));
    definition.addMethod(new kr2qor_create_add(cls));
  }
};

}  // namespace

void registerCreatorClass(nhos::HOSPackageDefinition& package) {
  support::registerClass<QorCreatorInfo>(package);
}

}  // namespace kr_qor

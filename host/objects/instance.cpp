// Instances of the class-object system: their native objects, their references from arrays,
// and the copies of instances of value classes.
#include <algorithm>

#include "objects/registry.h"
#include "services/krsv.h"

namespace krhost::objects {

Object::Object(ClassRecord& cls) : cls_(&cls), className_(cls.fullName) {
  auto& live = registry().live;
  place_ = live.insert(live.end(), this);
}

Object::~Object() = default;

void* Object::getNativeObject(nhos::HOSClassHandle cls) const {
  for (const auto& [owner, native] : natives_)
    if (owner->handle() == cls) return native;
  return nullptr;
}

void* Object::getNativeObject(const char* fullClassName) const {
  if (!fullClassName) return nullptr;
  for (const auto& [owner, native] : natives_)
    if (owner->fullName == fullClassName) return native;
  return nullptr;
}

void Object::makeNatives() {
  try {
    for (ClassRecord* cls : cls_->ancestry)
      if (!cls->isScript()) natives_.emplace_back(cls, cls->info->createInstance());
  } catch (...) {
    destroyNatives();
    throw;
  }
}

void Object::destroyNatives() {
  alive_ = false;
  while (!natives_.empty()) {
    const auto [owner, native] = natives_.back();
    natives_.pop_back();
    if (!native) continue;
    try {
      owner->info->destroyInstance(native);
    } catch (...) {
      krsvReportAsWarning(krsvCreateDiagnosticFromCatchClause());
    }
  }
}

bool Object::okToDestroy() const {
  return std::all_of(natives_.begin(), natives_.end(), [](const auto& entry) {
    return !entry.second || entry.first->info->isOkToDestroy(entry.second);
  });
}

void Object::orphan() {
  if (!cls_) return;
  destroyNatives();
  cls_ = nullptr;
  registry().live.erase(place_);
}

void Object::release() {
  // A reference taken and dropped again while the natives are destroyed must not recurse.
  if (--refs_ > 0 || dying_) return;
  dying_ = true;
  // An orphan has left the registry's list already, which may be gone by now.
  if (cls_) {
    destroyNatives();
    registry().live.erase(place_);
  }
  delete this;
}

std::unique_ptr<arrays::ObjectElement> ObjectRef::duplicate() const {
  ClassRecord* cls = object_->cls();
  if (!object_->alive() || !cls || cls->isHandle()) return std::make_unique<ObjectRef>(object_);
  // A value is copied through its properties: fresh native objects, then every property that
  // can be read and written.
  auto* copy = new Object(*cls);
  auto ref = std::make_unique<ObjectRef>(copy);
  copy->makeNatives();
  for (ClassRecord* owner : cls->ancestry)
    for (const auto& property : owner->properties) {
      if (!property->isReadable() || !property->isWritable()) continue;
      nx::ArrayPtr value(property->getValue(*object_));
      property->setValue(*copy, value.get());
    }
  return ref;
}

Object* objectAt(const nxArray_tag* array, nxSize i) {
  // The class-object system makes every element that an object array holds.
  auto* ref = static_cast<ObjectRef*>(arrays::objectElement(array, i));
  return ref ? ref->object() : nullptr;
}

nx::ArrayPtr holdObject(Object* object) {
  nx::ArrayPtr array(arrays::createObjectArray(1, 1, object->getClassName()));
  arrays::setObjectElement(array.get(), 0, std::make_unique<ObjectRef>(object));
  return array;
}

}  // namespace krhost::objects

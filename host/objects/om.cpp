// Objects in arrays and calls of methods by name, for the library.
#include "objects/om.h"

#include "objects/call.h"

using krhost::objects::fail;

nhos::HOSClient* HOSGetPublicClient() {
  return &krhost::objects::registry().client;
}

nxArray_tag* omCreateNHOSMatrix(nxSize m, nxSize n, const char* className) {
  if (!className) return nullptr;
  try {
    const krhost::objects::ClassRecord* cls = krhost::objects::findClass(className);
    return cls ? krhost::arrays::createObjectArray(m, n, cls->fullName) : nullptr;
  } catch (const krsv::IException&) {
    return nullptr;  // a package on the way could not be defined: no such class
  }
}

void omSetArrayElement(nxArray_tag* array, nxSize i, nhos::HOSObjectInterface* object) {
  if (nxGetClassID(array) != nxOBJECT_CLASS || i >= nxGetNumberOfElements(array))
    fail("BadArrayElement", std::to_string(i), "not an element of an object array");
  std::unique_ptr<krhost::arrays::ObjectElement> element;
  if (object) {
    // Every interface that the system hands out is one of its instances.
    auto* instance = static_cast<krhost::objects::Object*>(object);
    const auto* holder = krhost::objects::findClass(krhost::arrays::objectArrayClass(array));
    if (!holder || !instance->cls() || !instance->cls()->derivesFrom(holder))
      fail("BadArrayElement", instance->getClassName(),
           "not of the array's class " + krhost::arrays::objectArrayClass(array));
    element = std::make_unique<krhost::objects::ObjectRef>(instance);
  }
  krhost::arrays::setObjectElement(array, i, std::move(element));
}

nhos::HOSObjectInterface* omGetArrayElement(const nxArray_tag* array, nxSize i) {
  return krhost::objects::objectAt(array, i);
}

void omCallMethod(const char* className, const char* methodName, nhos::HOSClient* client, int nlhs,
                  nxArray_tag* plhs[], int nrhs, nxArray_tag* prhs[], bool /*flag*/) {
  if (nlhs > 0 && plhs)
    for (int i = 0; i < nlhs; ++i)
      plhs[i] = nullptr;
  if (!className || !methodName) fail("BadCall", "", "a class and a method name are needed");
  if (!client) fail("BadCall", methodName, "no client");
  if (nlhs < 0 || nrhs < 0 || (nlhs > 0 && !plhs) || (nrhs > 0 && !prhs))
    fail("BadCall", methodName, "bad counts or slots");
  krhost::objects::ClassRecord& cls = krhost::objects::requireClass(className);
  const krhost::objects::Args args(prhs, prhs + nrhs);
  const krhost::objects::ClassRecord* held =
      nrhs > 0 && nxGetClassID(prhs[0]) == nxOBJECT_CLASS
          ? krhost::objects::findClass(krhost::arrays::objectArrayClass(prhs[0]))
          : nullptr;
  auto results = held && held->derivesFrom(&cls)
                     ? krhost::objects::callMethod(client, methodName, nlhs, args)
                     : krhost::objects::callStaticMethod(client, cls, methodName, nlhs, args);
  for (int i = 0; i < nlhs; ++i)
    plhs[i] = results[static_cast<std::size_t>(i)].release();
}

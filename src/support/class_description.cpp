// Signatures, object look-ups and property types shared by the scripting classes.
#include "support/class_description.h"

namespace kr_qor::support {

// Entries are added in list order, so {"asciiString", "int32 scalar"} with {"any"} gives two
// inputs and one output.
std::unique_ptr<nhos::HOSMethodSignature> makeSignature(std::initializer_list<SignatureType> inputs,
                                                        std::initializer_list<SignatureType> outputs) {
  // Owned from the start, so an exception while names are interned or types added still frees it.
  std::unique_ptr<nhos::HOSMethodSignature> signature(nhos::HOSMethodSignature::createMethodSignature());
  for (const SignatureType& in : inputs) {
    // A null name selects the class handle, so an entry built from a null string would add a
    // default handle.
    if (in.name() != nullptr)
      signature->addInput(nhos::internal::makeInterned(in.name()));
    else
      signature->addInput(in.cls());
  }
  for (const SignatureType& out : outputs) {
    if (out.name() != nullptr)
      signature->addOutput(nhos::internal::makeInterned(out.name()));
    else
      signature->addOutput(out.cls());
  }
  return signature;
}

nhos::HOSObjectInterface* objectAt0(const nxArray_tag* array) {
  // Only a null array is answered here; empty arrays and other contents are left to
  // omGetArrayElement.
  return array == nullptr ? nullptr : omGetArrayElement(array, 0);
}

nhos::HOSDataTypePtr typeNamed(const nhos::HOSClassDefinition& definition, const char* typeName) {
  const nhos::internal::InternedName name = nhos::internal::makeInterned(typeName);
  nhos::HOSDataTypePtr type = nhos::HOSTypeRepository::getType(name);
  // The factory is asked only when the repository's pointer holds no object, so a repository type
  // takes precedence.
  if (nhos::HOSDataTypePtrHelper::getObject(type) == nullptr)
    type = definition.getTypeFactory()->createType(name);
  return type;
}

}  // namespace kr_qor::support

// The repository of standard types and the factory of class types.
#include "objects/types.h"

#include <array>

namespace nhos {
namespace {

constexpr std::array kStandardNames = {"logical scalar", "double scalar", "int32 scalar", "uint32 scalar",
                                       "asciiString",    "cell",          "struct",       "logical",
                                       "char",           "double",        "any"};

}  // namespace

HOSDataTypePtr HOSTypeRepository::getType(const internal::InternedName& name) {
  for (const char* standard : kStandardNames)
    if (name.str() == standard) return std::make_shared<HOSDataType>(name.str());
  return nullptr;
}

HOSDataTypePtr HOSTypeRepository::getType(const char* name) {
  return getType(internal::makeInterned(name));
}

HOSDataTypePtr HOSTypeFactory::createType(const internal::InternedName& name) const {
  return std::make_shared<HOSDataType>(name.str());
}

HOSDataTypePtr HOSTypeFactory::createType(const char* name) const {
  return createType(internal::makeInterned(name));
}

}  // namespace nhos

// Bus type texts and element paths as the class-instance analysis reads them.
#include "refactor/icm_names.h"

namespace kr_qor {

namespace {

constexpr std::string_view kBusPrefix = "Bus: ";

}  // namespace

bool isBusTypeText(const std::string& typeText) {
  return typeText.find(kBusPrefix) != std::string::npos;
}

std::string classNameOfType(const std::string& typeText) {
  // The name follows the prefix wherever the prefix stands, so that a blank before it does
  // not become part of the name.
  const auto prefix = typeText.find(kBusPrefix);
  return prefix == std::string::npos ? typeText : typeText.substr(prefix + kBusPrefix.size());
}

std::string elementPathOf(const std::string& elementText) {
  if (elementText.size() == 1) return std::string(kWholeObject);
  const auto dot = elementText.find('.');
  return dot == std::string::npos ? elementText : elementText.substr(dot + 1);
}

}  // namespace kr_qor

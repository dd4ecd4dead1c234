// Parameter reads through the evaluator wrappers of the refactoring utilities.
#include "dsm/params.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "arrays/nx.h"
#include "xform/m2m_utility.h"

namespace kr_qor {

std::string dsmParamText(double handle, const char* name) {
  const nx::ArrayPtr value(m2mUtility::getParams(handle, name));
  if (value == nullptr || !nxIsChar(value.get())) return {};
  return nxArrayToStdString(value.get());
}

std::vector<double> dsmParamNumbers(double handle, const char* name) {
  const nx::ArrayPtr value(m2mUtility::getParams(handle, name));
  std::vector<double> numbers;
  if (value == nullptr || !nxIsNumeric(value.get())) return numbers;
  const nxSize count = nxGetNumberOfElements(value.get());
  numbers.reserve(count);
  for (nxSize i = 0; i < count; ++i)
    numbers.push_back(nxGetElementAsDouble(value.get(), i));
  return numbers;
}

bool DSMParamCache::Key::operator==(const Key& other) const {
  return handle == other.handle && (name == other.name || std::strcmp(name, other.name) == 0);
}

std::size_t DSMParamCache::KeyHash::operator()(const Key& key) const {
  // By the name's text: one name may stand at several addresses.
  const std::size_t seed = std::hash<double>()(key.handle);
  return seed ^ (std::hash<std::string_view>()(key.name) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

void DSMParamCache::reserve(std::size_t blocks) {
  // The checks ask two parameters of most blocks.
  texts_.reserve(blocks * 2);
}

const std::string& DSMParamCache::text(double handle, const char* name) {
  const auto found = texts_.find(Key{handle, name});
  if (found != texts_.end()) return found->second;
  if (std::none_of(names_.begin(), names_.end(), [name](const char* n) { return std::strcmp(n, name) == 0; }))
    names_.push_back(name);
  // Node-based: the text stays where it is while others join.
  return texts_.emplace(Key{handle, name}, dsmParamText(handle, name)).first->second;
}

void DSMParamCache::forget(double handle) {
  for (const char* name : names_)
    texts_.erase(Key{handle, name});
}

bool dsmIsOneNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  std::strtod(begin, &end);
  if (end == begin) return false;
  for (; *end != '\0'; ++end)
    if (*end != ' ' && *end != '\t') return false;
  return true;
}

}  // namespace kr_qor

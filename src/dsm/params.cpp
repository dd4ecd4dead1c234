// Parameter reads through the evaluator wrappers of the refactoring utilities.
#include "dsm/params.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "arrays/nx.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "services/ustring.h"
#include "xform/m2m_utility.h"
#include "xform/m2m_utility_eval.h"

namespace kr_qor {

std::string dsmParamText(double handle, const char* name) {
  const nx::ArrayPtr value(m2mUtility::getParams(handle, name));
  // A value that is not text, such as a numeric one, also gives an empty string, so callers cannot
  // tell it from a failed read.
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

std::string DSMParamCache::text(double handle, const char* name) {
  // A handle that is not a number names no block, and would never be found again.
  if (std::isnan(handle)) return dsmParamText(handle, name);
  // Creates an empty list for a handle not met before. The reference stays good until the
  // `push_back` below, because `dsmParamText` does not touch this table.
  std::vector<Known>& known = byHandle_[handle];
  for (const Known& k : known)
    if (k.name == name || std::strcmp(k.name, name) == 0) return k.text;
  // A block is asked one or two parameters, rarely more.
  if (known.empty()) known.reserve(2);
  // A failed read is kept as an empty text as well, and is not tried again until `forget` or
  // `clear`.
  known.push_back({name, dsmParamText(handle, name)});
  return known.back().text;
}

std::vector<std::string> dsmBusElementNames(const std::string& typeText) {
  const Evaluation answer =
      evaluate("krEngineQor.getBusElementNames", 1, ownedInputs(nxCreateString(typeText.c_str())));
  std::vector<std::string> names;
  const nxArray_tag* cell = answer.output.get();
  if (answer.failed || cell == nullptr || !nxIsCell(cell)) return names;
  const nxSize count = nxGetNumberOfElements(cell);
  for (nxSize i = 0; i < count; ++i) {
    const nxArray_tag* name = nxGetCell(cell, i);
    // One entry that is not text discards the names gathered so far, as a shortened list would
    // shift the positions of those after it.
    if (name == nullptr || !nxIsChar(name)) return {};
    names.push_back(nxArrayToStdString(name));
  }
  return names;
}

std::string dsmQuotedBlock(const qor::Component* c) {
  const KRBlock* block = KRBlock::Handle2Block(c->getSource(), false);
  return "\"" + (block == nullptr ? c->getName() : krsvToStdString(block->getFullPath(false))) + "\"";
}

std::string dsmTrimmed(const std::string& text) {
  // The cast is needed because `std::isspace` is undefined for negative values, which a plain
  // `char` can hold.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(text[begin]))
    ++begin;
  while (end > begin && blank(text[end - 1]))
    --end;
  // For "  a b " begin is 2 and end is 5, which gives "a b" with the inner blank kept. For blanks
  // only, begin meets end and the result is empty.
  return text.substr(begin, end - begin);
}

bool dsmIsOneNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  std::strtod(begin, &end);
  // Nothing was converted, as for an empty text or "[1 2]".
  if (end == begin) return false;
  // Only spaces and tabs may follow the number: "5 " passes, while "1 2" stops at the 2 and fails.
  for (; *end != '\0'; ++end)
    if (*end != ' ' && *end != '\t') return false;
  return true;
}

}  // namespace kr_qor

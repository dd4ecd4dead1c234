// Dialog parameter descriptors and tables, and the reads of values through a descriptor.

#include <algorithm>
#include <cstdlib>

#include "engine/dialog.h"
#include "engine/state.h"
#include "services/ustring.h"

KRPrmDesc::KRPrmDesc(std::string name, int dataClass, std::vector<std::string> choices,
                     std::vector<int> attributes, int index)
    : name_(std::move(name)),
      choices_(std::move(choices)),
      attributes_(std::move(attributes)),
      dataClass_(dataClass),
      index_(index) {}

bool KRPrmDesc::hasAttribute(int code) const {
  return std::find(attributes_.begin(), attributes_.end(), code) != attributes_.end();
}

namespace {

/// The stored value of parameter `index` of the table that `isMask` names.
const std::string* storedValue(const KRBlock* block, int index, bool isMask) {
  if (!block || index < 0) return nullptr;
  const auto& st = krhost::engine::stateOf(block);
  const auto i = static_cast<std::size_t>(index);
  if (isMask) return i < st.maskValues.size() ? &st.maskValues[i] : nullptr;
  return i < st.params.size() ? &st.params[i] : nullptr;
}

}  // namespace

KrUString KRPrmDesc::getValueText(const KRBlock* block, int index) const {
  const std::string* value = storedValue(block, index, isMask_);
  return value ? krsvToUString(*value) : KrUString();
}

bool KRPrmDesc::getBooleanPrmValue(const KRBlock* block, int index, bool) const {
  if (dataClass_ != krhost::engine::PRM_ON_OFF) return false;
  const std::string* value = storedValue(block, index, isMask_);
  return value && *value == "on";
}

int KRPrmDesc::convertStringToEnum(const KRPrmDesc* descriptor, const KrUString& text, bool) {
  if (!descriptor || descriptor->dataClass_ != krhost::engine::PRM_ENUM) return -1;
  const std::string narrow = krsvToStdString(text);
  for (int i = 0; i < descriptor->getNumEnumStrings(); ++i)
    if (descriptor->choices_[static_cast<std::size_t>(i)] == narrow) return i;
  if (narrow.empty() || narrow.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long index = std::strtol(narrow.c_str(), nullptr, 10);
  return index < descriptor->getNumEnumStrings() ? static_cast<int>(index) : -1;
}

const KRPrmDesc* krDialogInfo::getParam(int i) const {
  if (i < 0 || i >= getNumParams()) return nullptr;
  return &params_[static_cast<std::size_t>(i)];
}

int krDialogInfo::findParam(const std::string& name) const {
  for (int i = 0; i < getNumParams(); ++i)
    if (params_[static_cast<std::size_t>(i)].getName() == name) return i;
  return -1;
}

void krDialogInfo::add(std::string name, int dataClass, std::vector<std::string> choices,
                       std::vector<int> attributes) {
  params_.emplace_back(std::move(name), dataClass, std::move(choices), std::move(attributes), getNumParams());
  params_.back().isMask_ = isMask_;
}

namespace BlockUtilities::DialogInfoUtilities {

const KRPrmDesc* gdi_prm_desc(const krDialogInfo* table, int i) {
  return table ? table->getParam(i) : nullptr;
}

int gdi_num_prms(const krDialogInfo* table) {
  return table ? table->getNumParams() : 0;
}

}  // namespace BlockUtilities::DialogInfoUtilities

// The parameter snapshot of a block.
#include "xform/block_param_snapshot.h"

#include <array>
#include <iostream>
#include <utility>

#include "creator/util.h"
#include "engine/block.h"
#include "engine/block_type.h"
#include "engine/dialog.h"
#include "ir/qor.h"
#include "services/ustring.h"
#include "xform/param_attributes.h"

namespace kr_qor {

namespace {

using krhost::engine::PRM_ATTR_EVALUATED;
using krhost::engine::PRM_ATTR_HIDDEN;
using krhost::engine::PRM_ATTR_INTERNAL;
using krhost::engine::PRM_ATTR_OBSOLETE;
using krhost::engine::PRM_ATTR_READ_ONLY;
using krhost::engine::PRM_ATTR_WRITE_ONLY;
using krhost::engine::PRM_ENUM;
using krhost::engine::PRM_ON_OFF;
using krhost::engine::PRM_TEXT;

/// The attributes that keep a parameter out of the snapshot, in the order they are tested.
constexpr std::array<int, 6> kNotQueried = {PRM_ATTR_HIDDEN,   PRM_ATTR_READ_ONLY, PRM_ATTR_WRITE_ONLY,
                                            PRM_ATTR_OBSOLETE, PRM_ATTR_INTERNAL,  PRM_ATTR_EVALUATED};

template <class Cache>
void listEntries(std::ostream& out, const Cache& cache) {
  for (const auto& [name, values] : cache) {
    out << "     " << name << " : ";
    for (const auto& value : values)
      out << "[" << value << "] " << std::endl;
  }
}

}  // namespace

BlockParam::BlockParam(qor::Component* c) : component_(c) {
  if (c == nullptr) return;
  handle_ = c->getSource();
  KRBlock* block = KRBlock::Handle2Block(handle_, false);
  if (block == nullptr) return;
  getAllParams(block);
  blockType_ = block->getBlockType();
  fullPath_ = util::block_fullpath_name(block);
}

std::int32_t BlockParam::getEnumParam(const std::string& name, std::size_t i) const {
  const auto entry = enums_.find(name);
  return entry == enums_.end() || i >= entry->second.size() ? -1 : entry->second[i];
}

std::string BlockParam::getStrParam(const std::string& name, std::size_t i) const {
  const auto entry = texts_.find(name);
  return entry == texts_.end() || i >= entry->second.size() ? std::string() : entry->second[i];
}

void BlockParam::addNumParamToCache(std::string&& name, std::int32_t value) {
  enums_[std::move(name)].push_back(value);
}

void BlockParam::addStrParamToCache(std::string&& name, std::string&& value) {
  texts_[std::move(name)].push_back(std::move(value));
}

void BlockParam::addCtrlExpr(std::string&& expression) {
  controlExpressions_.push_back(std::move(expression));
}

bool BlockParam::isPrmShouldNotQuery(const KRPrmDesc* descriptor) {
  return hasAnyAttribute(*descriptor, kNotQueried);
}

void BlockParam::getAllParams(KRBlock* block) {
  namespace dialog = BlockUtilities::DialogInfoUtilities;
  const krDialogInfo* table = block->getDialogInfo();
  const int count = dialog::gdi_num_prms(table);
  for (int i = 0; i < count; ++i) {
    const KRPrmDesc* descriptor = dialog::gdi_prm_desc(table, i);
    if (descriptor == nullptr || isPrmShouldNotQuery(descriptor)) continue;
    std::string name = descriptor->getName();
    switch (descriptor->getDataClass()) {
      case PRM_TEXT:
        addStrParamToCache(std::move(name), cvt_ustring_string(descriptor->getValueText(block, i), false));
        break;
      case PRM_ON_OFF:
      case PRM_ENUM: {
        const std::int32_t value = descriptor->getDataClass() == PRM_ON_OFF
                                       ? (block->getGrBooleanPrmValue(i) ? 1 : 0)
                                       : block->getEnumPrmValue(i);
        addNumParamToCache(std::string(name), value);
        addStrParamToCache(std::move(name), std::to_string(value));
        break;
      }
      default:
        break;
    }
  }
}

void BlockParam::getAllParams(qor::Component*) {}

void BlockParam::showAllParams() const {
  showAllParams(std::cerr);
}

void BlockParam::showAllParams(std::ostream& out) const {
  out << "---- Parameter for " << (component_ == nullptr ? std::string() : component_->getName()) << " ----"
      << std::endl;
  out << "     BlkType : " << blockType_ << std::endl;
  out << "  -- Enum Prm :" << std::endl;
  listEntries(out, enums_);
  out << "  -- Str Prm :" << std::endl;
  listEntries(out, texts_);
}

}  // namespace kr_qor

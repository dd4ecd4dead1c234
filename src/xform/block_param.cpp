// Dialog and mask parameter caches, and the parameter-index table of the blocks that the
// refactorings create.
#include "xform/block_param.h"

#include <array>
#include <iostream>

#include "engine/block.h"
#include "engine/dialog.h"
#include "ir/qor.h"
#include "services/ustring.h"

namespace kr_qor {

namespace {

using krhost::engine::PRM_ATTR_HIDDEN;
using krhost::engine::PRM_ATTR_INTERNAL;
using krhost::engine::PRM_ATTR_OBSOLETE;
using krhost::engine::PRM_ATTR_WRITE_ONLY;

/// The attributes that keep a parameter out of the caches, in the order they are tested.
constexpr std::array<int, 4> kSkippedAttributes = {PRM_ATTR_HIDDEN, PRM_ATTR_WRITE_ONLY, PRM_ATTR_OBSOLETE,
                                                   PRM_ATTR_INTERNAL};

KRBlock* blockOf(const qor::Component* c) {
  return KRBlock::Handle2Block(c->getSource(), false);
}

struct IndexName {
  int index;
  const char* name;
};

constexpr IndexName kInterpolationNames[] = {
    {0, "NumberOfTableDimensions"},
    {1, "TableSource"},
    {2, "Table"},
    {3, "TableSpecification"},
    {35, "InterpMethod"},
    {36, "ExtrapMethod"},
    {37, "DiagnosticForOutOfRangeInput"},
    {39, "RemoveProtectionIndex"},
    {42, "NumSelectionDims"},
    {44, "OutMin"},
    {45, "OutMax"},
    {49, "OutDataTypeStr"},
    {50, "InternalRulePriority"},
    {51, "LockScale"},
    {52, "RndMeth"},
    {53, "SaturateOnIntegerOverflow"},
    {54, "TableMin"},
    {55, "TableMax"},
    {56, "TableDataTypeStr"},
    {57, "IntermediateResultsDataTypeStr"},
};

constexpr IndexName kPreLookupNames[] = {
    {0, "BreakpointsDataSource"},
    {1, "BreakpointsData"},
    {2, "BreakpointsSpecification"},
    {4, "BreakpointsNumPoints"},
    {5, "BreakpointsFirstPoint"},
    {6, "BreakpointsSpacing"},
    {7, "OutputSelection"},
    {8, "IndexSearchMethod"},
    {10, "OutputOnlyIndex"},
    {11, "ExtrapMethod"},
    {13, "RemoveProtectionInput"},
    {14, "DiagnosticForOutOfRangeInput"},
    {15, "BreakpointMin"},
    {16, "BreakpointMax"},
    {17, "BreakpointDataTypeStr"},
    {24, "FractionDataTypeStr"},
    {25, "LockScale"},
    {26, "RndMeth"},
};

template <std::size_t N>
std::string lookUp(const IndexName (&table)[N], int index) {
  for (const IndexName& entry : table)
    if (entry.index == index) return entry.name;
  return {};
}

template <class Map>
void listEntries(std::ostream& out, const Map& entries) {
  for (const auto& [name, entry] : entries) {
    out << "       " << name << "  [" << entry.first << "]: ";
    for (const auto& value : entry.second)
      out << "[" << value << "] ";
    out << '\n';
  }
}

}  // namespace

KRBlockParam::KRBlockParam(qor::Component* c, bool noFill) : component_(c) {
  if (noFill || c == nullptr) return;
  if (KRBlock* block = blockOf(c))
    initializeParamMaps(block, block->getDialogInfo());
  else
    initializeParamMaps(c);
}

KRBlockParam::~KRBlockParam() = default;

void KRBlockParam::initializeParamMaps(qor::Component*) {}

void KRBlockParam::initializeParamMaps(KRBlock* block, const krDialogInfo* table) {
  namespace dialog = BlockUtilities::DialogInfoUtilities;
  const int count = dialog::gdi_num_prms(table);
  for (int i = 0; i < count; ++i) {
    const KRPrmDesc* descriptor = dialog::gdi_prm_desc(table, i);
    if (descriptor == nullptr) continue;
    bool skipped = false;
    for (int attribute : kSkippedAttributes)
      skipped = skipped || descriptor->hasAttribute(attribute);
    if (skipped) continue;
    const std::string& name = descriptor->getName();

    auto valueText = [&] {
      KrUString text = descriptor->getValueText(block, i);
      // The block's own dialog value stands in for an empty one; index i of a mask's table
      // is another parameter of the dialog, so a mask value is taken as it is.
      if (text.empty() && !table->isMask()) text = block->getGrPrmValueText(i);
      return text;
    };
    switch (descriptor->getDataClass()) {
      case krhost::engine::PRM_TEXT:
        setMapEntry(name, i, cvt_ustring_string(valueText(), false));
        break;
      case krhost::engine::PRM_ENUM:
        setMapEntry(name, i, KRPrmDesc::convertStringToEnum(descriptor, valueText(), false));
        break;
      case krhost::engine::PRM_ON_OFF:
        setMapEntry(name, i, descriptor->getBooleanPrmValue(block, i, true) ? 1 : 0);
        break;
      default:
        break;
    }
  }
}

void KRBlockParam::setMapEntry(const std::string& name, int index, int value) {
  auto [entry, added] = numbers_.try_emplace(name, index, std::vector<int>{});
  entry->second.second.push_back(value);
}

void KRBlockParam::setMapEntry(const std::string& name, int index, std::string value) {
  auto [entry, added] = texts_.try_emplace(name, index, std::vector<std::string>{});
  entry->second.second.push_back(std::move(value));
}

int KRBlockParam::getNumParam(const std::string& name, int i) const {
  auto found = numbers_.find(name);
  if (found == numbers_.end()) return -1;
  const std::vector<int>& values = found->second.second;
  const std::size_t at = i < 0 ? 0 : static_cast<std::size_t>(i);
  return at < values.size() ? values[at] : -1;
}

std::string KRBlockParam::getStrParam(const std::string& name, int i) const {
  auto found = texts_.find(name);
  if (found == texts_.end()) return {};
  const std::vector<std::string>& values = found->second.second;
  const std::size_t at = i < 0 ? 0 : static_cast<std::size_t>(i);
  return at < values.size() ? values[at] : std::string();
}

void KRBlockParam::showAllParams() const {
  showAllParams(std::cerr);
}

void KRBlockParam::showAllParams(std::ostream& out) const {
  out << "---- Parameter for " << (component_ == nullptr ? std::string() : component_->getName())
      << " ----\n";
  out << "   -- Numerical Param :\n";
  listEntries(out, numbers_);
  out << "   -- String Param :\n";
  listEntries(out, texts_);
}

KRMaskParam::KRMaskParam(qor::Component* c) : KRBlockParam(c, true) {
  KRBlock* block = c == nullptr ? nullptr : blockOf(c);
  if (block == nullptr) return;
  if (const krDialogInfo* mask = block->getMaskDialogInfo()) initializeParamMaps(block, mask);
}

std::string getParamNameByIndex(InternalBlockTypeEnum type, int index) {
  if (type == KRBLK_Interpolation) return lookUp(kInterpolationNames, index);
  if (type == KRBLK_PreLookup) return lookUp(kPreLookupNames, index);
  return {};
}

}  // namespace kr_qor

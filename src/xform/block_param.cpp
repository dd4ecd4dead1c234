// Dialog and mask parameter caches, and the parameter-index table of the blocks that the
// refactorings create.
#include "xform/block_param.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <set>
#include <unordered_map>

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

/// The library's one copy of a parameter name. Names are few and recur in every block of a
/// type, so each is kept once for the life of the library rather than once per cache entry.
const std::string& nameOf(std::string_view name) {
  static std::mutex lock;
  static std::set<std::string, std::less<>> names;
  const std::lock_guard<std::mutex> guard(lock);
  auto found = names.find(name);
  if (found == names.end()) found = names.emplace(name).first;
  return *found;
}

template <class Slots>
void listEntries(std::ostream& out, const Slots& slots) {
  for (const auto& slot : slots) {
    out << "       " << *slot.name << "  [" << slot.index << "]: [" << slot.first << "] ";
    for (const auto& value : slot.more)
      out << "[" << value << "] ";
    out << '\n';
  }
}

/// The map by name of sorted entries: each name with its index and all its values.
template <class Map, class Slots>
std::unique_ptr<Map> mapOf(const Slots& slots) {
  auto map = std::make_unique<Map>();
  for (const auto& slot : slots) {
    typename Map::mapped_type entry{slot.index, {}};
    entry.second.reserve(1 + slot.more.size());
    entry.second.push_back(slot.first);
    entry.second.insert(entry.second.end(), slot.more.begin(), slot.more.end());
    map->emplace_hint(map->end(), *slot.name, std::move(entry));
  }
  return map;
}

/// The value `i` of an entry, the first when `i` is negative; null when there is none.
template <class Slot>
const auto* valueOf(const Slot* slot, int i) {
  using Value = decltype(slot->first);
  if (slot == nullptr) return static_cast<const Value*>(nullptr);
  if (i <= 0) return &slot->first;
  const auto more = static_cast<std::size_t>(i - 1);
  return more < slot->more.size() ? &slot->more[more] : nullptr;
}

}  // namespace

KRBlockParam::KRBlockParam(qor::Component* c, bool noFill) : component_(c) {
  if (noFill || c == nullptr) return;
  if (KRBlock* block = blockOf(c)) {
    const krDialogInfo* table = block->getDialogInfo();
    fill(block, table, layoutOf(table));
  } else {
    initializeParamMaps(c);
  }
}

KRBlockParam::~KRBlockParam() = default;

void KRBlockParam::initializeParamMaps(qor::Component*) {}

void KRBlockParam::initializeParamMaps(KRBlock* block, const krDialogInfo* table) {
  // The caller's table may be its own and short-lived: its layout is not kept.
  fill(block, table, Layout(table));
}

void KRBlockParam::fill(KRBlock* block, const krDialogInfo* table, const Layout& layout) {
  // The values are read in table order and placed into the cache in the layout's name order.
  // The reading lists are kept from one table to the next, so reading a block allocates only
  // what the cache keeps.
  static thread_local std::vector<int> numbers;
  static thread_local std::vector<std::string> texts;
  numbers.clear();
  texts.clear();
  for (const Layout::Param& param : layout.params) {
    const int i = param.index;
    auto valueText = [&] {
      KrUString text = param.descriptor->getValueText(block, i);
      // The block's own dialog value stands in for an empty one; index i of a mask's table
      // is another parameter of the dialog, so a mask value is taken as it is.
      if (text.empty() && !table->isMask()) text = block->getGrPrmValueText(i);
      return text;
    };
    switch (param.dataClass) {
      case krhost::engine::PRM_TEXT:
        texts.push_back(cvt_ustring_string(valueText(), false));
        break;
      case krhost::engine::PRM_ENUM:
        numbers.push_back(KRPrmDesc::convertStringToEnum(param.descriptor, valueText(), false));
        break;
      default:  // on/off
        numbers.push_back(param.descriptor->getBooleanPrmValue(block, i, true) ? 1 : 0);
        break;
    }
  }
  place(numbers_, layout.numbers, numbers);
  place(texts_, layout.texts, texts);
  numberMap_.reset();
  textMap_.reset();
}

const KRBlockParam::Layout& KRBlockParam::layoutOf(const krDialogInfo* table) {
  // A block type's dialog table lives as long as the host and never changes, so its layout is
  // made once and kept.
  static std::mutex lock;
  static std::unordered_map<const krDialogInfo*, std::unique_ptr<const Layout>> layouts;
  const std::lock_guard<std::mutex> guard(lock);
  auto& layout = layouts[table];
  if (!layout) layout = std::make_unique<const Layout>(table);
  return *layout;
}

KRBlockParam::Layout::Layout(const krDialogInfo* table) {
  namespace dialog = BlockUtilities::DialogInfoUtilities;
  const int count = dialog::gdi_num_prms(table);
  for (int i = 0; i < count; ++i) {
    const KRPrmDesc* descriptor = dialog::gdi_prm_desc(table, i);
    if (descriptor == nullptr) continue;
    bool skipped = false;
    for (int attribute : kSkippedAttributes)
      skipped = skipped || descriptor->hasAttribute(attribute);
    if (skipped) continue;
    const int dataClass = descriptor->getDataClass();
    const std::string* name = &nameOf(descriptor->getName());
    switch (dataClass) {
      case krhost::engine::PRM_TEXT:
        texts.push_back({name, i, static_cast<std::uint32_t>(texts.size())});
        break;
      case krhost::engine::PRM_ENUM:
      case krhost::engine::PRM_ON_OFF:
        numbers.push_back({name, i, static_cast<std::uint32_t>(numbers.size())});
        break;
      default:
        continue;
    }
    params.push_back({descriptor, i, dataClass});
  }
  // Equal names keep table order, so a name read twice takes the index of its first reading.
  for (std::vector<Entry>* entries : {&numbers, &texts})
    std::stable_sort(entries->begin(), entries->end(),
                     [](const Entry& a, const Entry& b) { return a.name->compare(*b.name) < 0; });
}

template <class Value>
void KRBlockParam::place(std::vector<Slot<Value>>& slots, const std::vector<Layout::Entry>& entries,
                         std::vector<Value>& read) {
  if (!slots.empty()) {
    // A further table: its readings join the entries already there, in table order.
    std::vector<const Layout::Entry*> inTableOrder(read.size());
    for (const Layout::Entry& entry : entries)
      inTableOrder[entry.reading] = &entry;
    for (const Layout::Entry* entry : inTableOrder)
      add(slots, *entry->name, entry->index, std::move(read[entry->reading]));
    return;
  }
  slots.reserve(entries.size());
  for (const Layout::Entry& entry : entries) {
    Value& value = read[entry.reading];
    // One name, one kept text: equal names are the same pointer.
    if (!slots.empty() && slots.back().name == entry.name)
      slots.back().more.push_back(std::move(value));
    else
      slots.push_back({entry.name, entry.index, std::move(value), {}});
  }
}

template <class Value>
const KRBlockParam::Slot<Value>* KRBlockParam::find(const std::vector<Slot<Value>>& slots,
                                                    std::string_view name) {
  const auto at =
      std::lower_bound(slots.begin(), slots.end(), name, [](const Slot<Value>& slot, std::string_view n) {
        return std::string_view(*slot.name).compare(n) < 0;
      });
  return at != slots.end() && *at->name == name ? &*at : nullptr;
}

template <class Value>
void KRBlockParam::add(std::vector<Slot<Value>>& slots, std::string_view name, int index, Value value) {
  const auto at =
      std::lower_bound(slots.begin(), slots.end(), name, [](const Slot<Value>& slot, std::string_view n) {
        return std::string_view(*slot.name).compare(n) < 0;
      });
  if (at != slots.end() && *at->name == name)
    at->more.push_back(std::move(value));
  else
    slots.insert(at, Slot<Value>{&nameOf(name), index, std::move(value), {}});
}

void KRBlockParam::setMapEntry(const std::string& name, int index, int value) {
  add(numbers_, name, index, value);
  numberMap_.reset();
}

void KRBlockParam::setMapEntry(const std::string& name, int index, std::string value) {
  add(texts_, name, index, std::move(value));
  textMap_.reset();
}

int KRBlockParam::getNumParam(std::string_view name, int i) const {
  const int* value = valueOf(find(numbers_, name), i);
  return value == nullptr ? -1 : *value;
}

std::string KRBlockParam::getStrParam(std::string_view name, int i) const {
  const std::string* value = valueOf(find(texts_, name), i);
  return value == nullptr ? std::string() : *value;
}

bool KRBlockParam::hasNumParam(std::string_view name) const {
  return find(numbers_, name) != nullptr;
}

bool KRBlockParam::hasStrParam(std::string_view name) const {
  return find(texts_, name) != nullptr;
}

const KRBlockParam::NumMap& KRBlockParam::numParams() const {
  if (!numberMap_) numberMap_ = mapOf<NumMap>(numbers_);
  return *numberMap_;
}

const KRBlockParam::StrMap& KRBlockParam::strParams() const {
  if (!textMap_) textMap_ = mapOf<StrMap>(texts_);
  return *textMap_;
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

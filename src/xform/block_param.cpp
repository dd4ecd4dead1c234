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

template <class Map>
void listEntries(std::ostream& out, const Map& map) {
  for (const auto& [name, entry] : map) {
    out << "       " << name << "  [" << entry.first << "]: ";
    for (const auto& value : entry.second)
      out << "[" << value << "] ";
    out << '\n';
  }
}

}  // namespace

std::string_view KRBlockParam::Reading::text(const Layout::Entry& entry) const {
  const std::size_t ends = layout->numbers.size();
  const auto end = static_cast<std::size_t>(words[ends + entry.reading]);
  const auto begin = entry.reading == 0 ? 0 : static_cast<std::size_t>(words[ends + entry.reading - 1]);
  return std::string_view(texts).substr(begin, end - begin);
}

KRBlockParam::KRBlockParam(qor::Component* c, bool noFill) : component_(c) {
  if (noFill || c == nullptr) return;
  if (KRBlock* block = blockOf(c)) {
    const krDialogInfo* table = block->getDialogInfo();
    fill(block, table, layoutOf(table), nullptr);
  } else {
    initializeParamMaps(c);
  }
}

KRBlockParam::~KRBlockParam() = default;

void KRBlockParam::initializeParamMaps(qor::Component*) {}

void KRBlockParam::initializeParamMaps(KRBlock* block, const krDialogInfo* table) {
  // The caller's table may be its own and short-lived: its layout is not kept for the type,
  // only for this cache.
  auto own = std::make_unique<const Layout>(table);
  const Layout& layout = *own;
  fill(block, table, layout, std::move(own));
}

void KRBlockParam::fill(KRBlock* block, const krDialogInfo* table, const Layout& layout,
                        std::unique_ptr<const Layout> own) {
  // The texts are gathered in a buffer kept from one block to the next and then copied, so
  // that the cache holds them in one piece of the size they take.
  static thread_local std::string texts;
  texts.clear();
  Reading reading;
  reading.words.resize(layout.numbers.size() + layout.texts.size());
  std::size_t number = 0, end = layout.numbers.size();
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
        texts += cvt_ustring_string(valueText(), false);
        reading.words[end++] = static_cast<int>(texts.size());
        break;
      case krhost::engine::PRM_ENUM:
        reading.words[number++] = KRPrmDesc::convertStringToEnum(param.descriptor, valueText(), false);
        break;
      default:  // on/off
        reading.words[number++] = param.descriptor->getBooleanPrmValue(block, i, true) ? 1 : 0;
        break;
    }
  }
  reading.texts = texts;
  reading.layout = &layout;
  reading.own = std::move(own);
  readings_.push_back(std::move(reading));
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

KRBlockParam::Found KRBlockParam::find(bool text, std::string_view name, int i) const {
  auto left = static_cast<std::size_t>(i < 0 ? 0 : i);
  for (const Reading& reading : readings_) {
    const std::vector<Layout::Entry>& entries = text ? reading.layout->texts : reading.layout->numbers;
    const auto at = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const Layout::Entry& entry, std::string_view n) {
                                       return std::string_view(*entry.name).compare(n) < 0;
                                     });
    // Equal names stand together, in the order they were read.
    auto past = at;
    while (past != entries.end() && *past->name == name)
      ++past;
    const auto count = static_cast<std::size_t>(past - at);
    if (left < count) return {&reading, &*(at + static_cast<std::ptrdiff_t>(left))};
    left -= count;
  }
  return {};
}

void KRBlockParam::addEntry(const std::string& name, int index, bool text, int number,
                            std::string_view value) {
  auto layout = std::make_unique<Layout>();
  (text ? layout->texts : layout->numbers).push_back({&nameOf(name), index, 0});
  Reading reading;
  reading.layout = layout.get();
  reading.own = std::move(layout);
  reading.words.push_back(text ? static_cast<int>(value.size()) : number);
  reading.texts = value;
  readings_.push_back(std::move(reading));
  numberMap_.reset();
  textMap_.reset();
}

void KRBlockParam::setMapEntry(const std::string& name, int index, int value) {
  addEntry(name, index, false, value, {});
}

void KRBlockParam::setMapEntry(const std::string& name, int index, std::string value) {
  addEntry(name, index, true, 0, value);
}

int KRBlockParam::getNumParam(std::string_view name, int i) const {
  const Found found = find(false, name, i);
  return found.reading == nullptr ? -1 : found.reading->number(*found.entry);
}

std::string KRBlockParam::getStrParam(std::string_view name, int i) const {
  const Found found = find(true, name, i);
  return found.reading == nullptr ? std::string() : std::string(found.reading->text(*found.entry));
}

bool KRBlockParam::hasNumParam(std::string_view name) const {
  return find(false, name, 0).reading != nullptr;
}

bool KRBlockParam::hasStrParam(std::string_view name) const {
  return find(true, name, 0).reading != nullptr;
}

const KRBlockParam::NumMap& KRBlockParam::numParams() const {
  if (!numberMap_) {
    numberMap_ = std::make_unique<NumMap>();
    for (const Reading& reading : readings_)
      for (const Layout::Entry& entry : reading.layout->numbers)
        (*numberMap_)
            .try_emplace(*entry.name, entry.index, std::vector<int>{})
            .first->second.second.push_back(reading.number(entry));
  }
  return *numberMap_;
}

const KRBlockParam::StrMap& KRBlockParam::strParams() const {
  if (!textMap_) {
    textMap_ = std::make_unique<StrMap>();
    for (const Reading& reading : readings_)
      for (const Layout::Entry& entry : reading.layout->texts)
        (*textMap_)
            .try_emplace(*entry.name, entry.index, std::vector<std::string>{})
            .first->second.second.emplace_back(reading.text(entry));
  }
  return *textMap_;
}

void KRBlockParam::showAllParams() const {
  showAllParams(std::cerr);
}

void KRBlockParam::showAllParams(std::ostream& out) const {
  out << "---- Parameter for " << (component_ == nullptr ? std::string() : component_->getName())
      << " ----\n";
  out << "   -- Numerical Param :\n";
  listEntries(out, numParams());
  out << "   -- String Param :\n";
  listEntries(out, strParams());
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

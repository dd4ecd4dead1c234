// Caches of a block's dialog and mask parameters by name, and the table that turns the index
// of a parameter of the two block types that refactorings create into its name.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/block_type.h"
#include "support/export.h"

class KRBlock;
class krDialogInfo;
class KRPrmDesc;
namespace qor {
class Component;
}

namespace kr_qor {

/// The dialog parameters of one block, read once when the cache is made and never refreshed:
/// enumerations (as the index of their value) and on/off values (0 or 1) in the numeric map,
/// texts in the text map, each entry the parameter's index in the table and its values.
/// Parameters of other classes, and those the host hides, marks write-only, obsolete or
/// internal, are not kept. The entries are held in arrays sorted by name, which the analyses
/// search on every reading; the maps by name are made from them when first asked for.
class KRQOR_EXPORT KRBlockParam {
 public:
  using NumEntry = std::pair<int, std::vector<int>>;
  using StrEntry = std::pair<int, std::vector<std::string>>;
  using NumMap = std::map<std::string, NumEntry>;
  using StrMap = std::map<std::string, StrEntry>;

  /// A cache of `c`'s block, filled from the block's dialog table unless `noFill` is true.
  /// A component whose handle names no block leaves both maps empty. Host failures pass on.
  KRBlockParam(qor::Component* c, bool noFill);
  ~KRBlockParam();
  KRBlockParam(const KRBlockParam&) = delete;
  KRBlockParam& operator=(const KRBlockParam&) = delete;

  /// Adds every readable parameter of `table` for `block`, in table order.
  void initializeParamMaps(KRBlock* block, const krDialogInfo* table);
  /// For a component without block: adds nothing.
  void initializeParamMaps(qor::Component* c);

  /// Adds a value under `name`: appended to an existing entry (whose index stays that of the
  /// first reading), else a new entry (index, [value]).
  void setMapEntry(const std::string& name, int index, int value);
  void setMapEntry(const std::string& name, int index, std::string value);

  /// Value `i` of the numeric entry `name`, the first when `i` is negative; -1 when the name
  /// has no entry or the entry no such value.
  int getNumParam(std::string_view name, int i) const;
  /// Value `i` of the text entry `name`, the first when `i` is negative; empty text when the
  /// name has no entry or the entry no such value.
  std::string getStrParam(std::string_view name, int i) const;
  /// True when the numeric (text) map holds `name`.
  bool hasNumParam(std::string_view name) const;
  bool hasStrParam(std::string_view name) const;

  /// The entries by name; valid until the next entry is added.
  const NumMap& numParams() const;
  const StrMap& strParams() const;
  qor::Component* getComponent() const { return component_; }

  /// Lists the cache on standard error (or on `out`): a heading with the component's name,
  /// then the numeric and the text entries in name order.
  void showAllParams() const;
  void showAllParams(std::ostream& out) const;

 private:
  /// One entry: its name (the library's one copy of it), the index of its first reading, and
  /// its values, the first kept in place since a name is nearly always read once.
  template <class Value>
  struct Slot {
    const std::string* name = nullptr;
    int index = 0;
    Value first{};
    std::vector<Value> more;
  };

  /// The readable parameters of one dialog table, worked out once per table: the descriptors
  /// to read, in table order, and the numeric and text readings ordered by name.
  struct Layout {
    struct Param {
      const KRPrmDesc* descriptor;
      int index;
      int dataClass;
    };
    /// One reading: its name (the library's one copy), its index in the table, and its
    /// position among the readings of its kind in table order.
    struct Entry {
      const std::string* name;
      int index;
      std::uint32_t reading;
    };
    explicit Layout(const krDialogInfo* table);
    std::vector<Param> params;
    std::vector<Entry> numbers;
    std::vector<Entry> texts;
  };
  /// The kept layout of a block type's own dialog table.
  static const Layout& layoutOf(const krDialogInfo* table);
  /// Adds the readings of `block` along `layout`, the layout of `table`.
  void fill(KRBlock* block, const krDialogInfo* table, const Layout& layout);

  template <class Value>
  static void add(std::vector<Slot<Value>>& slots, std::string_view name, int index, Value value);
  /// Adds the readings of one table, `read` in table order, `entries` in name order.
  template <class Value>
  static void place(std::vector<Slot<Value>>& slots, const std::vector<Layout::Entry>& entries,
                    std::vector<Value>& read);
  template <class Value>
  static const Slot<Value>* find(const std::vector<Slot<Value>>& slots, std::string_view name);

  qor::Component* component_;
  std::vector<Slot<int>> numbers_;
  std::vector<Slot<std::string>> texts_;
  mutable std::unique_ptr<NumMap> numberMap_;
  mutable std::unique_ptr<StrMap> textMap_;
};

/// The mask parameters of one block, read like dialog parameters from the mask's table; empty
/// for a component without block or a block without mask.
class KRQOR_EXPORT KRMaskParam : public KRBlockParam {
 public:
  explicit KRMaskParam(qor::Component* c);
};

/// The dialog parameter name of index `index` of block type 73 (Interpolation_n-D) or 103
/// (PreLookup); empty text for every pair the table does not hold.
KRQOR_EXPORT std::string getParamNameByIndex(InternalBlockTypeEnum type, int index);

}  // namespace kr_qor

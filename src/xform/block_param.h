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
/// internal, are not kept. A block's values are held in the order they were read, beside the
/// layout of their table, which names them once for every block of the type; the analyses
/// search that shared layout on every reading. The maps by name are made when first asked for.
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
    Layout() = default;
    explicit Layout(const krDialogInfo* table);
    std::vector<Param> params;
    std::vector<Entry> numbers;
    std::vector<Entry> texts;
  };

  /// The values of one table read for the block, or of one entry added by hand, along their
  /// layout. `words` holds the numbers in reading order, then for each text in reading order
  /// where it ends in `texts`, which holds the texts one after the other.
  struct Reading {
    const Layout* layout = nullptr;
    /// The layout when it is this reading's own (a caller's table, an added entry).
    std::unique_ptr<const Layout> own;
    std::vector<int> words;
    std::string texts;

    int number(const Layout::Entry& entry) const { return words[entry.reading]; }
    std::string_view text(const Layout::Entry& entry) const;
  };

  /// Reading `i` of `name` among the numbers (`text` false) or the texts, counted over the
  /// readings in the order they were added: the reading and its layout entry, or nulls.
  struct Found {
    const Reading* reading = nullptr;
    const Layout::Entry* entry = nullptr;
  };
  Found find(bool text, std::string_view name, int i) const;

  /// The kept layout of a block type's own dialog table.
  static const Layout& layoutOf(const krDialogInfo* table);
  /// Adds the readings of `block` along `layout`, the layout of `table`; `own` when the
  /// layout is not kept for the type.
  void fill(KRBlock* block, const krDialogInfo* table, const Layout& layout,
            std::unique_ptr<const Layout> own);
  /// Adds one entry by hand.
  void addEntry(const std::string& name, int index, bool text, int number, std::string_view value);

  qor::Component* component_;
  std::vector<Reading> readings_;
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

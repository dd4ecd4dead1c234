// Caches of a block's dialog and mask parameters by name, and the table that turns the index
// of a parameter of the two block types that refactorings create into its name.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_type.h"
#include "support/export.h"

class KRBlock;
class krDialogInfo;
namespace qor {
class Component;
}

namespace kr_qor {

/// The dialog parameters of one block, read once when the cache is made and never refreshed:
/// enumerations (as the index of their value) and on/off values (0 or 1) in the numeric map,
/// texts in the text map, each entry the parameter's index in the table and its values.
/// Parameters of other classes, and those the host hides, marks write-only, obsolete or
/// internal, are not kept.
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
  int getNumParam(const std::string& name, int i) const;
  /// Value `i` of the text entry `name`, the first when `i` is negative; empty text when the
  /// name has no entry or the entry no such value.
  std::string getStrParam(const std::string& name, int i) const;
  /// True when the numeric (text) map holds `name`.
  bool hasNumParam(const std::string& name) const { return numbers_.count(name) != 0; }
  bool hasStrParam(const std::string& name) const { return texts_.count(name) != 0; }

  const NumMap& numParams() const { return numbers_; }
  const StrMap& strParams() const { return texts_; }
  qor::Component* getComponent() const { return component_; }

  /// Lists the cache on standard error (or on `out`): a heading with the component's name,
  /// then the numeric and the text entries in name order.
  void showAllParams() const;
  void showAllParams(std::ostream& out) const;

 private:
  qor::Component* component_;
  NumMap numbers_;
  StrMap texts_;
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

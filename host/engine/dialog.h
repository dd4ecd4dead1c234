// Dialog parameter tables: a block type's table of parameter descriptors, a mask's table,
// and the reads of a block's parameter values through a descriptor.
#pragma once

#include <string>
#include <vector>

#include "services/ustring.h"

class KRBlock;

/// The descriptor of one dialog parameter: name, data class, attributes, enumeration texts.
/// Descriptors belong to their table and live as long as it does.
class KRPrmDesc {
 public:
  KRPrmDesc(std::string name, int dataClass, std::vector<std::string> choices, std::vector<int> attributes,
            int index);

  const std::string& getName() const { return name_; }
  /// 1 on/off, 2 text, 3 enumerated text, 0 any other class (`krhost::engine::PrmDataClass`).
  int getDataClass() const { return dataClass_; }
  /// Whether the descriptor carries the attribute code (`krhost::engine::PrmAttribute`).
  bool hasAttribute(int code) const;
  /// The position of the parameter in its table.
  int getIndex() const { return index_; }
  int getNumEnumStrings() const { return static_cast<int>(choices_.size()); }

  /// The value text of parameter `index` of this descriptor's table (the block's dialog or its
  /// mask) for `block`: an enumeration gives its text, on/off "on" or "off". Empty for a null
  /// block or an index the table does not have.
  KrUString getValueText(const KRBlock* block, int index) const;
  /// The on/off value of parameter `index` of this descriptor's table for `block`; false for
  /// other classes. `evaluated` is kept for the host's callers and changes nothing.
  bool getBooleanPrmValue(const KRBlock* block, int index, bool evaluated) const;

  /// The enumeration index of `text` for `descriptor`: the position of the choice that equals
  /// the text, or the text read as a decimal index in range; -1 otherwise, and -1 for a null
  /// descriptor or one that is not an enumeration. `flag` changes nothing.
  static int convertStringToEnum(const KRPrmDesc* descriptor, const KrUString& text, bool flag);

 private:
  std::string name_;
  std::vector<std::string> choices_;
  std::vector<int> attributes_;
  int dataClass_;
  int index_;
  bool isMask_ = false;
  friend class krDialogInfo;
};

/// A table of dialog parameter descriptors: a block type's or a mask's.
class krDialogInfo {
 public:
  explicit krDialogInfo(bool isMask) : isMask_(isMask) {}
  krDialogInfo(const krDialogInfo&) = delete;
  krDialogInfo& operator=(const krDialogInfo&) = delete;

  int getNumParams() const { return static_cast<int>(params_.size()); }
  /// Descriptor `i`, or null when out of range.
  const KRPrmDesc* getParam(int i) const;
  /// The index of the named parameter, or -1.
  int findParam(const std::string& name) const;
  bool isMask() const { return isMask_; }

  /// Appends a descriptor; its index is the table's size before the call.
  void add(std::string name, int dataClass, std::vector<std::string> choices, std::vector<int> attributes);

 private:
  std::vector<KRPrmDesc> params_;
  bool isMask_;
};

namespace BlockUtilities::DialogInfoUtilities {

/// Descriptor `i` of `table`, or null for a null table or an index out of range.
const KRPrmDesc* gdi_prm_desc(const krDialogInfo* table, int i);
/// The number of parameters of `table`; 0 for null.
int gdi_num_prms(const krDialogInfo* table);

}  // namespace BlockUtilities::DialogInfoUtilities

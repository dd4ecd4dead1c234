// A snapshot of the dialog parameters of the block that a component stands for, for libraries
// that read a block's settings while they change a QOR context.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "support/export.h"

class KRBlock;
class KRPrmDesc;
namespace qor {
class Component;
}

namespace kr_qor {

/// The parameters of one block as they were when the snapshot was taken: enumerations and
/// on/off values (0 or 1) in the enumeration cache, and every kept parameter's text in the text
/// cache (an enumeration or on/off value by its decimal number). An entry is made with one
/// value and only grows; a name met twice keeps both values. Later changes to the block are not
/// seen. Owns nothing of the host or the context.
class KRQOR_EXPORT BlockParam {
 public:
  using EnumCache = std::map<std::string, std::vector<std::int32_t>>;
  using TextCache = std::map<std::string, std::vector<std::string>>;

  /// The snapshot of `c`'s block. Without a block (or without a component) the type is 0 and
  /// the path and caches are empty.
  explicit BlockParam(qor::Component* c);

  qor::Component* getComponent() const { return component_; }
  double getHandle() const { return handle_; }
  std::int32_t getBlockType() const { return blockType_; }
  /// The block's full path ("/" doubled inside names); empty without a block.
  const std::string& getFullPath() const { return fullPath_; }
  const EnumCache& getEnumParams() const { return enums_; }
  const TextCache& getStrParams() const { return texts_; }

  /// The first (or the `i`-th) value of the enumeration entry; -1 when there is no such entry
  /// or value.
  std::int32_t getEnumParam(const std::string& name) const { return getEnumParam(name, 0); }
  std::int32_t getEnumParam(const std::string& name, std::size_t i) const;
  /// The first (or the `i`-th) text of the entry; empty text when there is no such entry or
  /// value.
  std::string getStrParam(const std::string& name) const { return getStrParam(name, 0); }
  std::string getStrParam(const std::string& name, std::size_t i) const;

  /// Appends a value to the entry, making the entry with this one value when it is absent.
  void addNumParamToCache(std::string&& name, std::int32_t value);
  void addStrParamToCache(std::string&& name, std::string&& value);

  /// Control expressions that the snapshot's user attaches, in order.
  void addCtrlExpr(std::string&& expression);
  std::vector<std::string> getCtrlExprs() const { return controlExpressions_; }

  /// Adds every dialog parameter of `block` that may be queried, in table order.
  void getAllParams(KRBlock* block);
  /// A component without a block has no parameters: changes nothing.
  void getAllParams(qor::Component* c);
  /// Whether a parameter is left out: hidden, read-only, write-only, obsolete, internal or
  /// evaluated at compile time.
  static bool isPrmShouldNotQuery(const KRPrmDesc* descriptor);

  /// The listing on standard error (or `out`): a heading with the component's name, the type,
  /// then the enumeration and the text entries in name order, a further value of an entry on a
  /// line of its own. Each line is flushed.
  void showAllParams() const;
  void showAllParams(std::ostream& out) const;

 private:
  qor::Component* component_;
  double handle_ = -1.0;
  std::int32_t blockType_ = 0;
  EnumCache enums_;
  TextCache texts_;
  std::vector<std::string> controlExpressions_;
  std::string fullPath_;
};

}  // namespace kr_qor

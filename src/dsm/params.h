// Block parameters as the data-store elimination reads them: through the evaluator by handle,
// as a text or as numbers, with a failed read standing for an empty value.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dsm/flat_table.h"

namespace qor {
class Component;
}

namespace kr_qor {

/// The text of parameter `name` of the block with `handle`; empty when the block or the
/// parameter cannot be read.
std::string dsmParamText(double handle, const char* name);
/// The numbers of parameter `name` (a numeric value such as "Position"); empty when it cannot
/// be read or is not numeric.
std::vector<double> dsmParamNumbers(double handle, const char* name);
/// The element names of the bus type that a data type text names ("Bus: Pair"), in the type's
/// order, as the engine reports them; empty when the text names no bus type or the engine
/// cannot tell.
std::vector<std::string> dsmBusElementNames(const std::string& typeText);
/// The full path of the block behind `c` in quotes, or the component's name when no block
/// stands behind it: how refusals name a block.
std::string dsmQuotedBlock(const qor::Component* c);
/// `text` without the blanks (white space) around it: an element name as the engine reads it.
std::string dsmTrimmed(const std::string& text);
/// True when `text` is one decimal number and nothing else but blanks: a value that stands
/// for every element of a bus alike.
bool dsmIsOneNumber(const std::string& text);

/// The text parameters that one request reads, each asked of the evaluator once. The diagram
/// does not change while a request runs (its changes leave as command lines), so a value read
/// stays the block's value until the request ends.
class DSMParamCache {
 public:
  /// Makes room for about `blocks` blocks at once.
  void reserve(std::size_t blocks) { byHandle_.reserve(blocks); }
  /// `dsmParamText(handle, name)`. `name` is a literal: the cache keeps the pointer.
  std::string text(double handle, const char* name);
  /// Forgets what was read of `handle`, once nothing will ask for it again; asking anyway
  /// reads it afresh.
  void forget(double handle) { byHandle_.erase(handle); }
  /// Forgets everything at once and frees the memory.
  void clear() { byHandle_ = {}; }

 private:
  struct Known {
    const char* name;
    std::string text;
  };
  /// What was read of each block: a few parameters, found by a look along the list.
  DSMFlatTable<double, std::vector<Known>> byHandle_;
};

}  // namespace kr_qor

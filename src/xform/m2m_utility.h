// Conversions between Numora arrays and the arguments and results of refactorings, and block
// parameter access through the Numora evaluator: the result in m2m_utility_result.cpp, the
// argument readers in m2m_utility_arguments.cpp, the parameter wrappers in m2m_utility_params.cpp.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/export.h"
#include "xform/result_info.h"

struct nxArray_tag;

namespace kr_qor {

/// Static conversions and evaluator wrappers; no state.
///
/// The argument readers walk the elements of an outer cell array in storage order. They never
/// read past an array's end or through a missing array: an argument of the wrong class, or one
/// with too few elements for the rule it is read by, throws `std::invalid_argument` whose text
/// starts with `argument` (a caller's description such as "argument 2 (the stores)") and names
/// the 1-based group. An empty cell stands for an empty double array, as in Numora.
class KRQOR_EXPORT m2mUtility {
 public:
  /// A new 1-by-1 structure array (the caller's) with the fields "Candidates", "Xformed_Blks",
  /// "Skipped" and "Xform_Cmds". The first three hold an N-by-1 structure array each, or no
  /// array when their list is empty; "Xform_Cmds" is an N-by-1 cell array of texts, 0-by-1 when
  /// there are no lines. "After" of transformation i holds after-entry i, or a 0-by-1 matrix
  /// when there is none. Every array inside gets scope 6 except those 0-by-1 "After" matrices;
  /// the outer structure gets none. `tag`, `notes` and `remarks` are left out.
  static nxArray_tag* result2nxarray(const ResultInfo& result);

  /// One group per row of `cells`: element i is a cell array whose first element F is a double
  /// array, and the group is F's first N values, N the number of columns of F (so a row gives
  /// all of it, a column only its first value, 1-by-0 nothing).
  static std::vector<std::vector<double>> getDSMByNameList(const nxArray_tag* cells,
                                                           const char* argument = "the store list");
  /// One group per row of `cells`: element i is a cell array of N columns, and the group is
  /// the texts of its first N elements.
  static std::vector<std::vector<std::string>> getDSMElementsNames(
      const nxArray_tag* cells, const char* argument = "the element names");
  /// One value per row of `cells`: element i is a cell array whose first element is a double
  /// array with at least one value, and the value is its first.
  static std::vector<double> getDSMByNameMode(const nxArray_tag* cells, const char* argument = "the modes");
  /// An empty array (of any class) gives an empty map. Otherwise `cells` is a cell array read as
  /// K pairs in column order, K = elements / 2 rounded down: the key is the first value of
  /// element i (a double array, a block handle), the value the text of element K + i (a bus
  /// type name). A later equal key replaces the earlier value.
  static std::unordered_map<double, std::string> getDSMWrite2BusTypeMap(
      const nxArray_tag* cells, const char* argument = "the write bus types");

  /// The texts of the first `n` elements of the cell array `cells`. Throws
  /// `std::invalid_argument` when it is not a cell array, holds fewer than `n` elements or one
  /// of them is not a text.
  static std::set<std::string> nx2sysconsts(const nxArray_tag* cells, std::uint64_t n);
  /// The first `n` values of the numeric array `numbers`, equal values collapsed, ascending.
  /// Throws `std::invalid_argument` when it is not numeric or holds fewer than `n` values.
  static std::set<double> nx2exclusions(const nxArray_tag* numbers, std::uint64_t n);

  /// The value of parameter `name` of the block with `handle` (or `path`) by "get_param", or
  /// null when the call fails; the caller owns the array. Never throws for a failed call.
  static nxArray_tag* getParams(double handle, const char* name);
  static nxArray_tag* getParams(const std::string& path, const char* name);
  /// Sets parameter `name` by "set_param"; a failed call has no effect and is not reported.
  static void setParam(double handle, const char* name, const std::string& value);
  /// As above; `value` stays the caller's.
  static void setParam(const std::string& path, const char* name, nxArray_tag* value);
  /// As above with a new 1-by-n double row of `values[0..n-1]`. Throws
  /// `std::invalid_argument` for a negative `n`.
  static void setParam(const std::string& path, const char* name, const double* values, int n);
};

}  // namespace kr_qor

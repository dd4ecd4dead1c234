// The readers of refactoring arguments. Every access is checked first; a refusal names the
// argument and, where there is one, the group.
#include "xform/m2m_utility.h"

#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "arrays/nx.h"

namespace kr_qor {
namespace {

// Takes the 0-based loop index and prints it 1-based: group 0 of "the modes" reads "the modes,
// group 1: ...". It doesn't return, so a reader may use what it has just checked on the next line
// without an else branch.
[[noreturn]] void refuse(const char* argument, std::size_t group, std::string_view what) {
  throw std::invalid_argument(fmt::format("{}, group {}: {}", argument, group + 1, what));
}

// Used where no single group is at fault. The flat readers also use it for one bad element and put
// the element's number into `what` themselves.
[[noreturn]] void refuseWhole(const char* argument, std::string_view what) {
  throw std::invalid_argument(fmt::format("{}: {}", argument, what));
}

/// The outer cell array and its number of groups (its rows), every group's element present.
nxSize groupCount(const nxArray_tag* cells, const char* argument) {
  // The null test must come first, because the class query is only reached for an array that
  // exists.
  if (cells == nullptr || !nxIsCell(cells)) refuseWhole(argument, "is not a cell array");
  const nxSize rows = nxGetM(cells);
  // An array can have rows and still hold nothing: a 3-by-0 cell has 3 rows and 0 elements.
  // Without this test the readers would index elements 0 to 2 of it.
  if (nxGetNumberOfElements(cells) < rows)
    refuseWhole(argument,
                fmt::format("has {} rows but only {} elements", rows, nxGetNumberOfElements(cells)));
  // The callers use this as the bound of a plain element index, so they see the first column only.
  // A 2-by-3 cell yields elements 0 and 1, and its other four are ignored.
  return rows;
}

/// Group i of a reader: a cell array with at least `least` elements.
const nxArray_tag* groupCells(const nxArray_tag* cells, nxSize i, nxSize least, const char* argument) {
  // The index isn't checked here; it must be below the count that `groupCount` returned. An unset
  // outer element comes back as null and is refused, not taken as an empty group.
  const nxArray_tag* group = nxGetCell(cells, i);
  if (group == nullptr || !nxIsCell(group)) refuse(argument, i, "is not a cell array");
  // `least` is 1 for readers that go straight to element 0, and 0 for the one that checks its own
  // count against the columns.
  if (nxGetNumberOfElements(group) < least)
    refuse(argument, i, fmt::format("has {} elements, {} needed", nxGetNumberOfElements(group), least));
  return group;
}

/// A double array where one is wanted; an empty cell is Numora's empty double array.
bool isDoubleOrEmpty(const nxArray_tag* array) {
  // This judges the class only. Shape and number of values are left to the caller.
  return array == nullptr || nxIsDouble(array);
}

}  // namespace

std::vector<std::vector<double>> m2mUtility::getDSMByNameList(const nxArray_tag* cells,
                                                              const char* argument) {
  const nxSize groups = groupCount(cells, argument);
  std::vector<std::vector<double>> out;
  out.reserve(groups);
  for (nxSize i = 0; i < groups; ++i) {
    // `groupCells` runs first and guarantees one element, which makes index 0 valid here.
    const nxArray_tag* first = nxGetCell(groupCells(cells, i, 1, argument), 0);
    if (!isDoubleOrEmpty(first)) refuse(argument, i, "its first element is not a double array");
    // The count is the columns, but values are taken in storage order. A 2-by-3 array stored as 1,
    // 2, 3, 4, 5, 6 gives 1, 2, 3, which isn't its first row.
    const nxSize n = first == nullptr ? 0 : nxGetN(first);
    // A 0-by-3 array has 3 columns and no values, so copying `n` doubles from it would run past
    // its end.
    if (nxGetNumberOfElements(first) < n)
      refuse(argument, i,
             fmt::format("its first element has {} columns but {} values", n, nxGetNumberOfElements(first)));
    const double* data = nxGetPr(first);
    // The values are copied, so the groups stay valid after the argument array is gone.
    out.emplace_back(data, data + n);
  }
  return out;
}

std::vector<std::vector<std::string>> m2mUtility::getDSMElementsNames(const nxArray_tag* cells,
                                                                      const char* argument) {
  const nxSize groups = groupCount(cells, argument);
  std::vector<std::vector<std::string>> out;
  out.reserve(groups);
  for (nxSize i = 0; i < groups; ++i) {
    // No minimum is asked for: a group without columns is legal and gives an empty list of names.
    const nxArray_tag* group = groupCells(cells, i, 0, argument);
    const nxSize n = nxGetN(group);
    // Catches a 0-by-2 group, which would otherwise be indexed at 0 and 1 although it holds no
    // element.
    if (nxGetNumberOfElements(group) < n)
      refuse(argument, i, fmt::format("has {} columns but {} elements", n, nxGetNumberOfElements(group)));
    std::vector<std::string> names;
    names.reserve(n);
    for (nxSize k = 0; k < n; ++k) {
      const nxArray_tag* name = nxGetCell(group, k);
      // An unset element is refused too; it isn't read as an empty name.
      if (name == nullptr || !nxIsChar(name))
        refuse(argument, i, fmt::format("element {} is not a text", k + 1));
      names.push_back(nxArrayToStdString(name));
    }
    out.push_back(std::move(names));
  }
  return out;
}

std::vector<double> m2mUtility::getDSMByNameMode(const nxArray_tag* cells, const char* argument) {
  const nxSize groups = groupCount(cells, argument);
  std::vector<double> out;
  out.reserve(groups);
  for (nxSize i = 0; i < groups; ++i) {
    const nxArray_tag* first = nxGetCell(groupCells(cells, i, 1, argument), 0);
    if (!isDoubleOrEmpty(first)) refuse(argument, i, "its first element is not a double array");
    // An empty double array passes the class test above, but there is no value at index 0 to read.
    // `getDSMByNameList` accepts the same input and gives an empty group.
    if (nxGetNumberOfElements(first) == 0) refuse(argument, i, "its first element holds no mode");
    out.push_back(nxGetPr(first)[0]);
  }
  return out;
}

std::unordered_map<double, std::string> m2mUtility::getDSMWrite2BusTypeMap(const nxArray_tag* cells,
                                                                           const char* argument) {
  std::unordered_map<double, std::string> out;
  // Emptiness is tested before the class, so that an empty double array counts as "no pairs". In
  // the other order it would be refused as not being a cell array.
  if (cells == nullptr || nxIsEmpty(cells)) return out;
  if (!nxIsCell(cells)) refuseWhole(argument, "is not a cell array");
  // All keys come first, then all values, as in a K-by-2 cell stored by columns. With 6 elements K
  // is 3, and pair 1 is elements 1 and 4. With 5 elements K is 2 and the last element is ignored.
  const nxSize pairs = nxGetNumberOfElements(cells) / 2;
  for (nxSize i = 0; i < pairs; ++i) {
    const nxArray_tag* handle = nxGetCell(cells, i);
    if (handle == nullptr || !nxIsDouble(handle) || nxIsEmpty(handle))
      refuse(argument, i, "its handle is not a double value");
    const nxArray_tag* type = nxGetCell(cells, pairs + i);
    if (type == nullptr || !nxIsChar(type)) refuse(argument, i, "its bus type is not a text");
    // Assignment through the index is what lets a later equal handle win; `emplace` would keep the
    // first.
    out[nxGetPr(handle)[0]] = nxArrayToStdString(type);
  }
  return out;
}

std::set<std::string> m2mUtility::nx2sysconsts(const nxArray_tag* cells, std::uint64_t n) {
  constexpr const char* argument = "the system constants";
  // This runs even when `n` is 0, so a null array is refused here, whereas `nx2exclusions` accepts
  // one for a count of 0.
  if (cells == nullptr || !nxIsCell(cells)) refuseWhole(argument, "is not a cell array");
  if (nxGetNumberOfElements(cells) < n)
    refuseWhole(argument, fmt::format("has {} elements, {} needed", nxGetNumberOfElements(cells), n));
  std::set<std::string> out;
  for (nxSize i = 0; i < n; ++i) {
    const nxArray_tag* name = nxGetCell(cells, i);
    if (name == nullptr || !nxIsChar(name))
      refuseWhole(argument, fmt::format("element {} is not a text", i + 1));
    // Equal texts collapse, so the set may hold fewer than `n` entries.
    out.insert(nxArrayToStdString(name));
  }
  return out;
}

std::set<double> m2mUtility::nx2exclusions(const nxArray_tag* numbers, std::uint64_t n) {
  constexpr const char* argument = "the excluded handles";
  // With nothing to read the array isn't looked at, so it may be null or of any class.
  if (n == 0) return {};
  // Any numeric class will do, because the values are read through a converting accessor and not
  // through a pointer to doubles.
  if (numbers == nullptr || !nxIsNumeric(numbers)) refuseWhole(argument, "is not a numeric array");
  if (nxGetNumberOfElements(numbers) < n)
    refuseWhole(argument, fmt::format("has {} values, {} needed", nxGetNumberOfElements(numbers), n));
  std::set<double> out;
  for (nxSize i = 0; i < n; ++i)
    out.insert(nxGetElementAsDouble(numbers, i));
  return out;
}

}  // namespace kr_qor

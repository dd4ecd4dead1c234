// The structure form of a refactoring result, the readers of refactoring arguments and the
// block parameter wrappers around the Numora evaluator.

#include "xform/m2m_utility.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "services/krsv.h"

namespace kr_qor {
namespace {

/// The scope given to every array inside a result.
constexpr int kResultScope = 6;

// Returns its argument so that a creation call can be wrapped in place.
nxArray_tag* scoped(nxArray_tag* array) {
  nxSetArrayScope(array, kResultScope);
  return array;
}

/// A K-by-1 real double column of `values`, scoped.
nxArray_tag* column(const std::vector<double>& values) {
  // No values give a 0-by-1 array, and the copy then does nothing.
  nxArray_tag* array = nxCreateDoubleMatrix(values.size(), 1, nxREAL);
  std::copy(values.begin(), values.end(), nxGetPr(array));
  return scoped(array);
}

nxArray_tag* text(const std::string& value) {
  return scoped(nxCreateString(value.c_str()));
}

/// An N-by-1 structure array with `fields`, scoped; its elements are filled by the caller.
template <std::size_t F>
nx::ArrayPtr structColumn(std::size_t n, const std::array<const char*, F>& fields) {
  // The array holds n elements in one column, so callers can use the plain index i as the row.
  const nxSize dims[] = {n, 1};
  const char* names[F];
  std::copy(fields.begin(), fields.end(), names);
  return nx::ArrayPtr(scoped(nxCreateStructArray(2, dims, static_cast<int>(F), names)));
}

// Elements keep the order of the candidates. The inner arrays are handed to the structure as they
// are made, so they need no owner of their own here.
nx::ArrayPtr candidatesArray(const std::vector<ResultInfo::Candidate>& candidates) {
  auto array = structColumn(candidates.size(), std::array{"Handle", "Constants"});
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    nxSetField(array.get(), i, "Handle", scoped(nxCreateDoubleScalar(candidates[i].handle)));
    nxSetField(array.get(), i, "Constants", column(candidates[i].constants));
  }
  return array;
}

nx::ArrayPtr transformedArray(const std::vector<ResultInfo::Transformation>& before,
                              const std::vector<ResultInfo::Transformation>& after) {
  // The rows follow `before`, and `after` is matched by index. With three entries before and two
  // after, rows 0 and 1 get their new handles and row 2 an empty column; entries of `after` beyond
  // the length of `before` are not written.
  auto array = structColumn(before.size(), std::array{"Operation", "Before", "After"});
  for (std::size_t i = 0; i < before.size(); ++i) {
    nxSetField(array.get(), i, "Operation", text(before[i].operation));
    nxSetField(array.get(), i, "Before", column(before[i].handles));
    // A transformation without an after-entry produced nothing; its empty column stays unscoped.
    nxSetField(array.get(), i, "After",
               i < after.size() ? column(after[i].handles) : nxCreateDoubleMatrix(0, 1, nxREAL));
  }
  return array;
}

nx::ArrayPtr skippedArray(const std::vector<ResultInfo::Skip>& skipped) {
  auto array = structColumn(skipped.size(), std::array{"Block", "Reason"});
  for (std::size_t i = 0; i < skipped.size(); ++i) {
    nxSetField(array.get(), i, "Block", text(skipped[i].block));
    nxSetField(array.get(), i, "Reason", text(skipped[i].reason));
  }
  return array;
}

nx::ArrayPtr commandsArray(const std::vector<std::string>& commands) {
  // No commands give a 0-by-1 cell array, which result2nxarray stores as it is.
  nx::ArrayPtr array(scoped(nxCreateCellMatrix(commands.size(), 1)));
  for (std::size_t i = 0; i < commands.size(); ++i)
    nxSetCell(array.get(), i, text(commands[i]));
  return array;
}

// ---- Argument reading. Every access is checked first; a refusal names argument and group.

[[noreturn]] void refuse(const char* argument, std::size_t group, std::string_view what) {
  // Groups are counted from 0 in the code and from 1 in the message, so index 0 is reported as
  // group 1.
  throw std::invalid_argument(fmt::format("{}, group {}: {}", argument, group + 1, what));
}

// For faults of the argument itself, found before any group can be named.
[[noreturn]] void refuseWhole(const char* argument, std::string_view what) {
  throw std::invalid_argument(fmt::format("{}: {}", argument, what));
}

/// The outer cell array and its number of groups (its rows), every group's element present.
nxSize groupCount(const nxArray_tag* cells, const char* argument) {
  // Null is tested first, so the type query does not see it.
  if (cells == nullptr || !nxIsCell(cells)) refuseWhole(argument, "is not a cell array");
  const nxSize rows = nxGetM(cells);
  // Rows alone do not prove that elements exist: a 3-by-0 cell array has three rows and no
  // element. Past this check an index below the row count is valid, and as storage runs down the
  // columns it addresses the first column.
  if (nxGetNumberOfElements(cells) < rows)
    refuseWhole(argument,
                fmt::format("has {} rows but only {} elements", rows, nxGetNumberOfElements(cells)));
  return rows;
}

/// Group i of a reader: a cell array with at least `least` elements.
const nxArray_tag* groupCells(const nxArray_tag* cells, nxSize i, nxSize least, const char* argument) {
  const nxArray_tag* group = nxGetCell(cells, i);
  if (group == nullptr || !nxIsCell(group)) refuse(argument, i, "is not a cell array");
  // `least` covers the elements a caller reads without a further check: 1 for those that take the
  // first element, 0 where the caller checks the count itself.
  if (nxGetNumberOfElements(group) < least)
    refuse(argument, i, fmt::format("has {} elements, {} needed", nxGetNumberOfElements(group), least));
  return group;
}

/// A double array where one is wanted; an empty cell is Numora's empty double array.
bool isDoubleOrEmpty(const nxArray_tag* array) {
  return array == nullptr || nxIsDouble(array);
}

}  // namespace

// Candidates, Xformed_Blks and Skipped are set only when there is something to report, while
// Xform_Cmds is set even for an empty list. Xformed_Blks depends on `before` alone. The caller
// takes over the returned array.
nxArray_tag* m2mUtility::result2nxarray(const ResultInfo& result) {
  const nxSize dims[] = {1, 1};
  const char* fields[] = {"Candidates", "Xformed_Blks", "Skipped", "Xform_Cmds"};
  // The owner stays in place until the end, so an exception while a field is being built does not
  // leak the structure. Each finished part is released into it, because the structure owns its
  // fields from then on.
  nx::ArrayPtr out(nxCreateStructArray(1, dims, 4, fields));
  if (!result.candidates.empty())
    nxSetField(out.get(), 0, "Candidates", candidatesArray(result.candidates).release());
  if (!result.before.empty())
    nxSetField(out.get(), 0, "Xformed_Blks", transformedArray(result.before, result.after).release());
  if (!result.skipped.empty()) nxSetField(out.get(), 0, "Skipped", skippedArray(result.skipped).release());
  nxSetField(out.get(), 0, "Xform_Cmds", commandsArray(result.commands).release());
  return out.release();
}

// Returns one list per group in row order, so index i of the result belongs to group i.
std::vector<std::vector<double>> m2mUtility::getDSMByNameList(const nxArray_tag* cells,
                                                              const char* argument) {
  const nxSize groups = groupCount(cells, argument);
  std::vector<std::vector<double>> out;
  out.reserve(groups);
  for (nxSize i = 0; i < groups; ++i) {
    const nxArray_tag* first = nxGetCell(groupCells(cells, i, 1, argument), 0);
    if (!isDoubleOrEmpty(first)) refuse(argument, i, "its first element is not a double array");
    // The number of values is the number of columns, so a 1-by-3 row gives three values; an unset
    // cell counts as none.
    const nxSize n = first == nullptr ? 0 : nxGetN(first);
    // Guards the pointer range below: a 0-by-3 array has three columns but nothing to read.
    if (nxGetNumberOfElements(first) < n)
      refuse(argument, i,
             fmt::format("its first element has {} columns but {} values", n, nxGetNumberOfElements(first)));
    const double* data = nxGetPr(first);
    // A group without values still adds an empty list, which keeps the later groups at their own
    // index.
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
    // A minimum of 0 lets an empty group through; it becomes an empty list of names.
    const nxArray_tag* group = groupCells(cells, i, 0, argument);
    const nxSize n = nxGetN(group);
    if (nxGetNumberOfElements(group) < n)
      refuse(argument, i, fmt::format("has {} columns but {} elements", n, nxGetNumberOfElements(group)));
    std::vector<std::string> names;
    names.reserve(n);
    for (nxSize k = 0; k < n; ++k) {
      const nxArray_tag* name = nxGetCell(group, k);
      // An unset cell is refused here, unlike in the numeric readers, where it may stand for an
      // empty array.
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
    // The next line reads the first value, so an empty array cannot pass here as it does in
    // getDSMByNameList. Further values are ignored.
    if (nxGetNumberOfElements(first) == 0) refuse(argument, i, "its first element holds no mode");
    out.push_back(nxGetPr(first)[0]);
  }
  return out;
}

std::unordered_map<double, std::string> m2mUtility::getDSMWrite2BusTypeMap(const nxArray_tag* cells,
                                                                           const char* argument) {
  std::unordered_map<double, std::string> out;
  // Tested before the type, so any empty array, even one that is not a cell array, means that
  // there are no entries.
  if (cells == nullptr || nxIsEmpty(cells)) return out;
  if (!nxIsCell(cells)) refuseWhole(argument, "is not a cell array");
  // The handles fill the first half of the storage and the types the second, as in an N-by-2 cell
  // array. With three rows the handles are elements 0 to 2 and the types 3 to 5, so row 1 pairs
  // element 1 with element 4.
  const nxSize pairs = nxGetNumberOfElements(cells) / 2;
  for (nxSize i = 0; i < pairs; ++i) {
    const nxArray_tag* handle = nxGetCell(cells, i);
    if (handle == nullptr || !nxIsDouble(handle) || nxIsEmpty(handle))
      refuse(argument, i, "its handle is not a double value");
    const nxArray_tag* type = nxGetCell(cells, pairs + i);
    if (type == nullptr || !nxIsChar(type)) refuse(argument, i, "its bus type is not a text");
    // When a handle occurs twice, the later row replaces the type of the earlier one.
    out[nxGetPr(handle)[0]] = nxArrayToStdString(type);
  }
  return out;
}

// Reads the first n elements and ignores those after them; repeated names collapse into one. Even
// with n at 0 the argument must be a cell array.
std::set<std::string> m2mUtility::nx2sysconsts(const nxArray_tag* cells, std::uint64_t n) {
  constexpr const char* argument = "the system constants";
  if (cells == nullptr || !nxIsCell(cells)) refuseWhole(argument, "is not a cell array");
  if (nxGetNumberOfElements(cells) < n)
    refuseWhole(argument, fmt::format("has {} elements, {} needed", nxGetNumberOfElements(cells), n));
  std::set<std::string> out;
  for (nxSize i = 0; i < n; ++i) {
    const nxArray_tag* name = nxGetCell(cells, i);
    if (name == nullptr || !nxIsChar(name))
      refuseWhole(argument, fmt::format("element {} is not a text", i + 1));
    out.insert(nxArrayToStdString(name));
  }
  return out;
}

std::set<double> m2mUtility::nx2exclusions(const nxArray_tag* numbers, std::uint64_t n) {
  constexpr const char* argument = "the excluded handles";
  // With a count of 0 the array is not looked at and may be null or of any type.
  if (n == 0) return {};
  if (numbers == nullptr || !nxIsNumeric(numbers)) refuseWhole(argument, "is not a numeric array");
  if (nxGetNumberOfElements(numbers) < n)
    refuseWhole(argument, fmt::format("has {} values, {} needed", nxGetNumberOfElements(numbers), n));
  std::set<double> out;
  // The conversion by element accepts any numeric class, where a raw double pointer would require
  // a double array.
  for (nxSize i = 0; i < n; ++i)
    out.insert(nxGetElementAsDouble(numbers, i));
  return out;
}

namespace {

/// Calls `function` with inputs that it owns and destroys, one output or none; a failure is
/// discarded and leaves the output as the evaluator left it.
nxArray_tag* call(const char* function, int outputs, const std::vector<nx::ArrayPtr>& owned,
                  nxArray_tag* borrowed = nullptr) {
  // This is a plain view for the evaluator; ownership stays with `owned`, whose arrays must
  // outlive the call. The borrowed array goes last and is left to its owner.
  std::vector<nxArray_tag*> inputs;
  inputs.reserve(owned.size() + 1);
  for (const auto& a : owned)
    inputs.push_back(a.get());
  if (borrowed != nullptr) inputs.push_back(borrowed);
  // Starts as null, so a call that yields no output returns null. The slot exists even when no
  // output is requested.
  nxArray_tag* output[1] = {nullptr};
  krsvDiscardDiagnostic(krsvFEVAL_NoThrow(outputs, output, static_cast<int>(inputs.size()), inputs.data(),
                                          function, true, nullptr));
  return output[0];
}

// Takes ownership of the arrays passed in and keeps their order, which is the argument order of
// the evaluated function. A null `c` is left out and not passed on as an argument.
std::vector<nx::ArrayPtr> inputs(nxArray_tag* a, nxArray_tag* b, nxArray_tag* c = nullptr) {
  std::vector<nx::ArrayPtr> out;
  out.emplace_back(a);
  out.emplace_back(b);
  if (c != nullptr) out.emplace_back(c);
  return out;
}

}  // namespace

// The result can be null, since a failed read is not reported in any other way; callers have to
// test it.
nxArray_tag* m2mUtility::getParams(double handle, const char* name) {
  return call("get_param", 1, inputs(nxCreateDoubleScalar(handle), nxCreateString(name)));
}

nxArray_tag* m2mUtility::getParams(const std::string& path, const char* name) {
  return call("get_param", 1, inputs(nxCreateString(path.c_str()), nxCreateString(name)));
}

// A failed set is discarded inside `call`, so the caller gets no sign of it.
void m2mUtility::setParam(double handle, const char* name, const std::string& value) {
  call("set_param", 0,
       inputs(nxCreateDoubleScalar(handle), nxCreateString(name), nxCreateString(value.c_str())));
}

// The value is passed as borrowed and still belongs to the caller afterwards. Placed among the
// owned inputs it would be destroyed here, and a second time by the overload below, which owns its
// row.
void m2mUtility::setParam(const std::string& path, const char* name, nxArray_tag* value) {
  call("set_param", 0, inputs(nxCreateString(path.c_str()), nxCreateString(name)), value);
}

void m2mUtility::setParam(const std::string& path, const char* name, const double* values, int n) {
  // Checked before the cast, which would turn -1 into a huge unsigned size. A count of 0 passes
  // and sets a 1-by-0 array.
  if (n < 0) throw std::invalid_argument("setParam: a negative count of values");
  nx::ArrayPtr row(nxCreateDoubleMatrix(1, static_cast<nxSize>(n), nxREAL));
  std::copy(values, values + n, nxGetPr(row.get()));
  setParam(path, name, row.get());
}

}  // namespace kr_qor

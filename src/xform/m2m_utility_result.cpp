// The structure form of a refactoring result.
#include "xform/m2m_utility.h"

#include <array>

#include "arrays/nx.h"

namespace kr_qor {
namespace {

/// The scope given to every array inside a result.
constexpr int kResultScope = 6;

// Returns its argument, so an array can be created, scoped and stored in one expression.
nxArray_tag* scoped(nxArray_tag* array) {
  nxSetArrayScope(array, kResultScope);
  return array;
}

/// A K-by-1 real double column of `values`, scoped.
nxArray_tag* column(const std::vector<double>& values) {
  // An empty vector gives a 0-by-1 array, and the copy below then does nothing.
  nxArray_tag* array = nxCreateDoubleMatrix(values.size(), 1, nxREAL);
  std::copy(values.begin(), values.end(), nxGetPr(array));
  return scoped(array);
}

// The text passes as a C string, so it ends at the first null character it contains.
nxArray_tag* text(const std::string& value) {
  return scoped(nxCreateString(value.c_str()));
}

/// An N-by-1 structure array with `fields`, scoped; its elements are filled by the caller.
template <std::size_t F>
nx::ArrayPtr structColumn(std::size_t n, const std::array<const char*, F>& fields) {
  // Two dimensions are given so that the result is a column; the elements are then addressed by
  // the index i alone.
  const nxSize dims[] = {n, 1};
  const char* names[F];
  std::copy(fields.begin(), fields.end(), names);
  return nx::ArrayPtr(scoped(nxCreateStructArray(2, dims, static_cast<int>(F), names)));
}

// Element i describes candidate i. Each field gets a newly created array, so the result shares no
// memory with the `ResultInfo`.
nx::ArrayPtr candidatesArray(const std::vector<ResultInfo::Candidate>& candidates) {
  auto array = structColumn(candidates.size(), std::array{"Handle", "Constants"});
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    nxSetField(array.get(), i, "Handle", scoped(nxCreateDoubleScalar(candidates[i].handle)));
    nxSetField(array.get(), i, "Constants", column(candidates[i].constants));
  }
  return array;
}

// `before` sets the length and `after` is matched to it by index. With 3 entries before and 2
// after, element 2 gets the empty "After"; entries of `after` beyond the length of `before` are
// not written.
nx::ArrayPtr transformedArray(const std::vector<ResultInfo::Transformation>& before,
                              const std::vector<ResultInfo::Transformation>& after) {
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
  // With no commands this is still a 0-by-1 cell array, which is why the caller stores it without
  // testing for an empty list.
  nx::ArrayPtr array(scoped(nxCreateCellMatrix(commands.size(), 1)));
  for (std::size_t i = 0; i < commands.size(); ++i)
    nxSetCell(array.get(), i, text(commands[i]));
  return array;
}

}  // namespace

nxArray_tag* m2mUtility::result2nxarray(const ResultInfo& result) {
  const nxSize dims[] = {1, 1};
  const char* fields[] = {"Candidates", "Xformed_Blks", "Skipped", "Xform_Cmds"};
  // The owner holds the structure while it is filled, so an exception from building a field
  // doesn't leak it.
  nx::ArrayPtr out(nxCreateStructArray(1, dims, 4, fields));
  // `release` passes the finished array to the structure. If the owner kept it as well, it would
  // be freed while still in use.
  if (!result.candidates.empty())
    nxSetField(out.get(), 0, "Candidates", candidatesArray(result.candidates).release());
  // Only `before` decides here: after-entries without any before-entry leave the field unset.
  if (!result.before.empty())
    nxSetField(out.get(), 0, "Xformed_Blks", transformedArray(result.before, result.after).release());
  if (!result.skipped.empty()) nxSetField(out.get(), 0, "Skipped", skippedArray(result.skipped).release());
  nxSetField(out.get(), 0, "Xform_Cmds", commandsArray(result.commands).release());
  return out.release();
}

}  // namespace kr_qor

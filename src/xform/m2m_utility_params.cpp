// The block parameter wrappers around the Numora evaluator.
#include "xform/m2m_utility.h"

#include <stdexcept>
#include <utility>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "services/krsv.h"
#include "xform/m2m_utility_eval.h"

namespace kr_qor {

// The inputs reach the function in the order of `owned`, with `borrowed` last. That is why
// `setParam` can pass its value as the borrowed array and still have it follow the block and the
// parameter name.
Evaluation evaluate(const char* function, int outputs, const std::vector<nx::ArrayPtr>& owned,
                    nxArray_tag* borrowed) {
  std::vector<nxArray_tag*> inputs;
  // One extra place is for `borrowed`.
  inputs.reserve(owned.size() + 1);
  for (const auto& a : owned)
    inputs.push_back(a.get());
  if (borrowed != nullptr) inputs.push_back(borrowed);
  nxArray_tag* output[1] = {nullptr};
  krsv::DiagnosticPtr failure = krsvFEVAL_NoThrow(outputs, output, static_cast<int>(inputs.size()),
                                                  inputs.data(), function, true, nullptr);
  // The raw output is put under an owner at once, so it is released if the caller drops the
  // result, as the `setParam` calls do.
  Evaluation evaluation{nx::ArrayPtr(output[0]), failure != nullptr};
  krsvDiscardDiagnostic(std::move(failure));
  return evaluation;
}

nxArray_tag* m2mUtility::getParams(double handle, const char* name) {
  // `failed` isn't looked at: null is the only sign of failure the caller gets. `release` hands
  // the array over before the temporary result is destroyed.
  return evaluate("get_param", 1, ownedInputs(nxCreateDoubleScalar(handle), nxCreateString(name)))
      .output.release();
}

nxArray_tag* m2mUtility::getParams(const std::string& path, const char* name) {
  return evaluate("get_param", 1, ownedInputs(nxCreateString(path.c_str()), nxCreateString(name)))
      .output.release();
}

void m2mUtility::setParam(double handle, const char* name, const std::string& value) {
  evaluate("set_param", 0,
           ownedInputs(nxCreateDoubleScalar(handle), nxCreateString(name), nxCreateString(value.c_str())));
}

void m2mUtility::setParam(const std::string& path, const char* name, nxArray_tag* value) {
  evaluate("set_param", 0, ownedInputs(nxCreateString(path.c_str()), nxCreateString(name)), value);
}

void m2mUtility::setParam(const std::string& path, const char* name, const double* values, int n) {
  // Checked before `n` is converted to a size and used in pointer arithmetic, neither of which has
  // a meaning for a negative count.
  if (n < 0) throw std::invalid_argument("setParam: a negative count of values");
  nx::ArrayPtr row(nxCreateDoubleMatrix(1, static_cast<nxSize>(n), nxREAL));
  std::copy(values, values + n, nxGetPr(row.get()));
  // `row` is only borrowed by this call and is freed when the function returns. With `n` 3 the
  // parameter gets a 1-by-3 row, with 0 a 1-by-0 one.
  setParam(path, name, row.get());
}

}  // namespace kr_qor

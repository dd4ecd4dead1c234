// The block parameter wrappers around the Numora evaluator.
#include "xform/m2m_utility.h"

#include <stdexcept>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "services/krsv.h"

namespace kr_qor {

namespace {

/// Calls `function` with inputs that it owns and destroys, one output or none; a failure is
/// discarded and leaves the output as the evaluator left it.
nxArray_tag* call(const char* function, int outputs, const std::vector<nx::ArrayPtr>& owned,
                  nxArray_tag* borrowed = nullptr) {
  std::vector<nxArray_tag*> inputs;
  inputs.reserve(owned.size() + 1);
  for (const auto& a : owned)
    inputs.push_back(a.get());
  if (borrowed != nullptr) inputs.push_back(borrowed);
  nxArray_tag* output[1] = {nullptr};
  krsvDiscardDiagnostic(krsvFEVAL_NoThrow(outputs, output, static_cast<int>(inputs.size()), inputs.data(),
                                          function, true, nullptr));
  return output[0];
}

std::vector<nx::ArrayPtr> inputs(nxArray_tag* a, nxArray_tag* b, nxArray_tag* c = nullptr) {
  std::vector<nx::ArrayPtr> out;
  out.emplace_back(a);
  out.emplace_back(b);
  if (c != nullptr) out.emplace_back(c);
  return out;
}

}  // namespace

nxArray_tag* m2mUtility::getParams(double handle, const char* name) {
  return call("get_param", 1, inputs(nxCreateDoubleScalar(handle), nxCreateString(name)));
}

nxArray_tag* m2mUtility::getParams(const std::string& path, const char* name) {
  return call("get_param", 1, inputs(nxCreateString(path.c_str()), nxCreateString(name)));
}

void m2mUtility::setParam(double handle, const char* name, const std::string& value) {
  call("set_param", 0,
       inputs(nxCreateDoubleScalar(handle), nxCreateString(name), nxCreateString(value.c_str())));
}

void m2mUtility::setParam(const std::string& path, const char* name, nxArray_tag* value) {
  call("set_param", 0, inputs(nxCreateString(path.c_str()), nxCreateString(name)), value);
}

void m2mUtility::setParam(const std::string& path, const char* name, const double* values, int n) {
  if (n < 0) throw std::invalid_argument("setParam: a negative count of values");
  nx::ArrayPtr row(nxCreateDoubleMatrix(1, static_cast<nxSize>(n), nxREAL));
  std::copy(values, values + n, nxGetPr(row.get()));
  setParam(path, name, row.get());
}

}  // namespace kr_qor

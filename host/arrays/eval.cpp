// The stand-in's evaluator: a table of functions by name, and the calls that run them without
// letting an exception out.
#include "arrays/eval.h"

#include <unordered_map>
#include <vector>

namespace {

std::unordered_map<std::string, krhost::eval::Function>& functions() {
  static std::unordered_map<std::string, krhost::eval::Function> table;
  return table;
}

krsv::DiagnosticPtr evalDiagnostic(const char* key, std::string arg, const std::string& text = {}) {
  krsv::BaseMsgID id("krsv", key, 1);
  id.setArg(0, std::move(arg));
  return krsvCreateDiagnostic(id, text);
}

/// Runs the function with outputs of its own, so that the caller's slots see only a complete
/// result. Returns the diagnostic of a failure.
krsv::DiagnosticPtr run(int nlhs, std::vector<nx::ArrayPtr>& outputs, int nrhs, nxArray_tag* prhs[],
                        const char* name) noexcept {
  try {
    if (!name) return evalDiagnostic("UndefinedFunction", "");
    if (nlhs < 0 || nrhs < 0 || (nrhs > 0 && !prhs)) return evalDiagnostic("BadCall", name);
    const auto found = functions().find(name);
    if (found == functions().end()) return evalDiagnostic("UndefinedFunction", name);
    // A copy, because the function may replace or unregister itself while it runs.
    const krhost::eval::Function function = found->second;

    // Always at least one slot: a function asked for no output may still leave one.
    std::vector<nxArray_tag*> raw(static_cast<std::size_t>(nlhs > 0 ? nlhs : 1), nullptr);
    outputs.reserve(raw.size());  // so that collecting them cannot fail while unwinding
    struct Collect {
      std::vector<nxArray_tag*>& raw;
      std::vector<nx::ArrayPtr>& outputs;
      ~Collect() {
        for (nxArray_tag* a : raw)
          outputs.emplace_back(a);
      }
    };
    {
      Collect collect{raw, outputs};
      function(nlhs, raw.data(), nrhs, prhs);
    }
    for (int i = 0; i < nlhs; ++i)
      if (!outputs[static_cast<std::size_t>(i)])
        return evalDiagnostic("TooFewOutputs", name, "output " + std::to_string(i + 1) + " was not set");
    return nullptr;
  } catch (...) {
    krsv::DiagnosticPtr d = krsvCreateDiagnosticFromCatchClause();
    return d ? std::move(d) : evalDiagnostic("UnknownException", name ? name : "");
  }
}

}  // namespace

krsv::DiagnosticPtr krsvFEVAL_NoThrow(int nlhs, nxArray_tag* plhs[], int nrhs, nxArray_tag* prhs[],
                                      const char* name, bool /*flag*/, nxArray_tag** errorArray) {
  if (errorArray) *errorArray = nullptr;
  std::vector<nx::ArrayPtr> outputs;
  krsv::DiagnosticPtr d;
  if (nlhs > 0 && !plhs) {
    d = evalDiagnostic("BadCall", name ? name : "");
  } else {
    for (int i = 0; i < nlhs; ++i)
      plhs[i] = nullptr;
    d = run(nlhs, outputs, nrhs, prhs, name);
  }
  if (!d)
    for (int i = 0; i < nlhs; ++i)
      plhs[i] = outputs[static_cast<std::size_t>(i)].release();
  return d;
}

krsv::DiagnosticPtr krsvFEVAL_SmartPtr_NoThrow(int nlhs, nx::ArrayPtr plhs[], int nrhs, nxArray_tag* prhs[],
                                               const char* name, bool /*flag*/) {
  if (nlhs > 0 && !plhs) return evalDiagnostic("BadCall", name ? name : "");
  for (int i = 0; i < nlhs; ++i)
    plhs[i].reset();
  std::vector<nx::ArrayPtr> outputs;
  krsv::DiagnosticPtr d = run(nlhs, outputs, nrhs, prhs, name);
  if (!d)
    for (int i = 0; i < nlhs; ++i)
      plhs[i] = std::move(outputs[static_cast<std::size_t>(i)]);
  return d;
}

namespace krhost::eval {

void registerFunction(const std::string& name, Function function) {
  functions()[name] = std::move(function);
}

void unregisterFunction(const std::string& name) {
  functions().erase(name);
}

bool hasFunction(const std::string& name) {
  return functions().count(name) != 0;
}

}  // namespace krhost::eval

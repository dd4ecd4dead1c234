// The Numora evaluator: calls of registered functions by name. Calls never throw; a failure
// comes back as a diagnostic.
#pragma once

#include <functional>
#include <string>

#include "arrays/nx.h"
#include "services/krsv.h"

/// Calls function `name` with `nrhs` inputs (still the caller's) and room for `nlhs` outputs,
/// which the caller owns afterwards. Returns null on success, else the diagnostic; after a
/// failure every output slot is null. `flag` and `errorArray` are kept for the host's callers
/// and have no effect here (`errorArray` may be null; it is set to null).
/// Diagnostics (component "krsv", the function name as argument): "UndefinedFunction" for a
/// name that is not registered, "TooFewOutputs" when the function left one of the first `nlhs`
/// slots null, "BadCall" for negative counts or missing slots; a function that throws gives the
/// diagnostic of krsvCreateDiagnosticFromCatchClause, or "UnknownException" when that has none.
/// A function asked for no output gets one slot all the same; what it leaves there is dropped.
krsv::DiagnosticPtr krsvFEVAL_NoThrow(int nlhs, nxArray_tag* plhs[], int nrhs, nxArray_tag* prhs[],
                                      const char* name, bool flag, nxArray_tag** errorArray);

/// As krsvFEVAL_NoThrow, with owning output slots.
krsv::DiagnosticPtr krsvFEVAL_SmartPtr_NoThrow(int nlhs, nx::ArrayPtr plhs[], int nrhs, nxArray_tag* prhs[],
                                               const char* name, bool flag);

namespace krhost::eval {

/// A function of the evaluator. It fills the first `nlhs` output slots with new arrays and
/// throws (krsv::IException or std::exception) to fail; the evaluator then destroys any output
/// it made and returns the diagnostic.
using Function = std::function<void(int nlhs, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[])>;

/// Registers (or replaces) a function under its name. The host's own functions are registered
/// at load, so a registration lasts until it is replaced or unregistered: resetHost leaves the
/// table alone. A function may call the evaluator, and may replace or unregister itself.
void registerFunction(const std::string& name, Function function);
void unregisterFunction(const std::string& name);
bool hasFunction(const std::string& name);

}  // namespace krhost::eval

// One call of a function of the Numora evaluator, shared by the parameter wrappers and by
// model generation so that inputs are owned and failures are dropped in one way.
#pragma once

#include <vector>

#include "arrays/nx.h"

namespace kr_qor {

/// What one evaluator call gave: its output (null when it made none) and whether it failed.
struct Evaluation {
  nx::ArrayPtr output;
  bool failed = false;
};

/// Calls `function` with the arrays of `owned`, then `borrowed` when it is not null (it stays
/// the caller's), and room for `outputs` outputs (0 or 1). A failure's diagnostic is discarded;
/// never throws for a failed call.
Evaluation evaluate(const char* function, int outputs, const std::vector<nx::ArrayPtr>& owned,
                    nxArray_tag* borrowed = nullptr);

/// The inputs of `evaluate`, taking ownership of `arrays` in the order given.
template <class... Arrays>
std::vector<nx::ArrayPtr> ownedInputs(Arrays*... arrays) {
  std::vector<nx::ArrayPtr> out;
  out.reserve(sizeof...(arrays));
  (out.emplace_back(arrays), ...);
  return out;
}

}  // namespace kr_qor

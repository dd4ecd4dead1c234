// Scripting array form of IR objects.
#include "ir/convert.h"

#include <string>

#include "ir/component.h"
#include "ir/ctx.h"

namespace qor {
namespace {

// Builds the scripting structure for a context or a component. Both conversions handle null
// themselves and then share one builder, so their results have the same three fields in the same
// order.
nx::ArrayPtr describe(const char* className, const std::string& name, double handle) {
  const char* fields[] = {"Class", "Name", "Handle"};
  const nxSize dims[] = {1, 1};
  nx::ArrayPtr out(nxCreateStructArray(2, dims, 3, fields));
  nxSetField(out.get(), 0, "Class", nxCreateString(className));
  nxSetField(out.get(), 0, "Name", nxCreateString(name.c_str()));
  nxSetField(out.get(), 0, "Handle", nxCreateDoubleScalar(handle));
  return out;
}

}  // namespace

nx::ArrayPtr convertToNxArray(const Ctx* ctx) {
  if (!ctx) return nx::ArrayPtr(nxCreateDoubleMatrix(0, 0, nxREAL));
  // A context stands for no block, so it gets -1, the same handle as a component whose source was
  // never set.
  return describe("qor.Ctx", ctx->getName(), -1.0);
}

nx::ArrayPtr convertToNxArray(const Component* component) {
  if (!component) return nx::ArrayPtr(nxCreateDoubleMatrix(0, 0, nxREAL));
  return describe("qor.Component", component->getName(), component->getSource());
}

}  // namespace qor

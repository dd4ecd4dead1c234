// Placeholder for the entry of model generation until model generation itself is built.
#include "modelgen/model_generation.h"

#include <stdexcept>

namespace kr_qor {

// TODO(model generation): this body is replaced by the generator's walk; until then the entry
// draws nothing and says so, rather than appearing to succeed.
void generateModelFromCtx(qor::Ctx* /*ctx*/) {
  throw std::logic_error("model generation is not available in this build");
}

}  // namespace kr_qor

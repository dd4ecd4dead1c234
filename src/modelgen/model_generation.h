// The entry of model generation: draws a QOR context back into the diagram named "gen_"
// followed by the context's name, which must exist already.
#pragma once

namespace qor {
class Ctx;
}

namespace kr_qor {

/// Adds the blocks and lines of `ctx` to the open diagram "gen_<context name>". `ctx` may be
/// null: a creator without a current context hands on what it has. Failures pass on.
void generateModelFromCtx(qor::Ctx* ctx);

}  // namespace kr_qor

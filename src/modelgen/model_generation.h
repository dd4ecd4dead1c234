// The entry of model generation: draws a QOR context back into the system named "gen_"
// followed by the context's name (a diagram, or a subsystem block for the context of a
// subsystem), which must exist already.
#pragma once

#include <iosfwd>

namespace qor {
class Ctx;
}

namespace kr_qor {

/// Adds the blocks and lines of `ctx` to the open diagram or subsystem block
/// "gen_<context name>" and writes its progress to standard output, ending in one closing line:
/// ".....Model Generation Complete!", or, when there is no context, no such system, or blocks
/// the system refused, one line that says what failed. `ctx` may be null: a creator without a current context
/// hands on what it has. Never throws; refused lines and parameters are not reported.
void generateModelFromCtx(qor::Ctx* ctx);

/// As above, writing to `out` in place of standard output.
void generateModelFromCtx(qor::Ctx* ctx, std::ostream& out);

}  // namespace kr_qor

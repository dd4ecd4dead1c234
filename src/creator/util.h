// Small services that the whole plug-in shares: a block's full path as narrow text, handle
// conversions, the post-compile-virtual test of a block and the creator's log channel.
#pragma once

#include <string>

#include "support/export.h"

class KRBlock;
class KRRootBD;
class KorvelObject;

namespace groundel::log {
template <class CharT>
class basic_diagnostic_logger;
}

namespace kr_qor::util {

/// The full path of a block: its graph's full path, "/", and the block name with every "/"
/// doubled, converted to narrow text with escaping (style 2). Host failures pass on.
KRQOR_EXPORT std::string block_fullpath_name(const KRBlock* block);

/// The root block diagram that `handle` names; null when the handle names nothing or an
/// object of another kind (a block, a port). Never fails.
KRQOR_EXPORT KRRootBD* convert_handle_to_bd(double handle);

/// The object that `handle` names, of any kind; null when it names nothing.
KRQOR_EXPORT KorvelObject* convert_handle_to_block(double handle);

/// True when the block's compiled information marks it post-compile virtual (either of the two
/// low flag bits); false for a block without compiled information.
KRQOR_EXPORT bool isPostCompileVirtualBlock(const KRBlock* block);

/// The creator's log channel "KRQOR::Creator": made on the first call (safely when threads race)
/// and the same object on every later call; destroyed at process exit.
KRQOR_EXPORT groundel::log::basic_diagnostic_logger<char>& getCreatorLogger();

}  // namespace kr_qor::util

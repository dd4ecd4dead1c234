// Block paths, handle conversions, the post-compile-virtual test and the creator's log channel.
#include "creator/util.h"

#include "engine/block.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "engine/object.h"
#include "services/log.h"
#include "services/ustring.h"
#include "support/path_form.h"

namespace kr_qor::util {

std::string block_fullpath_name(const KRBlock* block) {
  // The graph's full path holds its names in path form already; escaping leaves "/" alone.
  const auto escaped = [](const KrUString& text) {
    return krsv::ConvertUStringWithEscaping(text, true, static_cast<int>(krsv::EscapeStyle::Identifier));
  };
  return escaped(block->getGraph()->getFullPath()) + "/" + pathForm(escaped(block->getName()));
}

KRRootBD* convert_handle_to_bd(double handle) {
  KorvelObject* object = KRGraphicalClasses::KRBlockDiagramAPI::Utility::Handle2KorvelObject(handle);
  if (object == nullptr || object->getObjectKind() != KR_OBJ_ROOT_BLOCK_DIAGRAM) return nullptr;
  return static_cast<KRRootBD*>(object);
}

KorvelObject* convert_handle_to_block(double handle) {
  return KRGraphicalClasses::KRBlockDiagramAPI::Utility::Handle2KorvelObject(handle);
}

bool isPostCompileVirtualBlock(const KRBlock* block) {
  const KRCompBlock* compiled = block->getCompBlock();
  return compiled != nullptr && (compiled->getCompPostCompileVirtualFlags() & 0x3U) != 0;
}

groundel::log::basic_diagnostic_logger<char>& getCreatorLogger() {
  // A function-local static: made once, even when threads race, and destroyed at exit.
  static groundel::log::basic_diagnostic_logger<char> logger("KRQOR::Creator");
  return logger;
}

}  // namespace kr_qor::util

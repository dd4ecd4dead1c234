// Block paths, handle conversions, the post-compile-virtual test and the creator's log channel.
#include "creator/util.h"

#include "engine/block.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "engine/object.h"
#include "services/log.h"
#include "services/ustring.h"

namespace kr_qor::util {

std::string block_fullpath_name(const KRBlock* block) {
  KrUString path = block->getGraph()->getFullPath();
  path += u'/';
  // A "/" inside a name is doubled so that the path still splits at single slashes.
  for (const char16_t c : block->getName()) {
    path += c;
    if (c == u'/') path += u'/';
  }
  return krsv::ConvertUStringWithEscaping(path, true, static_cast<int>(krsv::EscapeStyle::Identifier));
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

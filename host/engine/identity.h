// Identifiers that the engine gives blocks beside their handles: persistent block identifiers
// and variant conditions.
#pragma once

#include <cstdint>
#include <string>

class KRBlock;

namespace KIDServiceKR {
/// The persistent identifier of a block: the diagram's name, ":" and the block's number in
/// its diagram (counted from 1 in creation order). Empty for null.
std::string getKIDFullString(const KRBlock* block);
}  // namespace KIDServiceKR

namespace KR {

/// Variant condition identifiers. Each distinct condition text gets one id; the condition
/// "true" (every block without a condition) has `getIdTRUE()`.
class VCService {
 public:
  static VCService& getInstance();
  std::int64_t getIdTRUE() const { return 1; }
  /// The id of a condition text; the empty text and "true" give `getIdTRUE()`.
  std::int64_t idOf(const std::string& condition);
};

}  // namespace KR

/// The id of the variant condition under which `block` is active: that of its own
/// "VariantCondition" (see testing/engine.h), else of the nearest enclosing subsystem that has
/// one, else `getIdTRUE()`.
std::int64_t GetBlockVVCEId(const KRBlock* block);

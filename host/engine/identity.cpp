// Persistent block identifiers and variant condition ids.

#include <map>

#include "engine/identity.h"
#include "engine/state.h"
#include "services/ustring.h"
#include "testing/services.h"

using namespace krhost::engine;

namespace {
std::map<std::string, std::int64_t>& conditions() {
  static std::map<std::string, std::int64_t> ids;
  return ids;
}
krhost::testing::detail::ResetHook resetConditions([] { conditions().clear(); });
}  // namespace

namespace KIDServiceKR {

std::string getKIDFullString(const KRBlock* block) {
  if (!block) return {};
  const BlockState& st = stateOf(block);
  return (st.diagram ? krsvToStdString(st.diagram->getName()) : std::string()) + ":" +
         std::to_string(st.serial);
}

}  // namespace KIDServiceKR

namespace KR {

VCService& VCService::getInstance() {
  static VCService service;
  return service;
}

std::int64_t VCService::idOf(const std::string& condition) {
  if (condition.empty() || condition == "true") return getIdTRUE();
  auto [it, inserted] = conditions().emplace(condition, static_cast<std::int64_t>(conditions().size()) + 2);
  return it->second;
}

}  // namespace KR

std::int64_t GetBlockVVCEId(const KRBlock* block) {
  for (const KRBlock* b = block; b; b = krGraph::GraphGetOwner(b->getGraph())) {
    const std::string& condition = stateOf(b).variantCondition;
    if (!condition.empty()) return KR::VCService::getInstance().idOf(condition);
  }
  return KR::VCService::getInstance().getIdTRUE();
}

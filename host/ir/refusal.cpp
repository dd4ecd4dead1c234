// How the graph IR refuses a call that would break its graph.
#include "ir/refusal.h"

#include "services/krsv.h"

namespace qor {

void detail::refuse(const char* key, const std::string& detail) {
  krsv::BaseMsgID id("qor", key, 1);
  id.setArg(0, detail);
  krsvThrowIExceptionFromDiagnostic(krsvCreateDiagnostic(id, ""), nullptr);
}

}  // namespace qor

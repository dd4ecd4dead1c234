// The tests' call of the data-store elimination request.
#include "request.h"

namespace dsmtest {

std::optional<std::vector<std::string>> eliminate(const Request&) {
  return std::nullopt;
}

}  // namespace dsmtest

// The one place where the tests of the data-store elimination call it: a request over the
// stores of a context, given as the scripting method takes it.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "dsm/request.h"

namespace dsmtest {

/// One data store of a request: the handles of its memory (first) and of its reads and writes
/// in execution order, its mode and its bus element names.
struct StoreGroup {
  std::vector<double> handles;
  int mode = 0;
  std::vector<std::string> elements;
};

struct Request {
  /// The name of the context in the registry.
  std::string context;
  std::vector<StoreGroup> groups;
  std::string pathPrefix;
  /// Whole writes of bus stores: handle to bus type name.
  std::unordered_map<double, std::string> writeBusTypes;
  /// The global reads and writes, one handle a group; read only with "GlobalDSMRwElim" at 1.
  std::vector<std::vector<double>> global;
};

/// Runs the request and returns its command lines. Whatever the elimination throws passes on.
std::vector<std::string> eliminate(const Request& request);

/// The checked request, not run yet; throws what the check throws.
kr_qor::DSMElimRequest prepare(const Request& request);

}  // namespace dsmtest

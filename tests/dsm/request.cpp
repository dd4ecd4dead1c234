// The tests' call of the data-store elimination request.
#include "request.h"

#include "dsm/request.h"

namespace dsmtest {

namespace {

// Turns each group into one entry in each of three parallel lists, so index i of groups, modes and
// elementNames describes the same store. An empty element list is pushed too, which keeps the
// lengths equal.
kr_qor::DSMElimArguments argumentsOf(const Request& request) {
  kr_qor::DSMElimArguments args;
  args.contextName = request.context;
  for (const StoreGroup& group : request.groups) {
    args.groups.push_back(group.handles);
    args.modes.push_back(group.mode);
    args.elementNames.push_back(group.elements);
  }
  args.pathPrefix = request.pathPrefix;
  args.writeBusTypes = request.writeBusTypes;
  args.globalGroups = request.global;
  return args;
}

}  // namespace

// Keeps only the command lines of the result, which a test can replay on its diagram.
std::vector<std::string> eliminate(const Request& request) {
  return kr_qor::eliminateDataStores(argumentsOf(request)).commands;
}

kr_qor::DSMElimRequest prepare(const Request& request) {
  return kr_qor::makeDSMElimRequest(argumentsOf(request));
}

}  // namespace dsmtest

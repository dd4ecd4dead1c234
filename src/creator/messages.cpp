// The creator's message keys with their texts, the raising routine and the warning of an
// existing context.
#include "creator/messages.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>
#include <string_view>
#include <variant>

namespace kr_qor {

namespace {

struct KeyInfo {
  CreatorKey key;
  const char* name;
  int argCount;
  /// The message text; "{0}" and "{1}" stand for the arguments.
  const char* text;
};

// In the order of CreatorKey, so that a key is its own index.
constexpr std::array kKeys{
    KeyInfo{CreatorKey::CreatorIsAlreadyInitialized, "CreatorIsAlreadyInitialized", 0,
            "The creator has been used; its options can no longer be changed."},
    KeyInfo{CreatorKey::HandleIsNotABlockDiagramOrSubsystem, "HandleIsNotABlockDiagramOrSubsystem", 0,
            "The handle names neither a block diagram nor a subsystem block."},
    KeyInfo{CreatorKey::RequireCphaseCompBlocks, "RequireCphaseCompBlocks", 0,
            "The block diagram must be compiled before its QOR context can be built."},
    KeyInfo{CreatorKey::QorContextAlreadyExists, "QorContextAlreadyExists", 2,
            "A QOR context named '{0}' already exists; the context '{1}' is used as it is."},
    KeyInfo{CreatorKey::FailedToGetRootGraph, "FailedToGetRootGraph", 0, "The system to build has no graph."},
    KeyInfo{CreatorKey::MapIncomplete, "MapIncomplete", 0,
            "Not every block of the system could be entered in the block map."},
    KeyInfo{CreatorKey::FailedToFindBlock, "FailedToFindBlock", 1,
            "The block '{0}' drives or receives a connection but has no entry in the block map."},
    KeyInfo{CreatorKey::PortNotInitialized, "PortNotInitialized", 0,
            "A block-map entry gives no port for a connection."},
    KeyInfo{CreatorKey::UnknownContext, "UnknownContext", 1,
            "This creator has built no QOR context of the referenced model '{0}'."},
    KeyInfo{CreatorKey::UnknownTriggerType, "UnknownTriggerType", 1,
            "The trigger port block '{0}' has a trigger type that gives no port."},
    KeyInfo{CreatorKey::MapInsertionFailed, "MapInsertionFailed", 1,
            "The block '{0}' is already in the block map."},
    KeyInfo{CreatorKey::NoSuchBlockFound, "NoSuchBlockFound", 1, "The block '{0}' is not in the block map."},
    KeyInfo{CreatorKey::ElementIsNotABlock, "ElementIsNotABlock", 1,
            "The block '{0}' has neither a component nor a port in the block map."},
    KeyInfo{CreatorKey::FailedToCreateASignal, "FailedToCreateASignal", 1,
            "No signal could be made for an output of the block '{0}'."},
    KeyInfo{CreatorKey::BusSignalWithUnknownBlockType, "BusSignalWithUnknownBlockType", 1,
            "No Outport block of the subsystem '{0}' carries the bus."},
    KeyInfo{CreatorKey::RanIntoNullBlock, "RanIntoNullBlock", 0,
            "The walk back to the block that forms a bus found no block."},
    KeyInfo{CreatorKey::AddingDriverToConnectedInPort, "AddingDriverToConnectedInPort", 0,
            "An undriven source port cannot drive an input that already has a signal."},
    KeyInfo{CreatorKey::PortsAreConnected, "PortsAreConnected", 0,
            "The two ports are already on different signals."},
    KeyInfo{CreatorKey::FailedToCreateGotoFromComp, "FailedToCreateGotoFromComp", 0,
            "No Goto or From component could be made."},
    KeyInfo{CreatorKey::SignalWithMultipleDrivers, "SignalWithMultipleDrivers", 0,
            "The output signal of a buffer has more than one driver."},
    KeyInfo{CreatorKey::FaileToUpdateQOR, "FaileToUpdateQOR", 0,
            "The QOR context of the block diagram could not be updated."},
};

constexpr bool keysInOrder() {
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
  return true;
}
static_assert(keysInOrder());
static_assert(kKeys.size() == static_cast<std::size_t>(CreatorKey::FaileToUpdateQOR) + 1);

const KeyInfo& info(CreatorKey key) {
  return kKeys[static_cast<std::size_t>(key)];
}

/// The text argument that a placeholder "{n}" at `at` of `pattern` stands for; null when no
/// placeholder of a text argument stands there.
const std::string* argumentAt(std::string_view pattern, std::size_t at, const krsv::BaseMsgID& id) {
  if (at + 2 >= pattern.size() || pattern[at] != '{' || pattern[at + 2] != '}') return nullptr;
  const char digit = pattern[at + 1];
  if (digit < '0' || digit > '9') return nullptr;
  const auto i = static_cast<std::size_t>(digit - '0');
  return i < id.args().size() ? std::get_if<std::string>(&id.args()[i]) : nullptr;
}

/// The text of a creator message, its arguments in place of "{0}" and "{1}"; empty for an
/// identifier of another component or key.
std::string messageText(const krsv::BaseMsgID& id) {
  if (id.component() != kCreatorComponent) return {};
  const auto* k =
      std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyInfo& each) { return id.key() == each.name; });
  if (k == kKeys.end()) return {};
  // One pass over the message text: an argument is put in as it stands and never read again,
  // so one that holds "{1}" stays as it is.
  const std::string_view pattern = k->text;
  std::string text;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (const std::string* arg = argumentAt(pattern, at, id)) {
      text += *arg;
      at += 2;  // past "{n}"
    } else {
      text += pattern[at];
    }
  }
  return text;
}

krsv::DiagnosticPtr diagnosticOf(const krsv::BaseMsgID& id) {
  return krsvCreateDiagnostic(id, messageText(id));
}

}  // namespace

krsv::BaseMsgID creatorMessage(CreatorKey key, std::initializer_list<std::string_view> args) {
  const KeyInfo& k = info(key);
  assert(args.size() == static_cast<std::size_t>(k.argCount));
  krsv::BaseMsgID id(kCreatorComponent, k.name, static_cast<std::size_t>(k.argCount));
  std::size_t i = 0;
  for (const std::string_view arg : args) {
    if (i == static_cast<std::size_t>(k.argCount)) break;
    id.setArg(i++, std::string(arg));
  }
  return id;
}

void raiseCreatorError(const krsv::BaseMsgID& id) {
  krsvThrowIExceptionFromDiagnostic(diagnosticOf(id), nullptr);
}

void raiseCreatorError(CreatorKey key, std::initializer_list<std::string_view> args) {
  raiseCreatorError(creatorMessage(key, args));
}

void reportContextAlreadyExists(const std::string& contextName) {
  krsvReportAsWarning(
      diagnosticOf(creatorMessage(CreatorKey::QorContextAlreadyExists, {contextName, contextName})));
}

}  // namespace kr_qor

namespace kr_qor_cpp::creator {

MapInsertionFailed::MapInsertionFailed(const std::string& blockPath)
    : krsv::BaseMsgID(kr_qor::creatorMessage(kr_qor::CreatorKey::MapInsertionFailed, {blockPath})) {}

NoSuchBlockFound::NoSuchBlockFound(const std::string& blockPath)
    : krsv::BaseMsgID(kr_qor::creatorMessage(kr_qor::CreatorKey::NoSuchBlockFound, {blockPath})) {}

}  // namespace kr_qor_cpp::creator

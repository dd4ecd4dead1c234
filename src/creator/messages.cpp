// The creator's message keys, the raising routine and the warning of an existing context.
#include "creator/messages.h"

#include <array>
#include <cassert>
#include <utility>

namespace kr_qor {

namespace {

struct KeyInfo {
  CreatorKey key;
  const char* name;
  int argCount;
};

// In the order of CreatorKey, so that a key is its own index.
constexpr std::array kKeys{
    KeyInfo{CreatorKey::CreatorIsAlreadyInitialized, "CreatorIsAlreadyInitialized", 0},
    KeyInfo{CreatorKey::HandleIsNotABlockDiagramOrSubsystem, "HandleIsNotABlockDiagramOrSubsystem", 0},
    KeyInfo{CreatorKey::RequireCphaseCompBlocks, "RequireCphaseCompBlocks", 0},
    KeyInfo{CreatorKey::QorContextAlreadyExists, "QorContextAlreadyExists", 2},
    KeyInfo{CreatorKey::FailedToGetRootGraph, "FailedToGetRootGraph", 0},
    KeyInfo{CreatorKey::MapIncomplete, "MapIncomplete", 0},
    KeyInfo{CreatorKey::FailedToFindBlock, "FailedToFindBlock", 1},
    KeyInfo{CreatorKey::PortNotInitialized, "PortNotInitialized", 0},
    KeyInfo{CreatorKey::UnknownContext, "UnknownContext", 1},
    KeyInfo{CreatorKey::UnknownTriggerType, "UnknownTriggerType", 1},
    KeyInfo{CreatorKey::MapInsertionFailed, "MapInsertionFailed", 1},
    KeyInfo{CreatorKey::NoSuchBlockFound, "NoSuchBlockFound", 1},
    KeyInfo{CreatorKey::ElementIsNotABlock, "ElementIsNotABlock", 1},
    KeyInfo{CreatorKey::FailedToCreateASignal, "FailedToCreateASignal", 1},
    KeyInfo{CreatorKey::BusSignalWithUnknownBlockType, "BusSignalWithUnknownBlockType", 1},
    KeyInfo{CreatorKey::RanIntoNullBlock, "RanIntoNullBlock", 0},
    KeyInfo{CreatorKey::AddingDriverToConnectedInPort, "AddingDriverToConnectedInPort", 0},
    KeyInfo{CreatorKey::PortsAreConnected, "PortsAreConnected", 0},
    KeyInfo{CreatorKey::FailedToCreateGotoFromComp, "FailedToCreateGotoFromComp", 0},
    KeyInfo{CreatorKey::SignalWithMultipleDrivers, "SignalWithMultipleDrivers", 0},
    KeyInfo{CreatorKey::FaileToUpdateQOR, "FaileToUpdateQOR", 0},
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

}  // namespace

const char* creatorKeyName(CreatorKey key) {
  return info(key).name;
}

int creatorKeyArgCount(CreatorKey key) {
  return info(key).argCount;
}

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
  krsvThrowIExceptionFromDiagnostic(krsvCreateDiagnostic(id, std::string()), nullptr);
}

void raiseCreatorError(CreatorKey key, std::initializer_list<std::string_view> args) {
  raiseCreatorError(creatorMessage(key, args));
}

void reportContextAlreadyExists(const std::string& contextName) {
  krsvReportAsWarning(krsvCreateDiagnostic(
      creatorMessage(CreatorKey::QorContextAlreadyExists, {contextName, contextName}), std::string()));
}

}  // namespace kr_qor

namespace kr_qor_cpp::creator {

MapInsertionFailed::MapInsertionFailed(const std::string& blockPath)
    : krsv::BaseMsgID(kr_qor::creatorMessage(kr_qor::CreatorKey::MapInsertionFailed, {blockPath})) {}

NoSuchBlockFound::NoSuchBlockFound(const std::string& blockPath)
    : krsv::BaseMsgID(kr_qor::creatorMessage(kr_qor::CreatorKey::NoSuchBlockFound, {blockPath})) {}

}  // namespace kr_qor_cpp::creator

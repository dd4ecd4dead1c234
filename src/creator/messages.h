// The creator's diagnostics: host messages of the component "kr_qor_cpp:creator", named by a
// key and carrying narrow text arguments. Every error goes through one raising routine; the one
// warning, an existing context, is reported and the call goes on.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "services/krsv.h"
#include "support/export.h"

namespace kr_qor {

/// The message component of every creator diagnostic.
inline constexpr const char* kCreatorComponent = "kr_qor_cpp:creator";

/// The keys of the creator's messages, named as the keys themselves.
enum class CreatorKey {
  CreatorIsAlreadyInitialized,
  HandleIsNotABlockDiagramOrSubsystem,
  RequireCphaseCompBlocks,
  QorContextAlreadyExists,  ///< the only warning: context name, twice
  FailedToGetRootGraph,
  MapIncomplete,
  FailedToFindBlock,  ///< block path
  PortNotInitialized,
  UnknownContext,                 ///< referenced model name
  UnknownTriggerType,             ///< block path
  MapInsertionFailed,             ///< block path
  NoSuchBlockFound,               ///< block path
  ElementIsNotABlock,             ///< block path
  FailedToCreateASignal,          ///< block path
  BusSignalWithUnknownBlockType,  ///< block path of the subsystem
  RanIntoNullBlock,
  AddingDriverToConnectedInPort,
  PortsAreConnected,
  FailedToCreateGotoFromComp,
  SignalWithMultipleDrivers,
  FaileToUpdateQOR,
};

/// The message identifier of `key` with its arguments in order. The identifier has as many
/// arguments as the key takes; `args` must hold exactly that many.
krsv::BaseMsgID creatorMessage(CreatorKey key, std::initializer_list<std::string_view> args = {});

/// Raises a creator error: a host diagnostic made from the identifier and the key's text with
/// the arguments in it, thrown as the host's exception (krsv::IException). Never returns.
[[noreturn]] void raiseCreatorError(const krsv::BaseMsgID& id);
[[noreturn]] void raiseCreatorError(CreatorKey key, std::initializer_list<std::string_view> args = {});

/// Reports "QorContextAlreadyExists" as a warning, with the context name as both arguments,
/// and returns.
void reportContextAlreadyExists(const std::string& contextName);

}  // namespace kr_qor

namespace kr_qor_cpp::creator {

/// "MapInsertionFailed" for a block path: a block already in the block map or observer map.
class KRQOR_EXPORT MapInsertionFailed : public krsv::BaseMsgID {
 public:
  explicit MapInsertionFailed(const std::string& blockPath);
};

/// "NoSuchBlockFound" for a block path: a block that the creator did not map.
class KRQOR_EXPORT NoSuchBlockFound : public krsv::BaseMsgID {
 public:
  explicit NoSuchBlockFound(const std::string& blockPath);
};

}  // namespace kr_qor_cpp::creator

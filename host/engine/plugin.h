// Plug-in signals of the engine: compiled-diagram events and edit-time block events. This is
// the only engine header that includes Boost.Signals2; include it only where slots connect.
#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "engine/events.h"

class KRBlock;
class KRCompBD;
class KRRootBD;

namespace krplugin {

using CompBdSignal = boost::signals2::signal<void(KRCompBD*)>;
using EditBdBlockSignal = boost::signals2::signal<void(KRRootBD*, KRBlock*)>;

/// Connects a slot to event `event` of a compiled diagram; the connection lasts as long as the
/// compiled diagram. Throws krsv::IException "krhost:engine:UnknownEvent" for an event other
/// than 25, 34 and 47, and "krhost:engine:NullDiagram" for a null diagram.
boost::signals2::connection addCompBdSignal(KRCompBD* compiled, int event,
                                            const CompBdSignal::slot_type& slot);

/// Connects a slot to edit-time block event `event` of a root diagram; it lasts as long as the
/// diagram. Throws as above for an event other than 13 or a null diagram.
boost::signals2::connection addEditBdBlockSignal(KRRootBD* diagram, int event,
                                                 const EditBdBlockSignal::slot_type& slot);

}  // namespace krplugin

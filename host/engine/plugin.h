// Plug-in signals of the engine: compiled-diagram events and edit-time block events. This is
// the only engine header that includes Boost.Signals2; include it only where slots connect.
#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

class KRBlock;
class KRCompBD;
class KRRootBD;

namespace krplugin {

/// Events of a compiled diagram. Compiling raises them in this order, each once, with the
/// compile stage at 15 or more.
enum CompBdEvent : int {
  COMPBD_POST_BLOCK_SORTING = 25,
  COMPBD_POST_COMP_BLOCK = 34,
  COMPBD_POST_COMPILE = 47
};
/// Edit-time block events: 13 is raised for a block that is about to be removed (before it is
/// destroyed), once for it and once for every block nested in it, inner blocks first.
enum EditBdBlockEvent : int { EDITBD_BLOCK_REMOVED = 13 };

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

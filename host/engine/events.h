// The numbers of the engine's plug-in events, apart from the signals that carry them, so that
// the engine can raise them without including Boost.Signals2.
#pragma once

namespace krplugin {

/// Events of a compiled diagram. Compiling raises them in this order, each once, with the
/// compile stage at `KR_STAGE_COMPILED` or more.
enum CompBdEvent : int {
  COMPBD_POST_BLOCK_SORTING = 25,
  COMPBD_POST_COMP_BLOCK = 34,
  COMPBD_POST_COMPILE = 47
};
/// Edit-time block events: 13 is raised for a block that is about to be removed (before it is
/// destroyed), once for it and once for every block nested in it, inner blocks first.
enum EditBdBlockEvent : int { EDITBD_BLOCK_REMOVED = 13 };

}  // namespace krplugin

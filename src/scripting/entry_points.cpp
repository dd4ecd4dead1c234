// The initialisation entries and the connection of the event hooks to a diagram's signals.
#include "scripting/entry_points.h"

#include "engine/plugin.h"
#include "objects/package.h"
#include "scripting/event_hooks.h"
#include "scripting/package.h"

void NMInitialize_kr_qor_creator() {
  kr_qor::defineKRQORPackage(krsvGetKorvelHOSPackage());
}

void NMTerminate_kr_qor_creator() {}

namespace kr_qor_cpp_regfcn {

void RegisterKRQORCompBdEvents(KRCompBD* compiled) {
  // Plain functions, nothing tracked: the slots stay connected as long as the host keeps them.
  krplugin::addCompBdSignal(compiled, krplugin::COMPBD_POST_BLOCK_SORTING, &onPostBlockSorting);
  krplugin::addCompBdSignal(compiled, krplugin::COMPBD_POST_COMP_BLOCK, &onPostCompBlock);
  krplugin::addCompBdSignal(compiled, krplugin::COMPBD_POST_COMPILE, &onLutXformEvent);
  NMInitialize_kr_qor_creator();
}

void RegisterKRQOREditBdEvents(KRRootBD* diagram) {
  krplugin::addEditBdBlockSignal(diagram, krplugin::EDITBD_BLOCK_REMOVED, &onEditTimeBlockRemoved);
  NMInitialize_kr_qor_creator();
}

}  // namespace kr_qor_cpp_regfcn

// The plug-in signals: compiled-diagram events and edit-time block events.

#include "engine/plugin.h"

#include "engine/state.h"
#include "services/krsv.h"

namespace krhost::engine {

struct EditSignals {
  krplugin::EditBdBlockSignal blockRemoved;
};

struct CompSignals {
  krplugin::CompBdSignal postBlockSorting;
  krplugin::CompBdSignal postCompBlock;
  krplugin::CompBdSignal postCompile;
};

namespace {

[[noreturn]] void refuseEvent(const char* key, const std::string& what) {
  krsvThrowIExceptionFromDiagnostic(krsvCreateDiagnostic(krsv::BaseMsgID("krhost:engine", key), what),
                                    nullptr);
}

krplugin::CompBdSignal* compSignal(CompSignals& signals, int event) {
  switch (event) {
    case krplugin::COMPBD_POST_BLOCK_SORTING:
      return &signals.postBlockSorting;
    case krplugin::COMPBD_POST_COMP_BLOCK:
      return &signals.postCompBlock;
    case krplugin::COMPBD_POST_COMPILE:
      return &signals.postCompile;
    default:
      return nullptr;
  }
}

}  // namespace

void raiseBlockRemoved(KRRootBD* diagram, KRBlock* block) {
  if (auto& signals = diagram->state().signals) {
    // Hold the signals while they run: a slot may close the diagram.
    std::shared_ptr<EditSignals> keep = signals;
    keep->blockRemoved(diagram, block);
  }
}

void raiseCompiled(KRCompBD* compiled, int event) {
  std::shared_ptr<CompSignals> keep = compiled->state().signals;
  if (!keep) return;
  if (krplugin::CompBdSignal* signal = compSignal(*keep, event)) (*signal)(compiled);
}

}  // namespace krhost::engine

namespace krplugin {

boost::signals2::connection addCompBdSignal(KRCompBD* compiled, int event,
                                            const CompBdSignal::slot_type& slot) {
  using namespace krhost::engine;
  if (!compiled) refuseEvent("NullDiagram", "no compiled diagram to connect to");
  auto& signals = compiled->state().signals;
  if (!signals) signals = std::make_shared<CompSignals>();
  CompBdSignal* signal = compSignal(*signals, event);
  if (!signal) refuseEvent("UnknownEvent", "a compiled diagram raises no event " + std::to_string(event));
  return signal->connect(slot);
}

boost::signals2::connection addEditBdBlockSignal(KRRootBD* diagram, int event,
                                                 const EditBdBlockSignal::slot_type& slot) {
  using namespace krhost::engine;
  if (!diagram) refuseEvent("NullDiagram", "no diagram to connect to");
  if (event != EDITBD_BLOCK_REMOVED)
    refuseEvent("UnknownEvent", "a diagram raises no block event " + std::to_string(event));
  auto& signals = diagram->state().signals;
  if (!signals) signals = std::make_shared<EditSignals>();
  return signals->blockRemoved.connect(slot);
}

}  // namespace krplugin

// A model's root block diagram: its name, root graph, compile stage and compiled diagram.
#pragma once

#include <memory>

#include "engine/object.h"
#include "services/ustring.h"

class KRCompBD;
class krGraph;
namespace KRTypeSys {
class DataTypeTable;
}
namespace krtopo {
class Topology;
}
namespace krhost::engine {
struct DiagramState;
}

/// The compile stage of a compiled diagram.
inline constexpr int KR_STAGE_COMPILED = 15;

/// A model's block diagram (object kind 7). Diagrams are made, found and closed through the
/// testing interface (testing/engine.h); names are unique among open diagrams.
class KRRootBD : public KorvelObject {
 public:
  explicit KRRootBD(const KrUString& name);
  ~KRRootBD() override;

  const KrUString& getName() const;
  krGraph* getRootGraph() const;
  /// 0 while not compiled; `KR_STAGE_COMPILED` once compiled (a test may set other stages).
  int getCompileStage() const;
  /// The compiled diagram, or null while there is none. `create` must be false: the compiled
  /// diagram is made only by compiling.
  KRCompBD* getCompBd(bool create) const;
  /// Nonzero while the model slicer is active (set through the testing interface).
  int getModelSlicerActive() const;
  /// The topology of the compiled diagram; null while there is none.
  krtopo::Topology* getTopology() const;
  /// The diagram's data types; never null.
  const KRTypeSys::DataTypeTable* getDataTypeTable() const;

  krhost::engine::DiagramState& state() const { return *state_; }

 private:
  std::unique_ptr<krhost::engine::DiagramState> state_;
};

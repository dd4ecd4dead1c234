// The synthesized-block replacement: under a testing hook, every block of a compiled diagram
// that may be replaced is replaced by a new block of the same type, name, parameters and
// priority, one block at a time, through engine commands applied at once.
#pragma once

#include <string>
#include <vector>

#include "xform/model_xform.h"

class KRCompBD;

namespace qor {
class Component;
class Ctx;
}  // namespace qor

namespace kr_qor {

/// Replaces the eligible blocks of one system's context after another (`modelAnalysis`, then
/// `modelRefactoring`), applying the commands of each replacement to the compiled diagram
/// before the next. Always in engine form. One object serves every system of one compiled
/// diagram: its labels never repeat. Not thread safe.
class MdlXform_Synthesis : public ModelXform {
 public:
  /// Works on `compiled` (not owned); no context, system handle -1.0.
  explicit MdlXform_Synthesis(KRCompBD* compiled);
  ~MdlXform_Synthesis() override;

  /// Sets the context, both paths to `path` and the system handle. A null context changes nothing.
  void setCtxAndTopNtwPath(qor::Ctx* ctx, std::string& path, double handle);

  /// Lists the candidates of the current context, in traversal order, entering every instance.
  void modelAnalysis();
  /// Lists `comp` when it is a candidate.
  void blockAnalysis(qor::Component* comp) override;
  /// Whether `comp`'s block may be replaced: not made by the engine, not a state-access, data-store
  /// access or unit-delay block, every input fed through, no mask, not virtual, one sample time,
  /// at least one input. Under the debug hook an excluded block is reported with its reason.
  bool isSynthesisCandidate(qor::Component* comp);
  const std::vector<qor::Component*>& getCandidates() const { return candidates_; }

  /// Replaces every candidate, reports them under the debug hook, lets the compiled diagram sort
  /// the system again and forgets everything of the context (the label counter goes on).
  void modelRefactoring() override;
  /// Replaces one block and applies the commands unless the debug hook is 2 or more. A refused
  /// batch is discarded and leaves the compiled diagram as it was; the new component then keeps
  /// no handle. Host failures while the commands are built pass on.
  void replaceWithSynthesizedBlk(qor::Component* old);
  /// The new component for `old`: same network, name, type, port counts and priority.
  qor::Component* insertSynthesizedBlkComp(qor::Component* old);
  /// Records, for every dialog parameter of `old`'s block that a block can be given, its value on
  /// `replacement`, by the index in the block's dialog table.
  void copyBlkParamsAsCmds(qor::Component* old, qor::Component* replacement);
  /// Moves every driven input and every output of `old` to `replacement`.
  void rewireBlkComp(qor::Component* old, qor::Component* replacement);

 private:
  void applyReplacement();
  /// Lets the compiled diagram sort the graph of the system being refactored again.
  void resetSystemOrdering();

  KRCompBD* compiled_;
  std::vector<qor::Component*> candidates_;
};

}  // namespace kr_qor

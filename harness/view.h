// One way of reading a diagram for the harness: as the user edited it, or as its compiled
// overlay holds it after the engine-command visitor may have changed it. Both give the blocks
// of each graph, the port that drives each input and the value texts of parameters.
#pragma once

#include <string>
#include <vector>

class KRBlock;
class KRCompBD;
class KRRootBD;
class krGraph;
class krPort;

namespace krharness {

enum class View {
  Edited,    ///< the diagram's own blocks and lines
  Compiled,  ///< the blocks and connections of the diagram's compiled overlay
};

/// Reads a diagram through one view. It holds no copy: it reads the engine on every call and
/// must not outlive the diagram (or, for the compiled view, the compiled diagram).
class DiagramView {
 public:
  /// Throws std::invalid_argument for a null diagram, or for the compiled view of a diagram that
  /// is not compiled.
  DiagramView(KRRootBD* diagram, View view);

  KRRootBD* diagram() const { return diagram_; }
  View kind() const { return view_; }
  krGraph* rootGraph() const;

  /// The blocks of one graph level, in creation order (blocks the visitor inserted last).
  std::vector<KRBlock*> blocks(const krGraph* graph) const;
  /// The output port that drives `input`; null when it is undriven.
  krPort* source(const krPort* input) const;
  /// The value text of a parameter (enumerations by their text). Throws std::invalid_argument
  /// for a name the block does not have.
  std::string param(const KRBlock* block, const std::string& name) const;
  /// The index of an enumerated parameter's value, on/off as 0/1; -1 for other parameters.
  int choice(const KRBlock* block, const std::string& name) const;

 private:
  KRRootBD* diagram_;
  KRCompBD* compiled_ = nullptr;
  View view_;
};

/// The full path of a block in UTF-8, for messages.
std::string blockPath(const KRBlock* block);
/// The block's type name in UTF-8.
std::string typeName(const KRBlock* block);

/// The blocks of the whole diagram, one line each ("name (Type)"), nested blocks indented
/// under their subsystem.
std::string listBlocks(const DiagramView& view);

}  // namespace krharness

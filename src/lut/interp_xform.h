// The common-source interpolation refactoring: interpolation blocks that read the same PreLookup
// outputs and feed the data inputs of one multiport switch become one interpolation block whose
// table comes through the switch, each former table a Constant on the switch input it fed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/export.h"
#include "xform/model_xform.h"

namespace qor {
class Component;
class Ctx;
class Port;
}  // namespace qor

namespace kr_qor {

/// The settings of one Interpolation_n-D block, each named after the block parameter it holds:
/// enumerations and on/off values as their index (-1 when unread), texts as given.
struct KRQOR_EXPORT interpolationNDParameters {
  std::int32_t InterpMethod = -1;
  std::int32_t ExtrapMethod = -1;
  std::int32_t RemoveProtectionIndex = -1;
  std::int32_t LockScale = -1;
  std::int32_t RndMeth = -1;
  std::int32_t DiagnosticForOutOfRangeInput = -1;
  std::int32_t CheckIndexInCode = -1;
  std::int32_t SaturateOnIntegerOverflow = -1;
  std::int32_t TableSource = -1;
  std::int32_t TableSpecification = -1;
  std::int32_t ValidIndexMayReachLast = -1;
  std::int32_t RequireIndexFractionAsBus = -1;
  std::string NumSelectionDims;
  std::string NumberOfTableDimensions;
  std::string OutDataTypeStr;
  std::string OutMax;
  std::string OutMin;
  std::string SampleTime;
  std::string TableDataTypeName;
  std::string TableDataTypeStr;
  std::string Table;
  std::string TableMax;
  std::string TableMin;
  /// Settings that change what the block computes as much as those above, and that the new
  /// block must therefore carry too.
  std::int32_t UseLastTableValue = -1;
  std::int32_t InternalRulePriority = -1;
  std::string IntermediateResultsDataTypeStr;

  /// Whether two blocks with these settings compute alike on the same inputs once each is given
  /// its own table: every field but the table's text and data type texts agrees.
  bool sameButTable(const interpolationNDParameters& other) const;
  /// The data type the table is stored in: "TableDataTypeStr", or the output type where the
  /// table follows it; empty when only compiling the diagram would tell.
  std::string storedTableType() const;
};

/// Finds the multiport switches of a context whose data inputs are all fed by interpolation
/// blocks that differ only in their tables and read the same PreLookup outputs
/// (`modelAnalysis`), and replaces those blocks by one interpolation block whose table comes in
/// through the switch (`modelRefactoring`).
///
/// Use: set a context (`setTopCtx` or `setCtxAndTopNtwPath`), `modelAnalysis()`, then
/// `modelRefactoring()`; the changes are in `getEngineCmds()` (engine form) or `getNumoraCmds()`
/// (command-text form). One object may handle several contexts in turn: `modelRefactoring`
/// forgets everything that points into the context, and its labels stay unique. Not thread safe.
class KRQOR_EXPORT CommonSourceInterpolationXform : public ModelXform {
 public:
  /// (interpolation output, switch input) for one data input of a switch.
  using PortPair = std::pair<qor::Port*, qor::Port*>;
  /// The pairs of one switch in switch-input order.
  using PortPairs = std::vector<PortPair>;
  /// Switches with their pairs, in the order the traversal met the switches.
  using SwitchList = std::vector<std::pair<qor::Component*, PortPairs>>;
  /// Input index of the interpolation blocks to the PreLookup output that feeds it.
  using PrelookupInputs = std::map<int, qor::Port*>;

  /// Engine form.
  CommonSourceInterpolationXform();
  /// The given form: 1 engine commands, any other value command text.
  explicit CommonSourceInterpolationXform(RefactoringOpts form);
  ~CommonSourceInterpolationXform() override;

  /// Sets the context and takes its name as both the traversal path and the model name. A null
  /// context changes nothing.
  void setTopCtx(qor::Ctx* ctx);
  /// Sets the context, both paths to `path` and the system handle. A null context changes nothing.
  void setCtxAndTopNtwPath(qor::Ctx* ctx, std::string& path, double handle);

  // ---- Analysis ----

  /// Finds the switches of the current context that may be rewritten. Nothing without a context.
  void modelAnalysis();
  /// Tests a multiport switch that may take part (`cacheSwitchAndInterpPortsAndSrc`).
  void blockAnalysis(qor::Component* comp) override;
  /// The accepted switches of the current context with their pairs; empty when there are none.
  SwitchList getCandidatePorts() const;

  /// The settings of an interpolation block from its parameter cache.
  interpolationNDParameters obtainInterpolationNDParam(qor::Component* comp);
  /// Whether an interpolation block is one this refactoring cannot rewrite: a mask, index and
  /// fraction taken as a bus, or a table that is not its "Table" parameter.
  bool hasUnsupportedInterpolationNDConfig(qor::Component* comp);
  /// Files `sw` with its pairs when every data input is fed by an interpolation block that
  /// feeds nothing else, all with equal settings and tables that the switch can carry. A switch
  /// that fails empties every candidate of the context found so far.
  void cacheSwitchAndInterpPortsAndSrc(qor::Component* sw);
  /// Accepts the filed switches whose interpolation blocks read the same PreLookup outputs on
  /// every input.
  void checkCommonSrcInterpolationND();

  // ---- Rewriting ----

  /// Rewrites the accepted switches of the current context that are not excluded and whose
  /// interpolation blocks are not, then forgets the maps of every context and the labels,
  /// caches and names of this one (the label counter goes on).
  void modelRefactoring() override;
  /// The new interpolation block beside `sw`, set up as `rec` says, with `numInputs` inputs (the
  /// table port last when `tablePort`).
  qor::Component* insertInterpNDComp(qor::Component* sw, interpolationNDParameters& rec, int numInputs,
                                     bool tablePort);
  /// A new Constant beside `sw` for switch input `index`, holding `value` as its "Value" and
  /// `dataType` as its "OutDataTypeStr".
  qor::Component* insertConstantComp(qor::Component* sw, const std::string& value,
                                     const std::string& dataType, int index);
  /// Cuts every input of `interp` from its driver.
  void disconnectPrelookupBlocksConnectedToInterpBlock(qor::Component* interp);

 private:
  /// The candidate, PreLookup and accepted maps of one context.
  struct CtxState {
    SwitchList candidates;
    /// Keyed by the switch's output 0.
    std::unordered_map<qor::Port*, PrelookupInputs> prelookups;
    SwitchList accepted;
  };

  /// Whether the switch passes its inputs on as they are: it will carry tables where it carried
  /// interpolated values, so its own data type and range must be those of its inputs.
  bool passesInputsOn(qor::Component* sw);
  bool interpBlocksExcluded(const PortPairs& pairs) const;
  void rewriteSwitch(qor::Component* sw, const PortPairs& pairs, std::vector<qor::Component*>& removed);
  void setParam(qor::Component* c, int index, const std::string& name, const std::string& value);
  void setParam(qor::Component* c, int index, const std::string& name, int value);

  bool skipLinked_ = true;
  std::unordered_map<qor::Ctx*, CtxState> states_;
};

}  // namespace kr_qor

// The common-breakpoint refactoring: lookup-table inputs of one system that are fed by the same
// port with the same breakpoint settings share one PreLookup, and each table becomes an
// interpolation block fed by that PreLookup's index and fraction.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lut/lut_port_parameter.h"
#include "support/export.h"
#include "xform/model_xform.h"

class KRBlock;
class KrPrmDataAttribs;
class KrRTPrmAttribs;

namespace qor {
class Component;
class Ctx;
class Network;
class Port;
}  // namespace qor

namespace kr_qor {

/// Finds the lookup inputs of a context that can share a breakpoint search (`modelAnalysis`) and
/// rewrites each such group to one PreLookup and interpolation blocks (`modelRefactoring`).
///
/// Use: set a context (`setTopCtx` or `setCtxAndTopNtwPath`), `modelAnalysis()`, then
/// `modelRefactoring()`; the changes are in `getEngineCmds()` (engine form) or `getNumoraCmds()`
/// (command-text form). One object may handle several systems in turn; its labels stay unique.
/// Not thread safe.
class KRQOR_EXPORT MdlXform_LUT : public ModelXform {
 public:
  /// An input and its record, as filed under a source.
  using PortRecord = std::pair<qor::Port*, std::shared_ptr<lutPortParameter>>;
  /// Source port to the inputs filed under it, in filing order.
  using SourceMap = std::map<qor::Port*, std::vector<PortRecord>>;
  /// Group key to the inputs of the group, in filing order.
  using GroupMap = std::map<LutGroupKey, std::vector<qor::Port*>, LutGroupKeyLess>;
  /// Input to its source path: element 0 the most upstream port, the last the input's driver.
  using PathMap = std::map<qor::Port*, std::vector<qor::Port*>>;
  /// Run-time parameters of a compiled block, the first of each name, ordered by name (owned
  /// by the compiled diagram).
  using RtpParams = std::vector<const KrRTPrmAttribs*>;

  /// Engine form.
  MdlXform_LUT();
  /// The given form: 1 engine commands, any other value command text.
  explicit MdlXform_LUT(RefactoringOpts form);
  ~MdlXform_LUT() override;

  /// Sets the context and takes its name as both the traversal path and the model name. A null
  /// context changes nothing.
  void setTopCtx(qor::Ctx* ctx);
  /// Sets the context, both paths to `path` and the system handle. A null context changes nothing.
  void setCtxAndTopNtwPath(qor::Ctx* ctx, std::string& path, double handle);

  // ---- Analysis ----

  /// Gathers the candidate inputs of the current context and groups them. Nothing is filed
  /// without a context. Host diagnostics of data-type conversions are thrown as
  /// krsv::IException; a bad "NumberOfTableDimensions" or "BreakpointsNumPoints" throws
  /// std::invalid_argument or std::out_of_range.
  void modelAnalysis();
  /// Files the inputs of one component when it is a lookup table or PreLookup that may take part.
  void blockAnalysis(qor::Component* comp) override;

  /// Copies of the current context's source map and group map (empty when it has none).
  SourceMap getCommonSrcLUTports() const;
  GroupMap getCandidateLUTports() const;

  /// Files every data input of a candidate under its source.
  void cacheLUTportsAndSrc(qor::Component* comp);
  /// Follows `src` upstream as far as the form allows (command text only), pushing each port on
  /// `stack`, then files `input`. A missing source, or an instance output without a signal
  /// inside, leaves the input unfiled.
  void searchAndGroupPortsWithSameSrc(qor::Port* src, qor::Port* input, std::vector<qor::Port*>& stack);
  /// Files `input` with the source path held by `stack` (top = most upstream); empties the stack.
  void groupPortsWithSameSrc(std::vector<qor::Port*>& stack, qor::Port* input);
  /// The record of an input of a lookup table; of an existing PreLookup block.
  std::shared_ptr<lutPortParameter> obtainLutPortParam(qor::Port* port);
  std::shared_ptr<lutPortParameter> obtainPreLookupParam(qor::Component* comp);
  /// Whether a block is left out of every group. Unsupported configurations are remembered; a mask
  /// or a variant condition is tested each time.
  bool hasUnsupportedConfig(qor::Component* comp);
  bool hasUnsupportedLutConfig(qor::Component* comp);
  bool hasUnsupportedPrelookupConfig(qor::Component* comp);
  bool isExtrapCubicSpline(qor::Component* comp);
  /// Puts the filed inputs of the current context into groups.
  void checkCommonSrcLUTs();

  // ---- Port layout of a lookup table (cached per component) ----

  const LutDataSrc& getLutDataSrc(qor::Component* comp);
  int getNumTblDim(qor::Component* comp);
  int getTblSrcPortIdx(qor::Component* comp);
  /// -1 for a dimension without breakpoint port, and for k above 2.
  int getBpSrcPortIdx(qor::Component* comp, int k);
  /// The size of the table in each of its dimensions, read as the block reads its table: the
  /// compiled sizes of the table port's signal when the block has one, else those of the
  /// dialog's "Table" data. A table of one dimension counts all its values, whether a row, a
  /// column or a vector; a larger table needs a size for each dimension or a scalar (trailing sizes of 1 may
  /// be missing, further sizes must be 1). Empty when the sizes are not known or do not fit.
  std::optional<std::vector<std::int64_t>> getTableSizes(qor::Component* comp);
  /// The number of evenly spaced breakpoints of dimension k: the table's size in that dimension,
  /// 0 when it is not known.
  int getEvenSpacingPointCount(qor::Component* comp, int k);

  // ---- Run-time parameters (null when the compiled block has no such parameter) ----

  const KrRTPrmAttribs* getRtpExplicitBpData(KRBlock* block);
  const KrRTPrmAttribs* getRtpBpFirstPoint(KRBlock* block);
  const KrRTPrmAttribs* getRtpBpSpacing(KRBlock* block);
  const KrRTPrmAttribs* getRtpTableData(KRBlock* block);
  const KrRTPrmAttribs* getRtpExplicitBpData(KRBlock* block, int k);
  const KrRTPrmAttribs* getRtpBpFirstPoint(KRBlock* block, int k);
  const KrRTPrmAttribs* getRtpBpSpacing(KRBlock* block, int k);
  const KrRTPrmAttribs* getRtpBpDataMax(KRBlock* block, int k);
  const KrRTPrmAttribs* getRtpBpDataMin(KRBlock* block, int k);
  /// The block's run-time parameters by name, read once (the first of a name wins); kept until
  /// the end of `modelRefactoring`.
  const RtpParams& getBlkRtpPrmsMap(KRBlock* block);

  // ---- Rewriting ----

  /// Rewrites the groups of the current context and clears the per-context state.
  void modelRefactoring() override;
  /// Inserts a PreLookup for dimension `d` of `table` next to `source`, set up as the table's.
  qor::Component* insertPrelookupComp(qor::Port* source, qor::Component* table, int d, bool flat);
  /// Inserts the interpolation block that replaces `table` and records it for the table.
  qor::Component* insertInterpNDComp(qor::Component* table, bool flat);
  /// The deepest port shared by the source paths of the inputs whose owners are not excluded.
  qor::Port* findLeastCommonSrc(std::vector<qor::Port*>& inputs);
  /// The reference input in command-text form: the non-excluded table input with the shortest
  /// source path, on a tie the one whose owner's name sorts first; null when there is none.
  qor::Port* findLutPortNearCommSrc(std::vector<qor::Port*>& inputs);

 private:
  struct Run;

  /// Gives the table inputs of one group one shared PreLookup. Leaves the group alone when
  /// fewer than two of them belong to tables that may be changed (PreLookups of the group keep
  /// their own search), and when the group's breakpoint port cannot be read at its source.
  void rewriteGroup(Run& run, const LutGroupKey& key, std::vector<qor::Port*>& inputs);
  void rewriteRemainingInputs(Run& run);
  void finishRun(Run& run);
  qor::Port* referenceInput(std::vector<qor::Port*>& inputs);
  std::int64_t rankOf(const qor::Port* port);
  bool tableLacksRuntimeParams(qor::Component* comp, KRBlock* block);

  bool skipLinked_ = true;
  /// What the rules that are remembered say of each component examined: true when they keep
  /// it out of every group. A mask or a variant condition is tested each time.
  std::unordered_map<qor::Component*, bool> unsupported_;
  /// Table to the interpolation block that replaces it; `interpOrder_` keeps the tables in the
  /// order their blocks were made, which is the order every walk follows.
  std::unordered_map<qor::Component*, qor::Component*> tableToInterp_;
  std::vector<qor::Component*> interpOrder_;
  std::unordered_map<const KRBlock*, RtpParams> rtpCache_;
  std::unordered_map<qor::Component*, LutDataSrc> lutDataSrc_;
  std::map<qor::Ctx*, SourceMap> sourceMap_;
  std::map<qor::Ctx*, GroupMap> groupMap_;
  std::map<qor::Ctx*, PathMap> pathMap_;
  /// First-seen ranks of source and breakpoint ports (see `lutPortParameter`).
  std::unordered_map<const qor::Port*, std::int64_t> portRank_;
  std::int64_t nextRank_ = 0;
};

// ---- Breakpoint values ----

/// Element 0 of a run-time parameter as a double, through the block's data type table. Throws
/// the conversion's diagnostic as krsv::IException.
KRQOR_EXPORT double getParamValueAsDouble(KRBlock* block, const KrPrmDataAttribs* attributes);
/// All elements of a run-time parameter (the product of its sizes) as doubles. Throws as above.
KRQOR_EXPORT std::shared_ptr<std::vector<double>> getParamValueAsVector(KRBlock* block,
                                                                        const KrPrmDataAttribs* attributes);
/// `count` breakpoints from a first point and a spacing; empty when either is +infinity.
KRQOR_EXPORT std::shared_ptr<std::vector<double>> makeEvenSpacingBpData(KRBlock* block,
                                                                        const KrPrmDataAttribs* first,
                                                                        const KrPrmDataAttribs* spacing,
                                                                        int count);
/// Where the variable that `expression` names comes from, as the host's "krEngineQor.getVarSource"
/// says for the block of `handle`; empty when it is no variable or the call fails.
KRQOR_EXPORT std::string getVarSource(double handle, const std::string& expression);

}  // namespace kr_qor

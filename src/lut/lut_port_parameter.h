// The breakpoint settings of one lookup input, which decide whether two inputs may share one
// breakpoint search, and the strict order of group keys built from them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/export.h"

namespace qor {
class Port;
}

namespace kr_qor {

/// The settings of one input of an n-D lookup table, or of one existing PreLookup block, that a
/// shared breakpoint search must agree on. Held by shared pointer: the source map and the group
/// map point at the same record.
struct KRQOR_EXPORT lutPortParameter {
  /// The breakpoint parameter text; kept only when a variable source was found for it.
  std::string bpExpression;
  /// The workspace the breakpoint variable comes from; empty when it is no variable.
  std::string varSource;
  /// Explicit or evenly spaced breakpoints.
  std::shared_ptr<std::vector<double>> bpValues = std::make_shared<std::vector<double>>(1, 0.0);
  std::string bpDataType;
  std::string bpMax;
  std::string bpMin;
  /// The driver of the table's breakpoint input port of this dimension; null for a parameter.
  qor::Port* bpSrcPort = nullptr;
  std::string fractionDataType;
  /// Not part of the order: tables that differ only in it may share a search.
  std::int32_t interpMethod = -1;
  std::int32_t extrapMethod = -1;
  std::int32_t indexSearchMethod = -1;
  std::int32_t outOfRangeDiag = -1;
  std::int32_t removeProtection = -1;
  std::int32_t lockScale = -1;
  std::int32_t rndMeth = -1;
  /// The atomic subsystem nearest the input along its source path; 0.0 when there is none.
  double atomicSSHandle = -1.0;
  /// Kept only for unsupported blocks: for a lookup table "DataSpecification",
  /// "UseOneInputPortForAllInputData" and "SupportTunableTableSize"; for a PreLookup
  /// "BreakpointsSpecification" in the first.
  std::array<std::int32_t, 3> unsupported = {-1, -1, -1};

  /// Full names and first-seen ranks of the filed source port and of `bpSrcPort`, set when the
  /// record is filed. Ports are ordered by name and, where names repeat, by the order in which
  /// the analysis met them, so that groups never depend on addresses. A rank of -1 is unset.
  std::string srcName;
  std::string bpSrcName;
  std::int64_t srcRank = -1;
  std::int64_t bpSrcRank = -1;
};

/// The key of a group: the filed source port and the record of one of its inputs.
using LutGroupKey = std::pair<qor::Port*, std::shared_ptr<lutPortParameter>>;

/// Whether `lhs` orders before `rhs`: a strict weak order in which two keys are equivalent
/// exactly when their inputs may share a breakpoint search. A key without a record orders first;
/// then source port, atomic subsystem, breakpoint port (either side's; none first), variable
/// source and expression or breakpoint values, data type and limit texts and the integer
/// settings decide. Texts that say the same compare equal: a limit left empty and one of "[]",
/// and a table's "Inherit: Same as corresponding input" and a PreLookup's "Inherit: Same as
/// input". The interpolation method and the unsupported settings take no part.
KRQOR_EXPORT bool lutGroupKeyLess(const LutGroupKey& lhs, const LutGroupKey& rhs);

/// `lutGroupKeyLess` as a comparator of ordered containers.
struct LutGroupKeyLess {
  bool operator()(const LutGroupKey& lhs, const LutGroupKey& rhs) const { return lutGroupKeyLess(lhs, rhs); }
};

/// Where a lookup table takes its data from: the number of table dimensions and the input
/// indices of its table port and of the breakpoint ports of dimensions 1 to 3 (-1 for none).
struct LutDataSrc {
  std::int32_t numTblDim = 0;
  std::int32_t tblSrcPortIdx = -1;
  std::array<std::int32_t, 3> bpSrcPortIdx = {-1, -1, -1};
};

}  // namespace kr_qor

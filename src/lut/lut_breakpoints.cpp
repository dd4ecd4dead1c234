// Breakpoint values and the facts of a lookup table that decide them: run-time parameters read
// as doubles, evenly spaced breakpoints, the variable source of a breakpoint text, the port
// layout of a table and the number of evenly spaced points.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "engine/engine.h"
#include "ir/qor.h"
#include "lut/dimension_names.h"
#include "lut/mdl_xform_lut.h"
#include "services/krsv.h"

namespace kr_qor {
namespace {

/// A size that the host marks as unbounded counts as the largest index a table may have.
std::int64_t boundedSize(std::int64_t size) {
  return size == std::numeric_limits<std::int64_t>::max() ? 2147483646 : size;
}

KRBlock* blockOf(const qor::Component* comp) {
  return comp ? KRBlock::Handle2Block(comp->getSource(), false) : nullptr;
}

}  // namespace

double getParamValueAsDouble(KRBlock* block, const KrPrmDataAttribs* attributes) {
  double value = 0.0;
  if (!block || !attributes || attributes->getNumElements() == 0) return value;
  if (auto diagnostic = utKrDtypeConvFcn(block->getGrDataTypeTable(), KRTypeSys::KR_DTYPE_DOUBLE, &value,
                                         attributes->getDataTypeId(), attributes->getData(), 1))
    krsvThrowIExceptionFromDiagnostic(std::move(diagnostic), nullptr);
  return value;
}

std::shared_ptr<std::vector<double>> getParamValueAsVector(KRBlock* block,
                                                           const KrPrmDataAttribs* attributes) {
  auto values = std::make_shared<std::vector<double>>();
  if (!block || !attributes) return values;
  // Every dimension counts: a row of breakpoints is 1 by N.
  std::int64_t count = attributes->getDims().empty() ? 0 : 1;
  for (std::int64_t size : attributes->getDims())
    count *= std::max<std::int64_t>(boundedSize(size), 0);
  count = std::min<std::int64_t>(count, static_cast<std::int64_t>(attributes->getNumElements()));
  if (count <= 0) return values;
  values->resize(static_cast<std::size_t>(count));
  if (auto diagnostic = utKrDtypeConvFcn(block->getGrDataTypeTable(), KRTypeSys::KR_DTYPE_DOUBLE,
                                         values->data(), attributes->getDataTypeId(), attributes->getData(),
                                         static_cast<std::size_t>(count)))
    krsvThrowIExceptionFromDiagnostic(std::move(diagnostic), nullptr);
  return values;
}

std::shared_ptr<std::vector<double>> makeEvenSpacingBpData(KRBlock* block, const KrPrmDataAttribs* first,
                                                           const KrPrmDataAttribs* spacing, int count) {
  auto values = std::make_shared<std::vector<double>>();
  const double f = getParamValueAsDouble(block, first);
  const double s = getParamValueAsDouble(block, spacing);
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (f == inf || s == inf) return values;
  values->reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i)
    values->push_back(f + i * s);
  return values;
}

std::string getVarSource(double handle, const std::string& expression) {
  nx::ArrayPtr in[2] = {nx::ArrayPtr(nxCreateDoubleScalar(handle)),
                        nx::ArrayPtr(nxCreateString(expression.c_str()))};
  nxArray_tag* rhs[2] = {in[0].get(), in[1].get()};
  nx::ArrayPtr out[1];
  krsvDiscardDiagnostic(krsvFEVAL_SmartPtr_NoThrow(1, out, 2, rhs, "krEngineQor.getVarSource", false));
  if (!out[0] || !nxIsChar(out[0].get())) return {};
  return nxArrayToStdString(out[0].get());
}

// ---- Port layout ----

const LutDataSrc& MdlXform_LUT::getLutDataSrc(qor::Component* comp) {
  if (auto it = lutDataSrc_.find(comp); it != lutDataSrc_.end()) return it->second;
  LutDataSrc layout;
  layout.numTblDim = std::stoi(getCompStrParam(comp, "NumberOfTableDimensions"));
  // The table and breakpoint ports follow the data inputs, in this order.
  int counter = layout.numTblDim;
  if (getCompEnumParam(comp, "TableSource") > 0) layout.tblSrcPortIdx = counter++;
  for (int k = 0; k < 3; ++k)
    if (getCompEnumParam(comp, dimensionName(k, "Source")) > 0) layout.bpSrcPortIdx[k] = counter++;
  return lutDataSrc_.emplace(comp, layout).first->second;
}

int MdlXform_LUT::getNumTblDim(qor::Component* comp) {
  return getLutDataSrc(comp).numTblDim;
}

int MdlXform_LUT::getTblSrcPortIdx(qor::Component* comp) {
  return getLutDataSrc(comp).tblSrcPortIdx;
}

int MdlXform_LUT::getBpSrcPortIdx(qor::Component* comp, int k) {
  if (k < 0 || k > 2) return -1;
  return getLutDataSrc(comp).bpSrcPortIdx[static_cast<std::size_t>(k)];
}

namespace {

/// The sizes of the table that `block` interpolates as the host gives them: those of the signal
/// that its table port carries (the dialog's "Table" text is not used then, and may say
/// anything), else those of the evaluated "Table" text. Null when they are not known.
const std::vector<std::int64_t>* givenTableSizes(const KRBlock* block, int tablePort) {
  if (tablePort >= 0) {
    const krPort* port = block->getInputPort(tablePort);
    const KrDims* dims = port ? port->getCompDims() : nullptr;
    if (!dims || dims->getInfoLevel() == 0 || dims->getNumRecords() == 0) return nullptr;
    return &dims->getRecord(0);
  }
  const KrPrmDataAttribs* table = block->getGrEDPAttribs(221);
  return table ? &table->getDims() : nullptr;
}

}  // namespace

std::optional<std::vector<std::int64_t>> MdlXform_LUT::getTableSizes(qor::Component* comp) {
  KRBlock* block = blockOf(comp);
  const std::vector<std::int64_t>* given = block ? givenTableSizes(block, getTblSrcPortIdx(comp)) : nullptr;
  if (!given || given->empty()) return std::nullopt;
  const auto n = static_cast<std::size_t>(std::max(getNumTblDim(comp), 1));
  std::vector<std::int64_t> sizes;
  for (std::int64_t size : *given)
    sizes.push_back(std::max<std::int64_t>(boundedSize(size), 0));
  // A table of one dimension holds all its values along it, whether written as a row, a column
  // or a vector.
  if (n == 1) {
    std::int64_t count = 1;
    for (std::int64_t size : sizes)
      count = std::min<std::int64_t>(count * size, std::numeric_limits<int>::max());
    return std::vector<std::int64_t>{count};
  }
  // A vector gives no size for each dimension of a larger table, though a scalar is one value
  // along each; sizes past the last dimension must be 1, and missing ones at the end are 1 (an
  // array drops its trailing singletons).
  if (sizes.size() < 2 && sizes.front() != 1) return std::nullopt;
  for (std::size_t d = n; d < sizes.size(); ++d)
    if (sizes[d] != 1) return std::nullopt;
  sizes.resize(n, 1);
  return sizes;
}

int MdlXform_LUT::getEvenSpacingPointCount(qor::Component* comp, int k) {
  const std::optional<std::vector<std::int64_t>> sizes = getTableSizes(comp);
  if (!sizes || k < 0 || static_cast<std::size_t>(k) >= sizes->size()) return 0;
  return static_cast<int>(
      std::clamp<std::int64_t>((*sizes)[static_cast<std::size_t>(k)], 0, std::numeric_limits<int>::max()));
}

// ---- Run-time parameters ----

namespace {
bool nameBefore(const KrRTPrmAttribs* rtp, std::string_view name) {
  return std::string_view(rtp->getName()) < name;
}
}  // namespace

const MdlXform_LUT::RtpParams& MdlXform_LUT::getBlkRtpPrmsMap(KRBlock* block) {
  auto [cached, added] = rtpCache_.try_emplace(block);
  RtpParams& params = cached->second;
  if (!added) return params;
  if (const KRCompBlock* compiled = block ? block->getCompBlock() : nullptr) {
    for (int i = 0; i < compiled->getCompNumRTPs(); ++i)
      if (const KrRTPrmAttribs* rtp = compiled->getCompRTPAttribs(i)) params.push_back(rtp);
  }
  // Equal names keep their order, so the first of a name is the one kept.
  std::stable_sort(params.begin(), params.end(), [](const KrRTPrmAttribs* a, const KrRTPrmAttribs* b) {
    return a->getName() < b->getName();
  });
  params.erase(std::unique(params.begin(), params.end(),
                           [](const KrRTPrmAttribs* a, const KrRTPrmAttribs* b) {
                             return a->getName() == b->getName();
                           }),
               params.end());
  params.shrink_to_fit();
  return params;
}

namespace {
const KrRTPrmAttribs* lookUp(const MdlXform_LUT::RtpParams& params, std::string_view name) {
  const auto it = std::lower_bound(params.begin(), params.end(), name, nameBefore);
  return it != params.end() && (*it)->getName() == name ? *it : nullptr;
}
}  // namespace

const KrRTPrmAttribs* MdlXform_LUT::getRtpExplicitBpData(KRBlock* block) {
  return lookUp(getBlkRtpPrmsMap(block), "BreakpointsData");
}
const KrRTPrmAttribs* MdlXform_LUT::getRtpBpFirstPoint(KRBlock* block) {
  return lookUp(getBlkRtpPrmsMap(block), "BreakpointsFirstPoint");
}
const KrRTPrmAttribs* MdlXform_LUT::getRtpBpSpacing(KRBlock* block) {
  return lookUp(getBlkRtpPrmsMap(block), "BreakpointsSpacing");
}
const KrRTPrmAttribs* MdlXform_LUT::getRtpTableData(KRBlock* block) {
  return lookUp(getBlkRtpPrmsMap(block), "Table");
}
const KrRTPrmAttribs* MdlXform_LUT::getRtpExplicitBpData(KRBlock* block, int k) {
  return lookUp(getBlkRtpPrmsMap(block), dimensionName(k));
}
const KrRTPrmAttribs* MdlXform_LUT::getRtpBpFirstPoint(KRBlock* block, int k) {
  return lookUp(getBlkRtpPrmsMap(block), dimensionName(k, "FirstPoint"));
}
const KrRTPrmAttribs* MdlXform_LUT::getRtpBpSpacing(KRBlock* block, int k) {
  return lookUp(getBlkRtpPrmsMap(block), dimensionName(k, "Spacing"));
}
const KrRTPrmAttribs* MdlXform_LUT::getRtpBpDataMax(KRBlock* block, int k) {
  return lookUp(getBlkRtpPrmsMap(block), dimensionName(k, "Max"));
}
const KrRTPrmAttribs* MdlXform_LUT::getRtpBpDataMin(KRBlock* block, int k) {
  return lookUp(getBlkRtpPrmsMap(block), dimensionName(k, "Min"));
}

}  // namespace kr_qor

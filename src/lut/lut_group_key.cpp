// The strict order of group keys: two lookup inputs fall in one group exactly when neither key
// orders before the other.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "lut/lut_port_parameter.h"
#include "xform/model_xform.h"

namespace kr_qor {
namespace {

/// -1, 0 or 1 as `a` orders before, with or after `b`. Not-a-number orders after every number
/// and equal to itself, so that the order stays strict where a plain `<` would not be.
int compareNumbers(double a, double b) {
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? 1 : -1);
  return a < b ? -1 : (b < a ? 1 : 0);
}

template <class T>
int compareValues(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

/// Ports compare by full name and, where names repeat, by the rank the analysis gave them; the
/// address is only the last resort for ports that no analysis filed.
int comparePorts(const qor::Port* a, const std::string& aName, std::int64_t aRank, const qor::Port* b,
                 const std::string& bName, std::int64_t bRank) {
  if (a == b) return 0;
  const std::string left = aName.empty() ? getPortFullName(a) : aName;
  const std::string right = bName.empty() ? getPortFullName(b) : bName;
  if (int c = left.compare(right); c != 0) return c < 0 ? -1 : 1;
  if (int c = compareValues(aRank, bRank); c != 0) return c;
  return std::less<const qor::Port*>()(a, b) ? -1 : 1;
}

int compareBreakpoints(const lutPortParameter& l, const lutPortParameter& r) {
  if (l.bpSrcPort || r.bpSrcPort) {
    // A breakpoint port on either side decides; a side without one orders first.
    if (!l.bpSrcPort) return -1;
    if (!r.bpSrcPort) return 1;
    return comparePorts(l.bpSrcPort, l.bpSrcName, l.bpSrcRank, r.bpSrcPort, r.bpSrcName, r.bpSrcRank);
  }
  if (!l.varSource.empty() || !r.varSource.empty()) {
    if (int c = compareValues(l.varSource, r.varSource); c != 0) return c;
    return compareValues(l.bpExpression, r.bpExpression);
  }
  static const std::vector<double> none;
  const std::vector<double>& a = l.bpValues ? *l.bpValues : none;
  const std::vector<double>& b = r.bpValues ? *r.bpValues : none;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (int c = compareNumbers(a[i], b[i]); c != 0) return c;
  return 0;
}

/// A breakpoint limit as it decides: an empty text and "[]" (blanks aside) both say that there
/// is no limit, the first as a PreLookup's record leaves it, the second as a table's dialog
/// writes it; every other text stands as it is.
std::string limitText(const std::string& text) {
  std::string bare;
  for (const char c : text)
    if (c != ' ' && c != '\t') bare += c;
  return bare.empty() || bare == "[]" ? std::string() : text;
}

/// A breakpoint data type as it decides: a table's "Inherit: Same as corresponding input" is
/// the type that a PreLookup calls "Inherit: Same as input" (a new PreLookup is set up so).
const std::string& typeText(const std::string& text) {
  static const std::string sameAsInput = "Inherit: Same as input";
  return text == "Inherit: Same as corresponding input" ? sameAsInput : text;
}

int compareRecords(const LutGroupKey& lhs, const LutGroupKey& rhs) {
  const lutPortParameter& l = *lhs.second;
  const lutPortParameter& r = *rhs.second;
  if (int c = comparePorts(lhs.first, l.srcName, l.srcRank, rhs.first, r.srcName, r.srcRank); c != 0)
    return c;
  if (int c = compareNumbers(l.atomicSSHandle, r.atomicSSHandle); c != 0) return c;
  if (int c = compareBreakpoints(l, r); c != 0) return c;
  if (int c = compareValues(typeText(l.bpDataType), typeText(r.bpDataType)); c != 0) return c;
  for (auto field : {&lutPortParameter::bpMax, &lutPortParameter::bpMin})
    if (int c = compareValues(limitText(l.*field), limitText(r.*field)); c != 0) return c;
  if (int c = compareValues(l.fractionDataType, r.fractionDataType); c != 0) return c;
  for (auto field : {&lutPortParameter::extrapMethod, &lutPortParameter::indexSearchMethod,
                     &lutPortParameter::outOfRangeDiag, &lutPortParameter::removeProtection,
                     &lutPortParameter::lockScale, &lutPortParameter::rndMeth})
    if (int c = compareValues(l.*field, r.*field); c != 0) return c;
  return 0;
}

}  // namespace

bool lutGroupKeyLess(const LutGroupKey& lhs, const LutGroupKey& rhs) {
  if (!rhs.second) return false;
  if (!lhs.second) return true;
  return compareRecords(lhs, rhs) < 0;
}

}  // namespace kr_qor

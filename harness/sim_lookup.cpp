// How the simulator computes lookup tables. An n-D lookup table searches its breakpoints and
// interpolates in one go; a prelookup gives the index of the breakpoint at or below its input
// (and the fraction of the way to the next one); an interpolation block takes such indices and
// fractions. The lookup table is computed on its own, not as a prelookup plus interpolation.
//
// Interpolation methods by number: 0 flat (the breakpoint at or below), 1 linear, 2 nearest,
// 3 linear (Lagrange), 4 above (the breakpoint at or above); only 1 extrapolates, and only when
// the extrapolation method is 1, so every other setting clips at the ends of the breakpoints.
// At or above the last breakpoint a clipping flat look-up gives the last table value.
//
// Data types. The breakpoints and the input are held in the breakpoint type, the fraction is
// computed in the fraction type from them, and the interpolation in the intermediate type from
// the table (held in the table type) and the fraction; the output is given in the output type.
// Where a type is single every step rounds to single. Inherited forms: breakpoints "Same as
// corresponding input" (lookup table) and "Same as input" (prelookup); table and intermediate
// results "Same as output"; a lookup table's output "Same as first input"; the fraction "Inherit
// via internal rule", which takes the breakpoint type of its dimension. The interpolation's
// fraction comes in the type of its input. The prelookup's index is a whole number.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/engine.h"
#include "harness/sim_model.h"

namespace krharness::detail {
namespace {

enum Method : int { Flat = 0, Linear = 1, Nearest = 2, Lagrange = 3, Above = 4, Cubic = 5 };

/// One dimension's share of a table look-up: the point lies between entries `lo` and `hi`,
/// `weight` of the way towards `hi`.
struct Span {
  std::size_t lo = 0;
  std::size_t hi = 0;
  double weight = 0;
};

Span single(std::size_t index) {
  return {index, index, 0};
}

/// The index of the last breakpoint at or below `u`; -1 below the first.
std::ptrdiff_t atOrBelow(const std::vector<double>& bp, double u) {
  return std::upper_bound(bp.begin(), bp.end(), u) - bp.begin() - 1;
}

/// The fraction of the way from `lo` to `hi` at which `u` lies, computed in `type`.
double fraction(Numeric type, double u, double lo, double hi) {
  return roundTo(type, roundTo(type, u - lo) / roundTo(type, hi - lo));
}

/// `values` held in `type`.
std::vector<double> heldIn(Numeric type, std::vector<double> values) {
  for (double& v : values)
    v = roundTo(type, v);
  return values;
}

/// Where `u` lies among the breakpoints, for the lookup table; the fraction in `type`.
Span lookupSpan(const std::vector<double>& bp, double u, int method, bool extrapolate, Numeric type) {
  const auto m = static_cast<std::ptrdiff_t>(bp.size());
  if (m == 1) return single(0);
  const std::ptrdiff_t j = atOrBelow(bp, u);
  const auto idx = [](std::ptrdiff_t i) { return static_cast<std::size_t>(i); };
  switch (method) {
    case Flat:
      return single(idx(std::max<std::ptrdiff_t>(j, 0)));
    case Above:
      return single(idx(j >= 0 && bp[idx(j)] == u ? j : std::min(j + 1, m - 1)));
    case Nearest: {
      if (j < 0 || j >= m - 1) return single(idx(std::clamp<std::ptrdiff_t>(j, 0, m - 1)));
      const double t = fraction(type, u, bp[idx(j)], bp[idx(j + 1)]);
      return single(idx(t >= 0.5 ? j + 1 : j));
    }
    default: {
      const std::ptrdiff_t s = std::clamp<std::ptrdiff_t>(j, 0, m - 2);
      double t = fraction(type, u, bp[idx(s)], bp[idx(s + 1)]);
      if (!extrapolate) t = std::clamp(t, 0.0, 1.0);
      return {idx(s), idx(s + 1), t};
    }
  }
}

/// Where index `k` and fraction `f` point in a dimension of `m` entries, for the
/// interpolation block; a fraction moved to another segment is computed in `type`.
Span interpolationSpan(std::size_t m, double k, double f, int method, bool extrapolate, Numeric type) {
  if (m == 1) return single(0);
  const auto last = static_cast<double>(m - 2);
  const double s = std::clamp(std::trunc(k), 0.0, last);
  double t = roundTo(type, f + (std::trunc(k) - s));
  if (!extrapolate) {
    if (s == 0 && t < 0) t = 0;
    if (s == last && t > 1) t = 1;
  }
  const auto lo = static_cast<std::size_t>(s);
  switch (method) {
    case Flat:
      return single(t >= 1 ? lo + 1 : lo);
    case Above:
      return single(t > 0 ? lo + 1 : lo);
    case Nearest:
      return single(t >= 0.5 ? lo + 1 : lo);
    default:
      return {lo, lo + 1, t};
  }
}

/// The table's value between the entries that the spans mark (column order: dimension 1 varies
/// fastest), interpolated in `type` along dimension 1 first, then 2, and so on, each step
/// going from the lower entry a weight of the way to the upper one.
double tableValue(const Value& table, const std::vector<std::size_t>& sizes, const std::vector<Span>& spans,
                  Numeric type) {
  const std::size_t n = spans.size();
  std::vector<double> corners(std::size_t{1} << n);
  for (std::size_t corner = 0; corner < corners.size(); ++corner) {
    std::size_t index = 0;
    std::size_t stride = 1;
    for (std::size_t d = 0; d < n; ++d) {
      index += (((corner >> d) & 1) ? spans[d].hi : spans[d].lo) * stride;
      stride *= sizes[d];
    }
    corners[corner] = roundTo(type, table.data[index]);
  }
  for (std::size_t d = 0, count = corners.size(); d < n; ++d, count /= 2) {
    const double w = roundTo(type, spans[d].weight);
    for (std::size_t k = 0; k < count / 2; ++k) {
      const double lo = corners[2 * k];
      const double hi = corners[2 * k + 1];
      corners[k] =
          spans[d].hi == spans[d].lo ? lo : roundTo(type, lo + roundTo(type, w * roundTo(type, hi - lo)));
    }
  }
  return corners[0];
}

/// The sizes of a table along `n` dimensions; a table of one dimension may be a row or a
/// column.
std::vector<std::size_t> tableSizes(const Node& node, const Value& table, int n) {
  if (table.data.empty()) node.fail("its table is empty");
  if (n == 1) return {table.width()};
  std::vector<std::size_t> sizes;
  std::size_t count = 1;
  for (std::size_t d = 0; d < table.dims.size(); ++d) {
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(table.dims[d], 1));
    if (d < static_cast<std::size_t>(n)) {
      sizes.push_back(size);
    } else if (size != 1) {
      node.fail(fmt::format("its table has more than {} dimensions", n));
    }
    count *= size;
  }
  sizes.resize(static_cast<std::size_t>(n), 1);
  if (count != table.width()) node.fail("its table's sizes do not match its data");
  return sizes;
}

void checkBreakpoints(const Node& node, const std::vector<double>& bp, std::size_t expected, int dimension) {
  if (bp.size() != expected)
    node.fail(
        fmt::format("dimension {} has {} breakpoints for {} table entries", dimension, bp.size(), expected));
  for (std::size_t i = 1; i < bp.size(); ++i)
    if (!(bp[i] > bp[i - 1]))
      node.fail(fmt::format("the breakpoints of dimension {} do not increase", dimension));
}

std::vector<double> evenlySpaced(double first, double spacing, std::size_t count) {
  std::vector<double> bp(count);
  for (std::size_t i = 0; i < count; ++i)
    bp[i] = first + static_cast<double>(i) * spacing;
  return bp;
}

/// Breakpoints of one dimension: from an input port, explicit values, or a first point and a
/// spacing for as many points as the table has entries; held in their data type.
struct BreakpointSource {
  int port = -1;
  bool even = false;
  std::vector<double> values;
  double first = 0;
  double spacing = 1;
  TypeSetting type;

  std::vector<double> get(const Node& node, std::size_t count, int dimension, Numeric held) const {
    std::vector<double> bp = heldIn(held, port >= 0 ? node.in(static_cast<std::size_t>(port)).data
                                          : even    ? evenlySpaced(first, spacing, count)
                                                    : values);
    checkBreakpoints(node, bp, count, dimension);
    return bp;
  }
};

double scalarParam(const BuildContext& c, const std::string& name) {
  const Value value = c.number(name);
  if (value.width() != 1) c.fail(name + " is not a scalar");
  return value.data[0];
}

void checkInputs(const BuildContext& c, int expected) {
  if (c.block->getNumInputPorts() != expected)
    c.fail(fmt::format("has {} inputs, its settings give {}", c.block->getNumInputPorts(), expected));
}

/// Reads the interpolation and extrapolation settings of types 73 and 78.
int interpolationMethod(const BuildContext& c, bool& extrapolate) {
  const int method = c.choice("InterpMethod");
  if (method == Cubic) c.fail("cubic-spline interpolation is not simulated");
  const int extrapolation = c.choice("ExtrapMethod");
  if (method == Linear && extrapolation == 2) c.fail("cubic-spline extrapolation is not simulated");
  extrapolate = method == Linear && extrapolation == 1;
  return method;
}

class LookupTable : public BlockModel {
 public:
  explicit LookupTable(const BuildContext& c)
      : n_(c.integer("NumberOfTableDimensions")),
        tableType_(c.dataType("TableDataTypeStr", {{"Same as output", TypeSetting::From::Output}})),
        fractionType_(
            c.dataType("FractionDataTypeStr", {{"Inherit via internal rule", TypeSetting::From::Rule}})),
        intermediateType_(
            c.dataType("IntermediateResultsDataTypeStr", {{"Same as output", TypeSetting::From::Output}})),
        outType_(c.dataType("OutDataTypeStr", {{"Same as first input", TypeSetting::From::Input}})) {
    if (n_ < 1 || n_ > 16) c.fail("only tables of 1 to 16 dimensions are simulated");
    if (c.choice("DataSpecification") != 0) c.fail("lookup table objects are not simulated");
    if (c.on("UseOneInputPortForAllInputData")) c.fail("one input port for all input data is not simulated");
    method_ = interpolationMethod(c, extrapolate_);
    int next = n_;
    if (c.choice("TableSource") == 1) {
      tablePort_ = next++;
    } else {
      table_ = c.number("Table");
    }
    const bool even = c.choice("BreakpointsSpecification") == 1;
    for (int d = 0; d < n_; ++d) {
      const std::string name = fmt::format("BreakpointsForDimension{}", d + 1);
      BreakpointSource source;
      if (c.choice(name + "Source") == 1) {
        source.port = next++;
      } else if (even) {
        source.even = true;
        source.first = scalarParam(c, name + "FirstPoint");
        source.spacing = scalarParam(c, name + "Spacing");
        if (!(source.spacing > 0)) c.fail(name + "Spacing is not positive");
      } else {
        source.values = c.number(name).data;
      }
      source.type = c.dataType(
          name + "DataTypeStr",
          {{"Same as corresponding input", TypeSetting::From::Input, static_cast<std::size_t>(d)}});
      breakpoints_.push_back(std::move(source));
    }
    checkInputs(c, next);
  }

  void output(Node& node, const Step&) override {
    const Numeric out = outType_.of(node);
    const Value table = (tablePort_ >= 0 ? node.in(static_cast<std::size_t>(tablePort_)) : table_)
                            .as(tableType_.of(node, out));
    const std::vector<std::size_t> sizes = tableSizes(node, table, n_);
    std::vector<std::vector<double>> bp;
    std::vector<Numeric> held;
    std::vector<Numeric> fractions;
    std::vector<const Value*> inputs;
    for (std::size_t d = 0; d < sizes.size(); ++d) {
      held.push_back(breakpoints_[d].type.of(node));
      fractions.push_back(fractionType_.of(node, out, held[d]));
      bp.push_back(breakpoints_[d].get(node, sizes[d], static_cast<int>(d) + 1, held[d]));
      inputs.push_back(&node.in(d));
    }
    const Numeric intermediate = intermediateType_.of(node, out);
    const std::size_t width = commonWidth(node, inputs);
    std::vector<double> y(width);
    std::vector<Span> spans(sizes.size());
    for (std::size_t e = 0; e < width; ++e) {
      for (std::size_t d = 0; d < sizes.size(); ++d)
        spans[d] =
            lookupSpan(bp[d], roundTo(held[d], at(*inputs[d], e)), method_, extrapolate_, fractions[d]);
      y[e] = roundTo(out, tableValue(table, sizes, spans, intermediate));
    }
    node.out[0] = vectorValue(std::move(y), out);
  }

 private:
  int n_;
  TypeSetting tableType_;
  TypeSetting fractionType_;
  TypeSetting intermediateType_;
  TypeSetting outType_;
  int method_ = Linear;
  bool extrapolate_ = false;
  int tablePort_ = -1;
  Value table_;
  std::vector<BreakpointSource> breakpoints_;
};

/// "OutputSelection" 0 gives the index and the fraction on two outputs, 2 the index alone.
class PreLookup : public BlockModel {
 public:
  explicit PreLookup(const BuildContext& c)
      : fractionType_(
            c.dataType("FractionDataTypeStr", {{"Inherit via internal rule", TypeSetting::From::Rule}})),
        indexOnly_(c.choice("OutputSelection") == 2),
        extrapolate_(c.choice("ExtrapMethod") == 1),
        useLast_(c.on("UseLastBreakpoint")) {
    if (c.choice("OutputSelection") == 1) c.fail("index and fraction as a bus are not simulated");
    if (c.choice("BreakpointsDataSource") == 1) {
      breakpoints_.port = 1;
    } else if (const int spec = c.choice("BreakpointsSpecification"); spec == 0) {
      breakpoints_.values = c.number("BreakpointsData").data;
      count_ = breakpoints_.values.size();
    } else if (spec == 1) {
      breakpoints_.even = true;
      breakpoints_.first = scalarParam(c, "BreakpointsFirstPoint");
      breakpoints_.spacing = scalarParam(c, "BreakpointsSpacing");
      if (!(breakpoints_.spacing > 0)) c.fail("BreakpointsSpacing is not positive");
      count_ = static_cast<std::size_t>(std::max(c.integer("BreakpointsNumPoints"), 0));
    } else {
      c.fail("breakpoint objects are not simulated");
    }
    breakpoints_.type = c.dataType("BreakpointDataTypeStr", {{"Same as input", TypeSetting::From::Input}});
    checkInputs(c, breakpoints_.port >= 0 ? 2 : 1);
    if (c.block->getNumOutputPorts() != (indexOnly_ ? 1 : 2))
      c.fail("its outputs do not match OutputSelection");
  }

  void output(Node& node, const Step&) override {
    const std::size_t count = breakpoints_.port >= 0 ? node.in(1).width() : count_;
    if (count == 0) node.fail("it has no breakpoints");
    const Numeric held = breakpoints_.type.of(node);
    const Numeric type = fractionType_.of(node, Numeric::Double, held);
    const std::vector<double> bp = breakpoints_.get(node, count, 1, held);
    const Value& u = node.in(0);
    std::vector<double> index(u.width());
    std::vector<double> fractions(u.width());
    const auto last = static_cast<std::ptrdiff_t>(bp.size()) - 1;
    for (std::size_t e = 0; e < u.width(); ++e) {
      const double x = roundTo(held, u.data[e]);
      const std::ptrdiff_t j = atOrBelow(bp, x);
      if (indexOnly_ || last == 0) {
        index[e] = static_cast<double>(std::clamp<std::ptrdiff_t>(j, 0, last));
        continue;
      }
      const std::ptrdiff_t s = std::clamp<std::ptrdiff_t>(j, 0, last - 1);
      const auto lo = static_cast<std::size_t>(s);
      double f = fraction(type, x, bp[lo], bp[lo + 1]);
      if (!extrapolate_) f = std::clamp(f, 0.0, 1.0);
      index[e] = static_cast<double>(s);
      if (!extrapolate_ && useLast_ && x >= bp.back()) {
        index[e] = static_cast<double>(last);
        f = 0;
      }
      fractions[e] = f;
    }
    node.out[0] = vectorValue(std::move(index));
    if (!indexOnly_) node.out[1] = vectorValue(std::move(fractions), type);
  }

 private:
  TypeSetting fractionType_;
  BreakpointSource breakpoints_;
  std::size_t count_ = 0;
  bool indexOnly_;
  bool extrapolate_;
  bool useLast_;
};

/// Inputs: an index and a fraction for each interpolated dimension, then an index for each of
/// the last "NumSelectionDims" dimensions, then the table when it comes from a port.
class Interpolation : public BlockModel {
 public:
  explicit Interpolation(const BuildContext& c)
      : n_(c.integer("NumberOfTableDimensions")),
        selected_(c.integer("NumSelectionDims")),
        tableType_(c.dataType("TableDataTypeStr", {{"Same as output", TypeSetting::From::Output}})),
        intermediateType_(
            c.dataType("IntermediateResultsDataTypeStr", {{"Same as output", TypeSetting::From::Output}})),
        outType_(c.dataType("OutDataTypeStr", {})) {
    if (n_ < 1 || n_ > 8) c.fail("only tables of 1 to 8 dimensions are simulated");
    if (selected_ < 0 || selected_ > n_) c.fail("NumSelectionDims does not fit NumberOfTableDimensions");
    if (c.choice("TableSpecification") != 0) c.fail("lookup table objects are not simulated");
    if (c.on("RequireIndexFractionAsBus")) c.fail("index and fraction as a bus are not simulated");
    method_ = interpolationMethod(c, extrapolate_);
    int next = 2 * (n_ - selected_) + selected_;
    if (c.choice("TableSource") == 1) {
      tablePort_ = next++;
    } else {
      table_ = c.number("Table");
    }
    checkInputs(c, next);
  }

  void output(Node& node, const Step&) override {
    const Numeric out = outType_.of(node);
    const Numeric intermediate = intermediateType_.of(node, out);
    const Value table = (tablePort_ >= 0 ? node.in(static_cast<std::size_t>(tablePort_)) : table_)
                            .as(tableType_.of(node, out));
    const std::vector<std::size_t> sizes = tableSizes(node, table, n_);
    const auto interpolated = static_cast<std::size_t>(n_ - selected_);
    std::vector<const Value*> inputs;
    for (std::size_t i = 0; i < 2 * interpolated + static_cast<std::size_t>(selected_); ++i)
      inputs.push_back(&node.in(i));
    const std::size_t width = commonWidth(node, inputs);
    std::vector<double> y(width);
    std::vector<Span> spans(sizes.size());
    for (std::size_t e = 0; e < width; ++e) {
      for (std::size_t d = 0; d < sizes.size(); ++d) {
        if (d < interpolated) {
          spans[d] = interpolationSpan(sizes[d], at(*inputs[2 * d], e), at(*inputs[2 * d + 1], e), method_,
                                       extrapolate_, inputs[2 * d + 1]->type);
        } else {
          const double k = std::trunc(at(*inputs[interpolated + d], e));
          spans[d] = single(static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(sizes[d] - 1))));
        }
      }
      y[e] = roundTo(out, tableValue(table, sizes, spans, intermediate));
    }
    node.out[0] = vectorValue(std::move(y), out);
  }

 private:
  int n_;
  int selected_;
  TypeSetting tableType_;
  TypeSetting intermediateType_;
  TypeSetting outType_;
  int method_ = Linear;
  bool extrapolate_ = false;
  int tablePort_ = -1;
  Value table_;
};

}  // namespace

std::unique_ptr<BlockModel> makeLookupModel(const BuildContext& c) {
  switch (c.block->getBlockType()) {
    case KRBLK_Lookup:
      return std::make_unique<LookupTable>(c);
    case KRBLK_PreLookup:
      return std::make_unique<PreLookup>(c);
    case KRBLK_Interpolation:
      return std::make_unique<Interpolation>(c);
    default:
      return nullptr;
  }
}

}  // namespace krharness::detail

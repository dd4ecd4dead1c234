// The values that the simulator carries on signals (doubles with their sizes, and flat buses
// whose elements are named), and the reading of numeric parameter texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krharness {

struct BusLayout;

/// The numeric types whose values differ: double, and single, whose values are held as the
/// doubles that single precision can hold.
enum class Numeric { Double, Single };

/// `v` rounded to the nearest value of `type` (ties to even; beyond the largest single,
/// infinity).
double roundTo(Numeric type, double v);

/// A signal value: its elements in column order, its sizes and its numeric type. A bus keeps
/// its elements one after the other in `data`, nested buses flattened, and names them in `bus`.
struct Value {
  std::vector<double> data;
  /// Sizes, first dimension first; a value of one dimension has one size.
  std::vector<std::int64_t> dims;
  std::shared_ptr<const BusLayout> bus;
  Numeric type = Numeric::Double;

  static Value scalar(double v) { return {{v}, {1}, nullptr, Numeric::Double}; }
  /// A value of `width` copies of `v`, shaped like `shape` (sizes and bus layout) when its
  /// width is `width`.
  static Value filled(double v, const Value& shape);
  std::size_t width() const { return data.size(); }
  bool isBus() const { return bus != nullptr; }
  /// This value converted to `to`: every element rounded to it.
  Value as(Numeric to) const;
};

/// One element of a bus: its name, where it starts in the flat data, how many doubles it
/// takes, and its own layout when it is a bus.
struct BusElement {
  std::string name;
  std::size_t offset = 0;
  std::size_t width = 1;
  std::shared_ptr<const BusLayout> nested;
};

/// The elements of a bus in order; `width` is the sum of their widths.
struct BusLayout {
  std::vector<BusElement> elements;
  std::size_t width = 0;

  /// The element at a dotted path ("a" or "a.b") with its offset from the start of this bus
  /// in `offset`; null when there is none.
  const BusElement* find(std::string_view path, std::size_t& offset) const;
};

/// What parameter texts may name besides literals: workspace variables and bus types. The
/// builder fills it with what it defines in the engine; the simulator only reads it.
struct Environment {
  std::map<std::string, Value> variables;
  /// Bus types: their elements as (name, type text) pairs; "Bus: <name>" nests a bus type.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> busTypes;

  /// The layout of bus type `name` (every element that is not a bus takes one double).
  /// Throws std::invalid_argument for an unknown or recursive type.
  std::shared_ptr<const BusLayout> busLayout(const std::string& name) const;
  /// A numeric literal or the value of a variable; nothing when the text is neither.
  std::optional<Value> evaluate(std::string_view text) const;
};

/// A numeric literal: a number ("2", "-1.5e3", "inf", "-Inf", "true"), or a matrix in brackets
/// with blanks or commas between elements and ";" between rows ("[1 2; 3 4]", "[]"). Nothing
/// when the text is not one.
std::optional<Value> parseNumeric(std::string_view text);

/// A cell text of numeric entries ("{1, [2 3], 4}"); nothing when the text is not one.
std::optional<std::vector<Value>> parseCell(std::string_view text);

/// The text of a type that names a bus type ("Bus: T" gives "T"); empty for other texts.
std::string busTypeName(std::string_view typeText);

}  // namespace krharness

// Signal values, bus layouts and the reading of numeric parameter texts.
#include "harness/values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace krharness {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<double> parseNumber(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::string_view body = text;
  if (body.front() == '-' || body.front() == '+') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const std::string word = lower(body);
  if (word == "inf")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (word == "true" && !negative && text.front() != '+') return 1.0;
  if (word == "false" && !negative && text.front() != '+') return 0.0;
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return negative ? -value : value;
}

/// Splits a row of a matrix at blanks and commas.
std::vector<std::string_view> splitElements(std::string_view row) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < row.size()) {
    while (i < row.size() && (row[i] == ' ' || row[i] == ',' || row[i] == '\t'))
      ++i;
    const std::size_t start = i;
    while (i < row.size() && row[i] != ' ' && row[i] != ',' && row[i] != '\t')
      ++i;
    if (i > start) out.push_back(row.substr(start, i - start));
  }
  return out;
}

std::optional<Value> parseMatrix(std::string_view inside) {
  std::vector<std::vector<double>> rows;
  std::size_t start = 0;
  while (start <= inside.size()) {
    const std::size_t end = std::min(inside.find(';', start), inside.size());
    std::vector<double> row;
    for (std::string_view element : splitElements(inside.substr(start, end - start))) {
      const auto number = parseNumber(element);
      if (!number) return std::nullopt;
      row.push_back(*number);
    }
    // "[1 2;]" and "[]" leave an empty last row, which adds nothing.
    if (!row.empty()) rows.push_back(std::move(row));
    start = end + 1;
  }
  Value value;
  if (rows.empty()) {
    value.dims = {0, 0};
    return value;
  }
  const std::size_t columns = rows.front().size();
  for (const auto& row : rows)
    if (row.size() != columns) return std::nullopt;
  // Column order: the first column's rows come first.
  for (std::size_t c = 0; c < columns; ++c)
    for (const auto& row : rows)
      value.data.push_back(row[c]);
  value.dims = {static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(columns)};
  return value;
}

/// Splits `text` at the commas that stand outside brackets.
std::vector<std::string_view> splitTopLevel(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[' || text[i] == '(') ++depth;
    if (text[i] == ']' || text[i] == ')') --depth;
    if (text[i] == ',' && depth == 0) {
      out.push_back(trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  const std::string_view last = trim(text.substr(start));
  if (!last.empty() || !out.empty()) out.push_back(last);
  return out;
}

std::shared_ptr<const BusLayout> layoutOf(const Environment& environment, const std::string& name,
                                          std::set<std::string>& open) {
  const auto it = environment.busTypes.find(name);
  if (it == environment.busTypes.end()) throw std::invalid_argument("no bus type named " + name);
  if (!open.insert(name).second) throw std::invalid_argument("bus type " + name + " contains itself");
  auto layout = std::make_shared<BusLayout>();
  for (const auto& [element, type] : it->second) {
    BusElement entry{element, layout->width, 1, nullptr};
    if (const std::string nested = busTypeName(type); !nested.empty()) {
      entry.nested = layoutOf(environment, nested, open);
      entry.width = entry.nested->width;
    }
    layout->width += entry.width;
    layout->elements.push_back(std::move(entry));
  }
  open.erase(name);
  return layout;
}

}  // namespace

double roundTo(Numeric type, double v) {
  if (type == Numeric::Double || !std::isfinite(v)) return v;
  // Halfway between the largest single and the next power of two rounds up to infinity; a
  // conversion of a double beyond the range of float is not defined, so it is done by hand.
  constexpr double kLargest = std::numeric_limits<float>::max();
  constexpr double kOverflow = kLargest + 0x1p103;
  if (std::abs(v) >= kOverflow) return std::copysign(std::numeric_limits<double>::infinity(), v);
  if (std::abs(v) > kLargest) return std::copysign(kLargest, v);
  return static_cast<double>(static_cast<float>(v));
}

Value Value::filled(double v, const Value& shape) {
  Value out{std::vector<double>(shape.width(), roundTo(shape.type, v)), shape.dims, shape.bus, shape.type};
  if (out.dims.empty()) out.dims = {static_cast<std::int64_t>(out.width())};
  return out;
}

Value Value::as(Numeric to) const {
  Value out = *this;
  out.type = to;
  for (double& v : out.data)
    v = roundTo(to, v);
  return out;
}

const BusElement* BusLayout::find(std::string_view path, std::size_t& offset) const {
  const std::size_t dot = path.find('.');
  const std::string_view head = path.substr(0, dot);
  for (const BusElement& element : elements) {
    if (element.name != head) continue;
    if (dot == std::string_view::npos) {
      offset = element.offset;
      return &element;
    }
    if (!element.nested) return nullptr;
    std::size_t inner = 0;
    const BusElement* found = element.nested->find(path.substr(dot + 1), inner);
    if (found) offset = element.offset + inner;
    return found;
  }
  return nullptr;
}

std::shared_ptr<const BusLayout> Environment::busLayout(const std::string& name) const {
  std::set<std::string> open;
  return layoutOf(*this, name, open);
}

std::optional<Value> Environment::evaluate(std::string_view text) const {
  if (auto literal = parseNumeric(text)) return literal;
  const auto it = variables.find(std::string(trim(text)));
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

std::optional<Value> parseNumeric(std::string_view text) {
  text = trim(text);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    return parseMatrix(text.substr(1, text.size() - 2));
  const auto number = parseNumber(text);
  if (!number) return std::nullopt;
  return Value::scalar(*number);
}

std::optional<std::vector<Value>> parseCell(std::string_view text) {
  text = trim(text);
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return std::nullopt;
  std::vector<Value> out;
  for (std::string_view entry : splitTopLevel(text.substr(1, text.size() - 2))) {
    auto value = parseNumeric(entry);
    if (!value) return std::nullopt;
    out.push_back(std::move(*value));
  }
  return out;
}

std::string busTypeName(std::string_view typeText) {
  typeText = trim(typeText);
  constexpr std::string_view prefix = "Bus:";
  if (typeText.substr(0, prefix.size()) != prefix) return {};
  return std::string(trim(typeText.substr(prefix.size())));
}

}  // namespace krharness

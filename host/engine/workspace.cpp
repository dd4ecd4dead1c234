// The workspaces of the stand-in engine, and the evaluation of parameter text against them:
// a variable of the diagram's own workspace or of the base workspace, or a literal.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/state.h"

namespace krhost::engine {

// Built on the first call and handed out by reference, so an entry that a caller adds or changes
// is what the next evaluate reads.
std::map<std::string, Variable>& baseWorkspace() {
  static std::map<std::string, Variable> workspace;
  return workspace;
}

std::map<std::string, std::vector<std::pair<std::string, std::string>>>& busTypes() {
  static std::map<std::string, std::vector<std::pair<std::string, std::string>>> types;
  return types;
}

namespace {

bool isIdentifier(const std::string& text) {
  // The cast to unsigned char is needed because isalpha and isalnum are undefined for negative
  // char values.
  if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Blank text comes back empty, which parseLiteral then refuses.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool parseNumber(const std::string& token, double& value) {
  std::string t = token;
  std::string lower;
  for (char c : t)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  double sign = 1.0;
  // The sign comes off first, so that the word tests below also match signed forms: "-Inf" becomes
  // "inf" with sign -1.
  if (!lower.empty() && (lower[0] == '-' || lower[0] == '+')) {
    if (lower[0] == '-') sign = -1.0;
    lower = lower.substr(1);
  }
  if (lower == "inf") return value = sign * INFINITY, true;
  if (lower == "nan") return value = NAN, true;
  if (lower == "true") return value = sign, true;
  if (lower == "false") return value = 0.0, true;
  char* end = nullptr;
  const double v = std::strtod(lower.c_str(), &end);
  // strtod stops at the first character it cannot use, so "3x" is refused. A lone "-" is empty by
  // now and would pass the end test, hence the separate check.
  if (lower.empty() || *end != '\0') return false;
  value = sign * v;
  return true;
}

/// "5", "[1 2 3]", "[1, 2; 3 4]", "[]".
bool parseLiteral(const std::string& text, NumericValue& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  if (t.front() != '[') {
    double v = 0;
    if (!parseNumber(t, v)) return false;
    out.dims = {1, 1};
    out.values = {v};
    return true;
  }
  if (t.back() != ']') return false;
  std::vector<std::vector<double>> rows(1);
  std::string token;
  auto flush = [&]() {
    // An empty token is no error, so the comma and the space in "1, 2" together end just one
    // value.
    if (token.empty()) return true;
    double v = 0;
    if (!parseNumber(token, v)) return false;
    rows.back().push_back(v);
    token.clear();
    return true;
  };
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    const char c = t[i];
    if (c == ' ' || c == ',' || c == '\t') {
      if (!flush()) return false;
    } else if (c == ';') {
      if (!flush()) return false;
      rows.emplace_back();
    } else {
      token += c;
    }
  }
  if (!flush()) return false;
  // Brackets with nothing but separating blanks or commas between them give a 0-by-0 value.
  if (rows.size() == 1 && rows[0].empty()) {
    out.dims = {0, 0};
    out.values.clear();
    return true;
  }
  // The first row sets the width, so "[1 2; 3]" is refused. `out` is written only after this
  // check, and a failed parse leaves it as it was.
  const std::size_t cols = rows[0].size();
  for (const auto& row : rows)
    if (row.size() != cols) return false;
  out.dims = {static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(cols)};
  out.values.clear();
  // Values are stored column by column: "[1, 2; 3 4]" gives dims {2, 2} and values 1, 3, 2, 4.
  for (std::size_t c = 0; c < cols; ++c)
    for (const auto& row : rows)
      out.values.push_back(row[c]);
  return true;
}

}  // namespace

bool evaluate(const KRRootBD* diagram, const std::string& text, NumericValue& out) {
  const std::string t = trim(text);
  // These words look like identifiers but are numbers, so they skip the variable lookup and no
  // variable can shadow them.
  if (isIdentifier(t) && t != "inf" && t != "Inf" && t != "NaN" && t != "nan" && t != "true" &&
      t != "false") {
    if (diagram) {
      auto& ws = diagram->state().workspace;
      auto it = ws.find(t);
      // A diagram variable hides a base one of the same name even if its text does not parse. That
      // text is read as a literal, so a variable cannot refer to another.
      if (it != ws.end()) return parseLiteral(it->second.text, out);
    }
    auto it = baseWorkspace().find(t);
    return it != baseWorkspace().end() && parseLiteral(it->second.text, out);
  }
  return parseLiteral(t, out);
}

}  // namespace krhost::engine

// Reading and evaluating If conditions by recursive descent.
#include "harness/condition.h"

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string>

namespace krharness::detail {

// A node of the expression tree. The kind decides which fields count: Number uses number, Input
// the 0-based input and element, Negate and Not only left, Binary op and both sides. Nodes are
// const once linked, so copies of a Condition can share one tree.
struct Condition::Term {
  enum Kind { Number, Input, Negate, Not, Binary } kind = Number;
  double number = 0;
  std::size_t input = 0;
  std::size_t element = 0;
  std::string op;
  std::shared_ptr<const Term> left, right;
};

namespace {

using Term = Condition::Term;
using TermPtr = std::shared_ptr<const Term>;

TermPtr makeTerm(Term::Kind kind, double number, std::size_t input, std::size_t element, std::string op,
                 TermPtr left, TermPtr right) {
  auto term = std::make_shared<Term>();
  term->kind = kind;
  term->number = number;
  term->input = input;
  term->element = element;
  term->op = std::move(op);
  term->left = std::move(left);
  term->right = std::move(right);
  return term;
}

TermPtr numberTerm(double value) {
  return makeTerm(Term::Number, value, 0, 0, {}, nullptr, nullptr);
}

// Builds the tree by descending from the loosest operators to unary and then primary, each step
// leaving pos_ after what it read. The text is only viewed and must outlive the reader; the
// finished tree keeps no view of it.
class Reader {
 public:
  Reader(std::string_view text, int numInputs) : text_(text), numInputs_(numInputs) {}

  TermPtr whole() {
    TermPtr term = binary(0);
    skipBlanks();
    // Text left over is an error: "u1 > 5 )" stops at the bracket and reports position 8.
    if (pos_ != text_.size()) error("unexpected text");
    return term;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int numInputs_;

  // Operators by precedence level, loosest first; longer spellings before their prefixes.
  static constexpr std::string_view kLevels[][7] = {
      {"||", "|"}, {"&&", "&"}, {"==", "~=", "!=", "<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/"}};
  // Must equal the number of rows in kLevels, since binary hands over to unary at this level.
  static constexpr std::size_t kNumLevels = 5;

  [[noreturn]] void error(const std::string& what) const {
    throw std::invalid_argument(what + " at position " + std::to_string(pos_ + 1) + " of '" +
                                std::string(text_) + "'");
  }

  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
  }

  bool take(std::string_view token) {
    skipBlanks();
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }

  std::string takeOperator(std::size_t level) {
    skipBlanks();
    for (std::string_view op : kLevels[level]) {
      // Shorter rows are padded with empty views, which would match at any position.
      if (op.empty() || text_.substr(pos_, op.size()) != op) continue;
      pos_ += op.size();
      return std::string(op);
    }
    return {};
  }

  // The loop groups operators of one level from the left: "8 - 3 - 2" becomes (8 - 3) - 2 = 3,
  // where recursion at the same level on the right would give 7.
  TermPtr binary(std::size_t level) {
    if (level == kNumLevels) return unary();
    TermPtr left = binary(level + 1);
    for (std::string op = takeOperator(level); !op.empty(); op = takeOperator(level)) {
      TermPtr right = binary(level + 1);
      left = makeTerm(Term::Binary, 0, 0, 0, op, left, right);
    }
    return left;
  }

  // Prefix operators can be stacked and bind tighter than the binary ones: "~u1 == 0" reads as
  // (~u1) == 0.
  TermPtr unary() {
    if (take("-")) return makeTerm(Term::Negate, 0, 0, 0, {}, unary(), nullptr);
    if (take("~") || take("!")) return makeTerm(Term::Not, 0, 0, 0, {}, unary(), nullptr);
    if (take("+")) return unary();
    return primary();
  }

  std::size_t wholeNumber() {
    skipBlanks();
    std::size_t value = 0;
    const auto [end, failure] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), value);
    // A value too large for std::size_t fails here as well as a missing digit.
    if (failure != std::errc()) error("a number was expected");
    pos_ = static_cast<std::size_t>(end - text_.data());
    return value;
  }

  TermPtr primary() {
    skipBlanks();
    if (take("(")) {
      TermPtr inner = binary(0);
      if (!take(")")) error("')' was expected");
      return inner;
    }
    if (take("true")) return numberTerm(1);
    if (take("false")) return numberTerm(0);
    if (take("u")) {
      const std::size_t input = wholeNumber();
      if (input < 1 || input > static_cast<std::size_t>(numInputs_))
        error("no input u" + std::to_string(input));
      std::size_t element = 1;
      if (take("(")) {
        element = wholeNumber();
        if (element < 1 || !take(")")) error("an element number in parentheses was expected");
      }
      // The text counts from 1 and the tree from 0, so "u2(3)" is stored as input 1, element 2.
      // The element has no upper bound here because widths are known only when evaluating.
      return makeTerm(Term::Input, 0, input - 1, element - 1, {}, nullptr, nullptr);
    }
    double value = 0;
    const auto [end, failure] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), value);
    if (failure != std::errc()) error("a number, an input or '(' was expected");
    pos_ = static_cast<std::size_t>(end - text_.data());
    return numberTerm(value);
  }
};

double evaluateTerm(const Condition::Term& term, const std::vector<const Value*>& inputs) {
  switch (term.kind) {
    case Condition::Term::Number:
      return term.number;
    case Condition::Term::Input: {
      // The list must hold a non-null value for each input used; at() throws std::out_of_range
      // when the list is too short.
      const Value& value = *inputs.at(term.input);
      if (term.element >= value.width())
        throw std::out_of_range("u" + std::to_string(term.input + 1) + " has no element " +
                                std::to_string(term.element + 1));
      return value.data[term.element];
    }
    case Condition::Term::Negate:
      return -evaluateTerm(*term.left, inputs);
    case Condition::Term::Not:
      return evaluateTerm(*term.left, inputs) == 0 ? 1 : 0;
    case Condition::Term::Binary:
      break;
  }
  // Both sides are evaluated before the operator is looked at, so nothing short-circuits: "u1 > 0
  // && u1(4) > 0" throws for an input of three elements even when the left side is 0.
  const double a = evaluateTerm(*term.left, inputs);
  const double b = evaluateTerm(*term.right, inputs);
  const std::string& op = term.op;
  if (op == "+") return a + b;
  if (op == "-") return a - b;
  if (op == "*") return a * b;
  if (op == "/") return a / b;
  bool result = false;
  // Any nonzero operand counts as true.
  if (op == "||" || op == "|") result = a != 0 || b != 0;
  if (op == "&&" || op == "&") result = a != 0 && b != 0;
  if (op == "==") result = a == b;
  if (op == "~=" || op == "!=") result = a != b;
  if (op == "<") result = a < b;
  if (op == "<=") result = a <= b;
  if (op == ">") result = a > b;
  if (op == ">=") result = a >= b;
  return result ? 1 : 0;
}

}  // namespace

Condition Condition::parse(std::string_view text, int numInputs) {
  Condition condition;
  condition.root_ = Reader(text, numInputs).whole();
  return condition;
}

// Needs a condition that came from parse, because root_ is null until parse sets it.
double Condition::evaluate(const std::vector<const Value*>& inputs) const {
  return evaluateTerm(*root_, inputs);
}

}  // namespace krharness::detail

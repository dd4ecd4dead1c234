// The conditions of If blocks: expressions over the block's inputs u1, u2, ... with
// arithmetic, comparisons and logical operators, read once and evaluated every step.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "harness/values.h"

namespace krharness::detail {

class Condition {
 public:
  /// Reads `text` for a block of `numInputs` inputs. Throws std::invalid_argument saying what it
  /// could not read.
  static Condition parse(std::string_view text, int numInputs);

  /// The expression's value for the inputs' values: "u1" is element 1 of input 1, "u1(2)"
  /// element 2; comparisons and logical operators give 1 or 0.
  double evaluate(const std::vector<const Value*>& inputs) const;

  struct Term;

 private:
  std::shared_ptr<const Term> root_;
};

}  // namespace krharness::detail

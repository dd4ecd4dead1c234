// The simulator's reading of data-type parameters: which of a block's types are its own and
// which it inherits, and from where.
#include <algorithm>

#include "harness/sim_model.h"

namespace krharness::detail {

// An inherited type is read on each call from the value now at that input; `output` and `rule`
// count only for their own cases.
Numeric TypeSetting::of(const Node& node, Numeric output, Numeric rule) const {
  switch (from) {
    case From::Own:
      return own;
    case From::Input:
      return node.in(input).type;
    case From::Output:
      return output;
    case From::Rule:
      return rule;
  }
  return own;
}

Numeric commonType(const std::vector<const Value*>& values) {
  // all_of holds for an empty list, so without the first test no values would give Single; one
  // Double among Singles gives Double.
  const bool single = !values.empty() && std::all_of(values.begin(), values.end(), [](const Value* value) {
    return value->type == Numeric::Single;
  });
  return single ? Numeric::Single : Numeric::Double;
}

TypeSetting BuildContext::dataType(const std::string& name,
                                   std::initializer_list<InheritedForm> inherited) const {
  const std::string value = text(name);
  TypeSetting setting;
  if (value == "double") return setting;
  if (value == "single") {
    setting.own = Numeric::Single;
    return setting;
  }
  // With this prefix cut off, "Inherit: auto" is compared as "auto" with the forms the caller
  // lists.
  constexpr std::string_view kInherit = "Inherit: ";
  if (value.starts_with(kInherit))
    for (const InheritedForm& form : inherited)
      if (value.substr(kInherit.size()) == form.text) {
        setting.from = form.from;
        setting.input = form.input;
        return setting;
      }
  // An inherited form that the caller did not list ends here too, like any unknown type name.
  fail(name + " '" + value + "' is not simulated");
}

}  // namespace krharness::detail

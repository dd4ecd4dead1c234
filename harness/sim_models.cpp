// How the simulator computes each kind of block except the lookup tables: sources and sinks,
// arithmetic, switches, If and SwitchCase, Merge, delays, buses and data stores.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/engine.h"
#include "harness/condition.h"
#include "harness/sim_model.h"

namespace krharness::detail {
namespace {

// Turns the settings of a block into an object that computes its outputs step by step. makeModel
// picks the class by block type, and the constructor reads and checks the parameters through
// BuildContext, whose failures carry the block's path. Outport, Merge and Delay set their first
// outputs in start, shaped by the node's hints, and Delay takes its input in update rather than in
// output. Two things reach across nodes: the Store that reads and writes share, and the run stamps
// by which Merge compares its sources.
std::string trimmed(std::string_view text) {
  // The cast matters: std::isspace is undefined for a negative char, which a byte above 127
  // becomes where char is signed.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return std::string(text);
}

/// Splits at the commas that stand outside parentheses and brackets.
std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> out;
  int depth = 0;
  std::size_t start = 0;
  // The loop runs one past the end so that the last item is closed without a comma after it. In
  // "u1 > 0, max(u1, u2) > 3" the comma inside max stands at depth 1 and splits nothing, so two
  // items result.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (text[i] == '(' || text[i] == '[')) ++depth;
    if (i < text.size() && (text[i] == ')' || text[i] == ']')) --depth;
    if (i == text.size() || (text[i] == ',' && depth == 0)) {
      // Empty items are dropped, so an If with blank ElseIfExpressions gets no extra branch.
      if (std::string item = trimmed(text.substr(start, i - start)); !item.empty())
        out.push_back(std::move(item));
      start = i + 1;
    }
  }
  return out;
}

/// The signs of a Sum or the operators of a Product: a count means that many of the first
/// operator; blanks and "|" (icon spacers) are ignored.
std::string operators(const BuildContext& c, const std::string& allowed, int numInputs) {
  const std::string text = trimmed(c.text("Inputs"));
  std::string ops;
  // The test for an empty text is needed because all_of is true for an empty range, and std::stoi
  // would then throw.
  if (!text.empty() && std::all_of(text.begin(), text.end(),
                                   [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); })) {
    ops.assign(static_cast<std::size_t>(std::stoi(text)), allowed[0]);
  } else {
    for (char ch : text) {
      if (ch == '|' || ch == ' ') continue;
      if (allowed.find(ch) == std::string::npos) c.fail("cannot read Inputs '" + text + "'");
      ops.push_back(ch);
    }
  }
  // Arithmetic indexes the node's inputs by operator position, so the counts must agree: "+-"
  // needs exactly two inputs, "3" needs three.
  if (ops.size() != static_cast<std::size_t>(numInputs))
    c.fail(fmt::format("Inputs '{}' does not match its {} inputs", text, numInputs));
  return ops;
}

/// The initial value of a block output: "[]" stands for 0.
Value initialValue(const BuildContext& c, const std::string& name) {
  Value value = c.number(name);
  // An empty value has no element for shapedLike to spread, while the scalar 0 can take on the
  // whole shape of a hint.
  return value.data.empty() ? Value::scalar(0) : value;
}

/// A slice of a bus value.
Value element(const Value& whole, const BusElement& found, std::size_t offset) {
  // `offset` counts data elements from the start of `whole` and must come from the same look-up
  // that gave `found`. The slice is a one-dimensional copy that keeps the layout of a nested bus,
  // so a sub-bus stays a bus.
  const auto first = whole.data.begin() + static_cast<std::ptrdiff_t>(offset);
  return {std::vector<double>(first, first + static_cast<std::ptrdiff_t>(found.width)),
          {static_cast<std::int64_t>(found.width)},
          found.nested,
          whole.type};
}

/// Gives the stimulus of each step, in the type of its "OutDataTypeStr" ("Inherit: auto" is
/// double).
class RootInport : public BlockModel {
 public:
  explicit RootInport(const BuildContext& c)
      : name_(krsvToStdString(c.block->getName())),
        type_(c.dataType("OutDataTypeStr", {{"auto", TypeSetting::From::Own}}).own) {}
  void output(Node& node, const Step& step) override {
    // Values are matched by the Inport's name and indexed by the step number, so step 4 needs at
    // least five values; a shorter list fails instead of repeating its last value.
    const auto it = step.stimulus->find(name_);
    if (it == step.stimulus->end()) node.fail("no values are given for this Inport");
    if (static_cast<std::size_t>(step.index) >= it->second.size())
      node.fail(fmt::format("no value for step {}", step.index));
    node.out[0] = Value::scalar(it->second[static_cast<std::size_t>(step.index)]).as(type_);
  }

 private:
  std::string name_;
  Numeric type_;
};

/// An Outport of the root or of a nonvirtual subsystem; the latter keeps its value, or takes
/// its initial value again, while its subsystem does not run.
class Outport : public BlockModel {
 public:
  // The root test comes first, so a root port does not read OutputWhenDisabled and never resets.
  explicit Outport(const BuildContext& c)
      : initial_(initialValue(c, "InitialOutput")),
        reset_(!c.rootPort && c.choice("OutputWhenDisabled") == 1) {}
  // The shape follows the input seen by the shape probe: an initial 0 ahead of a three-element
  // input starts as three zeros.
  void start(Node& node) override { node.out[0] = shapedLike(initial_, node.hint(0)); }
  void output(Node& node, const Step&) override { node.out[0] = node.in(0); }
  void idle(Node& node) override {
    // Without the reset nothing is assigned, and that is how the last value is held.
    if (reset_) start(node);
  }

 private:
  Value initial_;
  bool reset_;
};

// Gives a value that is settled when the model is made, already in its final type and shape.
// Ground uses it too, with a scalar 0.
class Constant : public BlockModel {
 public:
  explicit Constant(Value value) : value_(std::move(value)) {}
  void output(Node& node, const Step&) override { node.out[0] = value_; }

 private:
  Value value_;
};

class Sink : public BlockModel {
 public:
  void output(Node&, const Step&) override {}
};

// Copies the whole value, so its type, dimensions and bus layout go through unchanged.
class PassThrough : public BlockModel {
 public:
  void output(Node& node, const Step&) override { node.out[0] = node.in(0); }
};

/// A Signal Specification that names a bus type makes a bus of that type of a plain value; one
/// that names a numeric type converts nothing: its input must be of that type.
class SignalSpecification : public BlockModel {
 public:
  explicit SignalSpecification(const BuildContext& c) {
    // The bus name is tried first because dataType fails for a text that is neither a numeric type
    // nor a listed form. After a bus type, `type_` keeps its default and output does not consult
    // it.
    if (const std::string bus = busTypeName(c.text("OutDataTypeStr")); !bus.empty()) {
      try {
        layout_ = c.environment.busLayout(bus);
      } catch (const std::invalid_argument& error) {
        c.fail(error.what());
      }
      return;
    }
    type_ = c.dataType("OutDataTypeStr", {{"auto", TypeSetting::From::Input}});
  }
  void output(Node& node, const Step&) override {
    Value value = node.in(0);
    // "Inherit: auto" resolves to the type of this same input, so only an explicitly named type
    // can fail here.
    if (!layout_ && type_.of(node) != value.type) node.fail("its input is not of the type it specifies");
    // An input that is already a bus passes with its own layout. A scalar is repeated over the bus
    // before the width check: 2 into a bus of width 3 becomes 2, 2, 2, while any other width must
    // fit exactly.
    if (layout_ && !value.isBus()) {
      if (value.width() == 1) value.data.assign(layout_->width, value.data[0]);
      if (value.width() != layout_->width) node.fail("its input does not fit its bus type");
      value.dims = {static_cast<std::int64_t>(layout_->width)};
      value.bus = layout_;
    }
    node.out[0] = std::move(value);
  }

 private:
  std::shared_ptr<const BusLayout> layout_;
  TypeSetting type_;
};

/// The product of the gain, held in its parameter type, and the input, computed in single when
/// both are single and given in the output type.
class Gain : public BlockModel {
 public:
  explicit Gain(const BuildContext& c)
      : gain_(c.number("Gain")),
        paramType_(c.dataType("ParamDataTypeStr", {{"Same as input", TypeSetting::From::Input},
                                                   {"Inherit via internal rule", TypeSetting::From::Input}})),
        outType_(c.dataType("OutDataTypeStr", {{"Same as input", TypeSetting::From::Input},
                                               {"Inherit via internal rule", TypeSetting::From::Input}})) {
    if (c.choice("Multiplication") != 0) c.fail("only element-wise gain is simulated");
  }
  void output(Node& node, const Step&) override {
    const Value& u = node.in(0);
    // The gain is rounded to its parameter type before the working type is chosen. A single gain
    // with a double input is thus multiplied in double, but from the rounded gain.
    const Value gain = gain_.as(paramType_.of(node));
    const Numeric work = commonType({&u, &gain});
    const Numeric out = outType_.of(node);
    const std::size_t n = commonWidth(node, {&u, &gain});
    std::vector<double> y(n);
    // Rounding to the working type comes first, so a double output of two single operands still
    // carries the single-precision product.
    for (std::size_t i = 0; i < n; ++i)
      y[i] = roundTo(out, roundTo(work, at(gain, i) * at(u, i)));
    node.out[0] = vectorValue(std::move(y), out);
  }

 private:
  Value gain_;
  TypeSetting paramType_;
  TypeSetting outType_;
};

/// Sum and Product: element-wise over their inputs, or over the elements of a single input.
/// They compute in single when every input is single (a Sum in its accumulator type) and give
/// their output type.
class Arithmetic : public BlockModel {
 public:
  // A Product takes the rule's type as its accumulator without reading "AccumDataTypeStr", which
  // is read for a Sum alone.
  Arithmetic(const BuildContext& c, const std::string& allowed, bool product)
      : ops_(operators(c, allowed, c.block->getNumInputPorts())),
        product_(product),
        outType_(c.dataType("OutDataTypeStr", kForms)),
        accumulatorType_(product ? TypeSetting{TypeSetting::From::Rule}
                                 : c.dataType("AccumDataTypeStr", kForms)) {}
  void output(Node& node, const Step&) override {
    std::vector<const Value*> inputs;
    for (std::size_t i = 0; i < ops_.size(); ++i)
      inputs.push_back(&node.in(i));
    const Numeric rule = commonType(inputs);
    const Numeric work = accumulatorType_.of(node, rule, rule);
    const Numeric out = outType_.of(node, rule, rule);
    const double unit = product_ ? 1 : 0;
    // With one input its elements are first combined by + or *, then the operator is applied once
    // to the total: [1 2 3] under "-" gives 0 - 6 = -6, and [2 4] under "/" gives 1 / 8 = 0.125.
    if (ops_.size() == 1) {
      double total = unit;
      for (double v : node.in(0).data)
        total = roundTo(work, product_ ? total * v : total + v);
      node.out[0] = Value::scalar(roundTo(work, apply(unit, ops_[0], total))).as(out);
      return;
    }
    const std::size_t n = commonWidth(node, inputs);
    std::vector<double> y(n, unit);
    for (std::size_t k = 0; k < ops_.size(); ++k)
      for (std::size_t i = 0; i < n; ++i)
        y[i] = roundTo(work, apply(y[i], ops_[k], at(*inputs[k], i)));
    // Conversion to the output type waits until the accumulation is over; doing it earlier would
    // lose digits when the accumulator is double and the output single.
    for (double& v : y)
      v = roundTo(out, v);
    node.out[0] = vectorValue(std::move(y), out);
  }

 private:
  static constexpr std::initializer_list<InheritedForm> kForms = {
      {"Inherit via internal rule", TypeSetting::From::Rule},
      {"Same as first input", TypeSetting::From::Input}};
  static double apply(double acc, char op, double v) {
    // operators lets through only the signs that makeModel allows, so the default case is
    // division.
    switch (op) {
      case '+':
        return acc + v;
      case '-':
        return acc - v;
      case '*':
        return acc * v;
      default:
        return acc / v;
    }
  }
  std::string ops_;
  bool product_;
  TypeSetting outType_;
  TypeSetting accumulatorType_;
};

/// Passes the first or the third input, in its output type (by its rule: single when both
/// data inputs are).
class Switch : public BlockModel {
 public:
  explicit Switch(const BuildContext& c)
      : criteria_(c.choice("Criteria")),
        threshold_(c.number("Threshold")),
        outType_(c.dataType("OutDataTypeStr", {{"Inherit via internal rule", TypeSetting::From::Rule},
                                               {"Same as first input", TypeSetting::From::Input}})) {}
  void output(Node& node, const Step&) override {
    const Value& control = node.in(1);
    const Numeric out = outType_.of(node, Numeric::Double, commonType({&node.in(0), &node.in(2)}));
    // A scalar control picks one input whole, so the two data inputs may differ in width and only
    // the threshold's first element counts.
    if (control.width() == 1) {
      node.out[0] = (passes(control.data[0], at(threshold_, 0)) ? node.in(0) : node.in(2)).as(out);
      return;
    }
    // A wider control decides element by element, which needs one common width. With criterion 0
    // and threshold 1, control [1 0 3] over 5 and [7 8 9] gives [5 8 5].
    const std::size_t n = commonWidth(node, {&node.in(0), &control, &node.in(2), &threshold_});
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i)
      y[i] = roundTo(out, passes(at(control, i), at(threshold_, i)) ? at(node.in(0), i) : at(node.in(2), i));
    node.out[0] = vectorValue(std::move(y), out);
  }

 private:
  bool passes(double u2, double threshold) const {
    if (criteria_ == 0) return u2 >= threshold;
    if (criteria_ == 1) return u2 > threshold;
    // Any criterion other than 0 and 1 tests the control against zero and ignores the threshold. A
    // NaN control passes here, but fails both comparisons above and so selects the third input.
    return u2 != 0;
  }
  int criteria_;
  Value threshold_;
  TypeSetting outType_;
};

/// Data port j is chosen by the control values of entry j; the whole part of the control
/// counts; a control that chooses no port takes the default port. The output type's rule gives
/// single when every data input is single.
class MultiPortSwitch : public BlockModel {
 public:
  explicit MultiPortSwitch(const BuildContext& c)
      : outType_(c.dataType("OutDataTypeStr", {{"Inherit via internal rule", TypeSetting::From::Rule}})) {
    const bool additional = c.choice("DataPortForDefault") == 1;
    // Input 0 is the control. Of five inputs, an additional default leaves data ports 0 to 2 with
    // default 3; otherwise ports 0 to 3 are all data and 3 doubles as the default. Either way the
    // default is the last input.
    const int numData = c.block->getNumInputPorts() - 1 - (additional ? 1 : 0);
    if (numData < 1) c.fail("has no data port");
    defaultPort_ = additional ? numData : numData - 1;
    const int order = c.choice("DataPortOrder");
    if (order == 2) {
      const std::string text = c.text("DataPortIndices");
      auto entries = parseCell(text);
      // A text that is not a cell is read as a plain vector with one value per port, so [2 4 7]
      // serves three ports. If that does not evaluate either, the list stays empty and the count
      // check fails.
      if (!entries) {
        entries.emplace();
        if (const auto vector = c.evaluate(text))
          for (double v : vector->data)
            entries->push_back(Value::scalar(v));
      }
      if (entries->size() != static_cast<std::size_t>(numData))
        c.fail("DataPortIndices does not list every data port");
      for (const Value& entry : *entries)
        choices_.push_back(entry.data);
    } else {
      // Order 0 counts from zero and the remaining one from one: three data ports answer to 0, 1,
      // 2 or to 1, 2, 3.
      for (int j = 0; j < numData; ++j)
        choices_.push_back({static_cast<double>(order == 0 ? j : j + 1)});
    }
  }
  void output(Node& node, const Step&) override {
    // Truncation goes towards zero, so 2.9 selects as 2 and -0.5 as 0. Only the first control
    // element is read, and `at` throws when there is none.
    const double control = std::trunc(node.in(0).data.at(0));
    int port = defaultPort_;
    // The first port that lists the value wins, so a value listed twice never reaches the later
    // port.
    for (std::size_t j = 0; j < choices_.size(); ++j)
      if (std::find(choices_[j].begin(), choices_[j].end(), control) != choices_[j].end()) {
        port = static_cast<int>(j);
        break;
      }
    // The rule looks at every data input, the default included, so the output type does not depend
    // on which port the control selects.
    std::vector<const Value*> data;
    for (std::size_t i = 1; i < node.inputs.size(); ++i)
      data.push_back(&node.in(i));
    // `port` counts data ports from 0; the added 1 steps over the control input.
    node.out[0] =
        node.in(static_cast<std::size_t>(port) + 1).as(outType_.of(node, Numeric::Double, commonType(data)));
  }

 private:
  TypeSetting outType_;
  std::vector<std::vector<double>> choices_;
  int defaultPort_ = 0;
};

/// If and SwitchCase: output i is 1 in a step in which branch i is taken, else 0.
class Branching : public BlockModel {
 public:
  void output(Node& node, const Step&) override {
    // The branch is chosen once and every output is then written, so at most one is 1. A result of
    // -1 matches no index and leaves all of them 0.
    const int taken = choose(node);
    for (std::size_t i = 0; i < node.out.size(); ++i)
      node.out[i] = Value::scalar(static_cast<int>(i) == taken ? 1 : 0);
  }

 protected:
  /// The branch taken, or -1 for none.
  virtual int choose(const Node& node) const = 0;
  // A branch's index is also its output's index, so the counts must agree: two conditions and an
  // else need three outputs.
  static void checkOutputs(const BuildContext& c, std::size_t branches) {
    if (static_cast<std::size_t>(c.block->getNumOutputPorts()) != branches)
      c.fail(fmt::format("its conditions give {} outputs, the block has {}", branches,
                         c.block->getNumOutputPorts()));
  }
};

class If : public Branching {
 public:
  explicit If(const BuildContext& c) : showElse_(c.on("ShowElse")) {
    const int numInputs = c.integer("NumInputs");
    // The if expression takes index 0 and the else-if expressions follow in their written order,
    // which sets both their priority and their output numbers.
    std::vector<std::string> texts{c.text("IfExpression")};
    for (std::string& text : splitList(c.text("ElseIfExpressions")))
      texts.push_back(std::move(text));
    try {
      for (const std::string& text : texts)
        conditions_.push_back(Condition::parse(text, numInputs));
    } catch (const std::invalid_argument& error) {
      c.fail(error.what());
    }
    checkOutputs(c, conditions_.size() + (showElse_ ? 1 : 0));
  }

 private:
  int choose(const Node& node) const override {
    std::vector<const Value*> inputs;
    for (std::size_t i = 0; i < node.inputs.size(); ++i)
      inputs.push_back(&node.in(i));
    // The first nonzero condition wins and later ones are not evaluated, so an error in a later
    // condition shows only in a step that gets that far.
    for (std::size_t i = 0; i < conditions_.size(); ++i) {
      try {
        if (conditions_[i].evaluate(inputs) != 0) return static_cast<int>(i);
      } catch (const std::out_of_range& error) {
        node.fail(error.what());
      }
    }
    // The else branch comes after the conditions: with two of them its index is 2.
    return showElse_ ? static_cast<int>(conditions_.size()) : -1;
  }
  std::vector<Condition> conditions_;
  bool showElse_;
};

/// Case i is taken when the whole part of the input equals one of its values.
class SwitchCase : public Branching {
 public:
  explicit SwitchCase(const BuildContext& c) : showDefault_(c.on("ShowDefaultCase")) {
    const std::string text = c.text("CaseConditions");
    const auto entries = parseCell(text);
    if (!entries) c.fail("cannot read CaseConditions '" + text + "'");
    for (const Value& entry : *entries)
      cases_.push_back(entry.data);
    checkOutputs(c, cases_.size() + (showDefault_ ? 1 : 0));
  }

 private:
  int choose(const Node& node) const override {
    // An input of 3.7 takes the case that lists 3. Only the input is truncated, so a listed 2.5
    // would never match; when two cases list the same value the first one wins.
    const double u = std::trunc(node.in(0).data.at(0));
    for (std::size_t i = 0; i < cases_.size(); ++i)
      if (std::find(cases_[i].begin(), cases_[i].end(), u) != cases_[i].end()) return static_cast<int>(i);
    return showDefault_ ? static_cast<int>(cases_.size()) : -1;
  }
  std::vector<std::vector<double>> cases_;
  bool showDefault_;
};

/// Gives the input whose block ran last in this step; holds its value in a step in which none
/// of them ran.
class Merge : public BlockModel {
 public:
  explicit Merge(const BuildContext& c) : initial_(initialValue(c, "InitialOutput")) {}
  // Covers the steps before any source has run, when output assigns nothing.
  void start(Node& node) override { node.out[0] = shapedLike(initial_, node.hint(0)); }
  void output(Node& node, const Step& step) override {
    const Node* latest = nullptr;
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < node.inputs.size(); ++i) {
      const Node* source = node.inputs[i].node;
      // Stamps survive from earlier steps, so sources that did not run in this step must be ruled
      // out before stamps are compared. Of two that ran with stamps 12 and 15, the second is
      // chosen. On equal stamps, as when two inputs read the same node, the lower input stays.
      if (source->ranIn(step.index) && (!latest || source->stamp > latest->stamp)) {
        latest = source;
        chosen = i;
      }
    }
    if (latest) node.out[0] = node.in(chosen);
  }

 private:
  Value initial_;
};

/// UnitDelay and Delay: the input of `length` steps before, the initial condition until then.
class Delay : public BlockModel {
 public:
  Delay(const BuildContext& c, bool unit) : initial_(c.number("InitialCondition")) {
    // A UnitDelay stops here with a length of 1; the parameters below are read for a Delay only.
    if (unit) return;
    if (c.choice("DelayLengthSource") != 0 || c.choice("InitialConditionSource") != 0)
      c.fail("only delays set in the dialog are simulated");
    if (c.choice("ExternalReset") != 0) c.fail("delays with an external reset are not simulated");
    length_ = static_cast<std::size_t>(c.integer("DelayLength"));
    if (length_ < 1) c.fail("a delay of no steps is not simulated");
  }
  // The output comes from the queue alone, so the block can run before its input is computed, as a
  // feedback loop through it requires.
  bool feedsThrough(int) const override { return false; }
  void start(Node& node) override {
    // The queue holds `length_` values from here on. With length 3 and initial value 0, the first
    // three runs give 0 and the fourth gives the input of the first.
    held_.assign(length_, shapedLike(initial_, node.hint(0)));
    node.out[0] = held_.front();
  }
  void output(Node& node, const Step&) override { node.out[0] = held_.front(); }
  void restart(Node& node) override { start(node); }
  void update(Node& node) override {
    // The input is taken here because its source may not yet have run when output is called. One
    // value leaves and one enters, so the length stays fixed and the new front appears at the next
    // output.
    held_.pop_front();
    held_.push_back(node.in(0));
  }

 private:
  Value initial_;
  std::size_t length_ = 1;
  std::deque<Value> held_;
};

/// Makes a bus of its inputs, named after the bus type it outputs or else after the signals
/// that reach it ("signal1", ... for unnamed ones).
class BusCreator : public BlockModel {
 public:
  explicit BusCreator(const BuildContext& c) {
    const int n = c.block->getNumInputPorts();
    if (const std::string bus = busTypeName(c.text("OutDataTypeStr")); !bus.empty()) {
      std::shared_ptr<const BusLayout> layout;
      try {
        layout = c.environment.busLayout(bus);
      } catch (const std::invalid_argument& error) {
        c.fail(error.what());
      }
      // A named bus type settles only the names and the number of elements; widths and offsets
      // come from the inputs in output, which runs through the inputs by these names.
      if (layout->elements.size() != static_cast<std::size_t>(n))
        c.fail("its inputs do not match bus type " + bus);
      for (const BusElement& e : layout->elements)
        names_.push_back(e.name);
      return;
    }
    for (int i = 0; i < n; ++i) {
      // Numbering counts from 1 over all inputs, so an unnamed third input is "signal3" even when
      // the first two have names.
      std::string name = c.inputSignalName(i);
      names_.push_back(name.empty() ? fmt::format("signal{}", i + 1) : name);
    }
  }
  void output(Node& node, const Step&) override {
    // The layout is rebuilt at each run from the actual widths. An element's offset is the width
    // gathered before it: widths 2 and 3 give offsets 0 and 2 and a total of 5, so the element
    // must be added before the width grows.
    auto layout = std::make_shared<BusLayout>();
    Value bus;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const Value& u = node.in(i);
      if (u.type != Numeric::Double) node.fail("a bus of single elements is not simulated");
      layout->elements.push_back({names_[i], layout->width, u.width(), u.bus});
      layout->width += u.width();
      bus.data.insert(bus.data.end(), u.data.begin(), u.data.end());
    }
    // The total width is read before the layout is moved into the value, since the move leaves
    // `layout` null.
    bus.dims = {static_cast<std::int64_t>(layout->width)};
    bus.bus = std::move(layout);
    node.out[0] = std::move(bus);
  }

 private:
  std::vector<std::string> names_;
};

// Picks elements by name from its input bus and gives each on an output of its own, or all of them
// packed into one new bus.
class BusSelector : public BlockModel {
 public:
  explicit BusSelector(const BuildContext& c)
      : names_(splitList(c.text("OutputSignals"))), asBus_(c.on("OutputAsBus")) {
    const std::size_t outputs = asBus_ ? 1 : names_.size();
    if (names_.empty() || static_cast<std::size_t>(c.block->getNumOutputPorts()) != outputs)
      c.fail("OutputSignals does not match its outputs");
  }
  void output(Node& node, const Step&) override {
    const Value& bus = node.in(0);
    if (!bus.isBus()) node.fail("its input is not a bus");
    std::vector<Value> picked;
    // Names are resolved against the layout that the incoming value carries, so a missing element
    // shows when the block runs, not when its model is made.
    for (const std::string& name : names_) {
      std::size_t offset = 0;
      const BusElement* found = bus.bus->find(name, offset);
      if (!found) node.fail("its input bus has no element " + name);
      picked.push_back(element(bus, *found, offset));
    }
    if (!asBus_) {
      for (std::size_t i = 0; i < picked.size(); ++i)
        node.out[i] = std::move(picked[i]);
      return;
    }
    auto layout = std::make_shared<BusLayout>();
    Value out;
    for (std::size_t i = 0; i < picked.size(); ++i) {
      const std::string& name = names_[i];
      // The new element takes the last part of the path: "a.b" becomes "b". Without a dot, npos +
      // 1 wraps to 0 and the whole name is kept. Offsets are counted afresh, as the picked
      // elements now lie side by side.
      layout->elements.push_back(
          {name.substr(name.rfind('.') + 1), layout->width, picked[i].width(), picked[i].bus});
      layout->width += picked[i].width();
      out.data.insert(out.data.end(), picked[i].data.begin(), picked[i].data.end());
    }
    out.dims = {static_cast<std::int64_t>(layout->width)};
    out.bus = std::move(layout);
    node.out[0] = std::move(out);
  }

 private:
  std::vector<std::string> names_;
  bool asBus_;
};

/// A read or a write of the whole store or of one element of a bus store.
class StoreAccess : public BlockModel {
 public:
  // The context must supply a store; the model keeps only a pointer to it, so the store has to
  // outlive the model.
  StoreAccess(const BuildContext& c, bool write)
      : store_(c.store), path_(trimmed(c.text("DataStoreElements"))), write_(write) {
    if (path_.empty()) return;
    // The path is tried on the initial value, so a wrong one fails while the model is made.
    if (!store_->initial.isBus()) c.fail("DataStoreElements needs a store of a bus type");
    if (!store_->initial.bus->find(path_, offset_)) c.fail("the store has no element " + path_);
  }
  void output(Node& node, const Step&) override {
    // This refers to the shared memory itself, so a write is seen by every access that runs after
    // it, even within the same step; the order of the blocks decides what a read gets.
    Value& store = store_->value;
    std::size_t offset = 0;
    const BusElement* found = path_.empty() ? nullptr : store.bus->find(path_, offset);
    if (!write_) {
      node.out[0] = found ? element(store, *found, offset) : store;
      return;
    }
    const Value& u = node.in(0);
    // The width check keeps the copy within the element's own slice, and the rest of the bus is
    // untouched.
    if (found) {
      if (u.width() != found->width) node.fail("its input does not fit element " + path_);
      std::copy(u.data.begin(), u.data.end(), store.data.begin() + static_cast<std::ptrdiff_t>(offset));
    } else if (store.isBus()) {
      if (u.width() != store.width()) node.fail("its input does not fit the store's bus");
      // Only the data is replaced. The layout must stay, because accesses by element path look it
      // up in the current value.
      store.data = u.data;
    } else {
      store = store_->type ? u.as(*store_->type) : u;
    }
  }

 private:
  Store* store_;
  std::string path_;
  std::size_t offset_ = 0;
  bool write_;
};

}  // namespace

void BuildContext::fail(const std::string& what) const {
  throw SimulationError(path + ": " + what);
}

// Turns the view's std::invalid_argument into a SimulationError that names the block. `rate` goes
// round this, since a missing parameter is no error there.
std::string BuildContext::text(const std::string& name) const {
  try {
    return view.param(block, name);
  } catch (const std::invalid_argument& error) {
    fail(error.what());
  }
}

int BuildContext::choice(const std::string& name) const {
  int value = -1;
  try {
    value = view.choice(block, name);
  } catch (const std::invalid_argument& error) {
    fail(error.what());
  }
  // Failing on a negative number lets callers compare the choice with 0, 1 or 2 without a case for
  // "none".
  if (value < 0) fail("parameter " + name + " is not a choice");
  return value;
}

std::optional<Value> BuildContext::evaluate(const std::string& value) const {
  if (auto literal = parseNumeric(value)) return literal;
  const std::string name = trimmed(value);
  // The search goes outwards one subsystem at a time and passes over those without a mask or
  // without this name, so the innermost match hides outer ones and the environment.
  for (KRBlock* owner = krGraph::GraphGetOwner(block->getGraph()); owner;
       owner = krGraph::GraphGetOwner(owner->getGraph())) {
    const krDialogInfo* mask = owner->getMaskDialogInfo();
    if (!mask || mask->findParam(name) < 0) continue;
    // The mask's value is read where the masked subsystem stands.
    const BuildContext outer{view, environment, owner, path};
    // The search resumes outside `owner`. A mask parameter K whose value is the text "K" therefore
    // refers to the next mask out, or to the environment, and does not loop on itself.
    return outer.evaluate(view.param(owner, name));
  }
  return environment.evaluate(value);
}

Value BuildContext::number(const std::string& name) const {
  const std::string value = text(name);
  auto evaluated = evaluate(value);
  if (!evaluated) fail(name + " '" + value + "' does not evaluate to a number");
  return std::move(*evaluated);
}

int BuildContext::integer(const std::string& name) const {
  const Value value = number(name);
  // NaN fails because it differs from itself. Infinity equals its own floor, so the 1e9 bound is
  // what rejects it; the bound also keeps the cast within a 32-bit int.
  if (value.width() != 1 || value.data[0] != std::floor(value.data[0]) || std::abs(value.data[0]) > 1e9)
    fail(name + " is not a whole number");
  return static_cast<int>(value.data[0]);
}

Rate BuildContext::rate(const std::string& name) const {
  std::string text;
  try {
    text = view.param(block, name);
  } catch (const std::invalid_argument&) {
    return {};
  }
  const auto value = evaluate(text);
  if (!value || value->width() < 1 || value->width() > 2) fail(name + " '" + text + "' is not a rate");
  Rate rate;
  rate.period = value->data[0];
  rate.offset = value->width() == 2 ? value->data[1] : 0;
  // The forms -1 and inf must be recognised before the periodic check, which would refuse both. A
  // -1 with a nonzero offset is not caught here and fails below.
  if (rate.period == -1 && rate.offset == 0) return rate;
  if (std::isinf(rate.period) && rate.period > 0 && rate.offset == 0) {
    rate.kind = Rate::Kind::Constant;
    return rate;
  }
  // The comparisons are negated so that NaN fails as well. [0.1 0.05] passes, while [0.1 0.1]
  // fails because the offset must be less than the period.
  if (!(rate.period > 0) || std::isinf(rate.period) || !(rate.offset >= 0 && rate.offset < rate.period))
    fail(name + " '" + text + "' is not simulated: only discrete rates are");
  rate.kind = Rate::Kind::Periodic;
  return rate;
}

// An unconnected input and an unnamed line both give an empty text, which BusCreator replaces with
// a numbered name.
std::string BuildContext::inputSignalName(int i) const {
  const krPort* source = view.source(block->getInputPort(i));
  const KrUString* name = source ? source->getSignalName() : nullptr;
  return name ? krsvToStdString(*name) : std::string();
}

std::size_t commonWidth(const Node& node, const std::vector<const Value*>& values) {
  // Scalars fit anything; the first wider value sets the width and later ones must equal it.
  // Widths 1, 3, 1, 3 give 3, while 3 and 4 fail. An empty value is refused because `at` would
  // have no element to read.
  std::size_t width = 1;
  for (const Value* value : values) {
    if (value->width() == 0) node.fail("a value is empty");
    if (value->width() == 1 || value->width() == width) continue;
    if (width != 1)
      node.fail(fmt::format("values of {} and {} elements do not fit together", width, value->width()));
    width = value->width();
  }
  return width;
}

Value vectorValue(std::vector<double> data, Numeric type) {
  // The size is taken before the data is moved from, as it would be lost afterwards.
  const auto n = static_cast<std::int64_t>(data.size());
  return {std::move(data), {n}, nullptr, type};
}

Value shapedLike(const Value& initial, const Value* hint) {
  // A scalar is spread over the hint, and a value with as many elements takes the hint's
  // dimensions and bus layout. Any other width keeps its own shape and takes only the hint's type.
  if (!hint) return initial;
  if (initial.width() == 1) return Value::filled(initial.data[0], *hint);
  if (initial.width() == hint->width())
    return Value{initial.data, hint->dims, hint->bus, hint->type}.as(hint->type);
  return initial.as(hint->type);
}

std::unique_ptr<BlockModel> makeModel(const BuildContext& c) {
  // The lookup types have to be tried first, because the default case below refuses them.
  if (auto lookup = makeLookupModel(c)) return lookup;
  switch (c.block->getBlockType()) {
    case KRBLK_Inport:
      return std::make_unique<RootInport>(c);
    case KRBLK_Outport:
      return std::make_unique<Outport>(c);
    case KRBLK_Constant: {
      Value value = c.number("Value").as(
          c.dataType("OutDataTypeStr", {{"Inherit from 'Constant value'", TypeSetting::From::Own}}).own);
      // "VectorParams1D" gives a row or a column as a vector of one dimension.
      const bool vector = value.dims.size() == 2 && (value.dims[0] == 1 || value.dims[1] == 1);
      if (vector && c.on("VectorParams1D")) value.dims = {static_cast<std::int64_t>(value.width())};
      return std::make_unique<Constant>(std::move(value));
    }
    case KRBLK_Ground:
      return std::make_unique<Constant>(Value::scalar(0));
    case KRBLK_Terminator:
      return std::make_unique<Sink>();
    case KRBLK_DataStoreWrite:
      return std::make_unique<StoreAccess>(c, true);
    case KRBLK_DataStoreRead:
      return std::make_unique<StoreAccess>(c, false);
    case KRBLK_SignalConversion:
      return std::make_unique<PassThrough>();
    case KRBLK_SignalSpecification:
      return std::make_unique<SignalSpecification>(c);
    case KRBLK_Gain:
      return std::make_unique<Gain>(c);
    case KRBLK_Sum:
      return std::make_unique<Arithmetic>(c, "+-", false);
    case KRBLK_Product:
      // Checked here and not in Arithmetic, because that class also serves Sum.
      if (c.choice("Multiplication") != 0) c.fail("only element-wise products are simulated");
      return std::make_unique<Arithmetic>(c, "*/", true);
    case KRBLK_Switch:
      return std::make_unique<Switch>(c);
    case KRBLK_MultiPortSwitch:
      return std::make_unique<MultiPortSwitch>(c);
    case KRBLK_If:
      return std::make_unique<If>(c);
    case KRBLK_SwitchCase:
      return std::make_unique<SwitchCase>(c);
    case KRBLK_Merge:
      return std::make_unique<Merge>(c);
    case KRBLK_UnitDelay:
      return std::make_unique<Delay>(c, true);
    case KRBLK_Delay:
      return std::make_unique<Delay>(c, false);
    case KRBLK_BusCreator:
      return std::make_unique<BusCreator>(c);
    case KRBLK_BusSelector:
      return std::make_unique<BusSelector>(c);
    default:
      // `fail` never returns, so this path needs no return value.
      c.fail("blocks of type " + typeName(c.block) + " are not simulated");
  }
}

}  // namespace krharness::detail

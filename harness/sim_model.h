// The simulator's inner pieces that its block models share: the node of one computing block,
// what a step passes to it, data stores, and the interface every block model implements.
// Only the simulator's own sources include this header.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/simulator.h"
#include "harness/values.h"
#include "harness/view.h"

class KRBlock;

namespace krharness::detail {

struct Node;

/// The output of a node that an input reads.
struct Source {
  Node* node = nullptr;
  int port = 0;
};

/// What one step hands to the blocks it runs.
struct Step {
  int index = 0;
  /// Counts every block that ran so far; a node's stamp tells which input ran last.
  std::uint64_t clock = 0;
  const Stimulus* stimulus = nullptr;
};

/// The memory of one data store, shared by its reads and writes.
struct Store {
  KRBlock* memory = nullptr;
  Value initial;
  Value value;
  /// The type of a memory that names one; a memory that inherits takes what is written.
  std::optional<Numeric> type;
};

class BlockModel;

/// When a block computes. A periodic block computes at the steps of its hits and holds its
/// outputs between them; a constant one computes the same outputs at every step. An inherited
/// rate is replaced by the rate of the block's inputs once the diagram is elaborated.
struct Rate {
  enum class Kind { Inherited, Constant, Periodic };
  Kind kind = Kind::Inherited;
  double period = 0;
  double offset = 0;
  /// The period and offset counted in base steps, once the base step is known.
  std::int64_t periodSteps = 1;
  std::int64_t offsetSteps = 0;

  bool hits(int step) const {
    return kind != Kind::Periodic || (step >= offsetSteps && (step - offsetSteps) % periodSteps == 0);
  }
  bool operator==(const Rate& other) const {
    return kind == other.kind && period == other.period && offset == other.offset;
  }
};

/// One computing block: its resolved inputs, its current outputs and its model.
struct Node {
  KRBlock* block = nullptr;
  std::string path;
  std::unique_ptr<BlockModel> model;
  std::vector<Source> inputs;
  std::vector<Value> out;
  /// The inputs' values when the shape probe last ran them; stateful blocks shape their
  /// initial outputs after them.
  std::vector<Value> hints;
  Rate rate;
  /// Whether the block's own "SampleTime" leaves its rate to its inputs.
  bool inherits = true;
  int lastStep = -1;
  std::uint64_t stamp = 0;

  const Value& in(std::size_t i) const {
    return inputs[i].node->out[static_cast<std::size_t>(inputs[i].port)];
  }
  bool ranIn(int step) const { return lastStep == step; }
  /// The hint of input `i`, or null before the probe gave one.
  const Value* hint(std::size_t i) const {
    return i < hints.size() && !hints[i].data.empty() ? &hints[i] : nullptr;
  }
  [[noreturn]] void fail(const std::string& what) const;
};

/// How one kind of block computes. Models read their parameters when they are made.
class BlockModel {
 public:
  virtual ~BlockModel() = default;
  /// Whether the outputs depend on input `i` within the same step.
  virtual bool feedsThrough(int /*input*/) const { return true; }
  /// Sets the initial outputs and state.
  virtual void start(Node& /*node*/) {}
  /// Computes the outputs of one step from the inputs.
  virtual void output(Node& node, const Step& step) = 0;
  /// Advances the state once every block of the step has run (only blocks that ran).
  virtual void update(Node& /*node*/) {}
  /// The node's system did not run in this step.
  virtual void idle(Node& /*node*/) {}
  /// Gives the states their initial values again (a subsystem that resets its states runs
  /// again); outputs that are not states keep their values.
  virtual void restart(Node& /*node*/) {}
};

/// A data-type parameter as a block reads it: a type of its own ("double", "single"), or one
/// that an inherited form ("Inherit: ...") takes from an input, from the block's output or from
/// the block's own rule.
struct TypeSetting {
  enum class From { Own, Input, Output, Rule };
  From from = From::Own;
  Numeric own = Numeric::Double;
  /// The input whose type `From::Input` takes.
  std::size_t input = 0;

  /// The type, given the node's current inputs, the block's output type and its rule's type.
  Numeric of(const Node& node, Numeric output = Numeric::Double, Numeric rule = Numeric::Double) const;
};

/// An inherited form that a block accepts for one of its data-type parameters: the text after
/// "Inherit: " and what it stands for.
struct InheritedForm {
  const char* text;
  TypeSetting::From from;
  std::size_t input = 0;
};

/// Single when every value is single, else double: the rule by which a block that computes
/// from several values chooses its type.
Numeric commonType(const std::vector<const Value*>& values);

/// What a model factory may read of its block.
struct BuildContext {
  const DiagramView& view;
  const Environment& environment;
  KRBlock* block;
  std::string path;
  /// The store of a data-store read or write; null for other blocks.
  Store* store = nullptr;
  /// Whether the block is an Outport of the root system.
  bool rootPort = false;

  [[noreturn]] void fail(const std::string& what) const;
  std::string text(const std::string& name) const;
  int choice(const std::string& name) const;
  bool on(const std::string& name) const { return choice(name) == 1; }
  /// The parameter evaluated as a number or a matrix; fails when it does not evaluate.
  Value number(const std::string& name) const;
  /// A numeric text: a literal, else a name of a mask parameter of the nearest masked subsystem
  /// around the block that has one, else a variable of the environment.
  std::optional<Value> evaluate(const std::string& text) const;
  /// The parameter read as a whole number.
  int integer(const std::string& name) const;
  /// The block's rate of its own as its "SampleTime" (or `name`) gives it (-1 or no such
  /// parameter: inherited; "inf": constant; a period, or [period offset]). Fails for a
  /// continuous or malformed rate.
  Rate rate(const std::string& name = "SampleTime") const;
  /// The data-type parameter `name`: "double", "single" or one of `inherited`. Fails for any
  /// other type, which the simulator does not compute.
  TypeSetting dataType(const std::string& name, std::initializer_list<InheritedForm> inherited) const;
  /// The signal name of the line that drives input `i`, or empty.
  std::string inputSignalName(int i) const;
};

/// The model of the block, or a SimulationError for a block or setting it does not compute.
std::unique_ptr<BlockModel> makeModel(const BuildContext& context);
/// The lookup-table models (n-D lookup, prelookup, interpolation); null for other types.
std::unique_ptr<BlockModel> makeLookupModel(const BuildContext& context);

/// The common width of values that are either that wide or scalars; fails otherwise.
std::size_t commonWidth(const Node& node, const std::vector<const Value*>& values);
/// Element `i` of a value, a scalar standing for every element.
inline double at(const Value& value, std::size_t i) {
  return value.width() == 1 ? value.data[0] : value.data[i];
}
/// A value of one dimension of elements that are already values of `type`.
Value vectorValue(std::vector<double> data, Numeric type = Numeric::Double);
/// `initial` in the type of `hint` and spread over its shape when it is a scalar, when there
/// is a hint.
Value shapedLike(const Value& initial, const Value* hint);

}  // namespace krharness::detail

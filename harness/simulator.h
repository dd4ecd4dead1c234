// A small simulator for tests: it steps a diagram, as edited or as compiled, over doubles and
// flat buses and gives the values of the root Outports step by step, so that a test can
// compare a diagram before and after a refactoring. It is written from what the blocks mean
// and knows nothing of the library's refactorings.
//
// Values are double or single; a single value is a double rounded to single precision, and a
// block computes in single where its types say so, rounding every step. Sources give the type
// of their "OutDataTypeStr" (a root Inport's "Inherit: auto" and a Constant's "Inherit: Inherit
// from 'Constant value'" are double). Sum, Product and Gain compute in single when all their
// inputs (and the gain) are single, and a Sum's accumulator and the output follow "Inherit via
// internal rule" or "Same as first input"; switches give their data inputs' type; delays,
// Merges and ports keep the type that reaches them, a delay's initial value held in it; a data
// store of type "single" or "double" holds its values in that type, one of "Inherit: auto"
// what is written. A Signal Specification converts nothing and refuses an input of another type.
// The lookup tables' types are described with their models. Any other type text is refused.
//
// Time is discrete. A block with a rate of its own ("SampleTime" a period, or [period offset])
// computes at its hits and holds its outputs between them (before its first hit it gives its
// initial outputs); "inf" is constant. A block whose "SampleTime" is -1, or that has none,
// inherits the fastest rate among its inputs (constant when they all are; two offsets of the
// fastest period are refused), and the base rate when it has no inputs or its inputs only
// inherit from each other. The base step is the fastest period of the diagram (1 when no block
// has a rate of its own); the simulator steps at it, takes one value of each root Inport per
// base step and gives one per base step. Every period and offset is a whole number of base
// steps. A delay counts its own steps and moves its state at its hits; data-store reads and
// writes read and write at theirs; an If or SwitchCase chooses at its hits and runs nothing
// between them. Nonvirtual subsystems with a rate of their own are refused.
//
// Each system (the root and every nonvirtual subsystem) runs its
// blocks so that a block follows the blocks that feed its direct-feedthrough inputs, ties in
// creation order; a nonvirtual subsystem runs as one unit at its place in that order, virtual
// subsystems and Goto/From pairs only route. An If or SwitchCase runs its action subsystems
// as part of its own step: when it has chosen an output, every action subsystem that output
// drives (directly, through virtual subsystems or through Goto/From pairs) runs at once, before
// any block after the If in the order; several on one output run in the order of what they
// read of each other, ties in creation order. The If, its subsystems and everything they read
// are one unit of the order, and the If must stand in the system around its subsystems. An
// enabled subsystem runs while its enable input is positive. A subsystem that does not run
// holds its Outports' values (or gives their initial values, as "OutputWhenDisabled" says).
// One whose Action Port says "reset" in "InitializeStates" (an Enable port: in
// "StatesWhenEnabling") starts its states again when it runs after a step in which it could
// have run and did not: the delays and the data stores whose memory lies in it, in nested
// systems too; held keeps them. A Merge gives the input that ran last in the step and holds its
// value when none ran. Data stores are read and written in execution order; a delay's state
// moves at the end of the step.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harness/values.h"
#include "harness/view.h"

class KRBlock;
class KRRootBD;

namespace krharness {

/// A diagram the simulator refuses or a step it cannot compute: an undriven input, an
/// algebraic loop, a block or setting it does not compute, values that do not fit a block.
/// The text starts with the full path of the block concerned.
class SimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The values of the root Inports by block name, one value per step.
using Stimulus = std::map<std::string, std::vector<double>>;

/// The values of the root Outports, step by step.
struct Trace {
  struct Series {
    std::string name;
    /// One value per step (its elements in column order; a bus flattened).
    std::vector<std::vector<double>> steps;
  };
  /// In the order of their port numbers.
  std::vector<Series> outports;

  /// The series of the Outport of that name; throws std::out_of_range when there is none.
  const Series& at(std::string_view name) const;
  /// One number per step of a scalar Outport; throws std::out_of_range when there is no such
  /// Outport or one of its values is not a scalar.
  std::vector<double> scalars(std::string_view name) const;
};

/// Empty when both traces have the same Outports and steps, with values that differ by no more
/// than `tolerance` (absolutely, or relatively for large values); otherwise a line that names
/// the first difference.
std::string compareTraces(const Trace& expected, const Trace& actual, double tolerance = 1e-9);
/// The trace as text, one line per step.
std::string toString(const Trace& trace);

namespace detail {
struct Elaboration;
}

/// One diagram made ready to run: every input resolved to the block output it reads and every
/// system's blocks put in order. It reads the diagram only while it is made.
class Simulator {
 public:
  /// Throws SimulationError for what it refuses (see above), naming the block;
  /// std::invalid_argument for a compiled view of a diagram that is not compiled.
  Simulator(KRRootBD* diagram, View view, Environment environment = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  /// Runs `steps` steps from the initial state. Every root Inport needs a value for each step
  /// in `inputs`. Throws SimulationError.
  Trace run(int steps, const Stimulus& inputs = {});
  /// The computing blocks in the order in which one step runs them, the blocks of a nonvirtual
  /// subsystem in its place; routing blocks (ports of subsystems, Goto, From, the data-store
  /// memory) are left out.
  std::vector<KRBlock*> executionOrder() const;

 private:
  std::unique_ptr<detail::Elaboration> elaboration_;
};

/// Builds a simulator for the diagram and runs it.
Trace simulate(KRRootBD* diagram, View view, int steps, const Stimulus& inputs = {},
               const Environment& environment = {});

}  // namespace krharness

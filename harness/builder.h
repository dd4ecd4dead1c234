// Diagrams for tests in a few readable lines: blocks by type with their parameters,
// subsystems of every kind, and lines written as "src/1 -> dst/2". Everything goes through the
// engine's testing interface, so the engine refuses what it refuses (std::invalid_argument).
//
//   Builder b("engine");
//   auto& top = b.root();
//   top.add("Inport", "speed");
//   top.add("Gain", "twice", {{"Gain", "2"}});
//   top.add("Outport", "out");
//   top.connect({"speed -> twice", "twice -> out"});
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/values.h"
#include "testing/engine.h"

class KRBlock;
class KRCompBD;
class KRRootBD;
class krGraph;

namespace krharness {

using Params = krhost::testing::Params;
using SubsystemKind = krhost::testing::SubsystemKind;

/// One system of a diagram (its root or a subsystem's graph) to add blocks and lines to. It is a
/// light handle: copies name the same system.
class SystemBuilder {
 public:
  explicit SystemBuilder(krGraph* graph);

  krGraph* graph() const { return graph_; }
  /// The subsystem block whose graph this is; null for the root.
  KRBlock* owner() const;

  /// Adds a block by type name ("Gain"), library path or type number and returns it. A port block
  /// in a subsystem takes the next port number.
  KRBlock* add(const std::string& type, const std::string& name, const Params& params = {});
  /// Adds an empty subsystem of the kind (an action or enabled one with its control port block)
  /// and returns the builder of its graph.
  SystemBuilder subsystem(const std::string& name, SubsystemKind kind = SubsystemKind::Virtual);
  /// Makes this subsystem a library link to `libraryPath`; returns this builder.
  SystemBuilder& link(const std::string& libraryPath);
  /// Gives this subsystem a mask with these parameters; returns this builder.
  SystemBuilder& mask(const Params& maskParams);

  /// Adds lines, each "src/1 -> dst/2": 1-based port numbers, a missing number meaning 1, and
  /// several destinations after one arrow separated by commas ("u -> a/1, b/2"). Port words such
  /// as "if/Ifaction" work as the engine reads them. Returns this builder.
  SystemBuilder& connect(std::string_view line);
  SystemBuilder& connect(std::initializer_list<std::string_view> lines);

  /// The block of this system with that name; throws std::invalid_argument when there is none.
  KRBlock* operator[](const std::string& name) const;

 private:
  krGraph* graph_;
};

/// A new diagram with the variables and bus types defined for it. The diagram stays open after
/// the builder is gone, until it is closed or the host is reset.
class Builder {
 public:
  /// Throws std::invalid_argument when a diagram of that name is open.
  explicit Builder(const std::string& name);

  KRRootBD* diagram() const { return diagram_; }
  SystemBuilder& root() { return root_; }

  /// Defines a workspace variable of the diagram (a numeric text); the simulator reads it through
  /// `environment()`.
  Builder& variable(const std::string& name, const std::string& value);
  /// Defines a bus type in the base workspace, as (element, type text) pairs.
  Builder& busType(const std::string& name, const std::vector<std::pair<std::string, std::string>>& elements);
  /// What the simulator needs of those definitions.
  const Environment& environment() const { return environment_; }

  /// Compiles the diagram (its events included) and returns the compiled diagram.
  KRCompBD* compile();
  /// The block at a path below the diagram ("sub/gain"; "//" is a "/" in a name), or throws
  /// std::invalid_argument.
  KRBlock* block(const std::string& path) const;

 private:
  KRRootBD* diagram_;
  SystemBuilder root_;
  Environment environment_;
};

/// Adds the atomic subsystem "ctrl" with input "m" and output "cmd": an If sends m to "high"
/// (twice m, and one more count in the data store "count") when m > 5, else to "low" (minus
/// m), and a Merge joins the two branches. The store's memory is the caller's.
SystemBuilder addCountingSwitch(SystemBuilder& parent);

}  // namespace krharness

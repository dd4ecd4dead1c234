// The seeded generator of lookup-table diagrams, and the breakpoint searches that a correct
// refactoring leaves in each output form.
//
// How the expectation is worked out. Every data input of a table that may take part is given
// the key under which the refactoring files it: its source, the nearest atomic subsystem on the
// way to it, its breakpoint setting and the settings that must match; flat and other tables
// fall apart. Inputs of one key share one search, so a key of T inputs saves T - 1 searches.
// The engine form sees one system level at a time, so its source is the port that drives the
// input there. The command-text form climbs through the inputs and outputs of subsystems that
// run every step, so its source is the most upstream of those ports; its
// group is left alone when it shares breakpoints from a port and its reference table lies in
// another system than the common source, which the new block could not be wired from.
#include "tests/lut/lut_generator.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/engine.h"
#include "testing/engine.h"

namespace lut_test {
namespace {

using krharness::Params;
using krharness::SubsystemKind;
using krharness::SystemBuilder;

constexpr int kSteps = 12;
constexpr double kInputLimit = 7.0;
constexpr int kRoot = 0;
const std::vector<std::string> kInterpNames = {"Flat", "Linear point-slope", "Nearest", "Linear Lagrange",
                                               "Above"};
/// Endings that make a name awkward in paths and command text: a line break (which would end
/// a line of command text), quotes (one that would end an operand and run the rest as code), a
/// "/" inside the name or at its end, blanks. The first three names of every diagram take the
/// first three, so that each diagram holds all of them.
const std::vector<std::string> kAwkwardEndings = {"\nz",   " q'", "/x",  "x'); delete_block('m",
                                                  " a  b", "/",   "\r\n"};

/// Dialog tables of a table that takes its table from a port. None has the sizes of a table
/// that the generator makes, which has 1 to 5 values along each of its first two dimensions.
const std::vector<std::string> kUnusedDialogTables = {"[0 1 2 3 4 5 6 7]", "[1; 2; 3; 4; 5; 6]",
                                                      "[1 2 3 4 5 6 7; 1 2 3 4 5 6 7]"};

/// Draws from the standard 32-bit Mersenne twister, whose outputs are the same everywhere.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  /// From `lo` to `hi`, both included.
  int uniform(int lo, int hi) {
    return lo + static_cast<int>(engine_() % static_cast<std::uint32_t>(hi - lo + 1));
  }
  bool chance(double p) { return static_cast<double>(engine_() % 1000U) < p * 1000.0; }
  /// A multiple of 0.5 from `lo` to `hi`.
  double halves(double lo, double hi) { return lo + 0.5 * uniform(0, static_cast<int>((hi - lo) * 2)); }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(uniform(0, static_cast<int>(items.size()) - 1))];
  }

 private:
  std::mt19937 engine_;
};

std::string numbers(const std::vector<double>& values, const char* separator = " ") {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += fmt::format("{}{}", i == 0 ? "" : separator, values[i]);
  return text + "]";
}

/// Breakpoints of one dimension; `even` when they are `first` + i * `spacing`.
struct Breakpoints {
  std::vector<double> values;
  bool even = false;
  double first = 0;
  double spacing = 1;
};

Breakpoints evenBreakpoints(double first, double spacing, int count) {
  Breakpoints bp{{}, true, first, spacing};
  for (int i = 0; i < count; ++i)
    bp.values.push_back(first + spacing * i);
  return bp;
}

/// A place where a signal can be seen as the refactoring sees it.
struct PortId {
  int system = kRoot;
  std::string id;
};

/// A signal as it can be read inside one system: the output that carries it there.
struct Signal {
  int system = kRoot;
  KRBlock* block = nullptr;
  int port = 0;
  /// The port that drives a block fed by this signal, as the engine form's context sees it.
  std::string id;
  /// The ports that the command-text form's search passes, most upstream first.
  std::vector<PortId> textPath;
  /// The nearest atomic subsystem that the search passes, or -1.
  int textAtomic = -1;
  /// The driver that a breakpoint port sees through virtual subsystems.
  std::string throughVirtual;
};

struct System {
  explicit System(SystemBuilder b, int up = -1, KRBlock* owner = nullptr,
                  SubsystemKind k = SubsystemKind::Virtual, int d = 0)
      : builder(b), parent(up), block(owner), kind(k), depth(d) {}

  SystemBuilder builder;
  int parent = -1;
  KRBlock* block = nullptr;
  SubsystemKind kind = SubsystemKind::Virtual;
  int depth = 0;
  int inputs = 0;
  int outputs = 0;
  bool atomic() const { return parent >= 0 && kind != SubsystemKind::Virtual; }
  bool conditional() const { return kind == SubsystemKind::Enabled; }
};

/// Ways in which a table is kept from sharing the search of its cluster.
enum class Decoy {
  None,
  OtherBreakpoints,
  OtherBreakpointSource,
  OtherLimits,
  Masked,
  Unsupported,
  OtherRate,
  OwnRate,
  OtherTypes,
  Excluded
};

const char* decoyName(Decoy decoy) {
  switch (decoy) {
    case Decoy::None:
      return "";
    case Decoy::OtherBreakpoints:
      return " [other breakpoints]";
    case Decoy::OtherBreakpointSource:
      return " [other breakpoint source]";
    case Decoy::OtherLimits:
      return " [other breakpoint limits]";
    case Decoy::Masked:
      return " [masked]";
    case Decoy::Unsupported:
      return " [unsupported]";
    case Decoy::OtherRate:
      return " [other rate]";
    case Decoy::OwnRate:
      return " [a rate of its own]";
    case Decoy::OtherTypes:
      return " [other breakpoint or fraction type]";
    case Decoy::Excluded:
      return " [excluded from the text form]";
  }
  return "";
}

/// What a cluster's tables share.
struct Cluster {
  int home = kRoot;
  Signal source;
  /// The same signal through another port of a subsystem boundary it crosses; members take
  /// either.
  std::optional<Signal> alternative;
  Breakpoints breakpoints;
  int extrap = 0;
  /// The breakpoints come from this Constant's output, or from a workspace variable.
  std::optional<Signal> bpPort;
  std::string variable;
  /// Limits and type of the shared dimension, set so that an existing PreLookup may join.
  bool prelookupCompatible = false;
  /// The breakpoint and fraction data types of its members ("" leaves the table's default).
  std::string bpType;
  std::string fractionType;
};

struct TableSpec {
  int n = 1;
  int sharedDim = 0;
  /// A second dimension fed by the cluster's source with its breakpoints, or -1.
  int secondShared = -1;
  int interp = 1;
  bool evenSpec = false;
  bool tablePort = false;
  bool row = true;
  Decoy decoy = Decoy::None;
};

/// One data input of a table, with the keys under which each form files it.
struct InputRecord {
  int table = 0;
  Signal signal;
  std::string engineKey;
  std::string textKey;
  bool bpPort = false;
  bool engineCandidate = true;
  bool textCandidate = true;
};

struct TableRecord {
  std::string name;
  int system = kRoot;
};

/// How one dimension of a table is fed and what decides its sharing.
struct Dimension {
  Signal input;
  Breakpoints bp;
  std::string variable;
  std::optional<Signal> bpPort;
  std::string limits;
  std::string bpType;
};

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {
    result_.seed = seed;
    result_.steps = kSteps;
    result_.builder = std::make_unique<krharness::Builder>(fmt::format("lut_{}", seed));
    systems_.emplace_back(result_.builder->root());
  }

  LutCase run() {
    for (int i = 1; i <= 3; ++i)
      inputs_.push_back(localSignal(kRoot, root().add("Inport", fmt::format("u{}", i))));
    makeSubsystems();
    const int clusters = random_.uniform(1, 3);
    for (int c = 0; c < clusters; ++c)
      makeCluster();
    connectEnables();
    makeStimulus();
    result_.engineSearchesAfter = result_.searchesBefore - saving(true);
    result_.textSearchesAfter = result_.searchesBefore - saving(false);
    return std::move(result_);
  }

 private:
  System& sys(int system) { return systems_[static_cast<std::size_t>(system)]; }
  const System& sys(int system) const { return systems_[static_cast<std::size_t>(system)]; }
  SystemBuilder& root() { return sys(kRoot).builder; }
  void describe(const std::string& line) { result_.description += line + "\n"; }

  /// A new name of the model: a stem and a counter, now and then with an awkward ending.
  std::string name(const char* stem) {
    std::string text = fmt::format("{}{}", stem, ++names_);
    if (names_ <= 3) {
      text += kAwkwardEndings[static_cast<std::size_t>(names_ - 1)];
    } else if (random_.chance(0.12)) {
      text += random_.pick(kAwkwardEndings);
    }
    // A name may begin with "/" as well.
    if (random_.chance(0.05)) text = "/" + text;
    return text;
  }

  std::string pathOf(int system) const {
    std::string path;
    for (int s = system; s != kRoot; s = sys(s).parent)
      path = "/" + krsvToStdString(sys(s).block->getName()) + path;
    return fmt::format("lut_{}{}", result_.seed, path);
  }

  /// Output `port` of `block` in `system`: where every search stops.
  Signal localSignal(int system, KRBlock* block, int port = 0) {
    const std::string id = fmt::format("{}:{}/{}", system, krsvToStdString(block->getName()), port);
    return Signal{system, block, port, id, {PortId{system, id}}, -1, id};
  }

  void wire(const Signal& signal, KRBlock* destination, int input) {
    krhost::testing::addLine(sys(signal.system).builder.graph(), signal.block, signal.port, destination,
                             input);
  }

  // ---- The hierarchy ----

  void makeSubsystems() {
    const int count = random_.pick(std::vector<int>{0, 1, 2, 2, 3, 3, 4});
    const std::vector<SubsystemKind> kinds = {SubsystemKind::Virtual, SubsystemKind::Atomic,
                                              SubsystemKind::Enabled};
    for (int i = 0; i < count; ++i) {
      std::vector<int> parents;
      for (std::size_t s = 0; s < systems_.size(); ++s)
        if (systems_[s].depth < 3) parents.push_back(static_cast<int>(s));
      const int parent = random_.pick(parents);
      const SubsystemKind kind = random_.pick(kinds);
      SystemBuilder inner = sys(parent).builder.subsystem(name("S"), kind);
      systems_.emplace_back(inner, parent, inner.owner(), kind, sys(parent).depth + 1);
      const char* kindName = kind == SubsystemKind::Virtual  ? "virtual"
                             : kind == SubsystemKind::Atomic ? "atomic"
                                                             : "enabled";
      describe(fmt::format("subsystem {} ({})", pathOf(static_cast<int>(systems_.size()) - 1), kindName));
    }
  }

  std::vector<int> childrenOf(int system, bool virtualOnly) const {
    std::vector<int> children;
    for (std::size_t s = 1; s < systems_.size(); ++s)
      if (systems_[s].parent == system && (!virtualOnly || systems_[s].kind == SubsystemKind::Virtual))
        children.push_back(static_cast<int>(s));
    return children;
  }

  bool isBelow(int system, int ancestor) const {
    for (int s = system; s >= 0; s = sys(s).parent)
      if (s == ancestor) return true;
    return false;
  }

  /// Carries `signal` into `target` through new port blocks, reusing those made before.
  Signal route(const Signal& signal, int target) {
    if (signal.system == target) return signal;
    const auto key = std::make_pair(signal.id, target);
    if (const auto found = routes_.find(key); found != routes_.end()) return found->second;
    Signal next;
    if (isBelow(target, signal.system)) {
      int child = target;
      while (sys(child).parent != signal.system)
        child = sys(child).parent;
      next = down(signal, child);
    } else {
      next = up(signal);
    }
    Signal routed = route(next, target);
    routes_.emplace(key, routed);
    return routed;
  }

  Signal down(const Signal& signal, int child) {
    System& sub = sys(child);
    KRBlock* port = sub.builder.add("Inport", name("i"));
    wire(signal, sub.block, sub.inputs++);
    Signal next = localSignal(child, port);
    // The text form's search climbs out of the inputs of subsystems that run every step. It
    // stops at those of a conditional subsystem, whose inputs may be latched.
    if (!sub.conditional()) {
      next.textPath = signal.textPath;
      next.textPath.push_back(PortId{child, next.id});
    }
    next.textAtomic = sub.atomic() ? child : signal.textAtomic;
    next.throughVirtual = sub.atomic() ? next.id : signal.throughVirtual;
    return next;
  }

  Signal up(const Signal& signal) {
    const int child = signal.system;
    System& sub = sys(child);
    Params params;
    if (sub.conditional()) {
      params = {{"OutputWhenDisabled", random_.chance(0.6) ? "reset" : "held"},
                {"InitialOutput", random_.chance(0.5) ? "0" : "-6"}};
    }
    KRBlock* port = sub.builder.add("Outport", name("o"), params);
    wire(signal, port, 0);
    Signal next = localSignal(sub.parent, sub.block, sub.outputs++);
    if (!sub.conditional()) {
      // The search climbs into a subsystem that runs every step; a conditional one keeps a
      // shared search from moving under its condition.
      next.textPath = signal.textPath;
      next.textPath.push_back(PortId{sub.parent, next.id});
    }
    next.textAtomic = sub.atomic() ? child : signal.textAtomic;
    next.throughVirtual = sub.atomic() ? next.id : signal.throughVirtual;
    return next;
  }

  Signal anyInput() { return inputs_[static_cast<std::size_t>(random_.uniform(0, 2))]; }

  /// A Gain of a root input in `system`.
  Signal gainIn(int system) {
    KRBlock* gain = sys(system).builder.add(
        "Gain", name("g"), {{"Gain", random_.pick(std::vector<std::string>{"0.5", "1.5", "-1"})}});
    wire(route(anyInput(), system), gain, 0);
    return localSignal(system, gain);
  }

  void toRootOutport(const Signal& signal) {
    KRBlock* y = root().add("Outport", fmt::format("y{}", ++names_));
    wire(route(signal, kRoot), y, 0);
  }

  // ---- Clusters ----

  Breakpoints randomBreakpoints(int count) {
    if (count == 1) return evenBreakpoints(random_.halves(-2, 2), 1, 1);
    if (random_.chance(0.6))
      return evenBreakpoints(random_.halves(-4, 1), random_.pick(std::vector<double>{0.5, 1, 1.5, 2}), count);
    Breakpoints bp;
    double x = random_.halves(-4, 0);
    for (int i = 0; i < count; ++i) {
      bp.values.push_back(x);
      x += random_.pick(std::vector<double>{0.5, 1, 1.5, 3});
    }
    return bp;
  }

  /// The source of a cluster in `home`; a signal from a child subsystem may leave it through a
  /// second output as well, and one from outside may enter through a second input, given in
  /// `alternative`.
  Signal clusterSource(int home, std::optional<Signal>& alternative) {
    std::vector<int> kinds = {0, 0, 1};
    if (!tablesIn_[home].empty()) kinds.push_back(2);
    const std::vector<int> children = childrenOf(home, false);
    if (!children.empty()) kinds.insert(kinds.end(), {3, 3});
    if (home != kRoot) kinds.push_back(4);
    switch (random_.pick(kinds)) {
      case 1:
        return gainIn(home);
      case 2:
        return random_.pick(tablesIn_[home]);
      case 3: {
        const Signal inner = gainIn(random_.pick(children));
        if (random_.chance(0.5)) alternative = up(inner);
        return route(inner, home);
      }
      case 4:
        return route(gainIn(sys(home).parent), home);
      default: {
        const Signal input = anyInput();
        // The same signal may enter the home through a second input port.
        if (home != kRoot && random_.chance(0.3)) alternative = down(route(input, sys(home).parent), home);
        return route(input, home);
      }
    }
  }

  void makeCluster() {
    Cluster cluster;
    std::vector<int> homes;
    for (std::size_t s = 0; s < systems_.size(); ++s)
      homes.push_back(static_cast<int>(s));
    cluster.home = random_.pick(homes);
    cluster.source = clusterSource(cluster.home, cluster.alternative);
    cluster.breakpoints = randomBreakpoints(random_.chance(0.1) ? 1 : random_.uniform(2, 5));
    cluster.extrap = random_.chance(0.5) ? 1 : 0;
    const std::vector<int> virtualChildren = childrenOf(cluster.home, true);
    const int choice = random_.uniform(0, 9);
    if (choice < 3) {
      // The breakpoints' Constant sits beside the tables or in a virtual subsystem beside them.
      const int place =
          !virtualChildren.empty() && random_.chance(0.3) ? random_.pick(virtualChildren) : cluster.home;
      KRBlock* constant =
          sys(place).builder.add("Constant", name("bp"), {{"Value", numbers(cluster.breakpoints.values)}});
      cluster.bpPort = route(localSignal(place, constant), cluster.home);
    } else if (choice < 5) {
      cluster.variable = fmt::format("bpv{}", ++names_);
      result_.builder->variable(cluster.variable, numbers(cluster.breakpoints.values));
    }
    cluster.prelookupCompatible = !cluster.bpPort && random_.chance(0.4);
    if (!cluster.prelookupCompatible)
      cluster.bpType = random_.pick(std::vector<std::string>{"", "", "double", "single"});
    cluster.fractionType = random_.pick(std::vector<std::string>{"", "", "single", "double"});
    describe(fmt::format("cluster in {} from {}{}: breakpoints {}{}{}, extrapolation {}, types '{}' '{}'",
                         pathOf(cluster.home), cluster.source.id,
                         cluster.alternative ? " and " + cluster.alternative->id : "",
                         numbers(cluster.breakpoints.values), cluster.bpPort ? " from a port" : "",
                         cluster.variable.empty() ? "" : " in " + cluster.variable, cluster.extrap,
                         cluster.bpType, cluster.fractionType));

    // Members may also sit in virtual subsystems below the home, which only the text form's
    // search joins to the home's members.
    std::vector<int> places = {cluster.home, cluster.home};
    places.insert(places.end(), virtualChildren.begin(), virtualChildren.end());

    const int members = random_.uniform(2, 4);
    for (int m = 0; m < members; ++m)
      addTable(cluster, random_.pick(places), memberSpec(cluster, Decoy::None));
    const std::vector<Decoy> decoys = {Decoy::OtherBreakpoints, Decoy::OtherBreakpointSource,
                                       Decoy::OtherLimits,      Decoy::Masked,
                                       Decoy::Unsupported,      Decoy::OtherRate,
                                       Decoy::OwnRate,          Decoy::OtherTypes,
                                       Decoy::Excluded};
    const int decoyCount = random_.uniform(0, 2);
    for (int d = 0; d < decoyCount; ++d)
      addTable(cluster, random_.pick(places), memberSpec(cluster, random_.pick(decoys)));
    if (cluster.prelookupCompatible) addPrelookup(cluster, random_.pick(places));
    clusters_.push_back(cluster);
  }

  TableSpec memberSpec(const Cluster& cluster, Decoy decoy) {
    TableSpec spec;
    spec.n = random_.pick(std::vector<int>{1, 1, 2, 2, 3, 4});
    if (decoy == Decoy::OtherRate && spec.n == 1) spec.n = 2;
    spec.sharedDim = random_.uniform(0, std::min(spec.n, 2) - 1);
    if (spec.n >= 2 && decoy == Decoy::None && !cluster.bpPort && random_.chance(0.15))
      spec.secondShared = 1 - spec.sharedDim;
    spec.interp = random_.pick(std::vector<int>{0, 1, 1, 2, 3, 4});
    spec.evenSpec = cluster.breakpoints.even && random_.chance(0.5);
    spec.tablePort = random_.chance(0.25);
    spec.row = random_.chance(0.5);
    spec.decoy = decoy;
    return spec;
  }

  /// How dimension `d` of a new table in `system` is fed: by the cluster, by an earlier cluster
  /// that the table joins, or by a signal of its own.
  Dimension dimensionOf(const Cluster& cluster, const TableSpec& spec, int system, int d) {
    Dimension dim;
    if (d == spec.sharedDim || d == spec.secondShared) {
      const bool alternative = cluster.alternative && random_.chance(0.5);
      dim.input = route(alternative ? *cluster.alternative : cluster.source, system);
      dim.bp = cluster.breakpoints;
      dim.variable = cluster.variable;
      dim.bpPort = cluster.bpPort;
      dim.bpType = cluster.bpType;
      if (cluster.prelookupCompatible) dim.limits = "double";
      switch (spec.decoy) {
        case Decoy::OtherBreakpoints:
          for (double& v : dim.bp.values)
            v += 0.5;
          dim.bp.first += 0.5;
          dim.variable.clear();
          dim.bpPort.reset();
          break;
        case Decoy::OtherBreakpointSource:
          dim.bpPort = localSignal(
              system, sys(system).builder.add("Constant", name("bp"), {{"Value", numbers(dim.bp.values)}}));
          break;
        case Decoy::OtherLimits:
          dim.limits = "max";
          break;
        case Decoy::OtherTypes:
          if (!dim.bpPort && dim.limits.empty()) dim.bpType = dim.bpType == "single" ? "double" : "single";
          break;
        default:
          break;
      }
      return dim;
    }
    if (d >= 2) {
      dim.bp = randomBreakpoints(1);
    } else {
      // The first dimension may have a single point.
      dim.bp = randomBreakpoints(random_.uniform(d == 0 ? 1 : 2, 4));
      if (spec.evenSpec && !dim.bp.even)
        dim.bp = evenBreakpoints(dim.bp.values.front(), 1, static_cast<int>(dim.bp.values.size()));
    }
    if (spec.decoy == Decoy::OtherRate) {
      dim.input = gainIn(system);
      krhost::testing::setParam(dim.input.block, "SampleTime", "2");
      return dim;
    }
    // Join an earlier cluster of this system with this dimension: the table then belongs to two
    // groups. Only a source that the system already sees: carrying another one in could close a
    // loop through a subsystem.
    std::vector<const Cluster*> joinable;
    for (const Cluster& other : clusters_)
      if (other.home == system && !other.bpPort && (other.breakpoints.even || !spec.evenSpec))
        joinable.push_back(&other);
    const int way = random_.uniform(0, 9);
    if (way < 2 && d < 2 && !joinable.empty()) {
      const Cluster& other = *random_.pick(joinable);
      dim.input = other.source;
      dim.bp = other.breakpoints;
      dim.variable = other.variable;
      dim.bpType = other.bpType;
      if (other.prelookupCompatible) dim.limits = "double";
    } else if (way < 4 && !tablesIn_[system].empty()) {
      dim.input = random_.pick(tablesIn_[system]);
    } else if (way < 7) {
      dim.input = route(anyInput(), system);
    } else {
      dim.input = gainIn(system);
    }
    return dim;
  }

  /// Adds a table of `cluster` in `system` and files its inputs.
  void addTable(const Cluster& cluster, int system, const TableSpec& spec) {
    System& place = sys(system);
    const std::string tableName = name("t");
    Params params = {{"NumberOfTableDimensions", std::to_string(spec.n)},
                     {"BreakpointsSpecification", spec.evenSpec ? "Even spacing" : "Explicit values"},
                     {"InterpMethod", kInterpNames[static_cast<std::size_t>(spec.interp)]},
                     {"ExtrapMethod", cluster.extrap == 1 ? "Linear" : "Clip"}};

    std::vector<Dimension> dims;
    std::vector<std::string> bpKeys;  // what, besides a port, decides the sharing of a dimension
    for (int d = 0; d < spec.n; ++d) {
      Dimension dim = dimensionOf(cluster, spec, system, d);
      const std::string prefix = fmt::format("BreakpointsForDimension{}", d + 1);
      std::string bpKey;
      if (spec.evenSpec) {
        params.emplace_back(prefix + "FirstPoint", fmt::format("{}", dim.bp.first));
        params.emplace_back(prefix + "Spacing", fmt::format("{}", dim.bp.spacing));
        // The explicit text is not used under even spacing; a variable name left there must
        // not decide.
        if (!dim.variable.empty()) params.emplace_back(prefix, dim.variable);
        bpKey = "values " + numbers(dim.bp.values);
      } else if (!dim.variable.empty()) {
        params.emplace_back(prefix, dim.variable);
        bpKey = "variable " + dim.variable;
      } else {
        params.emplace_back(prefix, numbers(dim.bp.values));
        bpKey = "values " + numbers(dim.bp.values);
      }
      if (dim.limits == "double") {
        params.emplace_back(prefix + "DataTypeStr", "double");
        params.emplace_back(prefix + "Min", "");
        params.emplace_back(prefix + "Max", "");
        // Blank limits say "no limit" as the dialog's default "[]" does, so this setting is the
        // plain "double" type of another table.
        bpKey += " type double";
      } else if (dim.limits == "max") {
        params.emplace_back(prefix + "Max", "[100]");
        bpKey += " max 100";
      }
      if (!dim.bpType.empty() && dim.limits != "double") {
        params.emplace_back(prefix + "DataTypeStr", dim.bpType);
        bpKey += " type " + dim.bpType;
      }
      if (dim.bpPort) params.emplace_back(prefix + "Source", "Input port");
      bpKeys.push_back(bpKey);
      dims.push_back(dim);
    }

    // Table data: sizes follow the breakpoints; a third and a fourth dimension have one point each.
    const std::size_t r = spec.n == 1 ? 1 : dims[0].bp.values.size();
    const std::size_t c = spec.n == 1 ? dims[0].bp.values.size() : dims[1].bp.values.size();
    std::string table = "[";
    for (std::size_t i = 0; i < r; ++i)
      for (std::size_t j = 0; j < c; ++j) {
        const char* separator = j == 0 ? (i == 0 ? "" : "; ") : (spec.n == 1 && !spec.row ? "; " : " ");
        table += fmt::format("{}{}", separator, random_.halves(-8, 8));
      }
    table += "]";
    if (spec.tablePort) {
      // The dialog's table is not used when the table comes from a port; it disagrees with the
      // port's in size, so that nothing may be read from it.
      params.emplace_back("Table", random_.pick(kUnusedDialogTables));
      params.emplace_back("TableSource", "Input port");
    } else {
      params.emplace_back("Table", table);
    }
    if (spec.decoy == Decoy::Unsupported) {
      if (random_.chance(0.5))
        params.emplace_back("OutDataTypeStr", "Inherit: Same as first input");
      else
        params.emplace_back("SupportTunableTableSize", "on");
    } else if (random_.chance(0.25)) {
      // Not part of the key; the new interpolation block must take it.
      params.emplace_back("OutDataTypeStr", "single");
    }
    // The fraction type is the table's own and decides for each of its inputs.
    std::string fractionType = cluster.fractionType;
    // Where the breakpoint type is not read or fixed, the decoy differs in its fraction type.
    const Dimension& shared = dims[static_cast<std::size_t>(spec.sharedDim)];
    if (spec.decoy == Decoy::OtherTypes && (shared.bpPort || !shared.limits.empty()))
      fractionType = fractionType == "single" ? "double" : "single";
    if (!fractionType.empty()) params.emplace_back("FractionDataTypeStr", fractionType);
    if (spec.decoy == Decoy::OwnRate) params.emplace_back("SampleTime", "2");
    // A table port's Constant whose column is read as a vector gives a table of two or more
    // dimensions no size for each, though the block reads it as the column it was: that table
    // is left alone. (A row read as a vector would not fit the breakpoints.)
    const bool vectorTable = spec.tablePort && spec.n >= 2 && r > 1 && c == 1 && random_.chance(0.5);
    KRBlock* block = place.builder.add("Lookup_n-D", tableName, params);
    if (spec.decoy == Decoy::Masked) krhost::testing::setMask(block, {{"gainOfMask", "1"}});
    if (spec.decoy == Decoy::Excluded) result_.excluded.insert(block->getHandle());

    const int tableIndex = static_cast<int>(tables_.size());
    tables_.push_back(TableRecord{tableName, system});
    const bool refused = spec.decoy == Decoy::Masked || spec.decoy == Decoy::Unsupported ||
                         spec.decoy == Decoy::OtherRate || spec.decoy == Decoy::OwnRate || vectorTable;
    // A flat table and one that takes the point above never need a search that extrapolates.
    const int effectiveExtrap = spec.interp == 0 || spec.interp == 4 ? 0 : cluster.extrap;
    const std::string settings =
        fmt::format("extrap {} flat {} fraction '{}'", effectiveExtrap, spec.interp == 0, fractionType);
    int next = spec.n;
    std::vector<std::pair<Signal, int>> bpInputs;
    for (int d = 0; d < spec.n; ++d) {
      const Dimension& dim = dims[static_cast<std::size_t>(d)];
      wire(dim.input, block, d);
      InputRecord record;
      record.table = tableIndex;
      record.signal = dim.input;
      if (dim.bpPort) {
        // A breakpoint port decides alone: values, type and limits are not read for it.
        const Signal routed = route(*dim.bpPort, system);
        record.engineKey = settings + " port " + routed.id;
        record.textKey = settings + " port " + routed.throughVirtual;
        record.bpPort = true;
        bpInputs.emplace_back(routed, d);
      } else {
        record.engineKey = settings + " " + bpKeys[static_cast<std::size_t>(d)];
        record.textKey = record.engineKey;
      }
      record.engineCandidate = !refused;
      record.textCandidate = !refused && spec.decoy != Decoy::Excluded;
      inputs_of_.push_back(record);
    }
    if (spec.tablePort) {
      KRBlock* constant = place.builder.add(
          "Constant", name("c"),
          {{"Value", table}, {"VectorParams1D", vectorTable || spec.n == 1 ? "on" : "off"}});
      krhost::testing::addLine(place.builder.graph(), constant, 0, block, next++);
    }
    for (const auto& [routed, d] : bpInputs)
      wire(routed, block, next++);

    result_.searchesBefore += spec.n;
    const Signal out = localSignal(system, block);
    // Later tables may read this one only when it runs at the rate of everything else, so that
    // their own inputs agree in rate.
    if (spec.decoy != Decoy::OwnRate && spec.decoy != Decoy::OtherRate) tablesIn_[system].push_back(out);
    toRootOutport(out);
    describe(fmt::format("  {}/{}: {}-D {}, {} shares dimension {}{}{}{}{}{}", pathOf(system), tableName,
                         spec.n, kInterpNames[static_cast<std::size_t>(spec.interp)],
                         spec.evenSpec ? "evenly spaced" : "explicit", spec.sharedDim + 1,
                         spec.secondShared >= 0 ? fmt::format(" and {}", spec.secondShared + 1) : "",
                         dims[static_cast<std::size_t>(spec.sharedDim)].bpPort ? ", breakpoint port" : "",
                         spec.tablePort ? (vectorTable ? ", table port of a vector" : ", table port") : "",
                         spec.n == 1 ? (spec.row ? ", row" : ", column") : "", decoyName(spec.decoy)));
  }

  /// A PreLookup with the cluster's breakpoints and the interpolation block it feeds; it may
  /// join a group but never saves a search.
  void addPrelookup(const Cluster& cluster, int system) {
    System& place = sys(system);
    const Breakpoints& bp = cluster.breakpoints;
    Params params = {{"BreakpointDataTypeStr", "double"},
                     {"ExtrapMethod", cluster.extrap == 1 ? "Linear" : "Clip"}};
    if (bp.even && random_.chance(0.5)) {
      params.insert(params.end(), {{"BreakpointsSpecification", "Even spacing"},
                                   {"BreakpointsNumPoints", std::to_string(bp.values.size())},
                                   {"BreakpointsFirstPoint", fmt::format("{}", bp.first)},
                                   {"BreakpointsSpacing", fmt::format("{}", bp.spacing)}});
    } else {
      params.emplace_back("BreakpointsData",
                          cluster.variable.empty() ? numbers(bp.values) : cluster.variable);
    }
    const std::string prelookupName = name("pl");
    KRBlock* prelookup = place.builder.add("PreLookup", prelookupName, params);
    std::vector<double> row;
    for (std::size_t i = 0; i < bp.values.size(); ++i)
      row.push_back(random_.halves(-8, 8));
    KRBlock* interp = place.builder.add("Interpolation_n-D", name("ip"),
                                        {{"NumberOfTableDimensions", "1"},
                                         {"Table", numbers(row)},
                                         {"ExtrapMethod", cluster.extrap == 1 ? "Linear" : "Clip"}});
    wire(route(cluster.source, system), prelookup, 0);
    krhost::testing::addLine(place.builder.graph(), prelookup, 0, interp, 0);
    krhost::testing::addLine(place.builder.graph(), prelookup, 1, interp, 1);
    ++result_.searchesBefore;
    toRootOutport(localSignal(system, interp));
    describe(fmt::format("  {}/{}: an existing PreLookup", pathOf(system), prelookupName));
  }

  void connectEnables() {
    for (std::size_t s = 1; s < systems_.size(); ++s) {
      if (!systems_[s].conditional()) continue;
      if (!enable_) enable_ = localSignal(kRoot, root().add("Inport", "en"));
      KRBlock* subsystem = systems_[s].block;
      // The enable input follows the data inputs.
      wire(route(*enable_, systems_[s].parent), subsystem, subsystem->getNumInputPorts() - 1);
    }
  }

  void makeStimulus() {
    for (int i = 1; i <= 3; ++i) {
      std::vector<double> values = {-kInputLimit, kInputLimit};
      while (values.size() < static_cast<std::size_t>(kSteps))
        values.push_back(random_.halves(-kInputLimit, kInputLimit));
      std::rotate(values.begin(), values.begin() + random_.uniform(0, kSteps - 1), values.end());
      result_.stimulus[fmt::format("u{}", i)] = values;
    }
    if (enable_) {
      std::vector<double> en;
      for (int k = 0; k < kSteps; ++k)
        en.push_back(random_.chance(0.6) ? 1.0 : 0.0);
      result_.stimulus["en"] = en;
    }
  }

  // ---- The expectation ----

  int saving(bool engine) const {
    // The compile-time driver runs only on systems that hold two or more tables.
    std::map<int, int> tablesPerSystem;
    for (const TableRecord& table : tables_)
      ++tablesPerSystem[table.system];
    std::map<std::string, std::vector<const InputRecord*>> groups;
    for (const InputRecord& record : inputs_of_) {
      if (!(engine ? record.engineCandidate : record.textCandidate)) continue;
      if (engine && tablesPerSystem[tables_[static_cast<std::size_t>(record.table)].system] < 2) continue;
      const std::string origin =
          engine ? record.signal.id
                 : fmt::format("{} atomic {}", record.signal.textPath.front().id, record.signal.textAtomic);
      groups[origin + " | " + (engine ? record.engineKey : record.textKey)].push_back(&record);
    }
    int saved = 0;
    for (const auto& [key, members] : groups) {
      if (members.size() < 2) continue;
      if (!engine && members.front()->bpPort && !referenceInCommonSystem(members)) continue;
      saved += static_cast<int>(members.size()) - 1;
    }
    return saved;
  }

  /// Whether the text form's reference table lies in the system of the group's common source.
  bool referenceInCommonSystem(const std::vector<const InputRecord*>& members) const {
    const auto& first = members.front()->signal.textPath;
    std::size_t common = first.size();
    for (const InputRecord* m : members) {
      const auto& path = m->signal.textPath;
      std::size_t k = 0;
      while (k < std::min(common, path.size()) && first[k].id == path[k].id)
        ++k;
      common = k;
    }
    const int commonSystem = first[common - 1].system;
    const InputRecord* reference = members.front();
    for (const InputRecord* m : members) {
      const std::size_t lm = m->signal.textPath.size();
      const std::size_t lr = reference->signal.textPath.size();
      if (lm < lr || (lm == lr && tables_[static_cast<std::size_t>(m->table)].name <
                                      tables_[static_cast<std::size_t>(reference->table)].name))
        reference = m;
    }
    return tables_[static_cast<std::size_t>(reference->table)].system == commonSystem;
  }

  Random random_;
  LutCase result_;
  std::vector<System> systems_;
  std::vector<Signal> inputs_;
  std::optional<Signal> enable_;
  std::map<std::pair<std::string, int>, Signal> routes_;
  std::map<int, std::vector<Signal>> tablesIn_;
  std::vector<Cluster> clusters_;
  std::vector<TableRecord> tables_;
  std::vector<InputRecord> inputs_of_;
  int names_ = 0;
};

}  // namespace

LutCase generateLutCase(std::uint32_t seed) {
  return Generator(seed).run();
}

}  // namespace lut_test

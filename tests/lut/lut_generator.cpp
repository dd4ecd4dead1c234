// The seeded generator of lookup-table diagrams, and the breakpoint searches that a correct
// refactoring leaves in each output form.
//
// How the expectation is worked out. Every data input of a table that may take part is given
// the key under which the refactoring files it: its source, the nearest atomic subsystem on the
// way to it, its breakpoint setting and the settings that must match; flat and other tables
// fall apart. Inputs of one key share one search, so a key of T inputs saves T - 1 searches.
// The engine form sees one system level at a time, so its source is the port that drives the
// input there. The command-text form climbs through subsystem inputs and through the outputs
// of subsystems that run every step, so its source is the most upstream of those ports; its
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
const std::vector<std::string> kInterpNames = {"Flat", "Linear point-slope", "Nearest"};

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

/// A signal as it can be read inside one system.
struct Signal {
  int system = kRoot;
  /// The line end in that system: "block" or "block/k".
  std::string end;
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
  explicit System(SystemBuilder b, int up = -1, std::string n = {}, SubsystemKind k = SubsystemKind::Virtual,
                  int d = 0)
      : builder(b), parent(up), name(std::move(n)), kind(k), depth(d) {}

  SystemBuilder builder;
  int parent = -1;
  std::string name;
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
    case Decoy::Excluded:
      return " [excluded from the text form]";
  }
  return "";
}

/// What a cluster's tables share.
struct Cluster {
  int home = kRoot;
  Signal source;
  /// The same signal through another output of the subsystem it comes from; members take
  /// either.
  std::optional<Signal> alternative;
  Breakpoints breakpoints;
  int extrap = 0;
  /// The breakpoints come from this Constant's output, or from a workspace variable.
  std::optional<Signal> bpPort;
  std::string variable;
  /// Limits and type of the shared dimension, set so that an existing PreLookup may join.
  bool prelookupCompatible = false;
};

struct TableSpec {
  int n = 1;
  int sharedDim = 0;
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

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {
    result_.seed = seed;
    result_.steps = kSteps;
    result_.builder = std::make_unique<krharness::Builder>(fmt::format("lut_{}", seed));
    systems_.emplace_back(result_.builder->root());
  }

  LutCase run() {
    for (int i = 1; i <= 3; ++i) {
      const std::string name = fmt::format("u{}", i);
      root().add("Inport", name);
      inputs_.push_back(localSignal(kRoot, name));
    }
    makeSubsystems();
    const int clusters = random_.uniform(1, 3);
    for (int c = 0; c < clusters; ++c)
      makeCluster();
    connectEnables();
    makeStimulus();
    result_.engineSearchesAfter = result_.searchesBefore - saving(true);
    result_.textSearchesAfter = result_.searchesBefore - saving(false);
    result_.afterCompile = [rates = otherRates_](KRCompBD*) {
      for (KRBlock* block : rates)
        krhost::testing::setCompiledOutputSampleTime(block, 0, KrSampleTime::KIND_DISCRETE, 2.0);
    };
    return std::move(result_);
  }

 private:
  SystemBuilder& root() { return systems_[kRoot].builder; }
  std::string fresh(const char* stem) { return fmt::format("{}{}", stem, ++names_); }
  void describe(const std::string& line) { result_.description += line + "\n"; }

  std::string pathOf(int system) const {
    std::string path;
    for (int s = system; s != kRoot; s = systems_[static_cast<std::size_t>(s)].parent)
      path = "/" + systems_[static_cast<std::size_t>(s)].name + path;
    return fmt::format("lut_{}{}", result_.seed, path);
  }

  /// The output of a block of `system`: where every search stops.
  Signal localSignal(int system, const std::string& end) {
    const std::string id = fmt::format("{}:{}", system, end);
    return Signal{system, end, id, {PortId{system, id}}, -1, id};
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
      const std::string name = fresh("S");
      System sub(systems_[static_cast<std::size_t>(parent)].builder.subsystem(name, kind), parent, name, kind,
                 systems_[static_cast<std::size_t>(parent)].depth + 1);
      systems_.push_back(sub);
      const char* kindName = kind == SubsystemKind::Virtual  ? "virtual"
                             : kind == SubsystemKind::Atomic ? "atomic"
                                                             : "enabled";
      describe(fmt::format("subsystem {} ({})", pathOf(static_cast<int>(systems_.size()) - 1), kindName));
    }
  }

  bool isBelow(int system, int ancestor) const {
    for (int s = system; s >= 0; s = systems_[static_cast<std::size_t>(s)].parent)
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
      while (systems_[static_cast<std::size_t>(child)].parent != signal.system)
        child = systems_[static_cast<std::size_t>(child)].parent;
      next = down(signal, child);
    } else {
      next = up(signal);
    }
    Signal routed = route(next, target);
    routes_.emplace(key, routed);
    return routed;
  }

  Signal down(const Signal& signal, int child) {
    System& sub = systems_[static_cast<std::size_t>(child)];
    const std::string port = fresh("i");
    sub.builder.add("Inport", port);
    ++sub.inputs;
    systems_[static_cast<std::size_t>(signal.system)].builder.connect(
        fmt::format("{} -> {}/{}", signal.end, sub.name, sub.inputs));
    Signal next = signal;
    next.system = child;
    next.end = port;
    next.id = fmt::format("{}:{}", child, port);
    // The text form's search climbs out of every subsystem input.
    next.textPath.push_back(PortId{child, next.id});
    if (sub.atomic()) next.textAtomic = child;
    if (sub.atomic()) next.throughVirtual = next.id;
    return next;
  }

  Signal up(const Signal& signal) {
    const int child = signal.system;
    System& sub = systems_[static_cast<std::size_t>(child)];
    const std::string port = fresh("o");
    Params params;
    if (sub.conditional()) {
      params = {{"OutputWhenDisabled", random_.chance(0.6) ? "reset" : "held"},
                {"InitialOutput", random_.chance(0.5) ? "0" : "-6"}};
    }
    sub.builder.add("Outport", port, params);
    ++sub.outputs;
    sub.builder.connect(fmt::format("{} -> {}", signal.end, port));
    Signal next = signal;
    next.system = sub.parent;
    next.end = fmt::format("{}/{}", sub.name, sub.outputs);
    next.id = fmt::format("{}:{}", sub.parent, next.end);
    const PortId output{sub.parent, next.id};
    if (sub.conditional()) {
      // The search must not carry a shared search into a subsystem that does not always run.
      next.textPath = {output};
    } else {
      next.textPath.push_back(output);
    }
    if (sub.atomic()) next.textAtomic = child;
    if (sub.atomic()) next.throughVirtual = next.id;
    return next;
  }

  Signal anyInput() { return inputs_[static_cast<std::size_t>(random_.uniform(0, 2))]; }

  /// A Gain of a root input in `system`.
  Signal gainIn(int system) {
    const std::string name = fresh("g");
    systems_[static_cast<std::size_t>(system)].builder.add(
        "Gain", name, {{"Gain", random_.pick(std::vector<std::string>{"0.5", "1.5", "-1"})}});
    const Signal in = route(anyInput(), system);
    systems_[static_cast<std::size_t>(system)].builder.connect(fmt::format("{} -> {}", in.end, name));
    return localSignal(system, name);
  }

  void toRootOutport(const Signal& signal) {
    const Signal out = route(signal, kRoot);
    const std::string name = fresh("y");
    root().add("Outport", name);
    root().connect(fmt::format("{} -> {}", out.end, name));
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
  /// second output as well, given in `alternative`.
  Signal clusterSource(int home, std::optional<Signal>& alternative) {
    std::vector<int> kinds = {0, 0, 1};
    if (!tablesIn_[home].empty()) kinds.push_back(2);
    std::vector<int> children;
    for (std::size_t s = 1; s < systems_.size(); ++s)
      if (systems_[s].parent == home) children.push_back(static_cast<int>(s));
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
        return route(gainIn(systems_[static_cast<std::size_t>(home)].parent), home);
      default:
        return route(anyInput(), home);
    }
  }

  void makeCluster() {
    Cluster cluster;
    std::vector<int> homes;
    for (std::size_t s = 0; s < systems_.size(); ++s)
      homes.push_back(static_cast<int>(s));
    cluster.home = random_.pick(homes);
    cluster.source = clusterSource(cluster.home, cluster.alternative);
    cluster.breakpoints = randomBreakpoints(random_.uniform(2, 5));
    cluster.extrap = random_.chance(0.5) ? 1 : 0;
    const int choice = random_.uniform(0, 9);
    if (choice < 3) {
      const std::string name = fresh("bp");
      systems_[static_cast<std::size_t>(cluster.home)].builder.add(
          "Constant", name, {{"Value", numbers(cluster.breakpoints.values)}});
      cluster.bpPort = localSignal(cluster.home, name);
    } else if (choice < 5) {
      cluster.variable = fresh("bpv");
      result_.builder->variable(cluster.variable, numbers(cluster.breakpoints.values));
    }
    cluster.prelookupCompatible = !cluster.bpPort && random_.chance(0.4);
    describe(fmt::format("cluster in {} from {}{}: breakpoints {}{}{}, extrapolation {}",
                         pathOf(cluster.home), cluster.source.id,
                         cluster.alternative ? " and " + cluster.alternative->id : "",
                         numbers(cluster.breakpoints.values), cluster.bpPort ? " from a port" : "",
                         cluster.variable.empty() ? "" : " in " + cluster.variable, cluster.extrap));

    // Members may also sit in virtual subsystems below the home, which only the text form's
    // search joins to the home's members.
    std::vector<int> places = {cluster.home, cluster.home};
    for (std::size_t s = 1; s < systems_.size(); ++s)
      if (systems_[s].parent == cluster.home && systems_[s].kind == SubsystemKind::Virtual)
        places.push_back(static_cast<int>(s));

    const int members = random_.uniform(2, 4);
    for (int m = 0; m < members; ++m)
      addTable(cluster, random_.pick(places), memberSpec(cluster, Decoy::None));
    const std::vector<Decoy> decoys = {Decoy::OtherBreakpoints, Decoy::OtherBreakpointSource,
                                       Decoy::OtherLimits,      Decoy::Masked,
                                       Decoy::Unsupported,      Decoy::OtherRate,
                                       Decoy::Excluded};
    const int decoyCount = random_.uniform(0, 2);
    for (int d = 0; d < decoyCount; ++d)
      addTable(cluster, random_.pick(places), memberSpec(cluster, random_.pick(decoys)));
    if (cluster.prelookupCompatible) addPrelookup(cluster, random_.pick(places));
  }

  TableSpec memberSpec(const Cluster& cluster, Decoy decoy) {
    TableSpec spec;
    spec.n = random_.pick(std::vector<int>{1, 1, 2, 2, 3});
    if (decoy == Decoy::OtherRate && spec.n == 1) spec.n = 2;
    spec.sharedDim = random_.uniform(0, std::min(spec.n, 2) - 1);
    spec.interp = random_.pick(std::vector<int>{0, 1, 1, 2});
    spec.evenSpec = cluster.breakpoints.even && random_.chance(0.5);
    spec.tablePort = random_.chance(0.25);
    spec.row = random_.chance(0.5);
    spec.decoy = decoy;
    return spec;
  }

  /// Adds a table of `cluster` in `system` and files its inputs.
  void addTable(const Cluster& cluster, int system, const TableSpec& spec) {
    System& sys = systems_[static_cast<std::size_t>(system)];
    const std::string name = fresh("t");
    Params params = {{"NumberOfTableDimensions", std::to_string(spec.n)},
                     {"BreakpointsSpecification", spec.evenSpec ? "Even spacing" : "Explicit values"},
                     {"InterpMethod", kInterpNames[static_cast<std::size_t>(spec.interp)]},
                     {"ExtrapMethod", cluster.extrap == 1 ? "Linear" : "Clip"}};

    std::vector<Breakpoints> bps;
    std::vector<std::string> bpKeys;  // what, besides a port, decides the sharing of a dimension
    for (int d = 0; d < spec.n; ++d) {
      const std::string dim = fmt::format("BreakpointsForDimension{}", d + 1);
      Breakpoints bp;
      if (d == spec.sharedDim) {
        bp = cluster.breakpoints;
        if (spec.decoy == Decoy::OtherBreakpoints) {
          for (double& v : bp.values)
            v += 0.5;
          bp.first += 0.5;
        }
      } else if (d == 2) {
        bp = randomBreakpoints(1);
      } else {
        bp = randomBreakpoints(random_.uniform(2, 4));
        if (spec.evenSpec && !bp.even)
          bp = evenBreakpoints(bp.values.front(), 1, static_cast<int>(bp.values.size()));
      }
      const bool shared = d == spec.sharedDim;
      const bool useVariable = shared && !cluster.variable.empty() && spec.decoy != Decoy::OtherBreakpoints;
      std::string bpKey;
      if (spec.evenSpec) {
        params.emplace_back(dim + "FirstPoint", fmt::format("{}", bp.first));
        params.emplace_back(dim + "Spacing", fmt::format("{}", bp.spacing));
        // The explicit text is not used under even spacing; a variable name left there must
        // not decide.
        if (useVariable) params.emplace_back(dim, cluster.variable);
        bpKey = "values " + numbers(bp.values);
      } else if (useVariable) {
        params.emplace_back(dim, cluster.variable);
        bpKey = "variable " + cluster.variable;
      } else {
        params.emplace_back(dim, numbers(bp.values));
        bpKey = "values " + numbers(bp.values);
      }
      if (shared && cluster.prelookupCompatible) {
        params.emplace_back(dim + "DataTypeStr", "double");
        params.emplace_back(dim + "Min", "");
        params.emplace_back(dim + "Max", "");
        bpKey += " double";
      }
      if (shared && spec.decoy == Decoy::OtherLimits) {
        params.emplace_back(dim + "Max", "[100]");
        bpKey += " max 100";
      }
      bps.push_back(bp);
      bpKeys.push_back(bpKey);
    }

    // Table data: sizes follow the breakpoints; a third dimension has one plane.
    std::vector<std::vector<double>> rows;
    const std::size_t r = spec.n == 1 ? 1 : bps[0].values.size();
    const std::size_t c = spec.n == 1 ? bps[0].values.size() : bps[1].values.size();
    for (std::size_t i = 0; i < r; ++i) {
      rows.emplace_back();
      for (std::size_t j = 0; j < c; ++j)
        rows.back().push_back(random_.halves(-8, 8));
    }
    std::string table;
    if (spec.n == 1) {
      table = numbers(rows[0], spec.row ? " " : "; ");
    } else {
      for (std::size_t i = 0; i < r; ++i)
        table += (i == 0 ? "[" : "; ") + numbers(rows[i]).substr(1, numbers(rows[i]).size() - 2);
      table += "]";
    }
    params.emplace_back("Table", table);
    if (spec.tablePort) params.emplace_back("TableSource", "Input port");

    // A breakpoint port for the shared dimension: the cluster's, or one of its own.
    std::optional<Signal> bpPort = cluster.bpPort;
    if (spec.decoy == Decoy::OtherBreakpoints) bpPort.reset();
    if (spec.decoy == Decoy::OtherBreakpointSource) {
      const std::string constant = fresh("bp");
      sys.builder.add("Constant", constant,
                      {{"Value", numbers(bps[static_cast<std::size_t>(spec.sharedDim)].values)}});
      bpPort = localSignal(system, constant);
    }
    if (bpPort)
      params.emplace_back(fmt::format("BreakpointsForDimension{}Source", spec.sharedDim + 1), "Input port");

    if (spec.decoy == Decoy::Unsupported) {
      if (random_.chance(0.5))
        params.emplace_back("OutDataTypeStr", "Inherit: Same as first input");
      else
        params.emplace_back("SupportTunableTableSize", "on");
    }
    KRBlock* block = sys.builder.add("Lookup_n-D", name, params);
    if (spec.decoy == Decoy::Masked) krhost::testing::setMask(block, {{"gainOfMask", "1"}});
    if (spec.decoy == Decoy::Excluded) result_.excluded.insert(block->getHandle());

    // Data inputs.
    const int tableIndex = static_cast<int>(tables_.size());
    tables_.push_back(TableRecord{name, system});
    const bool flat = spec.interp == 0;
    for (int d = 0; d < spec.n; ++d) {
      Signal in;
      if (d == spec.sharedDim) {
        in =
            route(cluster.alternative && random_.chance(0.5) ? *cluster.alternative : cluster.source, system);
      } else if (spec.decoy == Decoy::OtherRate) {
        in = gainIn(system);
        otherRates_.push_back(sys.builder[in.end]);
      } else {
        in = random_.chance(0.5) ? route(anyInput(), system) : gainIn(system);
      }
      sys.builder.connect(fmt::format("{} -> {}/{}", in.end, name, d + 1));
      InputRecord record;
      record.table = tableIndex;
      record.signal = in;
      const bool hasPort = d == spec.sharedDim && bpPort.has_value();
      const int effectiveExtrap = spec.interp == 0 ? 0 : cluster.extrap;
      const std::string settings = fmt::format("extrap {} flat {}", effectiveExtrap, flat);
      if (hasPort) {
        // A breakpoint port decides alone: values, type and limits are not read for it.
        const Signal routed = route(*bpPort, system);
        record.engineKey = settings + " port " + routed.id;
        record.textKey = settings + " port " + routed.throughVirtual;
        record.bpPort = true;
      } else {
        record.engineKey = settings + " " + bpKeys[static_cast<std::size_t>(d)];
        record.textKey = record.engineKey;
      }
      const bool refused =
          spec.decoy == Decoy::Masked || spec.decoy == Decoy::Unsupported || spec.decoy == Decoy::OtherRate;
      record.engineCandidate = !refused;
      record.textCandidate = !refused && spec.decoy != Decoy::Excluded;
      inputs_of_.push_back(record);
    }
    int next = spec.n;
    if (spec.tablePort) {
      const std::string constant = fresh("c");
      sys.builder.add("Constant", constant, {{"Value", table}});
      sys.builder.connect(fmt::format("{} -> {}/{}", constant, name, ++next));
    }
    if (bpPort) sys.builder.connect(fmt::format("{} -> {}/{}", route(*bpPort, system).end, name, ++next));

    result_.searchesBefore += spec.n;
    const Signal out = localSignal(system, name);
    tablesIn_[system].push_back(out);
    toRootOutport(out);
    describe(fmt::format("  {}/{}: {}-D {}, {} shares dimension {}{}{}{}{}", pathOf(system), name, spec.n,
                         kInterpNames[static_cast<std::size_t>(spec.interp)],
                         spec.evenSpec ? "evenly spaced" : "explicit", spec.sharedDim + 1,
                         bpPort ? ", breakpoint port" : "", spec.tablePort ? ", table port" : "",
                         spec.n == 1 ? (spec.row ? ", row" : ", column") : "", decoyName(spec.decoy)));
  }

  /// A PreLookup with the cluster's breakpoints and the interpolation block it feeds; it may
  /// join a group but never saves a search.
  void addPrelookup(const Cluster& cluster, int system) {
    System& sys = systems_[static_cast<std::size_t>(system)];
    const std::string name = fresh("pl");
    const Breakpoints& bp = cluster.breakpoints;
    Params params = {{"BreakpointDataTypeStr", "double"},
                     {"ExtrapMethod", cluster.extrap == 1 ? "Linear" : "Clip"}};
    if (bp.even && random_.chance(0.5)) {
      params.insert(params.end(), {{"BreakpointsSpecification", "Even spacing"},
                                   {"BreakpointsNumPoints", std::to_string(bp.values.size())},
                                   {"BreakpointsFirstPoint", fmt::format("{}", bp.first)},
                                   {"BreakpointsSpacing", fmt::format("{}", bp.spacing)}});
    } else {
      params.emplace_back("BreakpointsData", numbers(bp.values));
    }
    sys.builder.add("PreLookup", name, params);
    std::vector<double> row;
    for (std::size_t i = 0; i < bp.values.size(); ++i)
      row.push_back(random_.halves(-8, 8));
    const std::string interp = fresh("ip");
    sys.builder.add("Interpolation_n-D", interp,
                    {{"NumberOfTableDimensions", "1"},
                     {"Table", numbers(row)},
                     {"ExtrapMethod", cluster.extrap == 1 ? "Linear" : "Clip"}});
    sys.builder.connect({fmt::format("{} -> {}", route(cluster.source, system).end, name),
                         fmt::format("{}/1 -> {}/1", name, interp),
                         fmt::format("{}/2 -> {}/2", name, interp)});
    ++result_.searchesBefore;
    toRootOutport(localSignal(system, interp));
    describe(fmt::format("  {}/{}: an existing PreLookup", pathOf(system), name));
  }

  void connectEnables() {
    for (std::size_t s = 1; s < systems_.size(); ++s) {
      if (!systems_[s].conditional()) continue;
      if (!enable_) {
        root().add("Inport", "en");
        enable_ = localSignal(kRoot, "en");
      }
      const Signal en = route(*enable_, systems_[s].parent);
      systems_[static_cast<std::size_t>(systems_[s].parent)].builder.connect(
          fmt::format("{} -> {}/Enable", en.end, systems_[s].name));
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
    std::map<std::string, std::vector<const InputRecord*>> groups;
    for (const InputRecord& record : inputs_of_) {
      if (!(engine ? record.engineCandidate : record.textCandidate)) continue;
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
    std::size_t common = members.front()->signal.textPath.size();
    for (const InputRecord* m : members) {
      const auto& a = members.front()->signal.textPath;
      const auto& b = m->signal.textPath;
      std::size_t k = 0;
      while (k < std::min({common, a.size(), b.size()}) && a[k].id == b[k].id)
        ++k;
      common = k;
    }
    const int commonSystem = members.front()->signal.textPath[common - 1].system;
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
  std::vector<TableRecord> tables_;
  std::vector<InputRecord> inputs_of_;
  std::vector<KRBlock*> otherRates_;
  int names_ = 0;
};

}  // namespace

LutCase generateLutCase(std::uint32_t seed) {
  return Generator(seed).run();
}

}  // namespace lut_test

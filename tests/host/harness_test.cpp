// The harness on diagrams of the stand-in engine: a whole diagram simulated to values worked
// out by hand, in both views; block settings where a mistake is easy; the diagrams the
// simulator refuses; and the compiled view following what the engine-command visitor changed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/simulator.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

using krharness::Builder;
using krharness::Params;
using krharness::SimulationError;
using krharness::SubsystemKind;
using krharness::View;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class HarnessTest : public ::testing::Test {
 protected:
  void TearDown() override { krhost::testing::resetHost(); }
};

/// x and y look up a 2-D map; inside the atomic subsystem "ctrl" an If sends the map value to
/// "high" (twice the value, and one more count in the data store) or to "low" (minus the
/// value), and a Merge joins the two branches; the root reads the count back.
void buildPlant(Builder& b) {
  auto& top = b.root();
  top.add("Inport", "x");
  top.add("Inport", "y");
  // Rows follow the breakpoints of x, columns those of y: every entry is x + y.
  top.add("Lookup_n-D", "map",
          {{"NumberOfTableDimensions", "2"},
           {"BreakpointsForDimension1", "[0 1 2]"},
           {"BreakpointsForDimension2", "[0 10]"},
           {"Table", "[0 10; 1 11; 2 12]"},
           {"ExtrapMethod", "Clip"}});
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "count"}, {"InitialValue", "0"}});
  krharness::addCountingSwitch(top);
  top.add("DataStoreRead", "read", {{"DataStoreName", "count"}});
  top.add("Outport", "cmd");
  top.add("Outport", "count");
  top.connect({"x -> map/1", "y -> map/2", "map -> ctrl", "ctrl -> cmd", "read -> count"});
}

TEST_F(HarnessTest, SimulatesAWholeDiagramToHandWorkedValues) {
  Builder b("plant");
  buildPlant(b);
  const krharness::Stimulus inputs{{"x", {0.5, 2, 3, 1, 0.25}}, {"y", {1, 5, 10, 20, -4}}};
  // map = clip(x, 0, 2) + clip(y, 0, 10):  1.5   7   12   11   0.25
  // branch (map > 5):                      low  high high high low
  // cmd = 2*map (high) or -map (low):     -1.5  14   24   22  -0.25
  // count (+1 per high step; "read" runs after "ctrl", which it follows in creation order):
  //                                          0    1    2    3    3
  const std::vector<double> cmd{-1.5, 14, 24, 22, -0.25};
  const std::vector<double> count{0, 1, 2, 3, 3};

  const auto edited = krharness::simulate(b.diagram(), View::Edited, 5, inputs, b.environment());
  EXPECT_EQ(edited.scalars("cmd"), cmd);
  EXPECT_EQ(edited.scalars("count"), count);

  b.compile();
  const auto compiled = krharness::simulate(b.diagram(), View::Compiled, 5, inputs, b.environment());
  EXPECT_EQ(krharness::compareTraces(edited, compiled), "");
}

TEST_F(HarnessTest, ExecutionOrderRunsASubsystemAsOneUnitAfterWhatFeedsIt) {
  Builder b("plant");
  buildPlant(b);
  krharness::Simulator simulator(b.diagram(), View::Edited, b.environment());
  std::vector<std::string> names;
  for (KRBlock* block : simulator.executionOrder())
    names.push_back(krsvToStdString(block->getName()));
  EXPECT_THAT(names, ElementsAre("x", "y", "map", "if", "twice", "out", "old", "one", "next", "store",
                                 "negate", "out", "merge", "cmd", "read", "cmd", "count"));
}

/// One block between Inports u1, u2, ... of rate 1 and Outports y1, y2, ...
struct BlockCase {
  const char* what;
  const char* type;
  Params params;
  std::vector<std::vector<double>> inputs;
  std::vector<std::vector<double>> outputs;
};

TEST_F(HarnessTest, ComputesBlockSettingsWhereMistakesAreEasy) {
  const Params table1d = {{"NumberOfTableDimensions", "1"}, {"Table", "[0 10 40]"}};
  const Params lookup1d = {
      {"NumberOfTableDimensions", "1"}, {"BreakpointsForDimension1", "[0 1 2]"}, {"Table", "[0 10 40]"}};
  auto with = [](Params base, const Params& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  const std::vector<double> u = {-1, 0.5, 2, 3};
  auto toSingle = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  const double third = toSingle(1.0 / 3);
  const double tenth = toSingle(0.1);
  const double tenthOverThreeTenths = toSingle(tenth / toSingle(0.3));
  const std::vector<BlockCase> cases = {
      {"lookup clips at both ends",
       "Lookup_n-D",
       with(lookup1d, {{"ExtrapMethod", "Clip"}}),
       {u},
       {{0, 5, 40, 40}}},
      // Below: the first segment's slope 10 gives -10; above: the last one's slope 30 gives 70.
      {"lookup extrapolates at both ends",
       "Lookup_n-D",
       with(lookup1d, {{"ExtrapMethod", "Linear"}}),
       {u},
       {{-10, 5, 40, 70}}},
      {"a flat lookup clips although extrapolation is linear",
       "Lookup_n-D",
       with(lookup1d, {{"InterpMethod", "Flat"}, {"ExtrapMethod", "Linear"}}),
       {u},
       {{0, 0, 40, 40}}},
      {"a nearest lookup clips although extrapolation is linear",
       "Lookup_n-D",
       with(lookup1d, {{"InterpMethod", "Nearest"}, {"ExtrapMethod", "Linear"}}),
       {{-1, 0.4, 0.5, 3}},
       {{0, 0, 10, 40}}},
      // Points 10, 15, 20, as many as the table has entries.
      {"evenly spaced breakpoints",
       "Lookup_n-D",
       {{"NumberOfTableDimensions", "1"},
        {"BreakpointsSpecification", "Even spacing"},
        {"BreakpointsForDimension1FirstPoint", "10"},
        {"BreakpointsForDimension1Spacing", "5"},
        {"Table", "[1 2 3]"},
        {"ExtrapMethod", "Clip"}},
       {{5, 12.5, 17.5, 25}},
       {{1, 1.5, 2.5, 3}}},
      {"prelookup index only",
       "PreLookup",
       {{"BreakpointsData", "[0 1 2]"}, {"OutputSelection", "Index only"}},
       {{-1, 0.5, 1, 2.5}},
       {{0, 0, 1, 2}}},
      {"prelookup index and fraction, clipped",
       "PreLookup",
       {{"BreakpointsData", "[0 1 2]"}, {"ExtrapMethod", "Clip"}},
       {{-1, 0.5, 2, 2.5}},
       {{0, 0, 1, 1}, {0, 0.5, 1, 1}}},
      {"prelookup index and fraction, extrapolated",
       "PreLookup",
       {{"BreakpointsData", "[0 1 2]"}, {"ExtrapMethod", "Linear"}},
       {{-1, 2.5}},
       {{0, 1}, {-1, 1.5}}},
      // Inputs: index, fraction.
      {"linear interpolation",
       "Interpolation_n-D",
       with(table1d, {{"InterpMethod", "Linear point-slope"}}),
       {{0, 1, 1}, {0.5, 0.5, 1}},
       {{5, 25, 40}}},
      {"flat interpolation",
       "Interpolation_n-D",
       with(table1d, {{"InterpMethod", "Flat"}}),
       {{0, 1, 1}, {0.5, 0.5, 1}},
       {{0, 10, 40}}},
      {"interpolation past the last point",
       "Interpolation_n-D",
       with(table1d, {{"ExtrapMethod", "Linear"}}),
       {{1}, {1.5}},
       {{55}}},
      {"interpolation clipped past the last point",
       "Interpolation_n-D",
       with(table1d, {{"ExtrapMethod", "Clip"}}),
       {{1}, {1.5}},
       {{40}}},
      // Control, then data ports 1 and 2; a control of no port takes the last data port.
      {"multiport switch, one-based",
       "MultiPortSwitch",
       {{"Inputs", "2"}},
       {{1, 2, 7}, {10, 10, 10}, {20, 20, 20}},
       {{10, 20, 20}}},
      {"switch on u2 >= threshold",
       "Switch",
       {{"Threshold", "1"}},
       {{1, 1, 1}, {0, 1, 2}, {3, 3, 3}},
       {{3, 1, 1}}},
      {"sum with a minus sign", "Sum", {{"Inputs", "+-"}}, {{5, 1}, {2, 3}}, {{3, -2}}},
      // Rates of their own: the block computes at its hits and holds between them; before its
      // first hit it gives its initial output.
      {"lookup of rate 2",
       "Lookup_n-D",
       with(lookup1d, {{"SampleTime", "2"}}),
       {{0, 1, 2, 0.5, 1.5}},
       {{0, 0, 40, 40, 25}}},
      {"lookup of rate 2 with offset 1",
       "Lookup_n-D",
       with(lookup1d, {{"SampleTime", "[2 1]"}}),
       {{0, 1, 2, 0.5, 1.5}},
       {{0, 10, 10, 5, 5}}},
      {"unit delay of rate 2 delays by one of its own steps",
       "UnitDelay",
       {{"SampleTime", "2"}, {"InitialCondition", "9"}},
       {{1, 2, 3, 4, 5}},
       {{9, 9, 1, 1, 3}}},
      // Values held in single. A third in single is 0.3333333432674408; the tables' entry 0.1 is
      // 0.10000000149011612 in single, and half of it is exact.
      {"lookup fraction in single",
       "Lookup_n-D",
       {{"NumberOfTableDimensions", "1"},
        {"BreakpointsForDimension1", "[0 3]"},
        {"Table", "[0 1]"},
        {"FractionDataTypeStr", "single"}},
       {{1}},
       {{third}}},
      {"lookup breakpoints in single: the input is held in single and the fraction follows",
       "Lookup_n-D",
       {{"NumberOfTableDimensions", "1"},
        {"BreakpointsForDimension1", "[0 0.3]"},
        {"Table", "[0 1]"},
        {"BreakpointsForDimension1DataTypeStr", "single"}},
       {{0.1}},
       {{tenthOverThreeTenths}}},
      {"lookup output in single: the table and the interpolation follow it",
       "Lookup_n-D",
       {{"NumberOfTableDimensions", "1"},
        {"BreakpointsForDimension1", "[0 1]"},
        {"Table", "[0 0.1]"},
        {"OutDataTypeStr", "single"}},
       {{0.5, 0.3}},
       {{tenth / 2, toSingle(toSingle(0.3) * tenth)}}},
      {"prelookup fraction in single",
       "PreLookup",
       {{"BreakpointsData", "[0 3]"}, {"FractionDataTypeStr", "single"}},
       {{1}},
       {{0}, {third}}},
      {"prelookup breakpoints in single",
       "PreLookup",
       {{"BreakpointsData", "[0 0.3]"}, {"BreakpointDataTypeStr", "single"}},
       {{0.1}},
       {{0}, {tenthOverThreeTenths}}},
      {"interpolation output in single",
       "Interpolation_n-D",
       {{"NumberOfTableDimensions", "1"}, {"Table", "[0 0.1]"}, {"OutDataTypeStr", "single"}},
       {{0}, {0.5}},
       {{tenth / 2}}},
      {"sum in single",
       "Sum",
       {{"Inputs", "++"}, {"OutDataTypeStr", "single"}},
       {{0.1}, {0.2}},
       {{toSingle(0.1 + 0.2)}}},
      {"multiport switch of rate 3",
       "MultiPortSwitch",
       {{"Inputs", "2"}, {"SampleTime", "3"}},
       {{1, 2, 2, 2, 1}, {10, 11, 12, 13, 14}, {20, 21, 22, 23, 24}},
       {{10, 10, 10, 23, 23}}},
      {"delay of two steps",
       "Delay",
       {{"DelayLength", "2"}, {"InitialCondition", "9"}},
       {{1, 2, 3, 4}},
       {{9, 9, 1, 2}}},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    krhost::testing::resetHost();
    Builder b("cases");
    auto& top = b.root();
    top.add(c.type, "b", c.params);
    krharness::Stimulus stimulus;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      const std::string name = fmt::format("u{}", i + 1);
      top.add("Inport", name, {{"SampleTime", "1"}});
      top.connect(fmt::format("{} -> b/{}", name, i + 1));
      stimulus[name] = c.inputs[i];
    }
    for (std::size_t i = 0; i < c.outputs.size(); ++i) {
      top.add("Outport", fmt::format("y{}", i + 1));
      top.connect(fmt::format("b/{} -> y{}", i + 1, i + 1));
    }
    const auto trace =
        krharness::simulate(b.diagram(), View::Edited, static_cast<int>(c.inputs[0].size()), stimulus);
    for (std::size_t i = 0; i < c.outputs.size(); ++i)
      EXPECT_EQ(trace.scalars(fmt::format("y{}", i + 1)), c.outputs[i]) << "output " << i + 1;
  }
}

/// Data types of a lookup table and of its split form: the Inports' type, then settings of the
/// table, of each prelookup and of the interpolation block.
struct LookupTypes {
  std::string inports = "Inherit: auto";
  Params table, prelookup, interpolation;
};

/// A 2-D lookup table, or the same table as one prelookup per input feeding an interpolation
/// block, set up as a shared breakpoint search sets them up: index only when the search is
/// flat, the table's extrapolation on the prelookup (clipping for flat and above), and on the
/// interpolation block only when it interpolates linearly.
krharness::Trace lookupOrItsSplitForm(bool split, const std::string& method, const std::string& extrapolation,
                                      bool flatSearch, const LookupTypes& types = {}) {
  Builder b(split ? "split" : "lookup");
  auto& top = b.root();
  const std::vector<std::string> breakpoints = {"[0 1 2]", "[0 10]"};
  const std::string table = "[1 2; 4 8; 5 3.3]";
  top.add("Inport", "u1", {{"OutDataTypeStr", types.inports}});
  top.add("Inport", "u2", {{"OutDataTypeStr", types.inports}});
  top.add("Outport", "y");
  auto with = [](Params params, const Params& more) {
    params.insert(params.end(), more.begin(), more.end());
    return params;
  };
  if (!split) {
    top.add("Lookup_n-D", "t",
            with({{"BreakpointsForDimension1", breakpoints[0]},
                  {"BreakpointsForDimension2", breakpoints[1]},
                  {"Table", table},
                  {"InterpMethod", method},
                  {"ExtrapMethod", extrapolation}},
                 types.table));
    top.connect({"u1 -> t/1", "u2 -> t/2", "t -> y"});
    return krharness::simulate(b.diagram(), View::Edited, 7,
                               {{"u1", {-1, 0, 0.5, 1, 1.7, 2, 3}}, {"u2", {-5, 0, 2.5, 10, 7, 12, 4}}});
  }
  const bool clips = method == "Flat" || method == "Above";
  top.add("Interpolation_n-D", "t",
          with({{"Table", table},
                {"InterpMethod", method},
                {"ExtrapMethod", method == "Linear point-slope" ? extrapolation : "Clip"},
                {"NumSelectionDims", flatSearch ? "2" : "0"}},
               types.interpolation));
  for (int d = 0; d < 2; ++d) {
    const std::string p = fmt::format("p{}", d + 1);
    top.add("PreLookup", p,
            with({{"BreakpointsData", breakpoints[static_cast<std::size_t>(d)]},
                  {"OutputSelection", flatSearch ? "Index only" : "Index and fraction"},
                  {"ExtrapMethod", clips ? "Clip" : extrapolation}},
                 types.prelookup));
    top.connect(fmt::format("u{} -> {}", d + 1, p));
    if (flatSearch) {
      top.connect(fmt::format("{}/1 -> t/{}", p, d + 1));
    } else {
      top.connect({fmt::format("{}/1 -> t/{}", p, 2 * d + 1), fmt::format("{}/2 -> t/{}", p, 2 * d + 2)});
    }
  }
  top.connect("t -> y");
  return krharness::simulate(b.diagram(), View::Edited, 7,
                             {{"u1", {-1, 0, 0.5, 1, 1.7, 2, 3}}, {"u2", {-5, 0, 2.5, 10, 7, 12, 4}}});
}

TEST_F(HarnessTest, ALookupTableAgreesWithItsPrelookupAndInterpolationForm) {
  // Inputs on, between and beyond the breakpoints of both dimensions.
  const std::vector<std::pair<std::string, std::string>> settings = {{"Linear point-slope", "Clip"},
                                                                     {"Linear point-slope", "Linear"},
                                                                     {"Flat", "Linear"},
                                                                     {"Nearest", "Linear"},
                                                                     {"Above", "Clip"}};
  for (const auto& [method, extrapolation] : settings) {
    SCOPED_TRACE(method + ", " + extrapolation);
    const bool flat = method == "Flat";
    const auto whole = lookupOrItsSplitForm(false, method, extrapolation, flat);
    const auto split = lookupOrItsSplitForm(true, method, extrapolation, flat);
    EXPECT_EQ(krharness::compareTraces(whole, split), "");
    krhost::testing::resetHost();
  }
  // In single: inherited (single inputs, the table's output single, its other types following)
  // and types of their own (double inputs, single breakpoints and fraction, double output).
  const std::vector<std::pair<const char*, LookupTypes>> types = {
      {"inherited", {"single", {{"OutDataTypeStr", "single"}}, {}, {{"OutDataTypeStr", "single"}}}},
      {"own",
       {"double",
        {{"BreakpointsForDimension1DataTypeStr", "single"},
         {"BreakpointsForDimension2DataTypeStr", "single"},
         {"FractionDataTypeStr", "single"}},
        {{"BreakpointDataTypeStr", "single"}, {"FractionDataTypeStr", "single"}},
        {}}},
  };
  const auto inDouble = lookupOrItsSplitForm(false, "Linear point-slope", "Linear", false);
  krhost::testing::resetHost();
  for (const auto& [what, setting] : types) {
    SCOPED_TRACE(what);
    const auto whole = lookupOrItsSplitForm(false, "Linear point-slope", "Linear", false, setting);
    const auto split = lookupOrItsSplitForm(true, "Linear point-slope", "Linear", false, setting);
    EXPECT_EQ(krharness::compareTraces(whole, split, 0), "");
    EXPECT_NE(krharness::compareTraces(whole, inDouble), "");
    krhost::testing::resetHost();
  }

  // A linear table behind a flat search only selects table entries: that differs.
  const auto whole = lookupOrItsSplitForm(false, "Linear point-slope", "Clip", false);
  const auto selected = lookupOrItsSplitForm(true, "Linear point-slope", "Clip", true);
  EXPECT_NE(krharness::compareTraces(whole, selected), "");
}

TEST_F(HarnessTest, RoutesSignalsAndBusesAndHoldsWhatADisabledSubsystemLastGave) {
  Builder b("routing");
  b.busType("Pair", {{"a", "double"}, {"b", "double"}});
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Goto", "send", {{"GotoTag", "A"}, {"TagVisibility", "global"}});
  auto v = top.subsystem("v");  // virtual: its blocks run in the root system
  v.mask({{"k", "3"}});
  v.add("From", "receive", {{"GotoTag", "A"}});
  v.add("Gain", "triple", {{"Gain", "k"}});
  v.add("Outport", "o");
  v.connect({"receive -> triple", "triple -> o"});
  auto e = top.subsystem("e", SubsystemKind::Enabled);
  e.add("Inport", "in");
  e.add("Outport", "out");
  e.connect("in -> out");
  top.add("BusCreator", "pack", {{"Inputs", "2"}});
  top.add("UnitDelay", "last");
  top.add("BusSelector", "unpack", {{"OutputSignals", "b,a"}});
  top.add("BusSelector", "late", {{"OutputSignals", "a"}});
  // A store of bus type Pair whose element b is written alone.
  top.add("DataStoreMemory", "mem",
          {{"DataStoreName", "P"}, {"InitialValue", "7"}, {"OutDataTypeStr", "Bus: Pair"}});
  top.add("DataStoreWrite", "write_b", {{"DataStoreName", "P"}, {"DataStoreElements", "b"}});
  top.add("DataStoreRead", "read_a", {{"DataStoreName", "P"}, {"DataStoreElements", "a"}});
  top.add("DataStoreRead", "read_b", {{"DataStoreName", "P"}, {"DataStoreElements", "b"}});
  for (const char* y : {"y_b", "y_a", "held", "y_late", "store_a", "store_b"})
    top.add("Outport", y);
  top.connect({"u -> send, e/1, e/Enable, pack/2, write_b", "v -> pack/1", "pack -> unpack, last",
               "last -> late", "unpack/1 -> y_b", "unpack/2 -> y_a", "e -> held", "late -> y_late",
               "read_a -> store_a", "read_b -> store_b"});
  krhost::testing::setSignalName(b.root()["v"], 0, "a");
  krhost::testing::setSignalName(b.root()["u"], 0, "b");

  const auto trace = krharness::simulate(b.diagram(), View::Edited, 3, {{"u", {1, -1, 2}}}, b.environment());
  EXPECT_THAT(trace.scalars("y_b"), ElementsAre(1, -1, 2));
  EXPECT_THAT(trace.scalars("y_a"), ElementsAre(3, -3, 6));      // u through Goto/From and the masked Gain
  EXPECT_THAT(trace.scalars("held"), ElementsAre(1, 1, 2));      // disabled while u <= 0
  EXPECT_THAT(trace.scalars("y_late"), ElementsAre(0, 3, -3));   // a bus of zeros before the first step
  EXPECT_THAT(trace.scalars("store_a"), ElementsAre(7, 7, 7));   // never written
  EXPECT_THAT(trace.scalars("store_b"), ElementsAre(1, -1, 2));  // written before it is read
}

/// A diagram around one If and the action subsystems it drives, with what its Outports give.
struct ActionCase {
  const char* what;
  std::function<void(krharness::SystemBuilder&)> build;
  std::map<std::string, std::vector<double>> expected;
};

/// Adds to `top` the Inport "u", the store X (initially 5), the If "if" (u > 0, no else) and,
/// before any action subsystem, a read of X whose value goes to "y_after".
void addIfAndALaterRead(krharness::SystemBuilder& top) {
  top.add("Inport", "u");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "5"}});
  top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}});
  top.add("DataStoreRead", "after", {{"DataStoreName", "X"}});
  top.add("Outport", "y_after");
  top.connect({"u -> if", "after -> y_after"});
}

/// Adds the action subsystem `name` that writes its input to X.
krharness::SystemBuilder addWriter(krharness::SystemBuilder& parent, const std::string& name) {
  auto writer = parent.subsystem(name, SubsystemKind::Action);
  writer.add("Inport", "in");
  writer.add("DataStoreWrite", "write", {{"DataStoreName", "X"}});
  writer.connect("in -> write");
  return writer;
}

/// Adds the virtual subsystem `name` whose Inports "act" and "data" reach the action port and
/// the input of a writer "a" inside it.
void addRoutedWriter(krharness::SystemBuilder& parent, const std::string& name) {
  auto v = parent.subsystem(name);
  v.add("Inport", "act");
  v.add("Inport", "data");
  addWriter(v, "a");
  v.connect({"act -> a/Ifaction", "data -> a/1"});
}

TEST_F(HarnessTest, AnIfRunsTheActionSubsystemsOfItsChosenOutputWithinItsOwnStep) {
  // With u = 1, -1, 2 the If chooses its output in steps 0 and 2: X is written 1 and 2 there,
  // and the read that follows the If in the order sees the value of the same step.
  const std::vector<double> written = {1, 1, 2};
  const std::vector<ActionCase> cases = {
      {"two subsystems on one output, the second reading what the first wrote",
       [](krharness::SystemBuilder& top) {
         addIfAndALaterRead(top);
         addWriter(top, "first");
         auto second = top.subsystem("second", SubsystemKind::Action);
         second.add("DataStoreRead", "read", {{"DataStoreName", "X"}});
         second.add("Gain", "ten", {{"Gain", "10"}});
         second.add("Outport", "out");
         second.connect({"read -> ten", "ten -> out"});
         top.add("Outport", "y_second");
         top.connect({"u -> first/1", "if/1 -> first/Ifaction, second/Ifaction", "second -> y_second"});
       },
       {{"y_after", written}, {"y_second", {10, 10, 20}}}},
      {"an action input through the Inport of a virtual subsystem",
       [](krharness::SystemBuilder& top) {
         addIfAndALaterRead(top);
         addRoutedWriter(top, "v");
         top.connect({"if/1 -> v/1", "u -> v/2"});
       },
       {{"y_after", written}}},
      {"an action input through a Goto/From pair",
       [](krharness::SystemBuilder& top) {
         addIfAndALaterRead(top);
         top.add("Goto", "send", {{"GotoTag", "act"}});
         top.add("From", "receive", {{"GotoTag", "act"}});
         addWriter(top, "a");
         top.connect({"if/1 -> send", "receive -> a/Ifaction", "u -> a/1"});
       },
       {{"y_after", written}}},
      {"an action input through a Goto and a From inside a virtual subsystem",
       [](krharness::SystemBuilder& top) {
         addIfAndALaterRead(top);
         top.add("Goto", "send", {{"GotoTag", "act"}, {"TagVisibility", "global"}});
         auto v = top.subsystem("v");
         v.add("From", "receive", {{"GotoTag", "act"}});
         v.add("Inport", "data");
         addRoutedWriter(v, "inner");
         v.connect({"receive -> inner/1", "data -> inner/2"});
         top.connect({"if/1 -> send", "u -> v/1"});
       },
       {{"y_after", written}}},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.what);
    krhost::testing::resetHost();
    Builder b("actions");
    c.build(b.root());
    const auto trace = krharness::simulate(b.diagram(), View::Edited, 3, {{"u", {1, -1, 2}}});
    for (const auto& [name, values] : c.expected)
      EXPECT_EQ(trace.scalars(name), values) << name;
    b.compile();
    const auto compiled = krharness::simulate(b.diagram(), View::Compiled, 3, {{"u", {1, -1, 2}}});
    EXPECT_EQ(krharness::compareTraces(trace, compiled), "");
  }
}

/// A counter (a Sum of 1 and a unit delay of itself) in a subsystem that runs while u > 0,
/// started by an If or enabled by u, the counter inside a nested atomic subsystem or not.
struct CounterCase {
  const char* what;
  SubsystemKind kind;
  const char* states;
  const char* outputWhenDisabled;
  bool nested;
  /// The If's "SampleTime".
  const char* rate;
  std::vector<double> y;
};

TEST_F(HarnessTest, ASubsystemThatResetsItsStatesStartsItsDelaysAgainWhenItRunsAgain) {
  // u > 0 in steps 0, 1, 3 and 4: the subsystem does not run in step 2.
  const std::vector<double> u = {1, 1, -1, 1, 1};
  const std::vector<CounterCase> cases = {
      {"held states", SubsystemKind::Action, "held", "held", false, "-1", {1, 2, 2, 3, 4}},
      {"reset states", SubsystemKind::Action, "reset", "held", false, "-1", {1, 2, 2, 1, 2}},
      {"reset states and outputs", SubsystemKind::Action, "reset", "reset", false, "-1", {1, 2, 0, 1, 2}},
      {"reset states of a nested system",
       SubsystemKind::Action,
       "reset",
       "held",
       true,
       "-1",
       {1, 2, 2, 1, 2}},
      {"held states of a nested system", SubsystemKind::Action, "held", "held", true, "-1", {1, 2, 2, 3, 4}},
      {"an enabled subsystem that resets",
       SubsystemKind::Enabled,
       "reset",
       "held",
       false,
       "-1",
       {1, 2, 2, 1, 2}},
      // An If of rate 2 chooses in steps 0, 2 and 4 (not in 2); between its hits the subsystem
      // neither runs nor counts as idle.
      {"an If of rate 2, held", SubsystemKind::Action, "held", "reset", false, "2", {1, 1, 0, 0, 2}},
      {"an If of rate 2, reset", SubsystemKind::Action, "reset", "reset", false, "2", {1, 1, 0, 0, 1}},
  };
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(c.what);
    krhost::testing::resetHost();
    Builder b("counter");
    auto& top = b.root();
    top.add("Inport", "u", {{"SampleTime", "1"}});
    auto sub = top.subsystem("s", c.kind);
    const bool action = c.kind == SubsystemKind::Action;
    krhost::testing::setParam(b.block(action ? "s/Action Port" : "s/Enable"),
                              action ? "InitializeStates" : "StatesWhenEnabling", c.states);
    auto counter = c.nested ? sub.subsystem("inner", SubsystemKind::Atomic) : sub;
    counter.add("Constant", "one");
    counter.add("Sum", "sum", {{"Inputs", "++"}});
    counter.add("UnitDelay", "last");
    counter.add("Outport", "count");
    counter.connect({"one -> sum/1", "last -> sum/2", "sum -> last, count"});
    if (c.nested) {
      sub.add("Outport", "count");
      sub.connect("inner -> count");
    }
    krhost::testing::setParam(b.block("s/count"), "OutputWhenDisabled", c.outputWhenDisabled);
    top.add("Outport", "y");
    if (action) {
      top.add("If", "if", {{"IfExpression", "u1 > 0"}, {"ShowElse", "off"}, {"SampleTime", c.rate}});
      top.connect({"u -> if", "if/1 -> s/Ifaction"});
    } else {
      top.connect("u -> s/Enable");
    }
    top.connect("s -> y");
    EXPECT_EQ(krharness::simulate(b.diagram(), View::Edited, 5, {{"u", u}}).scalars("y"), c.y);
  }
}

TEST_F(HarnessTest, BlocksThatInheritTheirRateFollowTheFastestOfTheirInputs) {
  Builder b("rates");
  auto& top = b.root();
  top.add("Inport", "u", {{"SampleTime", "2"}});
  top.add("Inport", "v", {{"SampleTime", "1"}});
  top.add("UnitDelay", "slow");                  // inherits 2 from u
  top.add("Sum", "sum", {{"Inputs", "++"}});     // inherits 1, the faster of u and v
  top.add("UnitDelay", "fast");                  // inherits 1 from the sum
  top.add("Constant", "k", {{"Value", "100"}});  // constant
  top.add("Gain", "kk", {{"Gain", "2"}});        // constant, as its input
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "X"}, {"InitialValue", "-1"}});
  top.add("DataStoreWrite", "write", {{"DataStoreName", "X"}, {"SampleTime", "2"}});
  top.add("DataStoreRead", "read", {{"DataStoreName", "X"}});  // at the base rate
  for (const char* y : {"y_slow", "y_fast", "y_k", "y_store"})
    top.add("Outport", y);
  top.connect({"u -> slow, sum/1", "v -> sum/2, write", "sum -> fast", "k -> kk", "slow -> y_slow",
               "fast -> y_fast", "kk -> y_k", "read -> y_store"});

  // u is sampled in steps 0, 2 and 4 and held: 1 1 3 3 5.
  const auto trace = krharness::simulate(b.diagram(), View::Edited, 5,
                                         {{"u", {1, 2, 3, 4, 5}}, {"v", {10, 20, 30, 40, 50}}});
  EXPECT_THAT(trace.scalars("y_slow"), ElementsAre(0, 0, 1, 1, 3));
  EXPECT_THAT(trace.scalars("y_fast"), ElementsAre(0, 11, 21, 33, 43));
  EXPECT_THAT(trace.scalars("y_k"), ElementsAre(200, 200, 200, 200, 200));
  EXPECT_THAT(trace.scalars("y_store"), ElementsAre(10, 10, 30, 30, 50));
}

TEST_F(HarnessTest, SingleSourcesGiveSingleValuesAndBlocksOfSingleInputsComputeInSingle) {
  Builder b("single");
  auto& top = b.root();
  top.add("Inport", "u", {{"OutDataTypeStr", "single"}});
  top.add("Constant", "c", {{"Value", "0.2"}, {"OutDataTypeStr", "single"}});
  top.add("Constant", "d", {{"Value", "0.2"}});
  top.add("Sum", "both", {{"Inputs", "++"}});
  top.add("Sum", "mixed", {{"Inputs", "++"}});
  top.add("Gain", "thrice", {{"Gain", "3"}});
  top.add("UnitDelay", "last", {{"InitialCondition", "0.7"}});
  for (const char* y : {"y_both", "y_mixed", "y_thrice", "y_last"})
    top.add("Outport", y);
  top.connect({"u -> both/1, mixed/1, thrice, last", "c -> both/2", "d -> mixed/2", "both -> y_both",
               "mixed -> y_mixed", "thrice -> y_thrice", "last -> y_last"});

  auto toSingle = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  const auto trace = krharness::simulate(b.diagram(), View::Edited, 2, {{"u", {0.1, 0.1}}});
  EXPECT_THAT(trace.scalars("y_both"), Each(toSingle(toSingle(0.1) + toSingle(0.2))));
  EXPECT_THAT(trace.scalars("y_mixed"), Each(toSingle(0.1) + 0.2));  // one double input: in double
  EXPECT_THAT(trace.scalars("y_thrice"), Each(toSingle(3 * toSingle(0.1))));
  EXPECT_THAT(trace.scalars("y_last"), ElementsAre(toSingle(0.7), toSingle(0.1)));  // the state is single
}

TEST_F(HarnessTest, AConstantRowIsAVectorWhenVectorParams1DIsOn) {
  // A 2-D table from a port: a vector of three is three points along dimension 1, a row of
  // three three points along dimension 2. At (1, 0) that gives the middle or the first entry.
  for (const auto& [oneD, y] : std::vector<std::pair<std::string, double>>{{"on", 20}, {"off", 10}}) {
    SCOPED_TRACE(oneD);
    krhost::testing::resetHost();
    Builder b("row");
    auto& top = b.root();
    top.add("Inport", "u1");
    top.add("Inport", "u2");
    top.add("Constant", "table", {{"Value", "[10 20 30]"}, {"VectorParams1D", oneD}});
    top.add("Lookup_n-D", "t",
            {{"TableSource", "Input port"},
             {"BreakpointsSpecification", "Even spacing"},
             {"BreakpointsForDimension1FirstPoint", "0"},
             {"BreakpointsForDimension2FirstPoint", "0"}});
    top.add("Outport", "y");
    top.connect({"u1 -> t/1", "u2 -> t/2", "table -> t/3", "t -> y"});
    EXPECT_THAT(krharness::simulate(b.diagram(), View::Edited, 1, {{"u1", {1}}, {"u2", {0}}}).scalars("y"),
                ElementsAre(y));
  }
}

TEST_F(HarnessTest, RefusesUndrivenInputsAndAlgebraicLoopsButNotLoopsThroughADelay) {
  auto refusal = [](KRRootBD* diagram) -> std::string {
    try {
      krharness::simulate(diagram, View::Edited, 1);
    } catch (const SimulationError& error) {
      return error.what();
    }
    return "accepted";
  };

  Builder undriven("undriven");
  undriven.root().add("Gain", "g");
  undriven.root().add("Outport", "y");
  undriven.root().connect("g -> y");
  EXPECT_THAT(refusal(undriven.diagram()), HasSubstr("undriven/g: input 1 is not driven"));

  // y = 1 + 2*y has no value to start from, also when the loop passes an atomic subsystem.
  for (const bool throughSubsystem : {false, true}) {
    Builder loop(throughSubsystem ? "loop2" : "loop1");
    auto& top = loop.root();
    top.add("Constant", "one");
    top.add("Sum", "sum", {{"Inputs", "++"}});
    top.add("Outport", "y");
    if (throughSubsystem) {
      auto inner = top.subsystem("twice", SubsystemKind::Atomic);
      inner.add("Inport", "in");
      inner.add("Gain", "g", {{"Gain", "2"}});
      inner.add("Outport", "out");
      inner.connect({"in -> g", "g -> out"});
    } else {
      top.add("Gain", "twice", {{"Gain", "2"}});
    }
    top.connect({"one -> sum/1", "twice -> sum/2", "sum -> twice, y"});
    EXPECT_THAT(refusal(loop.diagram()), HasSubstr("is in an algebraic loop"));
  }

  // An action port must be driven by an If or SwitchCase of the system around its subsystem.
  Builder notIf("notIf");
  notIf.root().add("Constant", "c");
  notIf.root().subsystem("a", SubsystemKind::Action);
  notIf.root().connect("c -> a/Ifaction");
  EXPECT_THAT(refusal(notIf.diagram()),
              HasSubstr("notIf/a: its action port is not driven by an If or SwitchCase"));

  // Rates: continuous, not a whole number of base steps, or two offsets of one period meeting
  // at a block that inherits.
  const std::vector<std::pair<std::vector<std::string>, std::string>> rates = {
      {{"0", "-1"}, "SampleTime '0' is not simulated"},
      {{"2", "3"}, "rates/b: its rate is not a whole number of base steps of 2"},
      {{"[2 0]", "[2 1]"}, "rates/sum: its inputs have the rates [2 0] and [2 1]"},
  };
  for (const auto& [times, message] : rates) {
    krhost::testing::resetHost();
    Builder b("rates");
    b.root().add("Inport", "a", {{"SampleTime", times[0]}});
    b.root().add("Inport", "b", {{"SampleTime", times[1]}});
    b.root().add("Sum", "sum", {{"Inputs", "++"}});
    b.root().add("Outport", "y");
    b.root().connect({"a -> sum/1", "b -> sum/2", "sum -> y"});
    EXPECT_THAT(refusal(b.diagram()), HasSubstr(message));
  }

  // Types it does not compute, and a Signal Specification whose type its input does not have.
  for (const auto& [type, message] : std::vector<std::pair<std::string, std::string>>{
           {"int8", "types/c: OutDataTypeStr 'int8' is not simulated"},
           {"Inherit: Inherit via back propagation",
            "OutDataTypeStr 'Inherit: Inherit via back propagation'"},
           {"double", "types/s: its input is not of the type it specifies"}}) {
    krhost::testing::resetHost();
    Builder b("types");
    b.root().add("Constant", "c", {{"OutDataTypeStr", type == "double" ? "single" : type}});
    b.root().add("SignalSpecification", "s", {{"OutDataTypeStr", "double"}});
    b.root().add("Outport", "y");
    b.root().connect({"c -> s", "s -> y"});
    EXPECT_THAT(refusal(b.diagram()), HasSubstr(message));
  }

  // The same loop through a unit delay counts up.
  Builder counter("counter");
  auto& top = counter.root();
  top.add("Constant", "one");
  top.add("Sum", "sum", {{"Inputs", "++"}});
  top.add("UnitDelay", "last");
  top.add("Outport", "y");
  top.connect({"one -> sum/1", "last -> sum/2", "sum -> last, y"});
  EXPECT_THAT(krharness::simulate(counter.diagram(), View::Edited, 3).scalars("y"), ElementsAre(1, 2, 3));
}

TEST_F(HarnessTest, CompiledViewFollowsTheVisitorAndTheEditedOneDoesNot) {
  Builder b("m");
  auto& top = b.root();
  top.add("Inport", "u");
  KRBlock* gain = top.add("Gain", "g", {{"Gain", "2"}});
  top.add("Outport", "y");
  top.connect({"u -> g", "g -> y"});
  KRCompBD* compiled = b.compile();

  // The visitor replaces the Gain by a new one of 5 under the same name.
  using namespace krQorToEngine;
  std::vector<std::unique_ptr<Command>> batch;
  batch.push_back(std::make_unique<InsertBlock>(0, "g", "Gain", "", -1.0, false, 0));
  batch.push_back(std::make_unique<SetStrParam>(0, 0, "5"));
  batch.push_back(std::make_unique<LabelCommand>(1, "", gain->getHandle()));
  batch.push_back(std::make_unique<LabelCommand>(2, "m/u", -1.0));
  batch.push_back(std::make_unique<LabelCommand>(3, "m/y", -1.0));
  batch.push_back(std::make_unique<RemoveBlock>(1));
  batch.push_back(std::make_unique<ConnectPorts>(2, 0, 0, 0));
  batch.push_back(std::make_unique<ConnectPorts>(0, 0, 3, 0));
  batch.push_back(std::make_unique<ApplyChanges>());
  EngineCommandVisitor visitor(compiled);
  for (auto& command : batch)
    command->accept(visitor);

  const krharness::Stimulus inputs{{"u", {1, 2}}};
  EXPECT_THAT(krharness::simulate(b.diagram(), View::Edited, 2, inputs).scalars("y"), ElementsAre(2, 4));
  EXPECT_THAT(krharness::simulate(b.diagram(), View::Compiled, 2, inputs).scalars("y"), ElementsAre(5, 10));
}

}  // namespace

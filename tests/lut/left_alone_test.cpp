// The twins of the central test: beside two tables that share a search, a third table on the
// same source that must keep its own, in each output form. The pair is refactored, the third
// table stays as it is and the outputs do not change.
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/replay.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "testing/engine.h"
#include "tests/lut/central_fixture.h"

namespace lut_test {
namespace {

namespace kt = krhost::testing;
using krharness::DiagramView;
using krharness::View;

/// A third table "c" that shares the source and the breakpoints of "a" and "b" but one thing.
struct Twin {
  const char* name;
  /// Makes "c" differ.
  std::function<void(krharness::Builder&, KRBlock* c)> twist;
  bool inEngineForm = true;
  bool inTextForm = true;
  /// Only the text form is told to leave "c" alone.
  bool excluded = false;
};

const std::vector<Twin>& twins() {
  static const std::vector<Twin> all = {
      {"other breakpoints",
       [](krharness::Builder& b, KRBlock* c) {
         // Written out on all three, so that the values decide and not where a variable lives.
         for (const char* t : {"a", "b"})
           kt::setParam(b.root()[t], "BreakpointsForDimension1", "[0 1 2 5]");
         kt::setParam(c, "BreakpointsForDimension1", "[0 1 3 5]");
       }},
      {"other breakpoint limits",
       [](auto&, KRBlock* c) { kt::setParam(c, "BreakpointsForDimension1Max", "[9]"); }},
      {"other breakpoint spacing under a shared variable name",
       [](auto&, KRBlock* c) {
         // Evenly spaced points do not read the explicit text, whatever variable it names.
         kt::setParam(c, "BreakpointsSpecification", "Even spacing");
         kt::setParam(c, "BreakpointsForDimension1FirstPoint", "0");
         kt::setParam(c, "BreakpointsForDimension1Spacing", "2");
       }},
      {"masked",
       [](auto&, KRBlock* c) {
         kt::setMask(c, {{"k", "1"}});
       }},
      {"unsupported output type",
       [](auto&, KRBlock* c) { kt::setParam(c, "OutDataTypeStr", "Inherit: Same as first input"); }},
      {"unsupported tunable size",
       [](auto&, KRBlock* c) { kt::setParam(c, "SupportTunableTableSize", "on"); }},
      {"inputs of different rates",
       [](krharness::Builder& b, KRBlock*) { kt::setParam(b.block("g"), "SampleTime", "2"); }},
      {"a rate of its own", [](auto&, KRBlock* c) { kt::setParam(c, "SampleTime", "2"); }},
      {"excluded", [](auto&, KRBlock*) {}, false, true, true},
      {"variant condition", [](auto&, KRBlock* c) { kt::setVariantCondition(c, "MODE == 2"); }, true, false},
  };
  return all;
}

class LeftAlone : public LutTest, public ::testing::WithParamInterface<Twin> {
 protected:
  /// "a", "b" and "c" on Inport "u"; "c" is 2-D, its second input from Gain "g" of "v".
  void build() {
    b = std::make_unique<krharness::Builder>("twins");
    b->variable("bpShared", "[0 1 2 5]");
    auto& top = b->root();
    top.add("Inport", "u", {{"SampleTime", "1"}});
    top.add("Inport", "v", {{"SampleTime", "1"}});
    top.add("Gain", "g", {{"Gain", "0.5"}});
    for (const char* t : {"a", "b"}) {
      top.add("Lookup_n-D", t,
              {{"NumberOfTableDimensions", "1"},
               {"BreakpointsForDimension1", "bpShared"},
               {"Table", "[0 3 4 10]"}});
      top.add("Outport", std::string("y") + t);
      top.connect({std::string("u -> ") + t, std::string(t) + " -> y" + t});
    }
    c = top.add("Lookup_n-D", "c",
                {{"NumberOfTableDimensions", "2"},
                 {"BreakpointsForDimension1", "bpShared"},
                 {"BreakpointsForDimension2", "[0 4]"},
                 {"Table", "[1 2; 3 4; 5 6; 7 9]"}});
    top.add("Outport", "yc");
    top.connect({"u -> c/1", "v -> g", "g -> c/2", "c -> yc"});
    GetParam().twist(*b, c);
    inputs = {{"u", {-2, 0, 0.5, 1.5, 2, 4, 7}}, {"v", {-1, 0, 1, 3, 5, 9, 2}}};
  }

  void expectPairSharedAndTwinKept(const DiagramView& view) {
    EXPECT_EQ(countSearches(view), 3) << "a and b share one search, c keeps its two";
    EXPECT_EQ(countBlocks(view, "Lookup_n-D"), 1);
    EXPECT_EQ(countBlocks(view, "PreLookup"), 1);
    std::vector<KRBlock*> root = view.blocks(view.rootGraph());
    EXPECT_NE(std::find(root.begin(), root.end(), c), root.end());
  }

  std::unique_ptr<krharness::Builder> b;
  KRBlock* c = nullptr;
  krharness::Stimulus inputs;
};

class InEngineForm : public LeftAlone {};
class InTextForm : public LeftAlone {};

TEST_P(InEngineForm, ThePairSharesAndTheTwinKeepsItsSearches) {
  build();
  const auto before = krharness::simulate(b->diagram(), View::Edited, 7, inputs, b->environment());
  compileWithPlugin(b->diagram(), true);
  expectPairSharedAndTwinKept(DiagramView(b->diagram(), View::Compiled));
  const auto after = krharness::simulate(b->diagram(), View::Compiled, 7, inputs, b->environment());
  EXPECT_EQ(krharness::compareTraces(before, after), "");
}

TEST_P(InTextForm, ThePairSharesAndTheTwinKeepsItsSearches) {
  build();
  const auto before = krharness::simulate(b->diagram(), View::Edited, 7, inputs, b->environment());
  std::set<double> excluded;
  if (GetParam().excluded) excluded.insert(c->getHandle());
  const TextForm text = runTextForm(b->diagram(), excluded);
  EXPECT_THAT(text.faults, ::testing::IsEmpty());
  krharness::replay(b->diagram(), text.lines);
  expectPairSharedAndTwinKept(DiagramView(b->diagram(), View::Edited));
  const auto after = krharness::simulate(b->diagram(), View::Edited, 7, inputs, b->environment());
  EXPECT_EQ(krharness::compareTraces(before, after), "");
}

std::string twinName(const ::testing::TestParamInfo<Twin>& info) {
  std::string out;
  for (const char ch : std::string(info.param.name))
    out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return out;
}

std::vector<Twin> twinsOf(bool engine) {
  std::vector<Twin> out;
  for (const Twin& twin : twins())
    if (engine ? twin.inEngineForm : twin.inTextForm) out.push_back(twin);
  return out;
}

INSTANTIATE_TEST_SUITE_P(LeftAlone, InEngineForm, ::testing::ValuesIn(twinsOf(true)), twinName);
INSTANTIATE_TEST_SUITE_P(LeftAlone, InTextForm, ::testing::ValuesIn(twinsOf(false)), twinName);

}  // namespace
}  // namespace lut_test

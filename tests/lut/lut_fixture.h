// What the lookup-table tests share: a fresh host for every test, the context of one system
// built as at compile time, the refactoring run in either form, its engine records applied to
// the compiled diagram, and the searches and outputs of the diagram before and after.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/builder.h"
#include "harness/searches.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "lut/mdl_xform_lut.h"
#include "testing/services.h"

namespace lut_test {

class LutTest : public ::testing::Test {
 protected:
  void SetUp() override { krhost::testing::resetHost(); }
  void TearDown() override { krhost::testing::resetHost(); }
};

using krharness::countSearches;

/// One line per engine record, e.g. "InsertBlock 4 c_Prelookup_0 PreLookup",
/// "ConnectPorts 4:0 -> 5:0", "RecordBlkReplacement 1 -> 4".
std::vector<std::string> describeRecords(kr_qor::ModelXform::Commands& commands);
/// How many records of each kind ("InsertBlock", ...).
std::map<std::string, int> countRecords(kr_qor::ModelXform::Commands& commands);

/// The context of the root system of a diagram, built as the compile-time driver builds it
/// (its own level only) or, with `wholeHierarchy`, with the contents of every subsystem.
qor::Ctx* buildContext(KRRootBD* diagram, bool wholeHierarchy = false);

/// The outcome of one engine-form run on the root system of a diagram.
struct EngineRun {
  std::vector<std::string> records;
  std::map<std::string, int> counts;
  int searchesBefore = 0;
  int searchesAfter = 0;
  /// Empty when the outputs after the change equal those before.
  std::string outputDifference;
  /// The block names of the root level of the compiled diagram after the change.
  std::vector<std::string> blocksAfter;
};

/// Compiles the diagram, builds its root context, runs the refactoring in engine form (calling
/// `analysed` between the analysis and the rewriting when given), applies the records with the
/// engine-command visitor and simulates the edited diagram and the changed compiled one.
/// Every root Inport takes `inputs`, which go out of every table's range on both sides.
EngineRun refactorInEngineForm(krharness::Builder& b,
                               const std::function<void(kr_qor::MdlXform_LUT&)>& analysed = {});

/// The outcome of one command-text run on a diagram.
struct TextRun {
  std::vector<std::string> lines;
  std::string filedSource;  ///< the owner of the one filed source, or a network port's name
  int searchesBefore = 0;
  int searchesAfter = 0;
  /// Empty when the outputs after the replay equal those before, or when not `simulated`.
  std::string outputDifference;
};

/// Compiles the diagram, builds the context of its whole hierarchy or of its root level only,
/// runs the refactoring in command-text form, checks the context (which stays), replays the
/// lines on the edited diagram and simulates it before and after, unless not `simulated` (the
/// simulator cannot run every diagram). Every root Inport takes the inputs of `sweep`.
TextRun refactorInTextForm(krharness::Builder& b, bool wholeHierarchy, bool simulated = true);

/// The inputs that `refactorInEngineForm` and `refactorInTextForm` give each root Inport.
std::vector<double> sweep();

/// The value text of a parameter of the root-level block `name` in the compiled diagram (an
/// n-D lookup table of that name does not count: new blocks take the names of the tables).
std::string compiledParam(krharness::Builder& b, const std::string& name, const std::string& param);

/// The group of each lookup input after the analysis of `xform`: "table:index" to the number
/// of its group in key order.
std::map<std::string, int> groupOf(kr_qor::MdlXform_LUT& xform);

}  // namespace lut_test

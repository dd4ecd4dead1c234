// What the data-store elimination's tests share: a fresh host per test, the context of a
// diagram, and one run that simulates the diagram, eliminates, checks the changed context,
// replays the command lines on the diagram and simulates it again.
#pragma once

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/qor_creator.h"
#include "dsm/request.h"
#include "harness/builder.h"
#include "harness/simulator.h"
#include "ir/qor.h"
#include "testing/services.h"

namespace dsm_test {

class DsmTest : public ::testing::Test {
 protected:
  void SetUp() override { krhost::testing::resetHost(); }
  void TearDown() override { krhost::testing::resetHost(); }
};

/// The context of a diagram, built by a creator that lives as long as this does.
struct Built {
  std::unique_ptr<kr_qor::qor_creator> creator;
  qor::Ctx* ctx = nullptr;
};
Built buildCtx(KRRootBD* diagram);

/// The context of a diagram as the user edits it, uncompiled (the edit-time traversal, whose
/// lines are for the edited diagram), built by `creator`, which must be unused; null when the
/// creator leaves none.
qor::Ctx* buildEditTimeCtx(kr_qor::qor_creator& creator, KRRootBD* diagram);

/// The handle of the block at `path` below the diagram ("sub/write").
double handle(const krharness::Builder& b, const std::string& path);
/// The handles of several blocks, in order.
std::vector<double> handles(const krharness::Builder& b, const std::vector<std::string>& paths);

/// The arguments of one group of a plain (not bus) store in mode 2.
kr_qor::DSMElimArguments oneStore(const krharness::Builder& b, const std::vector<std::string>& paths);

/// What one elimination did.
struct Outcome {
  kr_qor::ResultInfo result;
  krharness::Trace before;
  krharness::Trace after;
  /// What the checker finds wrong with the changed context.
  std::vector<std::string> faults;
  /// The Data Store Memory, Read and Write blocks left in the diagram after the replay.
  std::vector<std::string> storeBlocks;
  /// Where the changed context and a context built afresh from the replayed diagram differ
  /// in their blocks, ports and connections, one line each.
  std::vector<std::string> mismatches;
};

/// Simulates `b`'s diagram for `steps` steps, eliminates (the context name is filled in),
/// checks the context, replays the lines on the diagram and simulates it again. A line that
/// the replay refuses fails the test and throws.
Outcome eliminateAndReplay(krharness::Builder& b, kr_qor::DSMElimArguments args, int steps,
                           const krharness::Stimulus& inputs = {});

/// The data-store blocks of a diagram, by path.
std::vector<std::string> storeBlocks(KRRootBD* diagram);
/// The number of blocks of a type in the whole diagram.
int countBlocks(KRRootBD* diagram, const std::string& typeName);

/// The lines whose text starts with `start`.
std::vector<std::string> linesStartingWith(const kr_qor::ResultInfo& result, const std::string& start);

/// The blocks, ports and connections of a context, one line each under the path of their
/// network ("/then: line ten:o0 -> <Out1>"); Goto/From pairs that the creator inserts are left out.
std::set<std::string> contents(const qor::Ctx& ctx);

/// The name of a test case from its `what`, with every character but letters and digits as "_".
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
  std::string name;
  for (const char* p = param.param.what; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

/// Every equal trace, no store left, a sound context that agrees with the diagram.
void expectClean(const Outcome& outcome);

/// Expects the request `args` to be refused with std::invalid_argument whose text holds each of
/// `says`, with `ctx` left exactly as it was.
void expectRefusedUnchanged(const kr_qor::DSMElimArguments& args, const qor::Ctx& ctx,
                            const std::vector<const char*>& says);

}  // namespace dsm_test

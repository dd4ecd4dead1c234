// The names the creator gives, and the trace lines it writes while it builds.
#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/creator_impl.h"
#include "creator/names.h"
#include "creator/qor_creator.h"
#include "creator_fixture.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

using creator_test::CreatorTest;
using krharness::Builder;
using krharness::SubsystemKind;
namespace kt = krhost::testing;

// Checks the creator's text functions on fixed strings, then the messages a build writes on the
// "KRQOR::Creator" channel. The build tests draw a diagram with Builder, compile it, open the
// channel's mask and a LogCapture, and run a qor_creator on a diagram or block handle. Recorded
// messages become "severity text" lines, with addresses and handles replaced because they change
// from run to run. linesOf does this for calls that must raise, while the successful build is
// compared in full and in order.
TEST(CreatorNames, MangleAndEscape) {
  const struct {
    const char* in;
    const char* mangled;
    const char* escaped;
  } cases[] = {
      {"a(b)-c.d/e<f>g h", "a_LPAREN_b_RPAREN__MINUS_c_PERIOD_d_SLASH_e_LT_f_GT_g_h", "a(b)-c.d//e<f>g h"},
      {"a/b//c", "a_SLASH_b_SLASH__SLASH_c", "a//b////c"},
      {"tab\there\n", "tab_here_", "tab\there\n"},
      {"caf\xc3\xa9", "caf__", "caf\xc3\xa9"},  // bytes above 127 count as not printable
      {"", "", ""},
  };
  // Replacement works on single characters, so neighbours do not merge: the "//" in "a/b//c"
  // mangles to "_SLASH__SLASH_" and escapes to "////". A tab, a newline or a space gives one
  // underscore, and the two bytes of the accented letter give two. Escaping changes slashes and
  // leaves control characters and high bytes as they are.
  for (const auto& c : cases) {
    EXPECT_EQ(kr_qor::mangle_name(c.in), c.mangled) << c.in;
    EXPECT_EQ(kr_qor::escape_slashes(c.in), c.escaped) << c.in;
  }
}

class BuildTrace : public CreatorTest {};

TEST_F(BuildTrace, ABlockPathKeepsTheSlashesOfItsName) {
  Builder b("model");
  auto sub = b.root().subsystem("s/x", SubsystemKind::Atomic);
  KRBlock* gain = sub.add("Gain", "a/b");
  // The two names are treated differently: the enclosing subsystem "s/x" appears as "s//x", while
  // the block's own "a/b" keeps its single slash. Splitting the path at single slashes therefore
  // does not give back the block's name.
  EXPECT_EQ(kr_qor::block_full_path(gain), "model/s//x/a/b");
}

TEST_F(BuildTrace, LinesOfABuild) {
  Builder b("tr");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g");
  top.add("Goto", "goto", {{"GotoTag", "T"}});
  auto a = top.subsystem("A", SubsystemKind::Atomic);
  // Goto and From share the tag "T" and no line enters A, so h is driven by g across a network
  // boundary. That is what produces the last two expected lines.
  a.add("From", "f", {{"GotoTag", "T"}});
  a.add("Gain", "h");
  a.connect("f -> h");
  top.connect({"u -> g", "g -> goto"});
  b.compile();

  kt::setLogMask("KRQOR::Creator", 4 | 32);
  kt::LogCapture capture("KRQOR::Creator");
  // The mask and the capture have to be in place before this line, because the first expected
  // message is written by the constructor.
  kr_qor::qor_creator creator;
  // With ActualSrc the driver of h is traced past the From block, so the trace connects tr/g to
  // tr/A/h and not tr/A/f to tr/A/h.
  const kr_qor::Context o = creator_test::options(kr_qor::Context::ActualSrc);
  creator.init(&o);
  creator.create(b.diagram()->getHandle());

  std::vector<std::string> lines;
  for (const kt::LogRecord& r : capture.records()) {
    std::string text = r.message;
    // Addresses and handles differ from run to run.
    if (const auto open = text.find(" (0x"); open != std::string::npos) text = text.substr(0, open) + " (@)";
    // rfind with position 0 tests for a prefix. Both prefixes are 19 characters long, so one cut
    // length serves both and leaves just the handle to be replaced by "#".
    if (text.rfind("Src port handle is ", 0) == 0 || text.rfind("Dst port handle is ", 0) == 0)
      text = text.substr(0, 19) + "#";
    lines.push_back(std::to_string(r.severity) + " " + text);
  }
  const std::string kScope =
      "bool {anonymous}::qor_creator_helper::insert_subsystem_block_not_flattened(const KRBlock*)";
  // Three phases follow one another: blocks are inserted, with A's contents straight after A, then
  // listed, then connected. The scope text comes twice, once before and once after the insertion
  // of A's contents.
  const std::vector<std::string> expected = {
      "4 In the constructor owner is 0",
      "4 Inserting tr/u (@)",
      "4 Inserting tr/g (@)",
      "4 Inserting tr/goto (@)",
      "4 Inserting tr/A (@)",
      "32 " + kScope,
      "4 Inserting tr/A/f (@)",
      "4 Inserting tr/A/h (@)",
      "32 " + kScope,
      "4 Block: tr/u",
      "4 Block: tr/g",
      "4 Block: tr/goto",
      "4 Block: tr/A",
      "4 Block: tr/A/f",
      "4 Block: tr/A/h",
      "4 Connecting tr/u, port 1 --> tr/g, port 1",
      "4 Executing connect ports",
      "4 Src port handle is #",
      "4 Src type is 1",
      "4 Dst port handle is #",
      "4 Dst type is 1",
      "4 Connecting tr/g, port 1 --> tr/goto, port 1",
      "4 Executing connect ports",
      "4 Src port handle is #",
      "4 Src type is 1",
      "4 Dst port handle is #",
      "4 Dst type is 1",
      "4 Connecting tr/g, port 1 --> tr/A/h, port 1",
      "4 Ports are not in the same network.  Inserting goto/from pair",
  };
  EXPECT_EQ(lines, expected);

  // Switched off, the channel receives nothing.
  kt::setLogMask("KRQOR::Creator", 0);
  // A second capture is used because the first already holds the lines of the traced build.
  kt::LogCapture silent("KRQOR::Creator");
  kr_qor::qor_creator quiet;
  quiet.create(kt::findBlock("tr/A")->getHandle());
  EXPECT_TRUE(silent.records().empty());
}

/// The lines that `call` writes on the creator's channel (severity 4 and scope traces, 32), each
/// as "severity text" with every address written as "@"; a raised host exception is expected
/// and swallowed.
std::vector<std::string> linesOf(const std::function<void()>& call) {
  kt::setLogMask("KRQOR::Creator", 4 | 32);
  kt::LogCapture capture("KRQOR::Creator");
  // A call that does not raise fails the test here, but the lines written so far are still
  // returned to the caller.
  EXPECT_THROW(call(), krsv::IException);
  kt::setLogMask("KRQOR::Creator", 0);
  // Unlike the cut in LinesOfABuild, this keeps the text after an address: "Block 0x7f3a appears"
  // becomes "Block @ appears".
  static const std::regex address("0x[0-9a-f]+");
  std::vector<std::string> lines;
  for (const kt::LogRecord& r : capture.records())
    lines.push_back(std::to_string(r.severity) + " " + std::regex_replace(r.message, address, "@"));
  return lines;
}

// Matches a whole line, severity included, at any position, for tests that do not fix the rest of
// the trace.
bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(BuildTrace, FailuresAreTracedBeforeTheyAreRaised) {
  Builder b("ft");
  b.root().subsystem("E", SubsystemKind::Enabled);
  b.compile();
  Builder r("fr");
  // The failing block sits inside S and not at the root, so the exception has to pass through the
  // scope that inserts a subsystem's contents.
  r.root().subsystem("S", SubsystemKind::Atomic).add("ModelReference", "ref", {{"ModelName", "elsewhere"}});
  r.compile();

  // An enable port block met again at the top of a second build: traced, and the insertion fails.
  kr_qor::qor_creator built;
  // This first build must succeed, since it enters ft/E/Enable in the creator's map. The entries
  // outlast the call, which is why a second create on the same creator meets the block again.
  built.create(b.diagram()->getHandle());
  const auto again = linesOf([&] { built.create(kt::findBlock("ft/E")->getHandle()); });
  EXPECT_TRUE(has(again, "4 Block @ appears to already be in cmap"));
  EXPECT_TRUE(has(again, "4 Insertion of ft/E/Enable (@) failed."));

  // A failure inside a subsystem's contents leaves its scope trace marked as thrown.
  const std::string kScope =
      "bool {anonymous}::qor_creator_helper::insert_subsystem_block_not_flattened(const KRBlock*)";
  kr_qor::qor_creator unknown;
  const auto thrown = linesOf([&] { unknown.create(r.diagram()->getHandle()); });
  EXPECT_TRUE(has(thrown, "32 " + kScope));
  EXPECT_TRUE(has(thrown, "32 " + kScope + " [throw]"));

  // Observing a block that has no entry, and one that is observed already.
  const KRBlock* enable = kt::findBlock("ft/E/Enable");
  // The same block fails in two ways depending on the creator: fresh has built nothing and holds
  // no entry for it, while built holds one from its first build that is already observed.
  kr_qor::qor_creator fresh;
  EXPECT_EQ(linesOf([&] { fresh.impl().insertBlk(enable); }),
            std::vector<std::string>{"4 Block @ was not found in cmap"});
  EXPECT_EQ(linesOf([&] { built.impl().insertBlk(enable); }),
            std::vector<std::string>{"4 Failed to insert a observer map pointer"});
}

}  // namespace

// The creator's diagnostics and trace lines: errors carry component, key and arguments, the
// existing-context warning does not interrupt, and a trace line that the channel does not
// enable formats nothing.
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <boost/log/core/core.hpp>

#include "creator/messages.h"
#include "creator/trace.h"
#include "testing/services.h"

namespace {

using kr_qor::CreatorKey;
using krhost::testing::LogCapture;

// Raises creator messages directly, without building a model, and checks what reaches the host;
// then writes trace lines and counts how often their pieces are formatted. Errors are caught and
// read through raised or textOf, while warnings are collected with takeWarnings. The trace tests
// open a LogCapture on this channel and then choose the channel's mask and the state of the
// Boost.Log core, which together decide whether a line is written.
constexpr const char* kChannel = "KRQOR::Creator";

std::vector<std::string> textArgs(const krsv::BaseMsgID& id) {
  std::vector<std::string> out;
  // std::get throws when an argument is not text, so such an argument fails the test instead of
  // being skipped.
  for (const auto& arg : id.args())
    out.push_back(std::get<std::string>(arg));
  return out;
}

/// The identifier of the host exception that `raise` throws.
template <class Raise>
krsv::BaseMsgID raised(Raise raise) {
  try {
    raise();
  } catch (const krsv::IException& e) {
    return e.diagnostic().id();
  }
  ADD_FAILURE() << "nothing was raised";
  return krsv::BaseMsgID("", "");
}

class CreatorMessages : public ::testing::Test {
 protected:
  void SetUp() override { krhost::testing::resetHost(); }
};

TEST_F(CreatorMessages, ErrorsCarryComponentKeyAndArguments) {
  struct Case {
    CreatorKey key;
    std::vector<std::string> args;
    const char* text;
  };
  const Case cases[] = {
      {CreatorKey::FailedToFindBlock, {"m/a/b"}, "FailedToFindBlock"},
      {CreatorKey::UnknownContext, {"ref"}, "UnknownContext"},
      {CreatorKey::MapIncomplete, {}, "MapIncomplete"},
      {CreatorKey::FaileToUpdateQOR, {}, "FaileToUpdateQOR"},
  };
  for (const Case& c : cases) {
    const krsv::BaseMsgID id = raised([&] {
      // Covers both ways to call: the key alone, or the key with one argument. Only args[0] is
      // passed on, so a case with more arguments would need this call extended.
      if (c.args.empty())
        kr_qor::raiseCreatorError(c.key);
      else
        kr_qor::raiseCreatorError(c.key, {c.args[0]});
    });
    EXPECT_EQ(id.component(), "kr_qor_cpp:creator") << c.text;
    EXPECT_EQ(id.key(), c.text);
    EXPECT_EQ(textArgs(id), c.args) << c.text;
  }
  EXPECT_TRUE(krhost::testing::takeWarnings().empty());
}

TEST_F(CreatorMessages, MessageClassesNameTheBlockPath) {
  const auto insertion =
      raised([] { kr_qor::raiseCreatorError(kr_qor_cpp::creator::MapInsertionFailed("m/G")); });
  EXPECT_EQ(insertion.identifier(), "kr_qor_cpp:creator:MapInsertionFailed");
  EXPECT_EQ(textArgs(insertion), std::vector<std::string>{"m/G"});
  // Constructed but not raised: identifier and arguments belong to the message itself, and the
  // doubled slash in the path is passed on unchanged.
  const kr_qor_cpp::creator::NoSuchBlockFound missing("m/a//b");
  EXPECT_EQ(missing.identifier(), "kr_qor_cpp:creator:NoSuchBlockFound");
  EXPECT_EQ(textArgs(missing), std::vector<std::string>{"m/a//b"});
}

TEST_F(CreatorMessages, ExistingContextIsReportedOnceAndTheCallGoesOn) {
  kr_qor::reportContextAlreadyExists("model");
  const auto warnings = krhost::testing::takeWarnings();
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].id().identifier(), "kr_qor_cpp:creator:QorContextAlreadyExists");
  // The single name given fills both arguments, the existing context and the one used.
  EXPECT_EQ(textArgs(warnings[0].id()), (std::vector<std::string>{"model", "model"}));
  EXPECT_EQ(warnings[0].text(),
            "A QOR context named 'model' already exists; the context 'model' is used as it is.");
}

TEST_F(CreatorMessages, EachTextCarriesItsArguments) {
  // The user reads the text; it names the block, or the model, that the key's argument gives.
  const auto textOf = [](const auto& raise) {
    // A call that raises nothing gives an empty string, which equals none of the expected texts,
    // so the comparison fails.
    try {
      raise();
    } catch (const krsv::IException& e) {
      return e.diagnostic().text();
    }
    return std::string();
  };
  EXPECT_EQ(textOf([] { kr_qor::raiseCreatorError(CreatorKey::UnknownContext, {"ref"}); }),
            "This creator has built no QOR context of the referenced model 'ref'.");
  EXPECT_EQ(textOf([] { kr_qor::raiseCreatorError(kr_qor_cpp::creator::NoSuchBlockFound("m/a//b")); }),
            "The block 'm/a//b' is not in the block map.");
  EXPECT_EQ(textOf([] { kr_qor::raiseCreatorError(CreatorKey::MapIncomplete); }),
            "Not every block of the system could be entered in the block map.");
  // An argument that reads like a placeholder stays as it is: each is put in once.
  EXPECT_EQ(textOf([] {
              // Filling {0} and then {1} over the whole text would turn the first name into ab{0};
              // the expected a{1} rules that out.
              kr_qor::raiseCreatorError(CreatorKey::QorContextAlreadyExists, {"a{1}", "b{0}"});
            }),
            "A QOR context named 'a{1}' already exists; the context 'b{0}' is used as it is.");
}

/// A piece that counts how often it is formatted.
struct CountedPiece {
  // A pointer, so that copies of the piece count into the same variable.
  int* formatted;
  friend std::ostream& operator<<(std::ostream& out, const CountedPiece& piece) {
    ++*piece.formatted;
    return out << "piece";
  }
};

class CreatorTrace : public ::testing::Test {
 protected:
  void SetUp() override { krhost::testing::resetHost(); }
  void TearDown() override {
    // The core is one object for the whole process, and the last case of the switched-off test
    // leaves it disabled; without this, later tests would lose their log records.
    boost::log::core::get()->set_logging_enabled(true);
    krhost::testing::resetHost();
  }

  /// Writes one line with a counted piece and a lazy piece; returns how often they were formatted.
  int writeCountedLine() {
    int formatted = 0;
    kr_qor::trace("a ", CountedPiece{&formatted}, " ", kr_qor::lazy([&] {
                    ++formatted;
                    return std::string("lazy");
                  }));
    return formatted;
  }
};

TEST_F(CreatorTrace, SwitchedOffLinesFormatNothingAndRecordNothing) {
  LogCapture capture(kChannel);
  struct Case {
    const char* what;
    std::uint32_t mask;
    bool coreOn;
  };
  // Each case closes one gate. The first three leave the core on and withhold the trace severity's
  // bit: for severity 4 the shift gives 32, and the complement sets the bits other than 4. The
  // last grants the bit and switches the core off instead.
  const Case cases[] = {
      {"mask 0", 0, true},
      {"scope traces only", kr_qor::kTraceSeverity << 3, true},
      {"every severity but 4", ~kr_qor::kTraceSeverity, true},
      {"core switched off", kr_qor::kTraceSeverity, false},
  };
  for (const Case& c : cases) {
    krhost::testing::setLogMask(kChannel, c.mask);
    boost::log::core::get()->set_logging_enabled(c.coreOn);
    EXPECT_EQ(writeCountedLine(), 0) << c.what;
  }
  EXPECT_TRUE(capture.records().empty());
}

TEST_F(CreatorTrace, EnabledLineIsOneRecordOfSeverityFour) {
  LogCapture capture(kChannel);
  krhost::testing::setLogMask(kChannel, kr_qor::kTraceSeverity);
  // Two is one formatting for each of the two counted pieces; a higher number would mean repeated
  // work.
  EXPECT_EQ(writeCountedLine(), 2);
  const int value = 0;
  const int* pointer = &value;
  kr_qor::trace("p is ", pointer, ", and ev is ", 3U, ", handle ", 2.5);

  std::ostringstream pointerText;
  // The address can change from run to run, so the expected text is made here by the standard
  // stream's own pointer output.
  pointerText << static_cast<const void*>(pointer);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].message, "a piece lazy");
  EXPECT_EQ(records[0].severity, kr_qor::kTraceSeverity);
  EXPECT_EQ(records[1].message, "p is " + pointerText.str() + ", and ev is 3, handle 2.5");
}

}  // namespace

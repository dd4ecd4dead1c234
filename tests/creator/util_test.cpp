// Block paths with "/" in names, handle conversions, the post-compile-virtual test and the
// creator's log channel.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "creator/util.h"
#include "engine/engine.h"
#include "services/log.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using kr_qor::util::block_fullpath_name;

// Every test starts and ends with a reset host. Diagrams and block handles belong to one test, so
// none may be kept for the next.
class CreatorUtil : public ::testing::Test {
 protected:
  void SetUp() override { kt::resetHost(); }
  void TearDown() override { kt::resetHost(); }
};

// Only a slash inside a name is doubled; the separator between levels stays single. Block "c" in
// subsystem "x/y" therefore gives "model/x//y/c", which cannot be read as a block "c" in "y" in
// "x".
TEST_F(CreatorUtil, FullPathsDoubleEverySlashOfTheBlockName) {
  KRRootBD* model = kt::newDiagram("model");
  SubsystemBlock* sub = kt::addSubsystem(model->getRootGraph(), "sub");
  SubsystemBlock* slashed = kt::addSubsystem(model->getRootGraph(), "x/y");
  struct Case {
    krGraph* graph;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {kt::inner(sub), "Gain", "model/sub/Gain"},
      {model->getRootGraph(), "a/b", "model/a//b"},
      {model->getRootGraph(), "end/", "model/end//"},
      {kt::inner(slashed), "c", "model/x//y/c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(block_fullpath_name(kt::addBlock(c.graph, "Gain", c.name)), c.path) << c.name;
}

TEST_F(CreatorUtil, HandlesConvertToDiagramsOnlyForDiagrams) {
  KRRootBD* model = kt::newDiagram("model");
  KRBlock* gain = kt::addBlock(model->getRootGraph(), "Gain", "G");
  EXPECT_EQ(kr_qor::util::convert_handle_to_bd(model->getHandle()), model);
  EXPECT_EQ(kr_qor::util::convert_handle_to_bd(gain->getHandle()), nullptr);
  EXPECT_EQ(kr_qor::util::convert_handle_to_block(gain->getHandle()), gain);
  // A diagram's handle passes the block conversion too, so a non-null result there does not prove
  // an ordinary block. Only convert_handle_to_bd tells the two apart.
  EXPECT_EQ(kr_qor::util::convert_handle_to_block(model->getHandle()), model);

  // The handle is read before the removal because `gain` must not be dereferenced afterwards; only
  // the number is used from here on.
  const double stale = gain->getHandle();
  kt::removeBlock(gain);
  for (const double handle : {stale, -1.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(kr_qor::util::convert_handle_to_bd(handle), nullptr) << handle;
    EXPECT_EQ(kr_qor::util::convert_handle_to_block(handle), nullptr) << handle;
  }
}

TEST_F(CreatorUtil, PostCompileVirtualIsEitherOfTheLowTwoFlags) {
  KRRootBD* model = kt::newDiagram("model");
  KRBlock* gain = kt::addBlock(model->getRootGraph(), "Gain", "G");
  EXPECT_FALSE(kr_qor::util::isPostCompileVirtualBlock(gain));  // not compiled
  kt::compile(model);
  // The flags are read as bits: 3 has both low bits set and counts as virtual, while 4 sets only
  // the third bit and does not. A plain test for non-zero would get 4 wrong.
  for (const auto& [flags, expected] :
       {std::pair{0U, false}, {1U, true}, {2U, true}, {3U, true}, {4U, false}}) {
    kt::setCompiledPostCompileVirtual(gain, flags);
    EXPECT_EQ(kr_qor::util::isPostCompileVirtualBlock(gain), expected) << flags;
  }
}

TEST_F(CreatorUtil, TheLogChannelIsOneObject) {
  auto& channel = kr_qor::util::getCreatorLogger();
  // Comparing addresses shows that both calls return the same object, not equal copies.
  EXPECT_EQ(&channel, &kr_qor::util::getCreatorLogger());
  EXPECT_EQ(channel.name(), "KRQOR::Creator");
}

}  // namespace

// The parameter snapshot of a block: what it keeps of each class of parameter, what it leaves
// out, and its listing.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "harness/builder.h"
#include "ir/qor.h"
#include "testing/engine.h"
#include "xform/block_param_snapshot.h"
#include "xform_fixture.h"

namespace {

namespace kt = krhost::testing;
using kr_qor::BlockParam;
using xform_test::HandCtx;
using xform_test::XformTest;

TEST_F(XformTest, SnapshotKeepsTextsEnumerationsAndOnOffValuesOfTheBlock) {
  krharness::Builder b("m");
  KRBlock* sum = b.root().add("Sum", "s", {{"Inputs", "+-"}, {"InputSameDT", "on"}, {"CollapseMode", "1"}});
  KRBlock* interpolation = b.root().add("Interpolation_n-D", "i");
  HandCtx h("m");
  BlockParam snapshot(h.block(h.top, "s", 2, 1, sum->getHandle()));

  EXPECT_EQ(snapshot.getBlockType(), KRBLK_Sum);
  EXPECT_EQ(snapshot.getFullPath(), "m/s");
  EXPECT_EQ(snapshot.getStrParam("Inputs"), "+-");
  // On/off as 1, an enumeration as its index, both also as decimal text.
  EXPECT_EQ(snapshot.getEnumParam("InputSameDT"), 1);
  EXPECT_EQ(snapshot.getStrParam("InputSameDT"), "1");
  EXPECT_EQ(snapshot.getEnumParam("CollapseMode"), 1);
  EXPECT_EQ(snapshot.getStrParam("CollapseMode"), "1");
  EXPECT_EQ(snapshot.getEnumParam("Inputs"), -1);
  // Later changes to the block are not seen; entries grow by appending.
  kt::setParam(sum, "Inputs", "++");
  EXPECT_EQ(snapshot.getStrParam("Inputs"), "+-");
  snapshot.addStrParamToCache("Inputs", "++");
  snapshot.addCtrlExpr("u1 > 0");
  EXPECT_EQ(snapshot.getStrParam("Inputs", 1), "++");
  EXPECT_EQ(snapshot.getStrParam("Inputs", 2), "");
  EXPECT_EQ(snapshot.getCtrlExprs(), std::vector<std::string>{"u1 > 0"});

  // The engine's hidden slots are left out.
  const BlockParam lookup(h.block(h.top, "i", 2, 1, interpolation->getHandle()));
  EXPECT_TRUE(lookup.getStrParams().count("NumberOfTableDimensions"));
  for (const auto& [name, values] : lookup.getStrParams())
    EXPECT_EQ(name.rfind("InternalSlot", 0), std::string::npos) << name;
}

TEST_F(XformTest, SnapshotOfAComponentWithoutBlockIsEmptyAndListsItself) {
  HandCtx h("m");
  BlockParam snapshot(h.block(h.top, "free"));
  EXPECT_EQ(snapshot.getBlockType(), 0);
  EXPECT_EQ(snapshot.getFullPath(), "");
  EXPECT_TRUE(snapshot.getEnumParams().empty());
  EXPECT_TRUE(snapshot.getStrParams().empty());
  EXPECT_EQ(snapshot.getStrParam("Gain"), "");

  snapshot.addNumParamToCache("Mode", 2);
  snapshot.addNumParamToCache("Mode", 3);
  snapshot.addStrParamToCache("Gain", "4");
  std::ostringstream out;
  snapshot.showAllParams(out);
  EXPECT_EQ(out.str(),
            "---- Parameter for free ----\n"
            "     BlkType : 0\n"
            "  -- Enum Prm :\n"
            "     Mode : [2] \n[3] \n"
            "  -- Str Prm :\n"
            "     Gain : [4] \n");
}

}  // namespace

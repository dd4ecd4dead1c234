// Parameter caches of dialogs and masks, read once, and the names of the parameter indices
// that refactorings write.
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "harness/builder.h"
#include "xform/block_param.h"
#include "xform_fixture.h"

namespace {

using ::testing::IsEmpty;
using xform_test::HandCtx;
using xform_test::Xform;
using xform_test::XformTest;

TEST_F(XformTest, TheDialogCacheKeepsEnumerationsAsIndicesTextsAsTextsAndIsReadOnce) {
  krharness::Builder b("m");
  KRBlock* table = b.root().add("Lookup_n-D", "t", {{"InterpMethod", "Nearest"}, {"Table", "[1 2 3]"}});
  HandCtx h("m");
  qor::Component* c = h.block(h.top, "t", 2, 1, table->getHandle());

  Xform x(h.ctx);
  EXPECT_EQ(x.getCompEnumParam(c, "InterpMethod"), 2);
  EXPECT_EQ(x.getCompEnumParam(c, "UseOneInputPortForAllInputData"), 0);  // on/off as 0/1
  EXPECT_EQ(x.getCompStrParam(c, "Table"), "[1 2 3]");
  EXPECT_THAT(x.getCompStrParam(c, "NoSuchParameter"), IsEmpty());
  EXPECT_EQ(x.getCompEnumParam(c, "NoSuchParameter"), -1);
  // Hidden engine slots are not parameters of the dialog.
  KRBlock* pre = b.root().add("PreLookup", "pl");
  qor::Component* cp = h.block(h.top, "pl", 1, 2, pre->getHandle());
  EXPECT_FALSE(x.getCompParams(cp).hasStrParam("InternalSlot3"));
  EXPECT_TRUE(x.getCompParams(cp).hasStrParam("BreakpointsData"));

  // The cache is not refreshed: a later change of the block is not seen.
  krhost::testing::setParam(table, "InterpMethod", "Flat");
  krhost::testing::setParam(table, "Table", "[4 5 6]");
  EXPECT_EQ(x.getCompEnumParam(c, "InterpMethod"), 2);
  EXPECT_EQ(x.getCompStrParam(c, "Table"), "[1 2 3]");
  EXPECT_EQ(&x.getCompParams(c), &x.getCompParams(c));
}

TEST_F(XformTest, SkippedAttributesKeepParametersOutAndAnEmptyTextTakesTheBlocksOwn) {
  krharness::Builder b("m");
  KRBlock* gain = b.root().add("Gain", "g", {{"Gain", "5"}});
  HandCtx h("m");
  qor::Component* c = h.block(h.top, "g", 1, 1, gain->getHandle());
  // A table of our own whose descriptors read the Gain's parameters 0 and 1 by index.
  krDialogInfo table(false);
  for (int attribute : {33, 37, 34, 40})
    table.add("Skipped" + std::to_string(attribute), 2, {}, {attribute});
  table.add("Kept", 2, {}, {});

  kr_qor::KRBlockParam cache(c, true);
  cache.initializeParamMaps(gain, &table);
  EXPECT_TRUE(cache.numParams().empty());
  ASSERT_EQ(cache.strParams().size(), 1u);
  EXPECT_EQ(cache.strParams().at("Kept").first, 4);

  // Names read twice keep their first index and gather their values.
  cache.setMapEntry("Kept", 9, std::string("again"));
  cache.setMapEntry("n", 3, 1);
  cache.setMapEntry("n", 8, 2);
  EXPECT_EQ(cache.getStrParam("Kept", 1), "again");
  EXPECT_EQ(cache.numParams().at("n").first, 3);
  EXPECT_EQ(cache.getNumParam("n", 1), 2);
  EXPECT_EQ(cache.getNumParam("n", -1), 1);
  EXPECT_EQ(cache.getNumParam("n", 2), -1);
  EXPECT_THAT(cache.getStrParam("Kept", 5), IsEmpty());
}

TEST_F(XformTest, ATableOfTheCallersOwnIsReadAsItStandsEachTime) {
  krharness::Builder b("m");
  KRBlock* gain = b.root().add("Gain", "g", {{"Gain", "5"}});
  HandCtx h("m");
  qor::Component* c = h.block(h.top, "g", 1, 1, gain->getHandle());
  kr_qor::KRBlockParam first(c, true);
  {
    // A name twice in one table: one entry, the first index, both values in table order.
    krDialogInfo table(false);
    table.add("Twice", 2, {}, {});
    table.add("Other", 2, {}, {});
    table.add("Twice", 2, {}, {});
    first.initializeParamMaps(gain, &table);
  }
  ASSERT_EQ(first.strParams().size(), 2u);
  EXPECT_EQ(first.strParams().at("Twice").first, 0);
  EXPECT_EQ(first.strParams().at("Twice").second.size(), 2u);
  EXPECT_TRUE(first.hasStrParam("Other"));

  // A later table of other parameters, likely at the same address, is read for what it holds.
  kr_qor::KRBlockParam second(c, true);
  {
    krDialogInfo table(false);
    table.add("Single", 2, {}, {});
    second.initializeParamMaps(gain, &table);
  }
  ASSERT_EQ(second.strParams().size(), 1u);
  EXPECT_EQ(second.getStrParam("Single", -1), "5");
}

TEST_F(XformTest, TheMaskCacheReadsTheMaskAlone) {
  krharness::Builder b("m");
  KRBlock* masked = b.root().add("Gain", "g");
  KRBlock* plain = b.root().add("Gain", "p");
  krhost::testing::setMask(masked, {{"k", "3"}, {"flag", "on"}, {"empty", ""}});
  HandCtx h("m");
  kr_qor::KRMaskParam mask(h.block(h.top, "g", 1, 1, masked->getHandle()));
  EXPECT_EQ(mask.getStrParam("k", -1), "3");
  EXPECT_EQ(mask.getNumParam("flag", -1), 1);
  // An empty mask value stays empty; the dialog parameter of that index is another one.
  EXPECT_TRUE(mask.hasStrParam("empty"));
  EXPECT_THAT(mask.getStrParam("empty", -1), IsEmpty());
  EXPECT_FALSE(mask.hasStrParam("Gain"));

  kr_qor::KRMaskParam none(h.block(h.top, "p", 1, 1, plain->getHandle()));
  EXPECT_TRUE(none.numParams().empty() && none.strParams().empty());
  kr_qor::KRMaskParam noBlock(h.block(h.top, "x"));
  EXPECT_TRUE(noBlock.numParams().empty() && noBlock.strParams().empty());
}

TEST_F(XformTest, TheListingShowsEachEntryOnOneLine) {
  HandCtx h("m");
  kr_qor::KRBlockParam cache(h.block(h.top, "t"), true);
  cache.setMapEntry("InterpMethod", 35, 2);
  cache.setMapEntry("Table", 2, std::string("[1 2]"));
  std::ostringstream out;
  cache.showAllParams(out);
  EXPECT_EQ(out.str(),
            "---- Parameter for t ----\n"
            "   -- Numerical Param :\n"
            "       InterpMethod  [35]: [2] \n"
            "   -- String Param :\n"
            "       Table  [2]: [[1 2]] \n");
}

TEST(ParamIndexTest, NamesTheIndicesOfInterpolationAndPreLookupOnly) {
  struct Case {
    InternalBlockTypeEnum type;
    int index;
    const char* name;
  };
  const Case cases[] = {
      {KRBLK_Interpolation, 0, "NumberOfTableDimensions"},
      {KRBLK_Interpolation, 35, "InterpMethod"},
      {KRBLK_Interpolation, 50, "InternalRulePriority"},
      {KRBLK_Interpolation, 57, "IntermediateResultsDataTypeStr"},
      {KRBLK_Interpolation, 38, ""},
      {KRBLK_PreLookup, 0, "BreakpointsDataSource"},
      {KRBLK_PreLookup, 17, "BreakpointDataTypeStr"},
      {KRBLK_PreLookup, 26, "RndMeth"},
      {KRBLK_PreLookup, 3, ""},
      {KRBLK_PreLookup, 27, ""},
      {KRBLK_Lookup, 0, ""},
      {KRBLK_Gain, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kr_qor::getParamNameByIndex(c.type, c.index), c.name) << c.index;

  // Each name is the host's own name of that index, so both forms set the same parameter.
  const krhost::engine::BlockTypeInfo* types[] = {krhost::engine::findBlockType(KRBLK_Interpolation),
                                                  krhost::engine::findBlockType(KRBLK_PreLookup)};
  for (const auto* info : types) {
    for (std::size_t i = 0; i < info->params.size(); ++i) {
      const std::string name = kr_qor::getParamNameByIndex(info->type, static_cast<int>(i));
      if (!name.empty()) {
        EXPECT_EQ(name, info->params[i].name) << info->name << " " << i;
      }
    }
  }
}

}  // namespace

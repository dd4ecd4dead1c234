// Free names: the wanted name, its closing number counted upward, or the smallest free number
// appended; names compared as paths compare them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/free_names.h"

namespace {

TEST(FreeNamesTest, GivesTheWantedNameOrCountsUpward) {
  struct Case {
    std::vector<std::string> taken;
    std::string wanted;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, "Gain", "Gain"},
      {{"Gain"}, "Gain", "Gain1"},
      {{"Gain", "Gain1", "Gain2"}, "Gain", "Gain3"},
      {{"T_57"}, "T_57", "T_58"},
      {{"T_57", "T_58", "T_60"}, "T_57", "T_59"},
      {{"T_57", "T_58", "T_59"}, "T_58", "T_60"},
      {{"T_5", "T_6"}, "T_3", "T_3"},
      // Leading zeros belong to the stem; a lone zero is a number.
      {{"x_007"}, "x_007", "x_008"},
      {{"x_0", "x_1"}, "x_0", "x_2"},
      {{"x_09", "x_010"}, "x_09", "x_011"},
      // Control characters read as blanks in paths, so they collide with blanks.
      {{"a\tb"}, "a b", "a b1"},
      {{""}, "", "1"},
      {{"9"}, "9", "10"},
  };
  for (const Case& c : cases) {
    kr_qor::FreeNames names;
    for (const std::string& name : c.taken)
      names.take(name);
    EXPECT_EQ(names.claim(c.wanted), c.expected) << c.wanted;
    EXPECT_TRUE(names.isTaken(c.expected)) << c.wanted;
  }
}

TEST(FreeNamesTest, ANumberedNameIsTakenOnlyInItsOwnSpelling) {
  kr_qor::FreeNames names;
  for (const char* name : {"x_007", "x_007", "a\t7", "v12345678901234567890123", "0", "plain"})
    names.take(name);
  EXPECT_EQ(names.size(), 5u);
  for (const char* taken : {"x_007", "a 7", "v12345678901234567890123", "0", "plain"})
    EXPECT_TRUE(names.isTaken(taken)) << taken;
  // Same stem and number read differently, or a neighbour: free.
  for (const char* free : {"x_07", "x_7", "x_0007", "x_008", "a7", "v1234567890123456789012", "00", "plain0"})
    EXPECT_FALSE(names.isTaken(free)) << free;
}

TEST(FreeNamesTest, EveryClaimIsTakenSoRepeatedClaimsNeverMeet) {
  kr_qor::FreeNames names;
  names.take("n_3");
  names.take("n_5");
  std::vector<std::string> got;
  for (int i = 0; i < 5; ++i)
    got.push_back(names.claim("n_2"));
  EXPECT_EQ(got, (std::vector<std::string>{"n_2", "n_4", "n_6", "n_7", "n_8"}));

  // Many claims of one name stay distinct and consecutive.
  kr_qor::FreeNames many;
  for (int i = 0; i < 20000; ++i)
    many.claim("In1_");
  EXPECT_EQ(many.size(), 20000u);
  EXPECT_EQ(many.claim("In1_"), "In1_20000");
}

}  // namespace

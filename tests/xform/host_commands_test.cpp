// The host command lines: their exact shape, and operands that carry quotes safely.

#include <gtest/gtest.h>

#include <string>

#include "xform/numora_cmd_utility.h"

namespace {

using kr_qor::NumoraCmdUtility;

TEST(HostCommands, EachLineHasItsShape) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {NumoraCmdUtility::getDeletBlockXformCmd("m/s/b"), "delete_block('m/s/b');"},
      {NumoraCmdUtility::getAddOutportXformCmd("m/s", "y"), "add_block('korvel/Sinks/Out1', 'm/s/y');"},
      {NumoraCmdUtility::getAddInportXformCmd("m/s", "u"), "add_block('korvel/Sources/In1', 'm/s/u');"},
      {NumoraCmdUtility::getAddLineXformCmd("m", "src", "dst", 1, 2), "add_line('m','src/1','dst/2');"},
      // An empty system still gives the "/" before the name.
      {NumoraCmdUtility::getAddInportXformCmd("", "u"), "add_block('korvel/Sources/In1', '/u');"},
      // Names in path form go in as they are; quotes are doubled, so none ends an operand.
      {NumoraCmdUtility::getDeletBlockXformCmd("m/a//b/it's"), "delete_block('m/a//b/it''s');"},
      {NumoraCmdUtility::getAddOutportXformCmd("m/x'", "');evil('"),
       "add_block('korvel/Sinks/Out1', 'm/x''/'');evil(''');"},
      {NumoraCmdUtility::getAddLineXformCmd("m'", "a'", "b//c", 12, 3), "add_line('m''','a''/12','b//c/3');"},
      // A line break stays inside its operand, which stays on one line.
      {NumoraCmdUtility::getAddInportXformCmd("m", "a\nevil();%"),
       "add_block('korvel/Sources/In1', ['m/a', char(10), 'evil();%']);"},
      {NumoraCmdUtility::getAddLineXformCmd("m", "a\n", "b", 1, 1),
       "add_line('m',['a', char(10), '/1'],'b/1');"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.line, c.expected);
}

}  // namespace

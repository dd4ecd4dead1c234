// The command lines of a request, kept in blocks of text until they are handed out.
#include "dsm/command_lines.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CommandLines, HandsOutEveryLineWholeAndInOrderAcrossBlocks) {
  // Enough lines to fill several blocks, so that lines meet the end of a block; among them an
  // empty line and one longer than a block.
  std::vector<std::string> added;
  for (int i = 0; i < 20000; ++i)
    added.push_back("add_line('m/b" + std::to_string(i) + "/1', 'm/c" + std::string(i % 17, 'x') + "');");
  added.insert(added.begin() + 5000, "");
  added.insert(added.begin() + 9000, std::string(200 * 1024, 'L'));

  kr_qor::DSMCommandLines lines;
  for (const std::string& line : added)
    lines.add(line);
  EXPECT_EQ(lines.size(), added.size());

  std::vector<std::string> out = {"a line before"};
  lines.moveInto(out);
  ASSERT_EQ(out.size(), added.size() + 1);
  EXPECT_EQ(out.front(), "a line before");
  EXPECT_TRUE(std::equal(added.begin(), added.end(), out.begin() + 1));

  // Handed out, the lines are gone: a second hand-out adds nothing, a new line comes alone.
  EXPECT_EQ(lines.size(), 0u);
  lines.add("%==");
  std::vector<std::string> again;
  lines.moveInto(again);
  EXPECT_EQ(again, std::vector<std::string>{"%=="});
}

}  // namespace

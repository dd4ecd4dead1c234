// The command lines of a data-store elimination request, kept in blocks of text.
#include "dsm/command_lines.h"

#include <algorithm>

namespace kr_qor {

namespace {

/// The text of one block: large enough that blocks are few, small enough that handing the
/// lines out frees the memory in steps.
constexpr std::size_t kBlockText = std::size_t{64} * 1024;

}  // namespace

void DSMCommandLines::add(std::string_view line) {
  if (blocks_.empty() || blocks_.back().text.size() + line.size() > blocks_.back().text.capacity()) {
    // A line longer than a block gets a block of its own size.
    Block& block = blocks_.emplace_back();
    block.text.reserve(std::max(kBlockText, line.size()));
  }
  Block& block = blocks_.back();
  block.text.append(line);
  block.ends.push_back(static_cast<std::uint32_t>(block.text.size()));
  ++lines_;
}

void DSMCommandLines::moveInto(std::vector<std::string>& out) {
  out.reserve(out.size() + lines_);
  for (Block& block : blocks_) {
    std::size_t begin = 0;
    for (const std::size_t end : block.ends) {
      out.emplace_back(block.text, begin, end - begin);
      begin = end;
    }
    std::string().swap(block.text);
    std::vector<std::uint32_t>().swap(block.ends);
  }
  blocks_.clear();
  lines_ = 0;
}

}  // namespace kr_qor

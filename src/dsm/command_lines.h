// The command lines of a data-store elimination request while it runs: kept as text in a few
// large blocks, not as one string each, until the request hands them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kr_qor {

/// Command lines in the order they were added. A line costs its text and the offset of its
/// end; the text goes into blocks of a fixed size that are never moved, so that a long request
/// neither holds a string per line nor copies its lines as they grow.
class DSMCommandLines {
 public:
  /// Appends `line` (without a line end).
  void add(std::string_view line);
  /// The number of lines added and not yet handed out.
  std::size_t size() const { return lines_; }
  /// Appends every line to `out` as a string of its own, in order, freeing each block as soon
  /// as its lines are out; the object is empty afterwards.
  void moveInto(std::vector<std::string>& out);

 private:
  /// A run of whole lines, one after the other, and where each ends.
  struct Block {
    std::string text;
    /// Where each line ends in the text: a block stays far below 4 GiB.
    std::vector<std::uint32_t> ends;
  };
  std::vector<Block> blocks_;
  std::size_t lines_ = 0;
};

}  // namespace kr_qor

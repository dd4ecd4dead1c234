// The one place that gives a new block or port a name that its system does not hold yet.
// A system's names are gathered once; every name handed out is taken at once, so that later
// requests see it, and no request scans the system again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "services/ustring.h"

class krGraph;
namespace qor {
class Network;
}  // namespace qor

namespace kr_qor {

/// The names taken in one system, and the making of free ones.
///
/// Names are compared as paths compare them: tab, line feed, form feed and carriage return
/// count as a blank. A name splits into a stem and a closing number, the longest run of digits
/// at its end that has no leading zero (so "x_007" is "x_00" and 7, "x_0" is "x_" and 0, and a
/// run of more than 18 digits keeps its leading part in the stem). Each stem keeps the numbers
/// taken with it as disjoint runs, so that the first free number above a given one is found in
/// logarithmic time.
class FreeNames {
 public:
  /// Marks `name` as taken; taking it again changes nothing.
  void take(std::string_view name);
  /// True when `name` (compared as above) is taken.
  bool isTaken(std::string_view name) const;
  /// A name that was not taken, now taken: `wanted` itself when it is free; else, when it ends
  /// in a closing number n, its stem followed by the first free number above n (counting
  /// upward); else `wanted` followed by the smallest free number from 1.
  std::string claim(std::string_view wanted);
  /// The number of distinct names taken.
  std::size_t size() const { return count_; }

 private:
  /// Taken numbers of one stem: run start -> run end (inclusive), runs disjoint and apart.
  using Runs = std::map<std::uint64_t, std::uint64_t>;
  /// False when `n` was taken already.
  static bool takeNumber(Runs& runs, std::uint64_t n);
  static std::uint64_t firstFreeFrom(const Runs& runs, std::uint64_t n);

  /// Texts looked up by view, so that a look-up makes no string.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  /// True when `name` (compared as above) is taken; `key` is its comparable form.
  bool isTakenKey(std::string_view key) const;
  /// Marks the comparable form `key` as taken.
  void takeKey(std::string_view key);

  /// The names without a closing number; the others live in their stem's runs.
  std::unordered_set<std::string, TextHash, std::equal_to<>> plain_;
  std::unordered_map<std::string, Runs, TextHash, std::equal_to<>> numbers_;
  std::size_t count_ = 0;
};

/// Takes in `names` the name of every block of `graph` (this level, as drawn and as the
/// engine lists it), in path form. A null graph adds nothing.
void takeGraphNames(FreeNames& names, const krGraph* graph);

/// Takes in `names` every name that a new block of the system of `network` must not meet: its
/// components and ports, and the blocks of the diagram's system, which may hold some that the
/// network does not show (an empty network of a subsystem, blocks the creator left out).
void takeSystemNames(FreeNames& names, qor::Network* network);

/// The graph of the system that `handle` names: a subsystem block's graph, or a root
/// diagram's root graph; null for any other handle.
krGraph* systemGraphOfHandle(double handle);

}  // namespace kr_qor

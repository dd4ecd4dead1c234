// Counting the breakpoint searches of a diagram: the figure that the lookup-table refactoring
// must lower while the outputs stay the same.
#pragma once

namespace krharness {

class DiagramView;

/// The breakpoint searches that one step of `view` makes: one for each dimension of an n-D
/// lookup table and one for each PreLookup, in the root system and every system below it.
/// Throws std::invalid_argument when a table's "NumberOfTableDimensions" is no number.
int countSearches(const DiagramView& view);

}  // namespace krharness

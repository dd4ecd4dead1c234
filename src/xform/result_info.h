// The outcome of a refactoring as one record: candidate blocks with their constants, the
// blocks each transformation started from and produced, the blocks left alone and why, and
// the command lines that carry the changes. Scripted callers get it as a structure array
// (see m2m_utility.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/export.h"

namespace kr_qor {

/// A refactoring's result. Every list keeps insertion order; a new record has `tag` 0 and
/// every list empty; copying copies every field. The refactorings of this library append
/// only to `commands`; the other lists are for outside users of the exported record.
struct KRQOR_EXPORT ResultInfo {
  /// A block that could be transformed, with its constants.
  struct Candidate {
    double handle = -1.0;
    std::vector<double> constants;
  };
  /// A transformation (or what it produced) and the handles of the blocks involved.
  struct Transformation {
    std::string operation;
    std::vector<double> handles;
  };
  /// A block that was not transformed, and the reason.
  struct Skip {
    std::string block;
    std::string reason;
  };

  /// Kept and copied with the record; nothing here reads it and the structure leaves it out.
  std::int64_t tag = 0;
  /// Two text lists kept and copied with the record; never exported.
  std::vector<std::string> notes;
  std::vector<std::string> remarks;

  std::vector<Candidate> candidates;
  /// Entry i: a transformation and the blocks it started from.
  std::vector<Transformation> before;
  /// Entry i: the blocks that the transformation of `before[i]` produced. The lists may differ
  /// in length; a missing entry stands for "produced nothing". Its `operation` is not exported.
  std::vector<Transformation> after;
  std::vector<Skip> skipped;
  /// Command lines, each without a line end, in the order they were recorded.
  std::vector<std::string> commands;

  /// Appends one command line.
  void addCommand(std::string line) { commands.push_back(std::move(line)); }
};

}  // namespace kr_qor

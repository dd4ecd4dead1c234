// The replay runs the command text that the library returns against a diagram of the engine,
// playing the caller's side of every line: the `m2mObj`, `m2m_obj` and `this` objects and the
// host's own editing commands. It reads exactly the call shapes that the library writes and
// refuses anything else, so a test that replays a refactoring's lines also checks their text.
//
//   krharness::Replay replay(diagram);
//   replay.run(xform.getNumoraCmds());   // throws krharness::ReplayError naming the bad line
//
// Reading rules that every kind of line shares:
// - An operand in single quotes doubles each `'` inside it; an unterminated operand, a quote
//   that ends an operand too early and any text after the line's fixed ending are refused.
// - A control character stands in an operand only as `char(n)`, joined to the quoted pieces
//   in brackets: ['a', char(10), 'b'] is "a", line feed, "b". A raw control character inside
//   an operand (or an unquoted value) is refused, as is any other bracketed form.
// - In a path, `//` is a `/` inside a name, and tab, line feed, form feed and carriage return
//   in a name match a blank. A new block's path is split at its last separating `/`.
// - A line end "name/n" is split at its last separating `/`; n counts from 1 over all inputs
//   (or outputs) of the block, so numbers beyond the data inputs address the control ports in
//   the order enable, trigger, action. "ifaction" names the action port where the writer of
//   that kind of line uses it.
// - Every path lies in the replay's diagram.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

class KRRootBD;

namespace krharness {

/// A line that the replay refuses: a shape the library does not write, an unknown system,
/// block or port, a taken name, a second driver on an input, a line that is not there, a
/// parameter or value the engine refuses, or a diagram that is compiled. `what()` reads
/// "line <n>: <reason>: <the line>".
class ReplayError : public std::runtime_error {
 public:
  ReplayError(std::size_t lineNumber, std::string line, std::string reason);

  /// 1-based, counted over the lines that this replay was given.
  std::size_t lineNumber() const { return lineNumber_; }
  const std::string& line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  std::size_t lineNumber_;
  std::string line_;
  std::string reason_;
};

/// Runs command lines, one at a time and in order, against the edited form of one diagram.
/// The engine refuses edits of a compiled diagram, so a test terminates it before replaying.
///
/// What each line does (paths are block paths unless said otherwise):
/// - `m2mObj.addBlock(type, path)` and `m2m_obj.add_block(type, path)`: a new block of that
///   type name, "built-in/<type>" or library path. `add_block(library path, path)`: the same
///   for a "korvel/..." library block, which brings its contents.
/// - `m2mObj.deleteBlock`, `delete_block`, `m2m_obj.delete_block`: removes the block and its
///   lines. `m2m_obj.delete_action_port`: removes the Action Port block that the path names,
///   or the one inside the subsystem that it names.
/// - `m2mObj.setParam`, `set_param`, `m2m_obj.set_param`: sets a parameter; an unquoted value
///   is taken as its text. Parameter names are matched without regard to case.
/// - `m2mObj.addLine/deleteLine(system, src, i, dst, j)`: i and j are 0-based port indices.
///   `add_line(system, src, dst)`, `delete_line`, `m2m_obj.add_line`, `m2m_obj.delete_signal`
///   and `this.addLine` take "name/n" ends; `this.addLine` names a subsystem's port by its port
///   block ("subsys"), a port by number ("nonSubsys") or the action port ("action").
/// - `this.replaceByConstant(read, system, memory)`: the Data Store Read becomes a Constant of
///   the memory's "InitialValue", with the read's name, position and lines.
/// - `this.replaceByTerminator(write, system, end, name)`: a Terminator of that name fed by the
///   end; the write itself is removed by a line of its own.
/// - `this.addBusCreator(path, n, type)`, `this.addBusSelector(path, signals)`: the bus block
///   with its inputs and type, or its output signals.
/// - `m2m_obj.copy_block_to_subsystem(src, dst)`: a copy of the block (without lines) at dst.
/// - `m2m_obj.set_fixdt_by_name(path, type)`: the block's "OutDataTypeStr" becomes the type.
/// - Positions: `this.setBlockPosition(a, b, d, "r"|"l")` and
///   `m2m_obj.set_pos_refer_to(a, b, "e"|"s", d)` move a beside b at distance d (a keeps its
///   size; an empty b leaves a where it is); `m2m_obj.set_pos_overlap(a, b)` gives a the
///   position of b. `m2mObj.setPosRefTo` and `m2m_obj.set_pos_subsys` only check their blocks.
/// - Traceability and maps (`m2mObj.addTraceability`, `m2m_obj.add_trace`, `add_subsys_map`,
///   `update_trace_map`, `insert_odtc`) check that their blocks exist and that a persistent
///   block identifier reads "<diagram>:<number>", and change nothing.
/// - The separator line "%" followed by 30 "=" changes nothing.
class Replay {
 public:
  /// Throws std::invalid_argument for a null diagram.
  explicit Replay(KRRootBD* diagram);

  /// Runs one line. Throws ReplayError; a refused line changes nothing, the lines before it
  /// stay applied.
  void run(const std::string& line);
  /// Runs the lines in order; stops at the first refused line and throws its ReplayError.
  void run(const std::vector<std::string>& lines);
  void run(std::initializer_list<std::string> lines) { run(std::vector<std::string>(lines)); }

  KRRootBD* diagram() const { return diagram_; }
  /// The number of lines given so far, the refused one included.
  std::size_t linesRun() const { return linesRun_; }

 private:
  KRRootBD* diagram_;
  std::size_t linesRun_ = 0;
};

/// Runs `lines` against `diagram` with a new Replay; throws ReplayError.
void replay(KRRootBD* diagram, const std::vector<std::string>& lines);

}  // namespace krharness

// Seeded programs over data stores, and the diagrams that they stand for. A program is a
// short list of statements (writes, reads, If and SwitchCase blocks with their branches, plain
// subsystems) that reads as text, so that a failing seed can be shown, and made smaller, as a
// program rather than as a list of blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/builder.h"
#include "harness/simulator.h"

namespace dsmtest {

/// A data store: a double, or a bus of type "Pair" with the elements "a" and "b".
struct Store {
  std::string name;
  bool bus = false;
  double initial = 0;
  /// The request's mode: mostly 0 or 1 (element by element) for a bus, 2 or 3 (whole values)
  /// for a double and for a bus that is only ever accessed whole; now and then any of them.
  int mode = 2;
  /// The element names that the request gives: "a" and "b" for a bus, none for a double, now
  /// and then in another order, with blanks around one, or with one left out or added.
  std::vector<std::string> elements;
};

/// A read or write of a whole store (`element` empty) or of one element of a bus store. The
/// element text may carry blanks (" a"), which the engine reads as the element itself.
struct Access {
  int store = 0;
  std::string element;
};

struct Stmt;
using Body = std::vector<Stmt>;

/// One output of an If or SwitchCase block.
struct Branch {
  enum class End {
    Subsystem,   ///< an action subsystem that runs `body`
    Open,        ///< nothing is connected
    Terminated,  ///< a Terminator
  };
  /// How the output reaches the action input of the subsystem.
  enum class Route {
    Direct,   ///< a line
    Virtual,  ///< the subsystem lies in a virtual subsystem whose Inport carries the output
    Goto,     ///< through a Goto and a From of one tag
  };
  End end = End::Subsystem;
  Body body;
  Route route = Route::Direct;
  /// The Action Port of the subsystem (and of those in `more`) resets its states.
  bool reset = false;
  /// Further action subsystems on the same output, each with its statements, run after it.
  std::vector<Body> more;
};

struct Stmt {
  enum class Kind { Write, Read, If, Switch, Subsystem };
  Kind kind = Kind::Write;

  /// Write and Read: the store access.
  Access access;
  /// Write: the value written, added to the value of `feed` when there is one. A whole write
  /// of a bus store writes {value, value + 0.5}.
  double value = 0;
  std::optional<Access> feed;

  /// If: one expression over u1, u2 per if and elseif output. Switch: one case text per case
  /// output ("1", "[2 3]").
  std::vector<std::string> conditions;
  /// If: the number of inputs (u1, or u1 and u2).
  int inputs = 1;
  /// If: "ShowElse"; Switch: "ShowDefaultCase". The shown else or default output is the last
  /// branch.
  bool showElse = false;
  std::vector<Branch> branches;

  /// Subsystem: atomic or virtual, and its statements.
  bool atomic = false;
  Body body;
};

struct Program {
  std::vector<Store> stores;
  Body body;
  /// The root inputs u1 and u2, one value each per step.
  krharness::Stimulus stimulus;
  int steps = 12;
  /// Names that the elimination may want for what it adds: a subsystem's second input is
  /// "In3", the Outports of its reads are "Out2", "Out3", ..., and store B is named "B'".
  bool takenNames = false;
  /// Store names (and so the names of their reads and writes) hold "/", quotes and text
  /// beyond ASCII.
  bool oddNames = false;
  /// The request places the last read of the root between two branches of one If or
  /// SwitchCase of the root, an order in which no step runs them.
  bool misorder = false;
};

/// The program of a seed. Nesting of If and SwitchCase blocks goes three deep; every store is
/// written, read, both or neither, wholly or element-wise, in any branch.
Program generate(std::uint64_t seed);

/// The program as text, one statement per line, nested statements indented.
std::string toString(const Program& program);

/// The programs one step smaller than `program` (a statement left out, a branch left open,
/// a subsystem's statements put in its place, a store dropped, plain names), from the largest
/// step down.
std::vector<Program> smaller(const Program& program);

/// The conditions that a program shows, by name: "if 3 deep", "switch 3 deep", "if without
/// else", "if with else", "switch without default", "switch with default", "open output",
/// "terminated output", "plain subsystem", "read before write", "read after write", "whole
/// bus access", "element access", "read-only store", "write-only store", "read feeds write",
/// "stores share a branch", "action input through a virtual subsystem", "action input through
/// Goto/From", "several subsystems on one output", "action port that resets", "action port
/// that holds", "odd names", "element list in another order", "element text with blanks",
/// and those of `unhandledOf`.
std::vector<std::string> conditionsOf(const Program& program);

/// The conditions of a program that the elimination refuses (the README's list), by name:
/// "mode 0 or 1 on a double", "element access in mode 2 or up" (of a store that is written),
/// "element list that is not the bus type's". (A read that the request places between two
/// branches is the request's, not the program's.)
std::vector<std::string> unhandledOf(const Program& program);

/// The diagram of a program, built into `b`: root Inports u1 and u2; a Data Store Memory
/// "mem_<store>" per store; every read feeding an Outport of its system, carried out through
/// every enclosing subsystem to a root Outport; every subsystem taking u1 and u2 as its inputs.
void build(const Program& program, krharness::Builder& b);

/// The mode that the request gives a store.
int modeOf(const Store& store);
/// The element names that the request gives a store.
std::vector<std::string> elementsOf(const Store& store);

}  // namespace dsmtest

// Generating, printing, shrinking and building the data-store programs of the central test.
#include "store_program.h"

#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include <fmt/format.h>

namespace dsmtest {
namespace {

using krharness::Builder;
using krharness::SubsystemKind;
using krharness::SystemBuilder;

/// Draws from one seed the same way on every platform: only the engine's raw numbers are used,
/// never a standard distribution.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : engine_(seed) {}
  // Takes one number from the engine and reduces it by remainder, so the result lies in 0 to n -
  // 1. n must be positive: with 0 the remainder is undefined, and a negative n would turn into a
  // huge unsigned divisor.
  int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
  // Uses up one engine number whatever the percentage is. below(100) gives 0 to 99, so 0 is never
  // true and 100 always is.
  bool chance(int percent) { return below(100) < percent; }
  // The list must not be empty, since its size becomes the divisor in below().
  template <class T>
  T among(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
  }

 private:
  std::mt19937_64 engine_;
};

// Compound statements are drawn only below this branch depth, so a body three branches deep holds
// plain reads and writes. Virtual and atomic subsystems do not count here; they raise the nesting
// alone.
constexpr int kMaxBranchDepth = 3;

// The element list that counts as ordinary. The generator starts from it, toString() prints a list
// only when it differs from it, and smaller() goes back to it, so the three agree on what is
// unusual.
std::vector<std::string> defaultElements(bool bus) {
  if (bus) return {"a", "b"};
  return {};
}
constexpr int kMaxNesting = 5;

/// True when `body` writes `store` anywhere.
bool isWritten(const Body& body, int store) {
  // Only the target of a Write counts. A feed is a read of its store, so it does not make that
  // store written.
  return std::ranges::any_of(body, [store](const Stmt& s) {
    if (s.kind == Stmt::Kind::Write && s.access.store == store) return true;
    if (isWritten(s.body, store)) return true;
    return std::ranges::any_of(s.branches, [store](const Branch& b) {
      return isWritten(b.body, store) ||
             std::ranges::any_of(b.more, [store](const Body& more) { return isWritten(more, store); });
    });
  });
}

/// True when `body` reads or writes an element of `store` anywhere.
bool hasElementAccess(const Body& body, int store) {
  for (const Stmt& s : body) {
    // The generator sets the access of reads and writes alone, so the access of a compound
    // statement must not be looked at.
    const bool access = s.kind == Stmt::Kind::Read || s.kind == Stmt::Kind::Write;
    if (access && s.access.store == store && !s.access.element.empty()) return true;
    // A feed is built as a Data Store Read of its own, so an element named there counts like one
    // in a Read statement.
    if (s.feed && s.feed->store == store && !s.feed->element.empty()) return true;
    if (hasElementAccess(s.body, store)) return true;
    for (const Branch& b : s.branches) {
      if (hasElementAccess(b.body, store)) return true;
      for (const Body& more : b.more)
        if (hasElementAccess(more, store)) return true;
    }
  }
  return false;
}

// Draws one random program. The stores come first, because access() has to know which of them are
// buses before it can choose an element; the statements follow, and the modes and element lists
// are settled last, when it is known how each store is accessed. Each draw moves the engine on, so
// adding, removing or reordering one changes what a seed yields from there on.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : draw_(seed) {}

  Program run() {
    Program p;
    // Kept in the generator as well as in the program, because the store names drawn below depend
    // on it.
    p.takenNames = takenNames = draw_.chance(30);
    p.oddNames = draw_.chance(25);
    // One to three stores. oddName() has three names to give, so a higher limit here needs more
    // names there.
    const int stores = 1 + draw_.below(3);
    for (int i = 0; i < stores; ++i) {
      Store s;
      s.name = p.oddNames ? oddName(i) : std::string(1, static_cast<char>('A' + i));
      // The second store also gets a quote at the end of its name, whether that name is a plain
      // letter or an odd one.
      if (i == 1 && takenNames) s.name += "'";
      s.bus = draw_.chance(35);
      s.initial = draw_.among<double>({0, 1, 3, -2, 7});
      // A bus starts with mode 0 or 1 and a double with 2 or 3. Later steps may change this, once
      // the accesses are known.
      s.mode = s.bus ? draw_.below(2) : 2 + draw_.below(2);
      s.elements = defaultElements(s.bus);
      p.stores.push_back(s);
    }
    // access() and scalar() look stores up in this copy, so it must be filled before body() is
    // called. The modes and lists changed afterwards in p.stores do not reach the copy, and
    // neither function reads them.
    stores_ = p.stores;
    // The root gets 2 to 6 statements, before the closing reads are appended.
    p.body = body(2 + draw_.below(5), 0, 0);
    p.misorder = draw_.chance(10);
    // Most stores are read once more at the end, after every write of the step.
    for (int i = 0; i < stores; ++i) {
      if (!draw_.chance(70)) continue;
      Stmt read;
      read.kind = Stmt::Kind::Read;
      // The store is fixed here, but for a bus the access may still be to one element or to the
      // whole.
      read.access = access(false, i);
      p.body.push_back(std::move(read));
    }
    // A bus that is only ever accessed whole may be eliminated whole.
    for (std::size_t i = 0; i < p.stores.size(); ++i)
      if (p.stores[i].bus && !hasElementAccess(p.body, static_cast<int>(i)) && draw_.chance(50))
        p.stores[i].mode = 2 + draw_.below(2);
    // The request's mode and element list, now and then of any kind.
    for (Store& store : p.stores) {
      // Any of the four modes, whatever the store is, so a double may get mode 0 or a bus with
      // element accesses mode 2. unhandledOf() names such combinations.
      if (draw_.chance(6)) store.mode = draw_.below(4);
      elementList(store);
    }
    // Both inputs take values from -2.5 to 2.5 in steps of 0.5, which a double holds exactly. A
    // draw of 4 gives -0.5, one of the thresholds in the If conditions, so the case of equality
    // comes up as well as the two sides.
    for (const char* u : {"u1", "u2"}) {
      auto& values = p.stimulus[u];
      for (int step = 0; step < p.steps; ++step)
        values.push_back(-2.5 + 0.5 * draw_.below(11));
    }
    return p;
  }

 private:
  // The statements share the depth and nesting of the body; statement() raises them for the bodies
  // it nests.
  Body body(int count, int branchDepth, int nesting) {
    Body out;
    for (int i = 0; i < count; ++i)
      out.push_back(statement(branchDepth, nesting));
    return out;
  }

  /// A store name with a "/", a quote and a line break, or text beyond ASCII in it.
  static std::string oddName(int i) {
    // The index is not checked, so there must be a name for each store that run() can draw.
    static const char* const names[] = {"A/x", "B'q\nr", "C\u00e9/\u00e4"};
    return names[i];
  }

  /// The element list of a bus store: now and then in another order, with blanks around an
  /// element, or with one left out or one added; a double now and then gets one too.
  void elementList(Store& store) {
    if (!store.bus) {
      if (draw_.chance(3)) store.elements = {"a", "b"};
      return;
    }
    if (draw_.chance(30)) std::reverse(store.elements.begin(), store.elements.end());
    // This picks one of two elements by index, so it must come before the step that may drop one
    // of them.
    if (draw_.chance(15)) {
      std::string& e = store.elements[static_cast<std::size_t>(draw_.below(2))];
      e = draw_.chance(50) ? " " + e : e + " ";
    }
    if (draw_.chance(4)) {
      if (draw_.chance(50))
        store.elements.pop_back();
      else
        store.elements.push_back("c");
    }
  }

  /// An access to `store`, or to a store drawn when it is negative.
  Access access(bool scalarOnly, int store = -1) {
    Access a;
    // A given store takes no number from the engine; only a free choice does.
    a.store = store >= 0 ? store : draw_.below(static_cast<int>(stores_.size()));
    if (stores_[static_cast<std::size_t>(a.store)].bus) {
      // With scalarOnly the pick is 0 or 1 and always names an element. Otherwise 2, 3 and 4 leave
      // the element empty, so three accesses of a bus in five are to the whole store.
      const int pick = draw_.below(scalarOnly ? 2 : 5);
      a.element = pick == 0 ? "a" : pick == 1 ? "b" : "";
      // The engine reads an element without the blanks around it.
      if (!a.element.empty() && draw_.chance(10)) a.element = " " + a.element;
    }
    return a;
  }

  // True when the access carries a single double: a store that is no bus, or one element of a bus.
  // Only such values can go through the Sum that adds a feed to a constant.
  bool scalar(const Access& a) const {
    return !stores_[static_cast<std::size_t>(a.store)].bus || !a.element.empty();
  }

  Stmt statement(int branchDepth, int nesting) {
    // Compound statements grow rarer with depth, so that programs stay small.
    const bool deeper = branchDepth < kMaxBranchDepth && nesting < kMaxNesting;
    // The chance in percent of a compound statement, split 4 : 3 : 3 among If, SwitchCase and
    // subsystem. At nesting 0 it is 40, so rolls below 16 give an If, below 28 a SwitchCase and
    // below 40 a subsystem. At nesting 3 it is 10, with the bounds 4, 7 and 10, and at nesting 4
    // it is 0.
    const int compound = deeper ? 40 - 10 * nesting : 0;
    const int roll = draw_.below(100);
    Stmt s;
    if (roll < compound * 4 / 10) {
      s.kind = Stmt::Kind::If;
      // The conditions below draw their input number from 1 to this count, so none names an input
      // that the If block lacks.
      s.inputs = 1 + draw_.below(2);
      const int conditions = 1 + draw_.below(3);
      for (int c = 0; c < conditions; ++c)
        s.conditions.push_back(fmt::format("u{} {} {}", 1 + draw_.below(s.inputs),
                                           draw_.chance(50) ? ">" : "<",
                                           draw_.among<double>({-1, -0.5, 0, 0.5, 1})));
      s.showElse = draw_.chance(50);
      // One branch for each condition in order, then one for the else if there is one. Printing,
      // shrinking and building all take the branch whose index equals the number of conditions to
      // be the else.
      branches(s, conditions + (s.showElse ? 1 : 0), branchDepth, nesting);
    } else if (roll < compound * 7 / 10) {
      s.kind = Stmt::Kind::Switch;
      // Each value used is removed, so no value appears in two cases. Three cases of two values
      // would need six, more than there are, which is why the loop also stops when the list runs
      // out.
      std::vector<int> values{-2, -1, 0, 1, 2};
      const int cases = 1 + draw_.below(3);
      for (int c = 0; c < cases && !values.empty(); ++c) {
        const int first = values[static_cast<std::size_t>(draw_.below(static_cast<int>(values.size())))];
        std::erase(values, first);
        if (!values.empty() && draw_.chance(30)) {
          // The second value of a case is the smallest one left. If 0 was drawn first from the
          // full list, the case reads [0 -2].
          const int second = values.front();
          std::erase(values, second);
          s.conditions.push_back(fmt::format("[{} {}]", first, second));
        } else {
          s.conditions.push_back(fmt::format("{}", first));
        }
      }
      s.showElse = draw_.chance(50);
      branches(s, static_cast<int>(s.conditions.size()) + (s.showElse ? 1 : 0), branchDepth, nesting);
    } else if (roll < compound) {
      s.kind = Stmt::Kind::Subsystem;
      s.atomic = draw_.chance(50);
      // A plain subsystem raises the nesting but not the branch depth, as it makes no choice.
      s.body = body(1 + draw_.below(3), branchDepth, nesting + 1);
    } else if (draw_.chance(50)) {
      s.kind = Stmt::Kind::Write;
      s.access = access(false);
      // Each write gets its own number, so a value read back tells which write it came from.
      // Shrinking leaves the numbers of the remaining writes as they are.
      s.value = ++written_;
      // A feed needs a single double at both ends: the target is checked by scalar(), and the
      // source is drawn as one by access(true).
      if (scalar(s.access) && draw_.chance(35)) s.feed = access(true);
    } else {
      s.kind = Stmt::Kind::Read;
      s.access = access(false);
    }
    return s;
  }

  // Appends the branches in the order of the block's outputs, the else last. The caller's count
  // must be the number of conditions plus one for an else.
  void branches(Stmt& s, int count, int branchDepth, int nesting) {
    for (int b = 0; b < count; ++b) {
      Branch branch;
      const int roll = draw_.below(100);
      // Of 100 branches about 65 hold a subsystem, 20 leave the output open and 15 end in a
      // Terminator.
      if (roll < 65) {
        branch.end = Branch::End::Subsystem;
        branch.body = body(1 + draw_.below(3), branchDepth + 1, nesting + 1);
        const int route = draw_.below(100);
        branch.route = route < 70   ? Branch::Route::Direct
                       : route < 85 ? Branch::Route::Virtual
                                    : Branch::Route::Goto;
        branch.reset = draw_.chance(20);
        // A second subsystem on the same output. It has a body of its own, but takes over the
        // branch's reset setting when it is built.
        if (draw_.chance(15)) branch.more.push_back(body(1 + draw_.below(2), branchDepth + 1, nesting + 1));
      } else {
        branch.end = roll < 85 ? Branch::End::Open : Branch::End::Terminated;
      }
      s.branches.push_back(std::move(branch));
    }
  }

  Draw draw_;
  bool takenNames = false;
  std::vector<Store> stores_;
  // The number of the latest write. It counts through the whole program and does not start again
  // in a nested body.
  int written_ = 0;
};

// ---- Text ----

std::string accessText(const Program& p, const Access& a) {
  // The element is printed as it was given, so a blank in front of it shows, as in "A. a".
  const std::string& name = p.stores[static_cast<std::size_t>(a.store)].name;
  return a.element.empty() ? name : name + "." + a.element;
}

// Declared ahead because print() and printBranch() call each other.
void print(const Program& p, const Body& body, int indent, std::string& out);

void printBranch(const Program& p, const std::string& head, const Branch& b, int indent, std::string& out) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  switch (b.end) {
    case Branch::End::Open:
      out += pad + head + ": open\n";
      return;
    case Branch::End::Terminated:
      out += pad + head + ": terminated\n";
      return;
    case Branch::End::Subsystem: {
      std::string how;
      if (b.route == Branch::Route::Virtual) how += " (through a virtual subsystem)";
      if (b.route == Branch::Route::Goto) how += " (through Goto/From)";
      if (b.reset) how += " (resets)";
      // The generator draws at least one statement for a body, but shrinking can leave none; the
      // note keeps such a branch from looking cut off.
      out += pad + head + ":" + how + (b.body.empty() ? " (nothing)" : "") + "\n";
      print(p, b.body, indent + 2, out);
      for (const Body& more : b.more) {
        out += pad + "and on the same output:" + (more.empty() ? " (nothing)" : "") + "\n";
        print(p, more, indent + 2, out);
      }
    }
  }
}

void print(const Program& p, const Body& body, int indent, std::string& out) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  for (const Stmt& s : body) {
    switch (s.kind) {
      case Stmt::Kind::Write: {
        const Store& store = p.stores[static_cast<std::size_t>(s.access.store)];
        // A write of a whole bus shows both elements as write() in Maker sets them: number 7
        // prints as {7, 7.5}. The tripled braces are fmt's escape for a literal brace around a
        // value.
        std::string value = store.bus && s.access.element.empty()
                                ? fmt::format("{{{}, {}}}", s.value, s.value + 0.5)
                                : fmt::format("{}", s.value);
        if (s.feed) value = accessText(p, *s.feed) + " + " + value;
        out += pad + accessText(p, s.access) + " = " + value + "\n";
        break;
      }
      case Stmt::Kind::Read:
        out += pad + "read " + accessText(p, s.access) + "\n";
        break;
      case Stmt::Kind::If:
        for (std::size_t i = 0; i < s.branches.size(); ++i) {
          // The branch after the last condition is the else, so s.conditions[i] must not be read
          // for it.
          const bool isElse = i == s.conditions.size();
          const std::string head = isElse ? "else" : (i == 0 ? "if " : "elif ") + s.conditions[i];
          printBranch(p, head, s.branches[i], indent, out);
        }
        if (!s.showElse) out += pad + "(no else)\n";
        break;
      case Stmt::Kind::Switch:
        out += pad + "switch u1:\n";
        for (std::size_t i = 0; i < s.branches.size(); ++i) {
          const bool isDefault = i == s.conditions.size();
          printBranch(p, isDefault ? "default" : "case " + s.conditions[i], s.branches[i], indent + 2, out);
        }
        if (!s.showElse) out += pad + "  (no default)\n";
        break;
      case Stmt::Kind::Subsystem:
        out += pad + (s.atomic ? "atomic" : "virtual") + " subsystem:\n";
        print(p, s.body, indent + 2, out);
        break;
    }
  }
}

// ---- Smaller programs ----

void smallerBodies(const Body& body, std::vector<Body>& out);

/// For each version of `body` one step smaller, a copy of `s` whose body `bodyOf` names is that
/// version.
template <class BodyOf>
void withEachSmallerBody(const Stmt& s, const Body& body, BodyOf bodyOf, std::vector<Stmt>& out) {
  // The versions are gathered first, then each goes into a fresh copy of the whole statement.
  // bodyOf must return a reference into the statement it is handed; a reference into s would leave
  // the copy unchanged.
  std::vector<Body> bodies;
  smallerBodies(body, bodies);
  for (Body& smaller : bodies) {
    Stmt t = s;
    bodyOf(t) = std::move(smaller);
    out.push_back(std::move(t));
  }
}

/// Smaller versions of a subsystem: a smaller body, then a virtual one for an atomic one.
void smallerSubsystems(const Stmt& s, std::vector<Stmt>& out) {
  withEachSmallerBody(
      s, s.body, [](Stmt& t) -> Body& { return t.body; }, out);
  if (s.atomic) {
    Stmt t = s;
    t.atomic = false;
    out.push_back(std::move(t));
  }
}

/// Smaller versions of an If or a SwitchCase: without its else, without one condition, with
/// one branch left open or a smaller subsystem in it, and an If on its first input alone.
void smallerBranchings(const Stmt& s, std::vector<Stmt>& out) {
  if (s.showElse) {
    Stmt t = s;
    t.showElse = false;
    // The else is the last branch, so it goes together with the flag. Dropping just one of the two
    // would break the match between branches and conditions.
    t.branches.pop_back();
    out.push_back(std::move(t));
  }
  // The last condition stays, because an If is built from its first condition and cannot do
  // without one. smallerBodies() covers the removal of the whole statement.
  if (s.conditions.size() > 1) {
    for (std::size_t i = 0; i < s.conditions.size(); ++i) {
      Stmt t = s;
      t.conditions.erase(t.conditions.begin() + static_cast<std::ptrdiff_t>(i));
      // Condition i and branch i belong together. With two conditions and an else, removing both
      // at index 0 leaves one condition and two branches, and the else is again at the index after
      // the last condition.
      t.branches.erase(t.branches.begin() + static_cast<std::ptrdiff_t>(i));
      out.push_back(std::move(t));
    }
  }
  for (std::size_t i = 0; i < s.branches.size(); ++i) {
    const Branch& b = s.branches[i];
    if (b.end != Branch::End::Open) {
      Stmt t = s;
      // A new Branch rather than a changed end, so that no body, route, extra subsystem or reset
      // stays behind in an open branch.
      t.branches[i] = Branch{};
      t.branches[i].end = Branch::End::Open;
      out.push_back(std::move(t));
    }
    if (b.end != Branch::End::Subsystem) continue;
    for (std::size_t m = 0; m < b.more.size(); ++m) {
      Stmt t = s;
      t.branches[i].more.erase(t.branches[i].more.begin() + static_cast<std::ptrdiff_t>(m));
      out.push_back(std::move(t));
      withEachSmallerBody(
          s, b.more[m], [i, m](Stmt& u) -> Body& { return u.branches[i].more[m]; }, out);
    }
    // Route and reset go back to the plain form in one step, so this gives one version even when
    // both are set.
    if (b.route != Branch::Route::Direct || b.reset) {
      Stmt t = s;
      t.branches[i].route = Branch::Route::Direct;
      t.branches[i].reset = false;
      out.push_back(std::move(t));
    }
    withEachSmallerBody(
        s, b.body, [i](Stmt& t) -> Body& { return t.branches[i].body; }, out);
  }
  if (s.kind == Stmt::Kind::If && s.inputs == 2) {
    // Relies on the form in which the generator writes conditions, with the input's name at the
    // start. The second input can go only when no condition names it.
    const bool usesU2 =
        std::ranges::any_of(s.conditions, [](const std::string& c) { return c.starts_with("u2"); });
    if (!usesU2) {
      Stmt t = s;
      t.inputs = 1;
      out.push_back(std::move(t));
    }
  }
}

/// Versions of one compound or feeding statement that are one step smaller.
std::vector<Stmt> smallerStatements(const Stmt& s) {
  std::vector<Stmt> out;
  // Without its feed the write stores its constant alone.
  if (s.kind == Stmt::Kind::Write && s.feed) {
    Stmt t = s;
    t.feed.reset();
    out.push_back(std::move(t));
  }
  if (s.kind == Stmt::Kind::Subsystem) smallerSubsystems(s, out);
  if (s.kind == Stmt::Kind::If || s.kind == Stmt::Kind::Switch) smallerBranchings(s, out);
  return out;
}

// The boldest cuts come first: a statement removed, then a compound one replaced by what it holds,
// then a statement made smaller in place. The last step comes back here through
// withEachSmallerBody() for nested bodies, and ends because each call goes one level further in.
// Versions may repeat; they are not compared.
void smallerBodies(const Body& body, std::vector<Body>& out) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    Body b = body;
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(i));
    out.push_back(std::move(b));
  }
  // A compound statement's contents in its place.
  for (std::size_t i = 0; i < body.size(); ++i) {
    const Stmt& s = body[i];
    std::vector<const Body*> inner;
    if (s.kind == Stmt::Kind::Subsystem) inner.push_back(&s.body);
    for (const Branch& b : s.branches) {
      // Open and terminated branches have no contents to lift out.
      if (b.end != Branch::End::Subsystem) continue;
      inner.push_back(&b.body);
      for (const Body& more : b.more)
        inner.push_back(&more);
    }
    for (const Body* contents : inner) {
      Body b = body;
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(i));
      // The contents take the place of the erased statement, so what comes before and after it
      // keeps its order. For a Switch with two filled branches this gives two versions, one with
      // the contents of each.
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(i), contents->begin(), contents->end());
      out.push_back(std::move(b));
    }
  }
  for (std::size_t i = 0; i < body.size(); ++i) {
    for (Stmt& smaller : smallerStatements(body[i])) {
      Body b = body;
      b[i] = std::move(smaller);
      out.push_back(std::move(b));
    }
  }
}

bool uses(const Access& a, int store) {
  return a.store == store;
}

/// The body without any access to `store`, and with later stores renumbered.
Body withoutStore(const Body& body, int store) {
  Body out;
  for (const Stmt& s : body) {
    // Only reads and writes are dropped. A compound statement stays even when its bodies end up
    // empty; smallerBodies() can remove it later.
    if ((s.kind == Stmt::Kind::Write || s.kind == Stmt::Kind::Read) && uses(s.access, store)) continue;
    Stmt t = s;
    // This must come before the renumbering below, after which the same index would mean another
    // store. The write itself stays and stores its constant.
    if (t.feed && uses(*t.feed, store)) t.feed.reset();
    // Closes the gap in the indices: with store 0 removed, an access to store 2 becomes one to
    // store 1. The caller has to erase the same store from the program's list.
    for (Access* a : {&t.access, t.feed ? &*t.feed : nullptr})
      if (a && a->store > store) --a->store;
    t.body = withoutStore(t.body, store);
    for (Branch& b : t.branches) {
      b.body = withoutStore(b.body, store);
      for (Body& more : b.more)
        more = withoutStore(more, store);
    }
    out.push_back(std::move(t));
  }
  return out;
}

// ---- Building ----

/// The port 1 end of a line at the block `name`, which may hold a "/": doubled there.
std::string ref(const std::string& name) {
  // The store name is part of many block names, so the read "r3_A/x" becomes "r3_A//x/1": a
  // doubled slash belongs to the name and the single one separates the port.
  std::string out;
  for (char c : name) {
    out += c;
    if (c == '/') out += '/';
  }
  return out + "/1";
}

// Turns a program into blocks and lines. scope() walks a body and calls write(), branching() and
// subsystem(), which come back to scope() for nested bodies. Each level returns the names of the
// Outports that carry its reads, and the level above adds one Outport for each, so every read ends
// at the root. The bus type Pair must exist in the builder before run().
class Maker {
 public:
  Maker(const Program& p, Builder& b) : p_(p), b_(b) {}

  void run() {
    auto& top = b_.root();
    top.add("Inport", "u1");
    top.add("Inport", "u2");
    for (const Store& s : p_.stores) {
      krharness::Params params{{"DataStoreName", s.name}, {"InitialValue", fmt::format("{}", s.initial)}};
      if (s.bus) params.emplace_back("OutDataTypeStr", "Bus: Pair");
      top.add("DataStoreMemory", "mem_" + s.name, params);
    }
    std::vector<std::string> outs;
    scope(top, p_.body, "u2", outs);
  }

 private:
  const Store& store(const Access& a) const { return p_.stores[static_cast<std::size_t>(a.store)]; }

  // An access to the whole store leaves the DataStoreElements parameter out. An element goes in as
  // drawn, with its blanks.
  static krharness::Params accessParams(const Store& s, const Access& a) {
    krharness::Params params{{"DataStoreName", s.name}};
    if (!a.element.empty()) params.emplace_back("DataStoreElements", a.element);
    return params;
  }

  /// Builds `body` into `sys`, whose Inports u1 and u2 (or the root's) exist; appends the names
  /// of the Outports that carry its reads.
  void scope(SystemBuilder sys, const Body& body, const std::string& u2, std::vector<std::string>& outs) {
    for (const Stmt& s : body) {
      // Numbered before anything nested is built and counted through the whole model, so block
      // names made from it do not clash between levels.
      const int id = ++next_;
      switch (s.kind) {
        case Stmt::Kind::Write:
          write(sys, s, id);
          break;
        case Stmt::Kind::Read: {
          const std::string read = fmt::format("r{}_{}", id, store(s.access).name);
          // Only the root has no owner. With takenNames the first read in a subsystem gets Out2,
          // the next one Out3, counting the Outports that nested subsystems have already added
          // there.
          const bool inSubsystem = sys.owner() != nullptr;
          const std::string out =
              p_.takenNames && inSubsystem ? fmt::format("Out{}", outs.size() + 2) : fmt::format("y{}", id);
          sys.add("DataStoreRead", read, accessParams(store(s.access), s.access));
          sys.add("Outport", out);
          sys.connect(ref(read) + " -> " + out);
          // Each Outport added to a system is also noted here, in the same order. carryOut()
          // relies on this, as it connects the outputs by number.
          outs.push_back(out);
          break;
        }
        case Stmt::Kind::If:
        case Stmt::Kind::Switch:
          branching(sys, s, id, u2, outs);
          break;
        case Stmt::Kind::Subsystem: {
          const std::string name = fmt::format("sub{}", id);
          subsystem(sys, name, s.atomic ? SubsystemKind::Atomic : SubsystemKind::Virtual, s.body, u2, outs);
          break;
        }
      }
    }
  }

  void write(SystemBuilder sys, const Stmt& s, int id) {
    const Store& target = store(s.access);
    const std::string w = fmt::format("w{}_{}", id, target.name);
    sys.add("DataStoreWrite", w, accessParams(target, s.access));
    // A whole bus is put together by a Bus Creator from two constants that differ by 0.5, so a
    // mix-up of a and b shows in the output. Feeds are not looked at here, because the generator
    // gives them to single doubles only.
    if (target.bus && s.access.element.empty()) {
      const std::string k1 = fmt::format("k{}a", id), k2 = fmt::format("k{}b", id),
                        bc = fmt::format("bc{}", id);
      sys.add("Constant", k1, {{"Value", fmt::format("{}", s.value)}});
      sys.add("Constant", k2, {{"Value", fmt::format("{}", s.value + 0.5)}});
      sys.add("BusCreator", bc, {{"Inputs", "2"}, {"OutDataTypeStr", "Bus: Pair"}});
      sys.connect({k1 + " -> " + bc + "/1", k2 + " -> " + bc + "/2", bc + " -> " + ref(w)});
      return;
    }
    const std::string k = fmt::format("k{}", id);
    sys.add("Constant", k, {{"Value", fmt::format("{}", s.value)}});
    if (!s.feed) {
      sys.connect(k + " -> " + ref(w));
      return;
    }
    // The stored value is the feed's value plus the constant, so the write depends on what its
    // source store holds at that point.
    const Store& source = store(*s.feed);
    const std::string f = fmt::format("f{}_{}", id, source.name), sum = fmt::format("s{}", id);
    sys.add("DataStoreRead", f, accessParams(source, *s.feed));
    sys.add("Sum", sum, {{"Inputs", "++"}});
    sys.connect({ref(f) + " -> " + sum + "/1", k + " -> " + sum + "/2", sum + " -> " + ref(w)});
  }

  void branching(SystemBuilder sys, const Stmt& s, int id, const std::string& u2,
                 std::vector<std::string>& outs) {
    const bool isIf = s.kind == Stmt::Kind::If;
    const std::string control = fmt::format("{}{}", isIf ? "if" : "sw", id);
    if (isIf) {
      // The first condition is the block's own If expression and the others become its else-ifs.
      // The list must not be empty, or begin() + 1 would lie past its end.
      std::vector<std::string> elseIfs(s.conditions.begin() + 1, s.conditions.end());
      sys.add("If", control,
              {{"NumInputs", fmt::format("{}", s.inputs)},
               {"IfExpression", s.conditions.front()},
               {"ElseIfExpressions", fmt::format("{}", fmt::join(elseIfs, ", "))},
               {"ShowElse", s.showElse ? "on" : "off"}});
      sys.connect(fmt::format("u1 -> {}/1", control));
      // The second input is u2 at the root, but has the name In3 inside a subsystem when
      // takenNames is set, so the name is passed down.
      if (s.inputs == 2) sys.connect(fmt::format("{} -> {}/2", u2, control));
    } else {
      // The cases make up one cell array: "1" and "[0 -2]" become {1, [0 -2]}.
      sys.add("SwitchCase", control,
              {{"CaseConditions", fmt::format("{{{}}}", fmt::join(s.conditions, ", "))},
               {"ShowDefaultCase", s.showElse ? "on" : "off"}});
      sys.connect("u1 -> " + control);
    }
    // Output numbers start at 1 and follow the order of the branches, with the else or default
    // last. An open branch adds neither a block nor a line.
    for (std::size_t i = 0; i < s.branches.size(); ++i) {
      const Branch& b = s.branches[i];
      const std::string output = fmt::format("{}/{}", control, i + 1);
      if (b.end == Branch::End::Terminated) {
        const std::string t = fmt::format("t{}_{}", id, i + 1);
        sys.add("Terminator", t);
        sys.connect(output + " -> " + t);
      } else if (b.end == Branch::End::Subsystem) {
        const std::string name = fmt::format("{}_{}", control, i + 1);
        actionSubsystem(sys, name, output, b.route, b.reset, b.body, u2, outs);
        // The extra subsystems hang directly on the output, whatever route the first one takes.
        for (std::size_t m = 0; m < b.more.size(); ++m)
          actionSubsystem(sys, fmt::format("{}x{}", name, m + 1), output, Branch::Route::Direct, b.reset,
                          b.more[m], u2, outs);
      }
    }
  }

  /// An action subsystem `name` of `sys` that runs `body`, chosen by the control output
  /// `output` along `route`.
  void actionSubsystem(SystemBuilder sys, const std::string& name, const std::string& output,
                       Branch::Route route, bool reset, const Body& body, const std::string& u2,
                       std::vector<std::string>& outs) {
    if (route == Branch::Route::Virtual) {
      // The virtual subsystem passes u1, u2 and the control output on to the action subsystem.
      const std::string wrapper = "v" + name;
      SystemBuilder inner = sys.subsystem(wrapper, SubsystemKind::Virtual);
      const std::string innerU2 = p_.takenNames ? "In3" : "u2";
      // The order of these three fixes the port numbers that the lines into the wrapper use: u1 is
      // 1, u2 is 2 and the control signal is 3.
      inner.add("Inport", "u1");
      inner.add("Inport", innerU2);
      inner.add("Inport", "act");
      sys.connect(
          {"u1 -> " + wrapper + "/1", u2 + " -> " + wrapper + "/2", output + " -> " + wrapper + "/3"});
      std::vector<std::string> innerOuts;
      // Direct from here on, so there is just one wrapper. Inside it the Inport "act" stands in
      // for the control output.
      actionSubsystem(inner, name, "act", Branch::Route::Direct, reset, body, innerU2, innerOuts);
      // The inner call has already carried the reads out to the wrapper's own Outports; this takes
      // them one level further, to sys.
      carryOut(sys, wrapper, innerOuts.size(), outs);
      return;
    }
    const SystemBuilder action = subsystem(sys, name, SubsystemKind::Action, body, u2, outs);
    // The Action Port comes with the action subsystem, so this has to wait until the subsystem
    // exists.
    if (reset) krhost::testing::setParam(action["Action Port"], "InitializeStates", "reset");
    if (route == Branch::Route::Goto) {
      // The subsystem's name is unique in the model, and so is the tag, which keeps each From with
      // its own Goto.
      const std::string tag = "T" + name;
      sys.add("Goto", "goto_" + name, {{"GotoTag", tag}});
      sys.add("From", "from_" + name, {{"GotoTag", tag}});
      sys.connect({output + " -> goto_" + name, "from_" + name + " -> " + name + "/Ifaction"});
    } else {
      sys.connect(output + " -> " + name + "/Ifaction");
    }
  }

  /// A subsystem of `kind` that runs `body`, fed by u1 and u2, whose read outputs are carried
  /// on to Outports of `sys`.
  SystemBuilder subsystem(SystemBuilder sys, const std::string& name, SubsystemKind kind, const Body& body,
                          const std::string& u2, std::vector<std::string>& outs) {
    SystemBuilder inner = sys.subsystem(name, kind);
    const std::string innerU2 = p_.takenNames ? "In3" : "u2";
    // u1 must be added before u2, since the lines from outside go to ports 1 and 2.
    inner.add("Inport", "u1");
    inner.add("Inport", innerU2);
    sys.connect({"u1 -> " + name + "/1", u2 + " -> " + name + "/2"});
    // A list of its own, so that its size is the number of this subsystem's outputs and the names
    // Out2, Out3 start afresh in it.
    std::vector<std::string> innerOuts;
    scope(inner, body, innerU2, innerOuts);
    carryOut(sys, name, innerOuts.size(), outs);
    return inner;
  }

  /// Outports of `sys` for the first `count` outputs of its subsystem `name`.
  static void carryOut(SystemBuilder sys, const std::string& name, std::size_t count,
                       std::vector<std::string>& outs) {
    for (std::size_t k = 0; k < count; ++k) {
      // The outer Outport carries the read's number whatever the inner one is named.
      const std::string out = fmt::format("y{}_{}", name, k + 1);
      sys.add("Outport", out);
      sys.connect(fmt::format("{}/{} -> {}", name, k + 1, out));
      outs.push_back(out);
    }
  }

  const Program& p_;
  Builder& b_;
  int next_ = 0;
};

/// Walks a program in execution order and notes the conditions it shows.
class Census {
 public:
  // One flag for each store, false until the walk meets a read or a write of it.
  explicit Census(const Program& p) : p_(p), read_(p.stores.size()), written_(p.stores.size()) {}

  std::vector<std::string> run() {
    // The walk must come first: it fills the read and written flags that the loop below judges.
    body(p_.body, 0);
    for (std::size_t s = 0; s < p_.stores.size(); ++s) {
      if (read_[s] && !written_[s]) seen_.insert("read-only store");
      if (written_[s] && !read_[s]) seen_.insert("write-only store");
      const Store& store = p_.stores[s];
      if (store.bus && store.elements.size() == 2 && store.elements[0] == "b")
        seen_.insert("element list in another order");
    }
    if (p_.oddNames) seen_.insert("odd names");
    if (hasBlankElement(p_.body) || std::ranges::any_of(p_.stores, [](const Store& store) {
          return std::ranges::any_of(store.elements,
                                     [](const std::string& e) { return e.find(' ') != std::string::npos; });
        }))
      seen_.insert("element text with blanks");
    for (std::string& c : unhandledOf(p_))
      seen_.insert(std::move(c));
    return {seen_.begin(), seen_.end()};
  }

 private:
  /// The stores accessed directly in `b` and in the statements nested in it.
  std::set<int> body(const Body& b, int depth) {
    std::set<int> stores;
    for (const Stmt& s : b) {
      const std::set<int> inner = statement(s, depth);
      stores.insert(inner.begin(), inner.end());
    }
    return stores;
  }

  std::set<int> statement(const Stmt& s, int depth) {
    std::set<int> stores;
    switch (s.kind) {
      case Stmt::Kind::Write:
      case Stmt::Kind::Read: {
        const auto store = static_cast<std::size_t>(s.access.store);
        if (p_.stores[store].bus)
          seen_.insert(s.access.element.empty() ? "whole bus access" : "element access");
        // A feed marks its store as read, but is left out of the set returned, which holds the
        // statement's own store alone.
        if (s.feed) {
          seen_.insert("read feeds write");
          read_[static_cast<std::size_t>(s.feed->store)] = true;
        }
        if (s.kind == Stmt::Kind::Read) {
          // This goes by the order in the program. A write in an earlier branch counts even if
          // that branch does not run in a given step.
          seen_.insert(written_[store] ? "read after write" : "read before write");
          read_[store] = true;
        } else {
          written_[store] = true;
        }
        stores.insert(s.access.store);
        return stores;
      }
      case Stmt::Kind::Subsystem:
        seen_.insert("plain subsystem");
        // Depth counts branchings only, so a plain subsystem passes it on unchanged.
        return body(s.body, depth);
      case Stmt::Kind::If:
      case Stmt::Kind::Switch:
        break;
    }
    const bool isIf = s.kind == Stmt::Kind::If;
    // The depth starts at 0, so this is an If or SwitchCase inside two others, the deepest that
    // the generator draws.
    if (depth + 1 == 3) seen_.insert(isIf ? "if 3 deep" : "switch 3 deep");
    seen_.insert(isIf ? (s.showElse ? "if with else" : "if without else")
                      : (s.showElse ? "switch with default" : "switch without default"));
    for (const Branch& b : s.branches) {
      if (b.end == Branch::End::Open) seen_.insert("open output");
      if (b.end == Branch::End::Terminated) seen_.insert("terminated output");
      std::set<int> inner = body(b.body, depth + 1);
      // Tested before the extra subsystems are merged in, so the stores have to meet in the first
      // subsystem of the branch.
      if (inner.size() > 1) seen_.insert("stores share a branch");
      for (const Body& more : b.more) {
        const std::set<int> also = body(more, depth + 1);
        if (!also.empty() && !inner.empty()) seen_.insert("several subsystems on one output");
        inner.insert(also.begin(), also.end());
      }
      // Route and reset are noted only when the branch accesses some store; otherwise they have no
      // bearing on the elimination.
      if (!inner.empty()) {
        if (b.route == Branch::Route::Virtual) seen_.insert("action input through a virtual subsystem");
        if (b.route == Branch::Route::Goto) seen_.insert("action input through Goto/From");
        seen_.insert(b.reset ? "action port that resets" : "action port that holds");
      }
      stores.insert(inner.begin(), inner.end());
    }
    return stores;
  }

  static bool hasBlankElement(const Body& b) {
    return std::ranges::any_of(b, [](const Stmt& s) {
      const bool access = s.kind == Stmt::Kind::Read || s.kind == Stmt::Kind::Write;
      if (access && s.access.element.find(' ') != std::string::npos) return true;
      if (s.feed && s.feed->element.find(' ') != std::string::npos) return true;
      if (hasBlankElement(s.body)) return true;
      return std::ranges::any_of(s.branches, [](const Branch& br) {
        return hasBlankElement(br.body) || std::ranges::any_of(br.more, hasBlankElement);
      });
    });
  }

  const Program& p_;
  std::vector<bool> read_;
  std::vector<bool> written_;
  std::set<std::string> seen_;
};

/// The element names as the engine reads them: without the blanks around them, in order.
std::vector<std::string> trimmedElements(const std::vector<std::string>& elements) {
  std::vector<std::string> out;
  for (std::string e : elements) {
    // This removes every blank, which equals trimming for the lists drawn here, as their blanks
    // stand only before or after a name.
    std::erase(e, ' ');
    out.push_back(e);
  }
  return out;
}

}  // namespace

// Names the ways in which the request's modes and element lists do not fit the stores. It looks at
// the program alone, so it can be asked before anything is built.
std::vector<std::string> unhandledOf(const Program& program) {
  std::set<std::string> found;
  for (std::size_t i = 0; i < program.stores.size(); ++i) {
    const Store& store = program.stores[i];
    if (!store.bus && store.mode < 2) found.insert("mode 0 or 1 on a double");
    // Element accesses at mode 2 or up count only when the store is also written somewhere; a
    // store that is merely read is not listed.
    if (store.mode >= 2 && hasElementAccess(program.body, static_cast<int>(i)) &&
        isWritten(program.body, static_cast<int>(i)))
      found.insert("element access in mode 2 or up");
    std::vector<std::string> given = trimmedElements(store.elements);
    // Sorted, so that the order in the request does not matter: "b " and "a" pass, while "a" alone
    // does not.
    std::sort(given.begin(), given.end());
    // Modes 0 and 1 need the list. From mode 2 on an empty list will do, but one that is given
    // still has to be right.
    const bool needed = store.mode < 2 || !given.empty();
    if ((store.bus && needed && given != std::vector<std::string>{"a", "b"}) ||
        (!store.bus && !given.empty()))
      found.insert("element list that is not the bus type's");
  }
  return {found.begin(), found.end()};
}

// The names come sorted and without repeats, since the census gathers them in a set.
std::vector<std::string> conditionsOf(const Program& program) {
  return Census(program).run();
}

Program generate(std::uint64_t seed) {
  return Generator(seed).run();
}

std::string toString(const Program& program) {
  std::string out = program.takenNames ? "(subsystem inputs u1, In3; read outputs Out2, Out3, ...)\n" : "";
  for (const Store& s : program.stores) {
    out += fmt::format("store {}: {}, initially {}, mode {}", s.name, s.bus ? "bus Pair {a, b}" : "double",
                       s.initial, s.mode);
    // The quotes around each element make blanks visible in the printed list.
    if (s.elements != defaultElements(s.bus))
      out += fmt::format(", elements given ['{}']", fmt::join(s.elements, "', '"));
    out += "\n";
  }
  if (program.misorder) out += "(the request places the last read of the root between two branches)\n";
  print(program, program.body, 0, out);
  return out;
}

// Each result is a full copy of the program with one thing taken away, and the stimulus is kept.
// Removed stores come first, then smaller bodies, then plain names, the normal order of the
// request and the usual element lists. A program with nothing left to take away gives an empty
// list.
std::vector<Program> smaller(const Program& program) {
  std::vector<Program> out;
  // The last store is never removed. The index s means the same store in the list and in the
  // accesses, so both are cut with it in one step.
  for (std::size_t s = 0; s < program.stores.size() && program.stores.size() > 1; ++s) {
    Program p = program;
    p.stores.erase(p.stores.begin() + static_cast<std::ptrdiff_t>(s));
    p.body = withoutStore(program.body, static_cast<int>(s));
    out.push_back(std::move(p));
  }
  std::vector<Body> bodies;
  smallerBodies(program.body, bodies);
  for (Body& b : bodies) {
    Program p = program;
    p.body = std::move(b);
    out.push_back(std::move(p));
  }
  // Both naming flags go at once, and the stores are renamed by position, because the flags alone
  // would leave the odd names and the added quote in place.
  if (program.takenNames || program.oddNames) {
    Program p = program;
    p.takenNames = false;
    p.oddNames = false;
    for (std::size_t s = 0; s < p.stores.size(); ++s)
      p.stores[s].name = std::string(1, static_cast<char>('A' + s));
    out.push_back(std::move(p));
  }
  if (program.misorder) {
    Program p = program;
    p.misorder = false;
    out.push_back(std::move(p));
  }
  for (std::size_t s = 0; s < program.stores.size(); ++s) {
    const Store& store = program.stores[s];
    if (store.elements != defaultElements(store.bus)) {
      Program p = program;
      // The mode stays as it is; only the list returns to its usual form.
      p.stores[s].elements = defaultElements(store.bus);
      out.push_back(std::move(p));
    }
  }
  return out;
}

void build(const Program& program, Builder& b) {
  // The type is registered first because bus stores and Bus Creators refer to it by name, and it
  // is there even when no store is a bus.
  b.busType("Pair", {{"a", "double"}, {"b", "double"}});
  Maker(program, b).run();
}

// The mode as drawn, which need not fit the store; unhandledOf() tells when it does not.
int modeOf(const Store& store) {
  return store.mode;
}

// The list as drawn, with its order and blanks, so that the request carries them too.
std::vector<std::string> elementsOf(const Store& store) {
  return store.elements;
}

}  // namespace dsmtest

// The I/O-port refactoring. On seeded hierarchies: its lines replay, every loose port then
// reaches the top graph on its own port, dangling port blocks are gone, the connections that
// were there stay, and a second run finds nothing to do. On small fixed diagrams: the exact
// lines, for names that a level already holds, names with "/" and quotes, a walk that a graph
// stops, dangling blocks, and "Port" texts that cannot be read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "engine/engine.h"
#include "engine/state.h"
#include "harness/builder.h"
#include "harness/replay.h"
#include "harness/seeds.h"
#include "harness/view.h"
#include "refactor/ioports_xform.h"
#include "services/ustring.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using kr_qor::IOPortsXform;
using krharness::Builder;
using krharness::SubsystemKind;
using krharness::SystemBuilder;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::vector<std::string> refactor(KRRootBD* diagram) {
  IOPortsXform xform(diagram->getRootGraph());
  xform.refactorIOPorts();
  return xform.getXformXCommandResults().commands;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines)
    out += "  " + l + "\n";
  return out;
}

// ---- The generator.

/// A diagram with what the generator knows of it, independently of the refactoring.
struct Hierarchy {
  KRRootBD* diagram = nullptr;
  /// Port blocks of subsystems, not dangling, whose subsystem port has no line outside.
  std::vector<double> loose;
  std::vector<double> dangling;
  /// Subsystem port ends of the dangling blocks: their lines go with them.
  std::set<std::pair<std::string, std::string>> danglingEnds;
};

/// Names that collide across siblings and levels; some hold the characters that paths and
/// command text escape: a "/" (also at the start), a quote, a line break.
const char* const kNames[] = {"In1", "Out1", "u", "x/y", "it's", "In2", "a\nb", "/v"};

/// A port end as (block path, port): a subsystem's port by its port block's name, which stays
/// when ports are renumbered, any other port by its number.
using End = std::pair<std::string, std::string>;

End subsystemEnd(const KRBlock* block, bool input, const std::string& label) {
  return {krharness::blockPath(block), (input ? "in '" : "out '") + label + "'"};
}

/// Up to three levels of subsystems below the root, each with up to two Inport and two
/// Outport blocks named from a small pool. A port is dangling, connected outside, or loose;
/// ordinary blocks at each level take pool names too.
Hierarchy generate(unsigned seed) {
  std::mt19937 rng(seed);
  const auto chance = [&](unsigned percent) { return rng() % 100 < percent; };
  const auto pick = [&] { return std::string(kNames[rng() % std::size(kNames)]); };
  Hierarchy h;
  Builder b("h" + std::to_string(seed));
  h.diagram = b.diagram();
  int counter = 0;
  const auto freeIn = [&](const SystemBuilder& sys, std::string want) {
    while (sys.graph()->findBlock(krsvToUString(want)) != nullptr)
      want += "_" + std::to_string(counter++);
    return want;
  };

  // Root ports are never carried; a dangling one is deleted, the others take pool names.
  KRBlock* rootIn = b.root().add("Inport", "In1");
  if (chance(30)) {
    kt::setPortCounts(rootIn, 0, 0);
    h.dangling.push_back(rootIn->getHandle());
  }
  b.root().add("Outport", "Out1");

  std::function<void(SystemBuilder, int)> fill = [&](SystemBuilder sys, int depth) {
    if (chance(50)) sys.add("Gain", freeIn(sys, pick()));
    const int subsystems = depth < 3 ? 1 + static_cast<int>(rng() % 3) : 0;
    for (int s = 0; s < subsystems; ++s) {
      // The first subsystem of every diagram holds all the awkward characters in its name.
      const char* const subsystemNames[] = {"S", "S", "a/b", "q'", "n\nl"};
      const bool first = depth == 0 && s == 0;
      const std::string subsystemName = first ? "/it's\nS" : subsystemNames[rng() % 5];
      const SubsystemKind kinds[] = {SubsystemKind::Virtual, SubsystemKind::Atomic, SubsystemKind::Enabled,
                                     SubsystemKind::Action};
      SystemBuilder sub = sys.subsystem(freeIn(sys, subsystemName), kinds[rng() % 4]);
      KRBlock* block = sub.owner();
      for (const char* type : {"Inport", "Outport"}) {
        const bool input = std::string(type) == "Inport";
        const int ports = static_cast<int>(rng() % 3);
        for (int p = 0; p < ports; ++p) {
          KRBlock* port = sub.add(type, freeIn(sub, pick()));
          const int index = std::stoi(kt::getParam(port, "Port")) - 1;
          const std::string label = krsvToStdString(port->getName());
          // Something inside uses the port, whatever becomes of it.
          KRBlock* inside = sub.add("Gain", freeIn(sub, "g"));
          input ? kt::addLine(sub.graph(), port, 0, inside, 0) : kt::addLine(sub.graph(), inside, 0, port, 0);
          const bool dangling = chance(15);
          const bool connected = chance(45);
          if (connected) {
            KRBlock* other = sys.add("Gain", freeIn(sys, "k"));
            input ? kt::addLine(sys.graph(), other, 0, block, index)
                  : kt::addLine(sys.graph(), block, index, other, 0);
          }
          if (dangling) {
            kt::setPortCounts(port, 0, 0);
            h.dangling.push_back(port->getHandle());
            h.danglingEnds.insert(subsystemEnd(block, input, label));
          } else if (!connected) {
            h.loose.push_back(port->getHandle());
          }
        }
      }
      fill(sub, depth + 1);
    }
  };
  fill(b.root(), 0);
  return h;
}

// ---- Reading a diagram.

End portEnd(const krPort* port) {
  const KRBlock* block = port->getOwner();
  if (block->isSubsystem()) return subsystemEnd(block, port->isInput(), krsvToStdString(port->getLabel()));
  return {krharness::blockPath(block),
          (port->isInput() ? "in " : "out ") + std::to_string(port->getIndex() + 1)};
}

using Line = std::pair<End, End>;

std::string text(const Line& line) {
  return line.first.first + " " + line.first.second + " -> " + line.second.first + " " + line.second.second;
}

void walk(const krGraph* graph, const std::function<void(KRBlock*)>& visit) {
  for (KRBlock* block : graph->getBlocks()) {
    visit(block);
    if (block->isSubsystem()) walk(kt::inner(block), visit);
  }
}

std::set<Line> linesOf(KRRootBD* diagram) {
  std::set<Line> out;
  walk(diagram->getRootGraph(), [&](KRBlock* block) {
    for (int i = 0; i < block->getNumOutputPorts(); ++i)
      for (const krPort* dst : kt::graphicalDestinations(block->getOutputPort(i)))
        out.emplace(portEnd(block->getOutputPort(i)), portEnd(dst));
  });
  return out;
}

std::set<std::string> pathsOf(KRRootBD* diagram) {
  std::set<std::string> out;
  walk(diagram->getRootGraph(), [&](KRBlock* block) { out.insert(krharness::blockPath(block)); });
  return out;
}

/// Follows a loose port up: at each level its subsystem port must be joined to a new port block
/// of the same kind, on that block's only port, up to the root. Returns the levels climbed.
int climb(double handle, const std::set<std::string>& oldPaths) {
  KRBlock* port = KRBlock::Handle2Block(handle, false);
  if (port == nullptr) {
    ADD_FAILURE() << "a loose port block is gone";
    return 0;
  }
  const std::string from = krharness::blockPath(port);
  int levels = 0;
  while (KRBlock* owner = krGraph::GraphGetOwner(port->getGraph())) {
    const int number = std::stoi(kt::getParam(port, "Port"));
    const bool input = port->getBlockType() == KRBLK_Inport;
    const krPort* end = input ? owner->getInputPort(number - 1) : owner->getOutputPort(number - 1);
    EXPECT_EQ(end->getLabel(), port->getName()) << from;
    KRBlock* next = nullptr;
    if (input) {
      const krPort* source = kt::graphicalSource(end);
      if (source != nullptr && source->getIndex() == 0) next = source->getOwner();
    } else {
      const auto dests = kt::graphicalDestinations(end);
      if (dests.size() == 1 && dests[0]->getIndex() == 0) next = dests[0]->getOwner();
    }
    if (next == nullptr || next->getBlockType() != port->getBlockType() ||
        oldPaths.count(krharness::blockPath(next)) != 0) {
      ADD_FAILURE() << from << " stops at " << krharness::blockPath(port);
      return levels;
    }
    port = next;
    ++levels;
  }
  return levels;
}

class IOPortsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    krhost::eval::unregisterFunction("get_param");
    krhost::engine::ensureEvalFunctions();
    kt::resetHost();
  }
};

TEST_F(IOPortsTest, SeededHierarchiesReplayAndCarryEveryLoosePortToTheTop) {
  std::size_t carried = 0, deleted = 0;
  // KRQOR_SEEDS=first:count picks others than the fixed set.
  for (std::uint64_t seed : krharness::seeds(24)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KRQOR_SEEDS=" + std::to_string(seed) + ":1)");
    const Hierarchy h = generate(static_cast<unsigned>(seed));
    const std::set<Line> before = linesOf(h.diagram);
    const std::set<std::string> oldPaths = pathsOf(h.diagram);

    const std::vector<std::string> lines = refactor(h.diagram);
    ASSERT_NO_THROW(krharness::replay(h.diagram, lines)) << joined(lines);

    for (double handle : h.dangling)
      EXPECT_EQ(KRBlock::Handle2Block(handle, false), nullptr) << "a dangling block stays";
    walk(h.diagram->getRootGraph(), [&](KRBlock* block) {
      const bool dangling = (block->getBlockType() == KRBLK_Inport && block->getNumOutputPorts() == 0) ||
                            (block->getBlockType() == KRBLK_Outport && block->getNumInputPorts() == 0);
      EXPECT_FALSE(dangling) << krharness::blockPath(block);
    });

    int levels = 0;
    for (double handle : h.loose)
      levels += climb(handle, oldPaths);
    // One new block for each level that a loose port climbs, and no other.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("add_block", 0) == 0; }),
              levels)
        << joined(lines);

    const std::set<Line> after = linesOf(h.diagram);
    for (const Line& line : before) {
      if (h.danglingEnds.count(line.first) || h.danglingEnds.count(line.second)) continue;
      EXPECT_TRUE(after.count(line)) << "lost " << text(line);
    }
    for (const Line& line : after) {
      if (before.count(line)) continue;
      EXPECT_TRUE(!oldPaths.count(line.first.first) || !oldPaths.count(line.second.first))
          << "a new line between old blocks: " << text(line);
    }

    EXPECT_THAT(refactor(h.diagram), IsEmpty()) << "a second run has work";
    carried += h.loose.size();
    deleted += h.dangling.size();
    kt::closeDiagram(h.diagram);
  }
  // The seeds must exercise both halves of the refactoring.
  EXPECT_GT(carried, 0u);
  EXPECT_GT(deleted, 0u);
}

// ---- Fixed diagrams with their exact lines.

struct Case {
  const char* name;
  std::function<void(Builder&)> build;
  std::vector<std::string> lines;
};

KRBlock* loosePorts(SystemBuilder sys, std::initializer_list<const char*> ins,
                    std::initializer_list<const char*> outs) {
  for (const char* n : ins)
    sys.add("Inport", n);
  for (const char* n : outs)
    sys.add("Outport", n);
  return sys.owner();
}

TEST_F(IOPortsTest, FixedDiagramsGiveTheirLines) {
  const std::vector<Case> cases = {
      {"no subsystems: only the dangling root port goes",
       [](Builder& b) {
         kt::setPortCounts(b.root().add("Inport", "a"), 0, 0);
         b.root().add("Outport", "b");
         b.root().add("Gain", "g");
       },
       {"delete_block('m/a');"}},
      {"a driven Inport and a used Outport stay as they are",
       [](Builder& b) {
         b.root().add("Gain", "g");
         b.root().add("Gain", "h");
         loosePorts(b.root().subsystem("S"), {"u"}, {"y"});
         b.root().connect({"g -> S/1", "S/1 -> h"});
       },
       {}},
      {"two levels: the number recorded in the middle level is used above",
       [](Builder& b) {
         SystemBuilder B = b.root().subsystem("B");
         B.add("Outport", "o1");
         b.root().add("Gain", "g");
         b.root().connect("B/1 -> g");
         SystemBuilder A = B.subsystem("A");
         A.add("Outport", "z");
         A.add("Outport", "y");
         B.add("Gain", "k");
         B.connect({"A/1 -> k", "k -> o1"});
       },
       {"add_block('korvel/Sinks/Out1', 'm/B/y');", "add_line('m/B','A/2','y/1');",
        "add_block('korvel/Sinks/Out1', 'm/y');", "add_line('m','B/2','y/1');"}},
      {"a graph whose upward value is not 1 ends the walk there",
       [](Builder& b) {
         SystemBuilder B = b.root().subsystem("B");
         loosePorts(B.subsystem("A"), {"u"}, {});
         kt::setGraphType(B.graph(), 0);
       },
       {"add_block('korvel/Sources/In1', 'm/B/u');", "add_line('m/B','u/1','A/1');"}},
      {"a dangling port of a subsystem is deleted, not carried",
       [](Builder& b) {
         SystemBuilder S = b.root().subsystem("S");
         kt::setPortCounts(S.add("Inport", "d"), 0, 0);
         S.add("Outport", "o");
       },
       {"add_block('korvel/Sinks/Out1', 'm/o');", "add_line('m','S/1','o/1');", "delete_block('m/S/d');"}},
      {"names a level holds take a free name, and carry it up with its number",
       [](Builder& b) {
         b.root().add("Gain", "In1");
         b.root().add("Gain", "y");
         loosePorts(b.root().subsystem("S1"), {"In1"}, {});
         loosePorts(b.root().subsystem("S2"), {"In1"}, {});
         SystemBuilder B = b.root().subsystem("B");
         loosePorts(B.subsystem("A1"), {}, {"y"});
         loosePorts(B.subsystem("A2"), {}, {"y"});
       },
       {"add_block('korvel/Sources/In1', 'm/In2');", "add_line('m','In2/1','S1/1');",
        "add_block('korvel/Sources/In1', 'm/In3');", "add_line('m','In3/1','S2/1');",
        "add_block('korvel/Sinks/Out1', 'm/B/y');", "add_line('m/B','A1/1','y/1');",
        "add_block('korvel/Sinks/Out1', 'm/y1');", "add_line('m','B/1','y1/1');",
        "add_block('korvel/Sinks/Out1', 'm/B/y1');", "add_line('m/B','A2/1','y1/1');",
        "add_block('korvel/Sinks/Out1', 'm/y2');", "add_line('m','B/2','y2/1');"}},
      {"a slash in a name is doubled and a quote is doubled",
       [](Builder& b) {
         SystemBuilder S = b.root().subsystem("a/b");
         S.add("Inport", "it's");
         kt::setPortCounts(S.add("Outport", "x/y"), 0, 0);
         loosePorts(S.subsystem("c'/d"), {}, {"o/"});
       },
       {"add_block('korvel/Sources/In1', 'm/it''s');", "add_line('m','it''s/1','a//b/1');",
        "add_block('korvel/Sinks/Out1', 'm/a//b/o//');", "add_line('m/a//b','c''//d/1','o///1');",
        "add_block('korvel/Sinks/Out1', 'm/o//');", "add_line('m','a//b/2','o///1');",
        "delete_block('m/a//b/x//y');"}},
      {"a name that begins or ends with a slash keeps a single separator before it",
       [](Builder& b) {
         SystemBuilder S = b.root().subsystem("/s");
         loosePorts(S.subsystem("/t/"), {"/u"}, {"/x"});
       },
       {"add_block('korvel/Sources/In1', 'm///s///u');", "add_line('m///s','//u/1','//t///1');",
        "add_block('korvel/Sinks/Out1', 'm///s///x');", "add_line('m///s','//t///1','//x/1');",
        "add_block('korvel/Sources/In1', 'm///u');", "add_line('m','//u/1','//s/1');",
        "add_block('korvel/Sinks/Out1', 'm///x');", "add_line('m','//s/1','//x/1');"}},
      {"subsystems are taken in the order the walk finds them",
       [](Builder& b) {
         SystemBuilder S1 = b.root().subsystem("S1");
         S1.add("Inport", "p");
         loosePorts(S1.subsystem("T"), {"q"}, {});
         loosePorts(b.root().subsystem("S2"), {"r"}, {});
       },
       {"add_block('korvel/Sources/In1', 'm/p');", "add_line('m','p/1','S1/1');",
        "add_block('korvel/Sources/In1', 'm/S1/q');", "add_line('m/S1','q/1','T/1');",
        "add_block('korvel/Sources/In1', 'm/q');", "add_line('m','q/1','S1/2');",
        "add_block('korvel/Sources/In1', 'm/r');", "add_line('m','r/1','S2/1');"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b("m");
    c.build(b);
    const std::vector<std::string> lines = refactor(b.diagram());
    EXPECT_THAT(lines, ElementsAreArray(c.lines)) << joined(lines);
    EXPECT_NO_THROW(krharness::replay(b.diagram(), lines)) << joined(lines);
    kt::closeDiagram(b.diagram());
  }
}

// A "Port" beyond the subsystem block's outputs names no port that a line leaves: the port
// counts as loose and is carried up.
TEST_F(IOPortsTest, AnOutportNumberedBeyondTheSubsystemsOutputsCountsAsNotConnected) {
  Builder b("m");
  SystemBuilder S = b.root().subsystem("S");
  S.add("Outport", "a");
  const double beyond = S.add("Outport", "b")->getHandle();
  b.root().add("Gain", "g");
  b.root().add("Gain", "h");
  b.root().connect({"S/1 -> g", "S/2 -> h"});
  // The engine answers 3 for b, as for a block numbered past the subsystem's two outputs.
  krhost::eval::registerFunction(
      "get_param", [beyond](int, nxArray_tag* plhs[], int, nxArray_tag* const prhs[]) {
        const double handle = nxGetScalar(prhs[0]);
        const std::string number =
            handle == beyond ? "3" : kt::getParam(KRBlock::Handle2Block(handle, false), "Port");
        plhs[0] = nxCreateString(number.c_str());
      });
  EXPECT_THAT(refactor(b.diagram()),
              ElementsAreArray({"add_block('korvel/Sinks/Out1', 'm/b');", "add_line('m','S/3','b/1');"}));
}

TEST_F(IOPortsTest, TheSameDiagramGivesTheSameLinesAlsoFromOneObject) {
  const Hierarchy h = generate(7);
  const std::vector<std::string> first = refactor(h.diagram);
  ASSERT_THAT(first, ::testing::Not(IsEmpty()));
  EXPECT_EQ(refactor(h.diagram), first);
  IOPortsXform xform(h.diagram->getRootGraph());
  xform.refactorIOPorts();
  xform.refactorIOPorts();
  EXPECT_EQ(xform.getXformXCommandResults().commands, first);
}

TEST(IOPortsNull, ANullGraphGivesNothing) {
  IOPortsXform xform(nullptr);
  xform.refactorIOPorts();
  EXPECT_THAT(xform.getXformXCommandResults().commands, IsEmpty());
}

// "Port" as the evaluator answers it: what cannot be read as a port number is refused by name.
TEST_F(IOPortsTest, APortNumberThatCannotBeReadIsRefused) {
  struct PortCase {
    const char* name;
    std::function<nxArray_tag*()> answer;
    const char* says;  // null: accepted
  };
  const std::vector<PortCase> cases = {
      {"a word", [] { return nxCreateString("abc"); }, "reads \"abc\", which is no port number"},
      {"zero", [] { return nxCreateString("0"); }, "no port number"},
      {"negative", [] { return nxCreateString("-2"); }, "no port number"},
      {"too large", [] { return nxCreateString("99999999999"); }, "no port number"},
      {"a number array", [] { return nxCreateDoubleScalar(1); }, "cannot be read"},
      {"nothing", [] { return nullptr; }, "cannot be read"},
      {"blanks, a sign and a tail", [] { return nxCreateString("  +1 (first)"); }, nullptr},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b("m");
    loosePorts(b.root().subsystem("S"), {"u"}, {});
    krhost::eval::registerFunction(
        "get_param", [&](int, nxArray_tag* plhs[], int, nxArray_tag* const[]) { plhs[0] = c.answer(); });
    if (c.says == nullptr) {
      EXPECT_THAT(refactor(b.diagram()), ElementsAreArray({"add_block('korvel/Sources/In1', 'm/u');",
                                                           "add_line('m','u/1','S/1');"}));
    } else {
      try {
        refactor(b.diagram());
        ADD_FAILURE() << "not refused";
      } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"Port\" parameter of m/S/u"));
        EXPECT_THAT(e.what(), HasSubstr(c.says));
      }
    }
    krhost::eval::unregisterFunction("get_param");
    krhost::engine::ensureEvalFunctions();
    kt::closeDiagram(b.diagram());
  }
}

}  // namespace

// The "m2mObj." lines of the command-text form, each kind pinned once; operands that hold
// quotes; and the free names that new blocks of the text form get.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/diagram.h"
#include "harness/builder.h"
#include "support/quote.h"
#include "xform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using xform_test::HandCtx;
using xform_test::Xform;
using xform_test::XformTest;

/// Model M: blocks A (one input) and B (three inputs) at the top, and subsystem Sub (no block
/// behind it) with network ports p (in) and q (out) and block C (three inputs) inside.
struct Model {
  HandCtx h{"M"};
  qor::Component* a = h.block(h.top, "A", 1, 2);
  qor::Component* b = h.block(h.top, "B", 3, 1);
  qor::NetworkInstComp* sub = h.instance(h.top, "Sub");
  qor::Port* p = h.inPort(sub, "p");
  qor::Port* q = h.outPort(sub, "q");
  qor::Component* c = h.block(sub->getReferenceNetwork(), "C", 3, 1);
};

TEST_F(XformTest, EachKindOfLineHasItsExactText) {
  Model m;
  struct Case {
    const char* what;
    std::function<void(Xform&)> call;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"delete a block",
       [&](Xform& x) { x.createRemoveBlockNumoraCmd(m.a); },
       {"m2mObj.deleteBlock('M/A');"}},
      {"delete a port block",
       [&](Xform& x) { x.createRemoveBlockNumoraCmd(m.p); },
       {"m2mObj.deleteBlock('M/Sub/p');"}},
      {"remove a block", [&](Xform& x) { x.removeBlkComp(m.c); }, {"m2mObj.deleteBlock('M/Sub/C');"}},
      {"add a block",
       [&](Xform& x) {
         std::string name = "X";
         x.insertBlkComp(m.h.top, name, "PreLookup", 1, 2, false, 0);
       },
       {"m2mObj.addBlock('PreLookup','M/X');"}},
      {"add a block with priority",
       [&](Xform& x) {
         std::string name = "Y";
         x.insertBlkComp(m.h.top, name, "PreLookup", 1, 2, true, 3);
       },
       {"m2mObj.addBlock('PreLookup','M/Y');", "m2mObj.setParam('M/Y', 'Priority', '3');"}},
      {"add a port block",
       [&](Xform& x) { x.createInsertPortNumoraCmd(m.p, "built-in/Inport"); },
       {"m2mObj.addBlock('built-in/Inport', 'M/Sub/p');"}},
      {"set a parameter",
       [&](Xform& x) { x.createSetParamNumoraCmd(m.a, "Gain", "2"); },
       {"m2mObj.setParam('M/A', 'Gain', '2');"}},
      {"set an enumeration by index",
       [&](Xform& x) { x.setEnumParam(m.a, KRBLK_Interpolation, 35, 1); },
       {"m2mObj.setParam('M/A', 'InterpMethod', '1');"}},
      {"set a text by an index the table lacks",
       [&](Xform& x) { x.setStrParam(m.a, KRBLK_PreLookup, 3, "v"); },
       {"m2mObj.setParam('M/A', '', 'v');"}},
      {"set by name",
       [&](Xform& x) { x.setEnumParam(m.a, "OutputSelection", 2); },
       {"m2mObj.setParam('M/A', 'OutputSelection', '2');"}},
      {"traceability",
       [&](Xform& x) { x.createTraceabilityCmd(m.a, m.c); },
       {"m2mObj.addTraceability('M/A', 'M/Sub/C');"}},
      {"place by a path",
       [&](Xform& x) { x.createPosRefNumoraCmd(m.a, "M/in", "east"); },
       {"m2mObj.setPosRefTo('M/A', 'M/in', 'east');"}},
      {"place by a block",
       [&](Xform& x) { x.createPosRefNumoraCmd(m.a, m.b, "over"); },
       {"m2mObj.setPosRefTo('M/A', 'M/B', 'over');"}},
      {"place a port block",
       [&](Xform& x) { x.createPosRefNumoraCmd(m.q, m.p, "south"); },
       {"m2mObj.setPosRefTo('M/Sub/q','M/Sub/p','south');"}},
      {"add a line between blocks",
       [&](Xform& x) { x.createRewiringNumoraCmd(m.a->getOutPort(1), m.b->getInPort(2), true); },
       {"m2mObj.addLine('M', 'A', '1', 'B', '2');"}},
      {"delete a line from a network input",
       [&](Xform& x) { x.createRewiringNumoraCmd(m.p, m.c->getInPort(2), false); },
       {"m2mObj.deleteLine('M/Sub', 'p', '0', 'C', '2');"}},
      {"add a line to a network output",
       [&](Xform& x) { x.createRewiringNumoraCmd(m.c->getOutPort(0), m.q, true); },
       {"m2mObj.addLine('M/Sub', 'C', '0', 'q', '0');"}},
  };
  for (const Case& c : cases) {
    Xform x(m.h.ctx, REFACTOR_NUMORA_CMDS);
    c.call(x);
    EXPECT_THAT(x.getNumoraCmds(), ElementsAreArray(c.lines)) << c.what;
    EXPECT_TRUE(x.getEngineCmds().empty()) << c.what;
  }
  // Removing a block leaves its component where it was.
  EXPECT_EQ(m.c->getNetwork(), m.sub->getReferenceNetwork());
}

TEST_F(XformTest, AnyValueOtherThanOneSelectsTheTextForm) {
  Model m;
  Xform x(m.h.ctx, 7);
  x.removeBlkComp(m.a);
  EXPECT_THAT(x.getNumoraCmds(), ElementsAre("m2mObj.deleteBlock('M/A');"));
  EXPECT_TRUE(x.getEngineCmds().empty());
}

TEST_F(XformTest, QuotesAreDoubledAndControlCharactersBecomeExpressionsOnOneLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a'b", "'a''b'"},
      {"", "''"},
      {"s//t\\n \"x\" \xc3\xa9", "'s//t\\n \"x\" \xc3\xa9'"},
      // A line feed would end the line where the caller runs text line by line.
      {"a\nevil();%", "['a', char(10), 'evil();%']"},
      {"\r\n'x'\t", "[char(13), char(10), '''x''', char(9)]"},
      {std::string("\0\x7f", 2), "[char(0), char(127)]"},
  };
  for (const auto& [text, operand] : cases)
    EXPECT_EQ(kr_qor::quoted(text), operand);

  // A block whose name would close the operand and run a command of its own.
  const std::string hostile = "x'); delete_block('m";
  HandCtx h("M");
  qor::Component* bad = h.block(h.top, hostile, 1, 1);
  qor::Component* other = h.block(h.top, "B", 1, 1);
  qor::NetworkInstComp* sub = h.instance(h.top, hostile);
  qor::Port* port = h.inPort(sub, hostile);

  Xform x(h.ctx, REFACTOR_NUMORA_CMDS);
  x.createRemoveBlockNumoraCmd(bad);
  x.createSetParamNumoraCmd(other, hostile, hostile);
  x.createTraceabilityCmd(bad, other);
  x.createPosRefNumoraCmd(bad, hostile, hostile);
  x.createPosRefNumoraCmd(port, port, "south");
  x.createRewiringNumoraCmd(bad->getOutPort(0), other->getInPort(0), true);
  x.createRewiringNumoraCmd(port, other->getInPort(0), false);
  x.createInsertPortNumoraCmd(port, hostile);
  std::string name = hostile;
  x.insertBlkComp(h.top, name, hostile, 1, 1, true, 1);

  EXPECT_EQ(x.getNumoraCmds().front(), "m2mObj.deleteBlock('M/x''); delete_block(''m');");
  // What runs as code is the builder's own text alone, whatever the names hold.
  EXPECT_THAT(x.getNumoraCmds(), ::testing::Each(::testing::Truly([](const std::string& line) {
                const std::string code = xform_test::outsideQuotes(line);
                return code.find("delete_block") == std::string::npos && code.rfind("m2mObj.", 0) == 0 &&
                       code.find(';') == code.size() - 1;
              })));
  EXPECT_EQ(xform_test::outsideQuotes(x.getNumoraCmds()[5]), "m2mObj.addLine(#, #, #, #, #);");
}

TEST_F(XformTest, NewBlocksOfTheTextFormTakeNamesTheirSystemDoesNotHold) {
  // The diagram holds a block that the network does not show; the network a component and a
  // port of the wanted names.
  krharness::Builder b("M");
  b.root().add("Gain", "T_Prelookup_0_5");
  HandCtx h("M");
  h.top->setSource(b.diagram()->getHandle());
  h.block(h.top, "Tab_InterpND_7");
  h.top->addInPort("In_9");

  Xform text(h.ctx, REFACTOR_NUMORA_CMDS);
  std::string fromDiagram = "T_Prelookup_0_5", fromNetwork = "Tab_InterpND_7", fromPort = "In_9",
              free = "New";
  text.insertBlkComp(h.top, fromDiagram, "PreLookup", 1, 2, false, 0);
  text.insertBlkComp(h.top, fromNetwork, "Interpolation_n-D", 2, 1, false, 0);
  text.insertBlkComp(h.top, fromPort, "Gain", 1, 1, false, 0);
  text.insertBlkComp(h.top, free, "Gain", 1, 1, false, 0);
  EXPECT_EQ(fromDiagram, "T_Prelookup_0_6");
  EXPECT_EQ(fromNetwork, "Tab_InterpND_8");
  EXPECT_EQ(fromPort, "In_10");
  EXPECT_EQ(free, "New");
  EXPECT_EQ(text.getNumoraCmds()[0], "m2mObj.addBlock('PreLookup','M/T_Prelookup_0_6');");

  // The engine makes clashing names free itself, and may reuse the name of a block it removes.
  Xform engine(h.ctx, REFACTOR_ENGINE_CMDS);
  std::string same = "Tab_InterpND_7";
  EXPECT_EQ(engine.insertBlkComp(h.top, same, "Interpolation_n-D", 2, 1, false, 0)->getName(),
            "Tab_InterpND_7");
}

TEST_F(XformTest, ARandomEndingCountsUpwardPastEveryTakenDraw) {
  // Every number that a draw can give is taken, so only counting upward finds a free name.
  HandCtx h("M");
  for (int i = 1; i <= 100; ++i)
    h.block(h.top, "T_InterpND_" + std::to_string(i));
  Xform x(h.ctx, REFACTOR_NUMORA_CMDS);
  EXPECT_EQ(x.randomFreeName(h.top, "T_InterpND_"), "T_InterpND_101");
  EXPECT_EQ(x.randomFreeName(h.top, "T_InterpND_"), "T_InterpND_102");
  // Another system has names of its own.
  qor::NetworkInstComp* sub = h.instance(h.top, "S");
  const std::string inSub = x.randomFreeName(sub->getReferenceNetwork(), "T_InterpND_");
  EXPECT_THAT(std::stoi(inSub.substr(11)), ::testing::AllOf(::testing::Ge(1), ::testing::Le(100)));
}

}  // namespace

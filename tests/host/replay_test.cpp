// The replay of command text: one line of each kind and the change it makes to a small
// diagram; the lines it refuses, which leave the diagram as it was; a name holding a quote and
// a slash; and a script that keeps a diagram's meaning, checked by simulating before and after.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "harness/builder.h"
#include "harness/replay.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "services/ustring.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using krharness::Builder;
using krharness::ReplayError;
using krharness::SubsystemKind;
using krharness::View;
using ::testing::HasSubstr;

// The host is reset in TearDown as well as at the end of each table case, because a fatal
// assertion or an escaping exception leaves a test before its own reset. Without this, the next
// test would build its diagram m next to the one left behind.
class ReplayTest : public ::testing::Test {
 protected:
  void TearDown() override { kt::resetHost(); }
};

/// u drives g, an If and the data input of the action subsystem act; g drives y; a store A
/// has a write fed by u and a read feeding z; sub is atomic with its ports unconnected; free
/// is undriven; the Gain "it's a/b" stands alone.
KRRootBD* buildSmall() {
  // The builder ends with this function while the callers go on using the diagram, so the returned
  // pointer is good until the host is reset, not for the life of b.
  Builder b("m");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g", {{"Gain", "2"}});
  top.add("Outport", "y");
  top.add("If", "if");
  auto act = top.subsystem("act", SubsystemKind::Action);
  act.add("Inport", "in");
  act.add("Outport", "out");
  act.connect("in -> out");
  auto sub = top.subsystem("sub", SubsystemKind::Atomic);
  sub.add("Inport", "in1");
  sub.add("Outport", "out1");
  sub.connect("in1 -> out1");
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "A"}, {"InitialValue", "5"}});
  top.add("DataStoreWrite", "wr", {{"DataStoreName", "A"}});
  top.add("DataStoreRead", "rd", {{"DataStoreName", "A"}});
  top.add("Outport", "z");
  top.add("Outport", "free");
  top.add("Gain", "it's a/b");
  // u/1 branches to four inputs, one of them act's data input. The inputs of sub and free are left
  // open on purpose: the cases below connect lines to them, and a second line into a driven input
  // is refused.
  top.connect({"u -> g, if, act/1, wr", "g -> y", "rd -> z"});
  return b.diagram();
}

// Throws instead of returning null, so a path that is missing by mistake fails the test with its
// name and not with a null access. Where a block is expected to be gone, the tests call findBlock
// directly.
KRBlock* at(const std::string& path) {
  KRBlock* block = kt::findBlock(path);
  if (!block) throw std::invalid_argument("no block " + path);
  return block;
}

/// "name/n" of the output that drives input `input` (1-based) of a block; empty when undriven.
std::string driverOf(const std::string& path, int input) {
  // The host counts ports from 0 and the result counts from 1. driverOf("m/act", 2) reads input
  // index 1, and the If's output index 0 comes back as "if/1". The name is the bare block name,
  // with no path and no doubled slash.
  const krPort* source = kt::graphicalSource(at(path)->getInputPort(input - 1));
  return source
             ? krsvToStdString(source->getOwner()->getName()) + "/" + std::to_string(source->getIndex() + 1)
             : "";
}

/// Every block of the diagram with its type, position and parameters, and the driver of each
/// of its inputs.
std::string snapshot(KRRootBD* diagram) {
  // The edited view is read, so the text follows each edit without a compile. Two equal snapshots
  // then stand for a diagram that did not change in anything written here.
  const krharness::DiagramView view(diagram, View::Edited);
  std::string out;
  // The lambda calls itself for nested graphs, which needs a named std::function: a lambda held by
  // auto cannot refer to itself while its type is being deduced.
  std::function<void(const krGraph*)> walk = [&](const krGraph* graph) {
    for (KRBlock* block : view.blocks(graph)) {
      out += krharness::blockPath(block) + " " + krharness::typeName(block) + " " +
             kt::getParam(block, "Position");
      const krDialogInfo* table = block->getDialogInfo();
      for (int i = 0; i < table->getNumParams(); ++i)
        out += " " + table->getParam(i)->getName() + "=" + kt::getParam(block, table->getParam(i)->getName());
      // Indices stay 0-based here, unlike in driverOf, since the text is only compared with
      // another snapshot. An undriven input adds nothing, so a line that appears or goes changes
      // the length of the block's entry.
      for (int i = 0; i < block->getNumInputPorts(); ++i)
        if (const krPort* source = view.source(block->getInputPort(i)))
          out += " <" + krharness::blockPath(source->getOwner()) + "/" + std::to_string(source->getIndex());
      out += "\n";
      // The contents of a subsystem follow its own entry. An edit inside sub or act therefore
      // shows up in the snapshot too, under the full path of the inner block.
      if (block->isSubsystem()) walk(kt::inner(block));
    }
  };
  walk(diagram->getRootGraph());
  return out;
}

// The rectangle as text: left, top, right, bottom. With u at [0 0 30 20], g placed 40 to its right
// gives [70 0 100 30], as 30 + 40 = 70 and the tops agree; placed 30 below it, the result is [0 50
// 30 80], as 20 + 30 = 50. Both results are 30 by 30, not u's 30 by 20.
std::string position(const std::string& path) {
  return kt::getParam(at(path), "Position");
}

// The lines of a case run in order on one new diagram, then expect checks the outcome. expect
// takes no argument and captures nothing, because the diagram is built later, in the loop; it
// finds its blocks by path.
struct Accepted {
  std::vector<std::string> lines;
  std::function<void()> expect;
};

TEST_F(ReplayTest, EachKindOfLineMakesItsChange) {
  const std::vector<Accepted> cases = {
      // Edit operations of the refactorings.
      {{"m2mObj.addBlock('PreLookup','m/pre');"},
       [] { EXPECT_EQ(at("m/pre")->getBlockType(), KRBLK_PreLookup); }},
      {{"m2mObj.addBlock('built-in/Outport', 'm/sub/out2');"},
       [] { EXPECT_EQ(at("m/sub")->getNumOutputPorts(), 2); }},
      {{"m2mObj.deleteBlock('m/g');"},
       [] {
         EXPECT_EQ(kt::findBlock("m/g"), nullptr);
         // Deleting g takes its lines along, so the input of y reads as undriven.
         EXPECT_EQ(driverOf("m/y", 1), "");
       }},
      {{"m2mObj.setParam('m/g', 'Gain', '3');"}, [] { EXPECT_EQ(kt::getParam(at("m/g"), "Gain"), "3"); }},
      // Index 1 of act is past its one data input: its action port.
      {{"m2mObj.addLine('m', 'u', '0', 'free', '0');", "m2mObj.addLine('m', 'if', '0', 'act', '1');"},
       [] {
         // This form of addLine counts ports from 0 and driverOf from 1: output '0' of u reads
         // back as u/1, and input '1' of act as input 2.
         EXPECT_EQ(driverOf("m/free", 1), "u/1");
         EXPECT_EQ(driverOf("m/act", 2), "if/1");
       }},
      {{"m2mObj.deleteLine('m', 'u', '0', 'g', '0');"}, [] { EXPECT_EQ(driverOf("m/g", 1), ""); }},
      {{"m2mObj.addTraceability('m/g', 'm/rd');", "m2mObj.setPosRefTo('m/g', 'm/u', 'east');",
        "m2mObj.setPosRefTo('m/sub/in1','m/sub/out1','south');"},
       [] { EXPECT_EQ(driverOf("m/g", 1), "u/1"); }},
      // The host's own commands.
      {{"delete_block('m/rd');"}, [] { EXPECT_EQ(kt::findBlock("m/rd"), nullptr); }},
      {{"add_block('korvel/Sinks/Out1', 'm/sub/out2');", "add_block('korvel/Sources/In1', 'm/sub/in2');"},
       [] {
         // sub starts with one port block of each kind. A port block added inside it gives the
         // subsystem a new port outside, hence 2 and 2.
         EXPECT_EQ(at("m/sub")->getNumOutputPorts(), 2);
         EXPECT_EQ(at("m/sub")->getNumInputPorts(), 2);
       }},
      {{"add_line('m','g/1','free/1');"}, [] { EXPECT_EQ(driverOf("m/free", 1), "g/1"); }},
      {{"delete_line('m', 'u/1', 'g/1');"}, [] { EXPECT_EQ(driverOf("m/g", 1), ""); }},
      {{"set_param('m/g', 'Gain', '4');", "set_param('m/g', 'Position', [10 20 40 50]);"},
       [] {
         EXPECT_EQ(kt::getParam(at("m/g"), "Gain"), "4");
         EXPECT_EQ(position("m/g"), "[10 20 40 50]");
       }},
      // The data-store elimination's own object.
      {{"this.addLine('m', 'u/1', 'sub/in1', 'nonSubsys', 'subsys');",
        "this.addLine('m', 'sub/out1', 'free/1', 'subsys', 'nonSubsys');",
        "this.addLine('m', 'if/1', 'act/ifaction', 'nonSubsys', 'action');"},
       [] {
         // 'sub/in1' names the port block inside sub, and the line has to end at the matching port
         // outside: in1 is the first Inport, so input 1. 'act/ifaction' is the action port, which
         // comes after the one data input, so input 2.
         EXPECT_EQ(driverOf("m/sub", 1), "u/1");
         EXPECT_EQ(driverOf("m/free", 1), "sub/1");
         EXPECT_EQ(driverOf("m/act", 2), "if/1");
       }},
      {{"this.replaceByTerminator('m/wr', 'm', 'u/1', 'Terminator_A_7');"},
       [] {
         // The call adds a terminator on the given source and leaves the write block where it is.
         // A script that removes a store has to delete the write and its line with lines of its
         // own, as the last test does.
         EXPECT_EQ(at("m/Terminator_A_7")->getBlockType(), KRBLK_Terminator);
         EXPECT_EQ(driverOf("m/Terminator_A_7", 1), "u/1");
         EXPECT_EQ(driverOf("m/wr", 1), "u/1");  // the write goes by a line of its own
       }},
      {{"this.replaceByConstant('m/rd', 'm', 'm/mem');"},
       [] {
         // The block changes its type but keeps its name and its outgoing line, so z is still
         // driven by rd/1. The value 5 is the InitialValue of mem, the third operand; that block
         // must therefore still exist when this line runs.
         EXPECT_EQ(at("m/rd")->getBlockType(), KRBLK_Constant);
         EXPECT_EQ(kt::getParam(at("m/rd"), "Value"), "5");
         EXPECT_EQ(driverOf("m/z", 1), "rd/1");
       }},
      {{"set_param('m/u', 'Position', [0 0 30 20]);", "this.setBlockPosition('m/g', 'm/u', 40.000000, 'r');"},
       [] { EXPECT_EQ(position("m/g"), "[70 0 100 30]"); }},
      {{"this.addBusCreator('m/bc', '3', 'Bus: Pair');", "this.addBusSelector('m/bs', 'a,b');"},
       [] {
         // The number of inputs is given as '3', while the outputs of the selector follow from its
         // list of names: 'a,b' makes two.
         EXPECT_EQ(at("m/bc")->getNumInputPorts(), 3);
         EXPECT_EQ(kt::getParam(at("m/bc"), "OutDataTypeStr"), "Bus: Pair");
         EXPECT_EQ(at("m/bs")->getNumOutputPorts(), 2);
       }},
      {{"%=============================="}, [] { EXPECT_EQ(driverOf("m/g", 1), "u/1"); }},
      // The delta writer.
      {{"m2m_obj.add_block('Gain', 'm/g2') ;", "m2m_obj.add_trace('m/g2', 'm:2') ;"},
       [] { EXPECT_EQ(at("m/g2")->getBlockType(), KRBLK_Gain); }},
      {{"m2m_obj.delete_block('m/g') ;"}, [] { EXPECT_EQ(kt::findBlock("m/g"), nullptr); }},
      {{"m2m_obj.delete_action_port('m/act') ;"},
       [] {
         // The action port counts as an input of act. With its block gone, the inputs drop from 2
         // to the one data input.
         EXPECT_EQ(kt::findBlock("m/act/Action Port"), nullptr);
         EXPECT_EQ(at("m/act")->getNumInputPorts(), 1);
       }},
      {{"m2m_obj.set_param('m/g', 'position', [200, 345, 230, 359]) ; ",
        "m2m_obj.set_param('m/g', 'Gain', '6') ; "},
       [] {
         // The name may be written in lower case and the numbers with commas; the parameter reads
         // back in the host's own form, parted by blanks.
         EXPECT_EQ(position("m/g"), "[200 345 230 359]");
         EXPECT_EQ(kt::getParam(at("m/g"), "Gain"), "6");
       }},
      {{"m2m_obj.add_line('m', 'if/1', 'act/ifaction');", "m2m_obj.add_line('m', 'u/1', 'free/1');"},
       [] {
         EXPECT_EQ(driverOf("m/act", 2), "if/1");
         EXPECT_EQ(driverOf("m/free", 1), "u/1");
       }},
      {{"m2m_obj.delete_signal('m', 'u/1', 'g/1');", "m2m_obj.delete_signal('m', 'u/1', 'act/1') ;"},
       [] {
         // Each line cuts the one branch it names out of those that leave u/1.
         EXPECT_EQ(driverOf("m/g", 1), "");
         EXPECT_EQ(driverOf("m/act", 1), "");
       }},
      {{"m2m_obj.set_fixdt_by_name('m/g', 'fixdt(1,16,4)') ;"},
       [] { EXPECT_EQ(kt::getParam(at("m/g"), "OutDataTypeStr"), "fixdt(1,16,4)"); }},
      {{"m2m_obj.set_pos_overlap('m/g', 'm/u') ; "}, [] { EXPECT_EQ(position("m/g"), position("m/u")); }},
      {{"m2m_obj.update_trace_map('m/sub/g', 'm/g') ;", "m2m_obj.copy_block_to_subsystem('m/g', 'm/sub/g');",
        "m2m_obj.add_subsys_map('m/sub/g', 'm:2') ;"},
       [] {
         // The copy carries the parameters, here the Gain of 2 set in buildSmall, and the original
         // keeps its driver. The first line of the case names m/sub/g before the copy has made it,
         // and is accepted all the same.
         EXPECT_EQ(kt::getParam(at("m/sub/g"), "Gain"), "2");
         EXPECT_EQ(driverOf("m/sub/g", 1), "");  // lines are not copied
         EXPECT_EQ(driverOf("m/g", 1), "u/1");
       }},
      {{"set_param('m/u', 'Position', [0 0 30 20]);", "m2m_obj.set_pos_refer_to('m/g', 'm/u', 's', 30); ",
        "m2m_obj.set_pos_refer_to('m/y', '', 'e', 100); ", "m2m_obj.set_pos_subsys('m/sub');",
        "m2m_obj.insert_odtc('m/g', 'm:2');"},
       [] { EXPECT_EQ(position("m/g"), "[0 50 30 80]"); }},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.lines.front());
    KRRootBD* diagram = buildSmall();
    // A new Replay for each case starts its count of lines at zero, which the check of linesRun
    // below relies on.
    krharness::Replay replay(diagram);
    // A refused line ends the whole test here, since later checks on a half-edited diagram would
    // only mislead.
    ASSERT_NO_THROW(replay.run(c.lines));
    // Lines that change nothing are counted as well: the case with the lone "%" separator expects
    // 1.
    EXPECT_EQ(replay.linesRun(), c.lines.size());
    c.expect();
    // The reset must come after expect, which looks blocks up in the host, and before the next
    // buildSmall, which makes a diagram of the same name.
    kt::resetHost();
  }
}

struct Refused {
  std::string line;
  // A part of the expected reason, matched as a substring. Columns count from 1: in
  // "m2mObj.deleteBlock('m/g'); ..." the semicolon is column 26, so further text is reported at
  // 27. Port numbers in reasons count from 1 too, so output '2' of a 0-based addLine is reported
  // as output 3.
  std::string reason;
};

TEST_F(ReplayTest, RefusesWhatTheLibraryDoesNotWriteAndChangesNothing) {
  const std::vector<Refused> cases = {
      {"m2mObj.deleteBlock('m/nothing');", "no block m/nothing"},
      {"add_line('m','g/2','free/1');", "g has no output 2"},
      {"m2mObj.addLine('m', 'act', '2', 'free', '0');", "act has no output 3"},
      {"add_block('korvel/Sinks/Out1', 'm/nosys/o');", "no system m/nosys"},
      {"m2mObj.addBlock('Gain','m/g');", "a block named g exists in m"},
      {"m2mObj.addBlock('Gain','m/');", "a new block needs a name"},
      {"add_line('m','if/1','g/1');", "input 1 of g is driven already, by u/1"},
      {"delete_line('m', 'g/1', 'free/1');", "no line from g/1 to free/1"},
      {"add_line('m','sub/in1/1','free/1');", "sub/in1 is not a block of m"},
      {"delete_block('other/g');", "other/g is not in m"},
      // Text after the fixed ending, and endings of another kind of line.
      {"m2mObj.deleteBlock('m/g'); delete_block('m/u');", "text after the end of the call at column 27"},
      {"m2mObj.deleteBlock('m/g') ;", "expected \";\" at column 26"},
      {"m2m_obj.delete_block('m/g');", "expected \" ;\" at column 28"},
      {"m2m_obj.set_param('m/g', 'Gain', 2) ;", "expected a value and \") ; \""},
      {"m2m_obj.set_pos_refer_to('m/g', 'm/u', 's', 30);", "expected a value and \"); \""},
      {"add_line('m', 'u/1', 'free/1');", "expected a quoted operand at column 14"},
      // Quoting.
      {"m2mObj.deleteBlock('m/g);", "a quoted operand is not closed"},
      {"m2mObj.setParam('m/it's a//b', 'Gain', '3');", "expected \", \" at column 23"},
      {"set_param('m/g', 'Gain', 2');", "expected a value without quotes at column 27"},
      // A control character stands only as char(n) joined to the quoted pieces.
      {"m2mObj.setParam('m/g\n', 'Gain', '3');", "a raw control character inside an operand at column 21"},
      {"set_param('m/g', 'Gain', 2\r);", "a raw control character inside an operand at column 27"},
      {"m2mObj.deleteBlock(['m/g' char(10)]);", "expected a quoted piece or char(n)"},
      {"m2mObj.deleteBlock(['m/g', char(65)]);", "expected a quoted piece or char(n)"},
      {"m2mObj.deleteBlock(['m/g', char(10)", "a quoted operand is not closed"},
      // Calls and words that the library does not write.
      {"m2mObj.removeEverything('m');", "no call m2mObj.removeEverything"},
      {"clear all", "not a call"},
      {"add_block('built-in/Gain', 'm/g2');", "is no library block"},
      {"add_line('m','if/1','act/ifaction');", "an input number is decimal, not \"ifaction\""},
      {"this.addLine('m', 'u/1', 'g/1', 'nonSubsys', 'subsys');", "m/g is no subsystem"},
      {"this.addLine('m', 'u/1', 'sub/1', 'nonSubsys', 'subsys');", "m/sub has no port block 1"},
      {"this.addLine('m', 'u/1', 'sub/in1', 'nonSubsys', 'sub');", "\"sub\" is no kind of line end"},
      {"this.setBlockPosition('m/g', 'm/u', 40.000000, 'up');", "a direction is"},
      {"m2mObj.setParam('m/g', 'NoSuch', '1');", "has no parameter NoSuch"},
      {"m2m_obj.add_trace('m/g', 'other:1') ;", "no block identifier of m"},
      {"this.replaceByConstant('m/g', 'm', 'm/mem');", "m/g is no Data Store Read"},
      {"this.replaceByConstant('m/rd', 'm/sub', 'm/mem');", "m/rd is not in m/sub"},
      {"this.replaceByTerminator('m/wr', 'm', 'u/1', 'g');", "a block named g exists in m"},
      {"this.addBusCreator('m/bc', 'three', 'Bus: Pair');", "a number of inputs is a decimal number"},
      {"m2m_obj.copy_block_to_subsystem('m/g', 'm/sub/in1');", "a block named in1 exists in m/sub"},
      {"m2m_obj.delete_action_port('m/sub') ;", "m/sub has no action port"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.line);
    KRRootBD* diagram = buildSmall();
    const std::string before = snapshot(diagram);
    krharness::Replay replay(diagram);
    // One accepted line goes first. It makes the refused line number 2, which shows that the count
    // runs on across calls of run, and it changes a parameter, which the last check uses to show
    // that a snapshot notices an edit.
    replay.run("m2mObj.setParam('m/g', 'Gain', '3');");
    const std::string after = snapshot(diagram);
    // Caught by hand rather than with EXPECT_THROW, because the number, the text and the reason
    // held by the error are checked. An exception of another type is not caught here and fails the
    // test.
    try {
      replay.run(c.line);
      ADD_FAILURE() << "accepted";
    } catch (const ReplayError& e) {
      EXPECT_EQ(e.lineNumber(), 2u);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_THAT(e.reason(), HasSubstr(c.reason));
      EXPECT_THAT(e.what(), HasSubstr(c.line));
    }
    // The comparison is with the state after the first line, not with the new diagram: a refusal
    // leaves the earlier lines in force and adds nothing of its own.
    EXPECT_EQ(snapshot(diagram), after);
    EXPECT_NE(before, after);
    kt::resetHost();
  }
}

TEST_F(ReplayTest, RefusesACompiledDiagram) {
  KRRootBD* diagram = buildSmall();
  kt::compile(diagram);
  EXPECT_THROW(krharness::replay(diagram, {"m2mObj.deleteBlock('m/g');"}), ReplayError);
  kt::terminate(diagram);
  // The same deletion is accepted once the diagram is terminated, so the compiled state was the
  // cause of the refusal. It also shows that the refused call had left m/g in place, since
  // deleting a missing block is an error.
  krharness::Replay replay(diagram);
  replay.run({"m2mObj.deleteBlock('m/g');", "delete_block('m/y');"});
  EXPECT_EQ(kt::findBlock("m/g"), nullptr);
  EXPECT_EQ(replay.linesRun(), 2u);
}

TEST_F(ReplayTest, ANameWithAQuoteAndASlashRoundTrips) {
  KRRootBD* diagram = buildSmall();
  // Inside an operand '' stands for one quote and // for a slash within a name, so 'm/it''s a//b'
  // is the block it's a/b of m. In 'it''s a//b/1' the single slash parts the name from the port
  // number.
  krharness::replay(diagram, {
                                 "m2mObj.setParam('m/it''s a//b', 'Gain', '7');",
                                 "add_line('m','it''s a//b/1','free/1');",
                                 // A tab in a path matches the blank of the name.
                                 "set_param(['m/it''s', char(9), 'a//b'], 'Gain', '8');",
                                 // Quoted whole, the name of the fault runs no code.
                                 "m2mObj.addBlock('Gain','m/x''); delete_block(''m//u');",
                                 "m2mObj.setParam('m/x''); delete_block(''m//u', 'Gain', '9');",
                             });
  // The value is 8 and not 7, so the path with the tab reached the same block as the path with the
  // blank.
  EXPECT_EQ(kt::getParam(at("m/it's a//b"), "Gain"), "8");
  EXPECT_EQ(driverOf("m/free", 1), "it's a/b/1");
  // findBlock takes a path, not a quoted operand: the slash in the name stays doubled, while the
  // quotes are written once.
  EXPECT_EQ(kt::getParam(at("m/x'); delete_block('m//u"), "Gain"), "9");
  // u would be gone if the text after the inner quote had been taken for a second call. The same
  // check follows the deletion of the oddly named block.
  EXPECT_NE(kt::findBlock("m/u"), nullptr);
  krharness::replay(diagram, {"m2mObj.deleteBlock('m/x''); delete_block(''m//u');"});
  EXPECT_EQ(kt::findBlock("m/x'); delete_block('m//u"), nullptr);
  EXPECT_NE(kt::findBlock("m/u"), nullptr);

  // A line break in a name travels as char(10), so the line stays one line.
  krharness::replay(diagram,
                    {
                        "m2mObj.addBlock('Gain',['m/two', char(10), 'lines();%']);",
                        "m2mObj.setParam(['m/two', char(10), 'lines();%'], 'Gain', ['1', char(10)]);",
                        "add_line('m','u/1',['two', char(10), 'lines();%/1']);",
                    });
  // A break joined in by char(10) is kept in a parameter value as it is in a name: ['1', char(10)]
  // reads back as "1\n".
  EXPECT_EQ(kt::getParam(at("m/two\nlines();%"), "Gain"), "1\n");
  EXPECT_EQ(driverOf("m/two\nlines();%", 1), "u/1");
}

/// u feeds a 1-D table, a sum with a store that is only read, and a gain whose value is only
/// written to a store.
KRRootBD* buildForScript(krharness::Builder& b) {
  // Store A has no write, so its read gives the initial value 5 at each step and z is u + 5. Store
  // B has no read, so what g writes reaches no output. These two facts let the script drop both
  // stores.
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Lookup_n-D", "table",
          {{"NumberOfTableDimensions", "1"},
           {"BreakpointsForDimension1", "[0 1 2]"},
           {"Table", "[0 10 40]"},
           {"ExtrapMethod", "Clip"}});
  top.add("Outport", "y");
  top.add("DataStoreMemory", "memA", {{"DataStoreName", "A"}, {"InitialValue", "5"}});
  top.add("DataStoreRead", "rd", {{"DataStoreName", "A"}});
  top.add("Sum", "sum", {{"Inputs", "++"}});
  top.add("Outport", "z");
  top.add("DataStoreMemory", "memB", {{"DataStoreName", "B"}});
  top.add("Gain", "g", {{"Gain", "3"}});
  top.add("DataStoreWrite", "wr", {{"DataStoreName", "B"}});
  top.connect({"u -> table, sum/1, g", "table -> y", "rd -> sum/2", "sum -> z", "g -> wr"});
  return b.diagram();
}

TEST_F(ReplayTest, AScriptThatKeepsTheMeaningSimulatesToTheSameOutputs) {
  Builder b("e2e");
  KRRootBD* diagram = buildForScript(b);
  // Seven samples for the seven steps simulated. -1 and 3 lie outside the breakpoints [0 1 2],
  // where Clip applies; 0, 1 and 2 lie on them, and 0.25 and 1.5 between them.
  const krharness::Stimulus stimulus = {{"u", {-1, 0, 0.25, 1, 1.5, 2, 3}}};
  // Has to run before the replay, which edits this same diagram in place.
  const auto before = krharness::simulate(diagram, View::Edited, 7, stimulus);

  // The order matters. An input takes one line, so table must be cut from y before interp is
  // joined to it, and g from wr before the terminator call. addTraceability names table, and
  // replaceByConstant reads memA, so both blocks are deleted after those lines.
  krharness::replay(diagram, {
                                 // The table becomes a search and an interpolation.
                                 "m2mObj.addBlock('PreLookup','e2e/pre');",
                                 "m2mObj.setParam('e2e/pre', 'BreakpointsData', '[0 1 2]');",
                                 "m2mObj.setParam('e2e/pre', 'ExtrapMethod', 'Clip');",
                                 "m2mObj.addBlock('Interpolation_n-D','e2e/interp');",
                                 "m2mObj.setParam('e2e/interp', 'NumberOfTableDimensions', '1');",
                                 "m2mObj.setParam('e2e/interp', 'Table', '[0 10 40]');",
                                 "m2mObj.setParam('e2e/interp', 'ExtrapMethod', 'Clip');",
                                 "m2mObj.deleteLine('e2e', 'u', '0', 'table', '0');",
                                 "m2mObj.deleteLine('e2e', 'table', '0', 'y', '0');",
                                 "m2mObj.addLine('e2e', 'u', '0', 'pre', '0');",
                                 "m2mObj.addLine('e2e', 'pre', '0', 'interp', '0');",
                                 "m2mObj.addLine('e2e', 'pre', '1', 'interp', '1');",
                                 "m2mObj.addLine('e2e', 'interp', '0', 'y', '0');",
                                 "m2mObj.addTraceability('e2e/table', 'e2e/pre');",
                                 "m2mObj.deleteBlock('e2e/table');",
                                 // Both stores go.
                                 "%==============================",
                                 "this.replaceByConstant('e2e/rd', 'e2e', 'e2e/memA');",
                                 "delete_block('e2e/memA');",
                                 "%==============================",
                                 "delete_line('e2e', 'g/1', 'wr/1');",
                                 "this.replaceByTerminator('e2e/wr', 'e2e', 'g/1', 'Terminator_B_42');",
                                 "delete_block('e2e/wr');",
                                 "delete_block('e2e/memB');",
                             });

  const auto after = krharness::simulate(diagram, View::Edited, 7, stimulus);
  // compareTraces answers with a text; an empty one means that it found no difference.
  EXPECT_EQ(krharness::compareTraces(before, after), "");
  // The list shows that the script did its work and that the equal traces do not come from an
  // untouched diagram. rd was built before sum but is listed after interp: its replacement takes a
  // new place in the order.
  EXPECT_EQ(krharness::listBlocks(krharness::DiagramView(diagram, View::Edited)),
            "u (Inport)\ny (Outport)\nsum (Sum)\nz (Outport)\ng (Gain)\npre (PreLookup)\n"
            "interp (Interpolation_n-D)\nrd (Constant)\nTerminator_B_42 (Terminator)\n");
}

}  // namespace

// The delta writer: the exact text of each kind of "m2m_obj." line, quotes in its operands,
// the layout lines of a created network, and one small edit replayed on a diagram and
// simulated.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creator/util.h"
#include "harness/builder.h"
#include "harness/replay.h"
#include "harness/simulator.h"
#include "ir/qor.h"
#include "testing/engine.h"
#include "xform/model2model.h"
#include "xform_fixture.h"

namespace {

namespace kt = krhost::testing;
using kr_qor::Model2Model;
using xform_test::HandCtx;
using xform_test::XformTest;
using Writer = Model2Model::ExportDelta;

/// Context m of diagram m: blocks Gain1 (persistent identifier m:1) and Sub (m:2) stand behind
/// components A (1 in, 2 out) and Sub; B has 3 inputs, If1 an action input; the network has
/// ports In1 and Out1.
struct Model {
  // Members are initialised in the order they are declared, so the diagram has to come before the
  // blocks added to it, and those blocks before the components that take their handles.
  krharness::Builder diagram{"m"};
  KRBlock* gain = diagram.root().add("Gain", "Gain1");
  KRBlock* subsystem = diagram.root().add("SubSystem", "Sub");
  HandCtx h{"m"};
  // The component is called A but its block is Gain1. The two names differ so that a case shows
  // which one a call writes: set_param(m.a, ...) gives 'm/A', while set_pos_overlap names the
  // reference by its block, 'm/Gain1'.
  qor::Component* a = h.block(h.top, "A", 1, 2, gain->getHandle());
  qor::Component* b = h.block(h.top, "B", 3, 1);
  qor::Component* if1 = h.block(h.top, "If1", 0, 1);
  qor::NetworkInstComp* sub = h.instance(h.top, "Sub");
  qor::Port* in1 = h.top->addInPort("In1");
  qor::Port* out1 = h.top->addOutPort("Out1");

  // If1 starts with no inputs, so the action input added here has index 0. Sub gets its block's
  // handle here because the instance is created without one; the case that copies Sub needs it to
  // write 'm:2'.
  Model() {
    if1->addInPorts(1, qor::PortKind::SubsystemAction());
    sub->setSource(subsystem->getHandle());
  }
};

// Every case runs on the same Model but with a writer of its own, so its list of commands starts
// empty. A case that changes the model has to undo the change before it returns.
TEST_F(XformTest, DeltaWriterLinesHaveTheirExactText) {
  Model m;
  const double gain = m.gain->getHandle();
  // The lines are compared character by character, so the spaces around the semicolons count: some
  // kinds end in ");", some in ") ;" and some in a further space.
  struct Case {
    const char* what;
    std::function<void(Writer&)> call;
    std::vector<std::string> lines;
  };
  // A handle of -1.0 means that no block stands behind the new one, and no add_trace line follows.
  // Lines made from port objects count from one, so getOutPort(0) to getInPort(1) becomes 'A/1',
  // 'B/2'; the numbered overloads write their numbers unchanged. set_param by block name writes
  // the value as a bare expression, 2, whereas set_param by component writes it as quoted text,
  // '2'.
  const std::vector<Case> cases = {
      {"subsystem map",
       [&](Writer& w) { w.add_subsys_map("m/Sub", gain); },
       {"m2m_obj.add_subsys_map('m/Sub', 'm:1') ;"}},
      {"trace", [&](Writer& w) { w.add_trace("m/A", gain); }, {"m2m_obj.add_trace('m/A', 'm:1') ;"}},
      {"trace map",
       [&](Writer& w) { w.update_trace_map("m/x", "m/y"); },
       {"m2m_obj.update_trace_map('m/x', 'm/y') ;"}},
      {"add a block by type without a block behind it",
       [&](Writer& w) { w.add_block("G2", "built-in/Gain", -1.0); },
       {"m2m_obj.add_block('built-in/Gain', 'm/G2') ;"}},
      {"add a block by type, traced to its block",
       [&](Writer& w) { w.add_block("G2", "built-in/Gain", gain); },
       {"m2m_obj.add_block('built-in/Gain', 'm/G2') ;", "m2m_obj.add_trace('m/G2', 'm:1') ;"}},
      {"add a component's block",
       [&](Writer& w) { w.add_block(m.a, gain); },
       {"m2m_obj.add_block('Gain', 'm/A') ;", "m2m_obj.add_trace('m/A', 'm:1') ;"}},
      {"delete a block", [&](Writer& w) { w.delete_block("Gain1"); }, {"m2m_obj.delete_block('m/Gain1') ;"}},
      {"delete an action port",
       [&](Writer& w) { w.delete_action_port("Sub"); },
       {"m2m_obj.delete_action_port('m/Sub') ;"}},
      {"set a parameter to an expression",
       [&](Writer& w) { w.set_param("Gain1", "Gain", "2"); },
       {"m2m_obj.set_param('m/Gain1', 'Gain', 2) ; "}},
      {"set a component's parameter to a text",
       [&](Writer& w) { w.set_param(m.a, "Gain", "2"); },
       {"m2m_obj.set_param('m/A', 'Gain', '2') ; "}},
      {"line between component ports",
       [&](Writer& w) { w.add_line(m.a->getOutPort(0), m.b->getInPort(1)); },
       {"m2m_obj.add_line('m', 'A/1', 'B/2');"}},
      {"line from a network port to an action port",
       [&](Writer& w) { w.add_line(m.in1, m.if1->getInPort(0)); },
       {"m2m_obj.add_line('m', 'In1/1', 'If1/ifaction');"}},
      {"line to a network port, deleted",
       [&](Writer& w) { w.delete_line(m.b->getOutPort(0), m.out1); },
       {"m2m_obj.delete_signal('m', 'B/1', 'Out1/1');"}},
      {"a null port writes nothing", [&](Writer& w) { w.add_line(m.in1, nullptr); }, {}},
      {"numbered line, numbers as given",
       [&](Writer& w) { w.add_line(m.a, 1, m.b, 1); },
       {"m2m_obj.add_line('m', 'A/1', 'B/1');"}},
      {"numbered line deleted",
       [&](Writer& w) { w.delete_line(m.a, 2, m.b, 3); },
       {"m2m_obj.delete_signal('m', 'A/2', 'B/3');"}},
      {"line to a named port deleted",
       [&](Writer& w) { w.delete_line(m.a, 1, m.sub, "Trigger"); },
       {"m2m_obj.delete_signal('m', 'A/1', 'Sub/Trigger') ;"}},
      {"place a subsystem",
       [&](Writer& w) { w.set_pos_subsys(m.sub); },
       {"m2m_obj.set_pos_subsys('m/Sub');"}},
      {"fixed-point type",
       [&](Writer& w) { w.set_fixdt_by_name(m.a, "fixdt(1,16,4)"); },
       {"m2m_obj.set_fixdt_by_name('m/A', 'fixdt(1,16,4)') ;"}},
      {"data type conversion",
       [&](Writer& w) { w.insert_odtc(m.a, gain); },
       {"m2m_obj.insert_odtc('m/A', 'm:1');"}},
      {"overlap the block of another component",
       [&](Writer& w) { w.set_pos_overlap(m.b, m.a); },
       {"m2m_obj.set_pos_overlap('m/B', 'm/Gain1') ; "}},
      {"copy a block into a subsystem",
       [&](Writer& w) { w.copy_block_to_subsystem(m.b, m.sub); },
       {"m2m_obj.copy_block_to_subsystem('m/B', 'm/Sub/B');"}},
      {"copy a subsystem into a subsystem",
       [&](Writer& w) { w.copy_block_to_subsystem(m.sub, m.sub); },
       {"m2m_obj.update_trace_map('m/Sub/Sub', 'm/Sub') ;",
        "m2m_obj.copy_block_to_subsystem('m/Sub', 'm/Sub/Sub');",
        "m2m_obj.add_subsys_map('m/Sub/Sub', 'm:2') ;"}},
      {"beside a component",
       [&](Writer& w) { w.set_pos_refer_to(m.b, m.a, "s", 30); },
       {"m2m_obj.set_pos_refer_to('m/B', 'm/A', 's', 30); "}},
      {"beside nothing",
       [&](Writer& w) { w.set_pos_refer_to(m.b, static_cast<qor::Component*>(nullptr), "e", 100); },
       {"m2m_obj.set_pos_refer_to('m/B', '', 'e', 100); "}},
      {"a network port beside a component's port",
       [&](Writer& w) { w.set_pos_refer_to(m.out1, m.b->getOutPort(0), "e", 100); },
       {"m2m_obj.set_pos_refer_to('m/Out1', 'm/B', 'e', 100); "}},
      {"a component's port names its block on either side",
       [&](Writer& w) { w.set_pos_refer_to(m.a->getOutPort(1), m.in1, "e", 100); },
       {"m2m_obj.set_pos_refer_to('m/A', 'm/In1', 'e', 100); "}},
      {"quotes in operands are doubled, an expression stays as given",
       [&](Writer& w) {
         // The component overload reads the name from the component, so B is renamed for the
         // length of this case. The value "B's" is text and has its quote doubled, while "'on'"
         // goes through the overload by name and keeps the quotes it came with.
         m.b->setName("it's");
         w.set_param(m.b, "Name", "B's");
         w.set_param("it's", "Value", "'on'");
         m.b->setName("B");
       },
       {"m2m_obj.set_param('m/it''s', 'Name', 'B''s') ; ", "m2m_obj.set_param('m/it''s', 'Value', 'on') ; "}},
      {"a line break in a name stays inside its operand, on one line",
       [&](Writer& w) {
         // The name becomes a bracketed list in which the line feed is char(10), so the command
         // stays on one line and evil();% stays inside a quoted piece. Only set_param reads the
         // renamed component; delete_block gets the same name as a string.
         m.b->setName("a\nevil();%");
         w.delete_block("a\nevil();%");
         w.set_param(m.b, "Gain", "2\r");
         m.b->setName("B");
       },
       {"m2m_obj.delete_block(['m/a', char(10), 'evil();%']) ;",
        "m2m_obj.set_param(['m/a', char(10), 'evil();%'], 'Gain', ['2', char(13)]) ; "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model2Model delta(m.h.ctx);
    c.call(*delta.getExportDelta());
    // The whole list is compared, so an extra line fails as well as a missing one, and the null
    // port case passes only if nothing at all is written.
    EXPECT_EQ(delta.getResult().commands, c.lines);
  }
}

// The first half collects its commands in one writer, in call order. The layout half uses a second
// writer so that its lines can be compared alone.
TEST_F(XformTest, DeltaWriterWritesEachReceiverOfASignalAndLaysOutACreatedNetwork) {
  Model m;
  Model2Model delta(m.h.ctx);
  Writer& w = *delta.getExportDelta();
  m.h.wire(m.a->getOutPort(0), m.b->getInPort(0));
  m.h.wire(m.a->getOutPort(0), m.b->getInPort(2));
  // The result is the number of lines written, one for each receiver. Inputs 0 and 2 of B give
  // 'B/1' and 'B/3'.
  EXPECT_EQ(w.add_signal_lines(m.a->getOutSignal(0)), 2);
  EXPECT_EQ(w.delete_signal_lines(m.a->getOutSignal(0)), 2);
  // A signal with a driver but no receivers writes no line and returns 0.
  qor::Signal* lonely = m.h.top->createSignal(m.h.ctx->getTypeManager()->getDoubleType(), "", "");
  lonely->addDriver(m.a->getOutPort(1));
  EXPECT_EQ(w.add_signal_lines(lonely), 0);
  // The receiver is given as a component and an index from zero, so 1 is written as 'B/2', an
  // input that was not wired above.
  w.add_signal_receiver(m.a->getOutSignal(0), m.b, 1);
  EXPECT_EQ(delta.getResult().commands,
            (std::vector<std::string>{
                "m2m_obj.add_line('m', 'A/1', 'B/1');", "m2m_obj.add_line('m', 'A/1', 'B/3');",
                "m2m_obj.delete_signal('m', 'A/1', 'B/1');", "m2m_obj.delete_signal('m', 'A/1', 'B/3');",
                "m2m_obj.add_line('m', 'A/1', 'B/2');"}));

  // A created network: two inputs, one component, one output; and one without components.
  qor::Network* made = m.sub->getReferenceNetwork();
  made->addInPort("u");
  made->addInPort("v");
  made->newComp(qor::BlockComp::Factory(1, 1, 2, 1, "Sum"), "S");
  made->addOutPort("y");
  // With no component to stand beside, the output z is placed relative to an empty name.
  qor::Network* empty = m.h.ctx->createNetwork(0, 0, "empty");
  empty->addOutPort("z");
  Model2Model layout(m.h.ctx);
  // Each port first gets the same fixed position, and then all but the first input are moved
  // relative to another block: v to u, S to u, and y to S. The order matters, because each
  // reference is placed before the block that refers to it.
  layout.getExportDelta()->place_synthetic_ntw(made);
  layout.getExportDelta()->place_synthetic_ntw(empty);
  EXPECT_EQ(layout.getResult().commands, (std::vector<std::string>{
                                             "m2m_obj.set_param('m/u', 'position', [200, 345, 230, 359]) ; ",
                                             "m2m_obj.set_param('m/v', 'position', [200, 345, 230, 359]) ; ",
                                             "m2m_obj.set_pos_refer_to('m/v', 'm/u', 's', 30); ",
                                             "m2m_obj.set_pos_refer_to('m/S', 'm/u', 'e', 100); ",
                                             "m2m_obj.set_param('m/y', 'position', [200, 345, 230, 359]) ; ",
                                             "m2m_obj.set_pos_refer_to('m/y', 'm/S', 'e', 100); ",
                                             "m2m_obj.set_param('m/z', 'position', [200, 345, 230, 359]) ; ",
                                             "m2m_obj.set_pos_refer_to('m/z', '', 'e', 100); ",
                                         }));

  // Without a context there is no writer, so a caller that may have a null context must test the
  // pointer before using it.
  Model2Model none(nullptr);
  EXPECT_EQ(none.getExportDelta(), nullptr);
  EXPECT_EQ(none.getContextName(), "");
}

/// The edit another library makes in the context of diagram "plant" (In1 -> Out1): a gain of
/// 3 between them, then the layout of the network. Replayed on the diagram, it computes 3 u.
TEST_F(XformTest, DeltaWriterLinesReplayOnTheDiagram) {
  krharness::Builder b("plant");
  b.root().add("Inport", "In1");
  b.root().add("Outport", "Out1");
  b.root().connect("In1 -> Out1");
  b.compile();
  const xform_test::BuiltCtx built = xform_test::buildCtx(b.diagram(), kr_qor::Context::GraphicalSrc);
  qor::Network* top = built.ctx->getTopNetwork();
  qor::Port* in = top->getInPort(0);
  qor::Port* out = top->getOutPort(0);

  Model2Model delta(built.ctx);
  Writer& w = *delta.getExportDelta();
  // This must run while Out1 is still a receiver of In1's signal, because the lines are written
  // from the receivers the signal has at the time of the call.
  w.delete_signal_lines(in->getSignal());
  qor::Component* gain = top->newComp(qor::BlockComp::Factory(1, 1, 1, 1, "built-in/Gain"), "triple");
  // newComp changes only the network; this call records the command that creates the block in the
  // diagram. It has to precede the parameter, line and layout commands that name the block.
  w.add_block(gain, -1.0);
  w.set_param("triple", "Gain", "3");
  // The writer does not rewire the network, so the test does it. If Out1 stayed on the signal,
  // add_signal_lines below would write the direct line In1 to Out1 again beside the one to the
  // gain.
  in->getSignal()->disconnectReceiver(out);
  in->getSignal()->addReceiver(gain->getInPort(0));
  w.add_signal_lines(in->getSignal());
  // The gain's output has been given no signal here, so this line is written from the two ports
  // themselves.
  w.add_line(gain->getOutPort(0), out);
  w.place_synthetic_ntw(top);

  // The context was built from the compiled diagram; that state is ended before the replay edits
  // the blocks and lines.
  kt::terminate(b.diagram());
  krharness::replay(b.diagram(), delta.getResult().commands);
  // In1 is the first input, so no later layout line moves it and it keeps the fixed position.
  EXPECT_EQ(kt::getParam(kt::findBlock("plant/In1"), "Position"), "[200 345 230 359]");
  // The replay changed the edited diagram, which is not compiled again, so that view is simulated:
  // 1, -2 and 0.5 come out as 3, -6 and 1.5.
  const auto trace = krharness::simulate(b.diagram(), krharness::View::Edited, 3, {{"In1", {1, -2, 0.5}}});
  EXPECT_EQ(trace.scalars("Out1"), (std::vector<double>{3, -6, 1.5}));
}

}  // namespace

// Engine form: labels bound once and before their first use, the fields of each record, the
// system a new block goes into, and the debug echo.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "creator/util.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "testing/services.h"
#include "xform/queries.h"
#include "xform_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using xform_test::describeAll;
using xform_test::HandCtx;
using xform_test::Xform;
using xform_test::XformTest;

TEST_F(XformTest, LabelsAreBoundOnceBeforeTheirFirstUseAndEchoedInOrder) {
  HandCtx h("M");
  qor::Component* a = h.block(h.top, "A", 1, 2);
  qor::Component* b = h.block(h.top, "B", 1, 1);
  Xform x(h.ctx);
  krhost::testing::setTestingHook("GenEngineCommandDebug", 1);
  ::testing::internal::CaptureStderr();
  x.createRewiringCmd(a->getOutPort(1), b->getInPort(0), true);
  x.createRemoveBlockCmd(a);
  x.createSetEnumParamCmd(b, 35, 1);
  x.createSetStrParamCmd(b, 2, "[1 2]");
  x.createSigPropsCopyCmd(a->getOutPort(0), b->getInPort(0));
  x.createPortReplacementRecord(a->getOutPort(1), b->getOutPort(0), true);
  x.createPortReplacementRecord(a->getOutPort(1), b->getOutPort(0), false);
  x.createBlkReplacementRecord(a, b);
  x.createRewiringCmd(a->getOutPort(1), b->getInPort(0), false);
  const std::string echo = ::testing::internal::GetCapturedStderr();

  EXPECT_THAT(describeAll(x),
              ElementsAre("Label 0 M/A -1", "Label 1 M/B -1", "Connect 0 1 1 0", "Remove 0", "SetEnum 1 35 1",
                          "SetStr 1 2 [1 2]", "CopySig 0 0 1 0", "PortRepl 0 1 1 0 true",
                          "PortRepl 0 1 1 0 false", "BlkRepl 0 1", "Disconnect 0 1 1 0"));
  EXPECT_EQ(echo,
            "Command: Label 0 M/A\n"
            "Command: Label 1 M/B\n"
            "Command: ConnectPorts 0 1 1 0\n"
            "Command: RemoveBlock 0\n"
            "Command: SetEnumParam 1 35 1\n"
            "Command: SetStrParam 1 2 [1 2]\n"
            "Command: CopySignalProps 0 0 1 0\n"
            "Command: RecordPortReplacement 0 1 1 0\n"
            "Command: RecordPortReplacement 0 1 1 0\n"
            "Command: RecordBlkReplacement 0 1\n"
            "Command: DisconnectPorts 0 1 1 0\n");

  // With the hook at 0 the same records are made and nothing is written.
  krhost::testing::setTestingHook("GenEngineCommandDebug", 0);
  Xform quiet(h.ctx);
  ::testing::internal::CaptureStderr();
  quiet.createRewiringCmd(a->getOutPort(1), b->getInPort(0), true);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
  EXPECT_THAT(describeAll(quiet), ElementsAre("Label 0 M/A -1", "Label 1 M/B -1", "Connect 0 1 1 0"));
}

TEST_F(XformTest, BlocksArePortsOfTheirOwnAndPortBlocksAreLabelledOnTheirOwn) {
  krharness::Builder b("m");
  auto& top = b.root();
  top.add("Inport", "u");
  top.add("Gain", "g");
  top.add("Outport", "y");
  top.add("Outport", "z");
  // The creator writes a line break in a block name as a blank; the map still finds the block.
  top.add("Outport", "two\nlines");
  top.connect({"u -> g", "g -> y, z, two\nlines"});
  b.compile();
  auto built = xform_test::buildCtx(b.diagram(), kr_qor::Context::GraphicalSrc);
  qor::Network* net = built.ctx->getTopNetwork();
  qor::Port* u = net->getInPort(0);
  qor::Port* y = net->getOutPort(0);
  qor::Port* z = net->getOutPort(1);
  qor::Component* g = u->getSignal()->getFirstReceiver()->getOwner();

  Xform x(built.ctx);
  x.buildPort2BlkMap(net);
  EXPECT_EQ(x.getPort2BlkMap().at(u), b.block("u"));
  EXPECT_EQ(x.getPort2BlkMap().at(y), b.block("y"));
  EXPECT_EQ(x.getPort2BlkMap().at(net->getOutPort(2)), b.block("two\nlines"));
  x.port2Blk_[z] = nullptr;  // no block found: labelled by path
  krhost::testing::setTestingHook("GenEngineCommandDebug", 1);
  ::testing::internal::CaptureStderr();
  x.createRewiringCmd(u, g->getInPort(0), false);
  x.createRewiringCmd(g->getOutPort(0), z, false);
  x.createRewiringCmd(u, z, true);
  const std::string echo = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(describeAll(x), ElementsAre("Label 0  #", "Label 1  #", "Disconnect 0 0 1 0", "Label 2 m/z -1",
                                          "Disconnect 1 0 2 0", "Connect 0 0 2 0"));
  auto& label = static_cast<krQorToEngine::LabelCommand&>(*x.getEngineCmds()[0]);
  EXPECT_EQ(label.getBlockHandle(), b.block("u")->getHandle());
  EXPECT_EQ(echo.substr(0, echo.find('\n')), "Command: Label 0 m/u");

  // The records apply as they stand: u now feeds z directly.
  krQorToEngine::EngineCommandVisitor visitor(b.diagram()->getCompBd(false));
  for (auto& command : x.getEngineCmds())
    command->accept(visitor);
  krQorToEngine::ApplyChanges apply;
  EXPECT_NO_THROW(visitor.visit(apply));
}

TEST_F(XformTest, InsertBlockGoesIntoTheSystemOfItsComponentsNetwork) {
  krharness::Builder b("m");
  auto inner = b.root().subsystem("S/x");  // a "/" inside the name
  HandCtx h("m");
  qor::NetworkInstComp* sub = h.instance(h.top, "S//x");
  sub->getReferenceNetwork()->setSource(inner.owner()->getHandle());

  Xform x(h.ctx);
  krhost::testing::setTestingHook("GenEngineCommandDebug", 1);
  ::testing::internal::CaptureStderr();
  std::string top = "P", nested = "Q";
  qor::Component* p = x.insertBlkComp(h.top, top, "PreLookup", 1, 2, false, 7);
  qor::Component* q = x.insertBlkComp(sub->getReferenceNetwork(), nested, "Interpolation_n-D", 2, 1, true, 3);
  const std::string echo = ::testing::internal::GetCapturedStderr();

  EXPECT_THAT(describeAll(x),
              ElementsAre("Insert 0 P PreLookup false 0", "Insert 1 Q Interpolation_n-D true 3"));
  const auto& first = static_cast<krQorToEngine::InsertBlock&>(*x.getEngineCmds()[0]);
  const auto& second = static_cast<krQorToEngine::InsertBlock&>(*x.getEngineCmds()[1]);
  EXPECT_EQ(first.getParentHandle(), -1.0);
  EXPECT_EQ(second.getParentHandle(), inner.owner()->getHandle());
  EXPECT_THAT(first.getExtra(), IsEmpty());
  EXPECT_EQ(echo,
            "Command: InsertBlock 0 P PreLookup m\n"
            "Command: InsertBlock 1 Q Interpolation_n-D m/S//x\n");
  // Inserted blocks are labelled without a LabelCommand; later records reuse the label.
  x.createRemoveBlockCmd(q);
  x.createSetEnumParamCmd(p, 7, 2);
  EXPECT_EQ(describeAll(x).back(), "SetEnum 0 7 2");
  EXPECT_EQ(describeAll(x).size(), 4u);
  EXPECT_TRUE(kr_qor::getCompType(p) == 0 && p->getSource() == -1.0);
}

TEST_F(XformTest, SettingByNameRecordsNothingAndReplacementsAreRecordedInBothForms) {
  HandCtx h("M");
  qor::Component* a = h.block(h.top, "A");
  qor::Component* b = h.block(h.top, "B");
  Xform engine(h.ctx);
  engine.setStrParam(a, "Table", "[1 2]");
  engine.setEnumParam(a, "InterpMethod", 0);
  EXPECT_TRUE(engine.getEngineCmds().empty());
  engine.setEnumParam(a, KRBLK_Interpolation, 35, 0);
  engine.setStrParam(a, KRBLK_Interpolation, 2, "[1 2]");
  EXPECT_THAT(describeAll(engine), ElementsAre("Label 0 M/A -1", "SetEnum 0 35 0", "SetStr 0 2 [1 2]"));

  Xform text(h.ctx, REFACTOR_NUMORA_CMDS);
  text.createBlkReplacementRecord(a, b);
  text.createPortReplacementRecord(a->getInPort(0), b->getInPort(0), true);
  EXPECT_THAT(describeAll(text),
              ElementsAre("Label 0 M/A -1", "Label 1 M/B -1", "BlkRepl 0 1", "PortRepl 0 0 1 0 true"));
  EXPECT_TRUE(text.getNumoraCmds().empty());
}

TEST_F(XformTest, AHandleThatNamesNoBlockIsBoundByHandleSoTheBatchIsRefused) {
  krharness::Builder b("m");
  b.root().add("Gain", "g");
  const double gone = b.block("g")->getHandle();
  krhost::testing::removeBlock(b.block("g"));
  HandCtx h("m");
  qor::Component* c = h.block(h.top, "g", 1, 1, gone);
  Xform x(h.ctx);
  EXPECT_EQ(x.getLabel(c), 0);
  const auto& label = static_cast<krQorToEngine::LabelCommand&>(*x.getEngineCmds()[0]);
  EXPECT_EQ(label.getBlockHandle(), gone);
  EXPECT_THAT(label.getBlockPath(), IsEmpty());
}

}  // namespace

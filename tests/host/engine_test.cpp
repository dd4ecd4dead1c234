// The block-diagram engine: the engine-command visitor's whole-batch rule, compiled sources,
// compile events, and robustness against unknown handles, paths, parameters and functions.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "engine/engine.h"
#include "engine/plugin.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using namespace krQorToEngine;

class EngineTest : public ::testing::Test {
 protected:
  void TearDown() override { kt::resetHost(); }
};

/// In1 -> Gain -> Out1, and a Constant left unconnected, compiled.
class VisitorTest : public EngineTest {
 protected:
  void SetUp() override {
    bd = kt::newDiagram("m");
    krGraph* top = bd->getRootGraph();
    in = kt::addBlock(top, "Inport", "In1");
    gain = kt::addBlock(top, "Gain", "G", {{"Gain", "2"}});
    out = kt::addBlock(top, "Outport", "Out1");
    constant = kt::addBlock(top, "Constant", "C");
    kt::addLine(top, in, 0, gain, 0);
    kt::addLine(top, gain, 0, out, 0);
    compiled = kt::compile(bd);
  }

  /// What a batch may change: the blocks of the root graph with their sources and gains.
  std::string snapshot() const {
    std::string text;
    for (KRBlock* b : kt::compiledBlocksOf(compiled, bd->getRootGraph())) {
      text += krsvToStdString(b->getName()) + "(" + kt::compiledParam(compiled, b, "BlockType") + ")";
      for (int i = 0; i < b->getNumInputPorts(); ++i) {
        krPort* src = kt::compiledSource(compiled, b->getInputPort(i));
        text += src ? " <" + krsvToStdString(src->getOwner()->getName()) : " <-";
      }
      if (b->getBlockType() == KRBLK_Gain) text += " g=" + kt::compiledParam(compiled, b, "Gain");
      text += "; ";
    }
    return text;
  }

  void apply(std::vector<std::unique_ptr<Command>>& batch) {
    EngineCommandVisitor visitor(compiled);
    for (auto& c : batch)
      c->accept(visitor);
    ApplyChanges done;
    visitor.visit(done);
    inserted = visitor.getInsertedBlocks();
  }

 public:
  KRRootBD* bd = nullptr;
  KRCompBD* compiled = nullptr;
  KRBlock *in = nullptr, *gain = nullptr, *out = nullptr, *constant = nullptr;
  std::map<int, KRBlock*> inserted;
};

using Batch = std::function<std::vector<std::unique_ptr<Command>>(VisitorTest&)>;

template <typename... T>
std::vector<std::unique_ptr<Command>> records(T*... commands) {
  std::vector<std::unique_ptr<Command>> list;
  (list.emplace_back(commands), ...);
  return list;
}

TEST_F(VisitorTest, BadBatchThrowsAndChangesNothing) {
  // Every batch starts with changes that would be fine on their own, so a batch that is not
  // checked whole leaves them behind.
  const struct {
    const char* fault;
    Batch batch;
  } cases[] = {
      {"unbound label",
       [](VisitorTest& t) {
         return records(new LabelCommand(0, "", t.gain->getHandle()), new SetStrParam(0, 0, "5"),
                        new RemoveBlock(7));
       }},
      {"label used before it is bound",
       [](VisitorTest& t) {
         return records(new SetStrParam(0, 0, "5"), new LabelCommand(0, "", t.gain->getHandle()));
       }},
      {"line that uses a label bound after it",
       [](VisitorTest& t) {
         return records(new LabelCommand(0, "", t.out->getHandle()), new DisconnectPorts(1, 0, 0, 0),
                        new LabelCommand(1, "", t.gain->getHandle()));
       }},
      {"unknown block type",
       [](VisitorTest&) {
         return records(new LabelCommand(0, "m/G", -1.0), new SetStrParam(0, 0, "5"),
                        new InsertBlock(1, "X", "NoSuchType", "", -1.0, false, 0));
       }},
      {"unknown parameter",
       [](VisitorTest& t) {
         return records(new LabelCommand(0, "", t.gain->getHandle()), new SetStrParam(0, 0, "5"),
                        new SetStrParam(0, 999, "1"));
       }},
      {"enumeration value out of range",
       [](VisitorTest& t) {
         return records(new LabelCommand(0, "", t.gain->getHandle()), new SetStrParam(0, 0, "5"),
                        new SetEnumParam(0, 1, 99));
       }},
      {"unknown port",
       [](VisitorTest& t) {
         return records(new LabelCommand(0, "", t.gain->getHandle()),
                        new LabelCommand(1, "", t.constant->getHandle()),
                        new LabelCommand(2, "", t.out->getHandle()), new DisconnectPorts(0, 0, 2, 0),
                        new ConnectPorts(1, 3, 2, 0));
       }},
      {"unknown path",
       [](VisitorTest&) { return records(new LabelCommand(0, "m/Nothing", -1.0), new RemoveBlock(0)); }},
      {"disconnecting what is not connected",
       [](VisitorTest& t) {
         return records(new LabelCommand(0, "", t.gain->getHandle()),
                        new LabelCommand(1, "", t.constant->getHandle()),
                        new LabelCommand(2, "", t.out->getHandle()), new DisconnectPorts(0, 0, 2, 0),
                        new DisconnectPorts(1, 0, 2, 0));
       }},
      {"a second driver on an input",
       [](VisitorTest& t) {
         return records(new LabelCommand(0, "", t.constant->getHandle()),
                        new LabelCommand(1, "", t.out->getHandle()),
                        new InsertBlock(2, "T", "Terminator", "", -1.0, false, 0),
                        new ConnectPorts(0, 0, 2, 0), new ConnectPorts(0, 0, 1, 0));
       }},
  };
  const std::string before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    auto batch = c.batch(*this);
    EXPECT_THROW(apply(batch), krsv::IException);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(KreCompilerDataMem::getNumBlocks(compiled), 4);
  }
  EXPECT_EQ(kt::getParam(gain, "Gain"), "2");  // the edited diagram never changes
}

TEST_F(VisitorTest, GoodBatchReplacesABlockUnderItsName) {
  // The replacement of a block as one batch: the new Gain takes the name that the batch frees.
  auto batch =
      records(new InsertBlock(0, "G", "Gain", "", -1.0, true, 3), new LabelCommand(1, "", gain->getHandle()),
              new SetStrParam(0, 0, "7"), new LabelCommand(2, "m/In1", -1.0), new DisconnectPorts(2, 0, 1, 0),
              new ConnectPorts(2, 0, 0, 0), new LabelCommand(3, "", out->getHandle()),
              new DisconnectPorts(1, 0, 3, 0), new ConnectPorts(0, 0, 3, 0), new RemoveBlock(1),
              new RecordBlkReplacement(1, 0));
  apply(batch);

  ASSERT_EQ(inserted.size(), 1u);
  KRBlock* added = inserted.at(0);
  EXPECT_TRUE(added->isSynthesized());
  // Committed in the course of compiling: the new block is compiled as the rest was, from
  // what feeds it, and what it feeds sees its rate.
  EXPECT_FALSE(added->hasNoCompiledPortInfo());
  EXPECT_EQ(added->getOutputPort(0)->getCompDataTypeId(), in->getOutputPort(0)->getCompDataTypeId());
  ASSERT_NE(krstor::BlockGetCompOutputPortTs(added, 0, false), nullptr);
  EXPECT_EQ(krstor::BlockGetCompOutputPortTs(added, 0, false),
            krstor::BlockGetCompOutputPortTs(in, 0, false));
  EXPECT_EQ(krstor::BlockGetCompInputPortTs(out, 0, false),
            krstor::BlockGetCompOutputPortTs(added, 0, false));
  ASSERT_NE(added->getCompBlock(), nullptr);
  ASSERT_EQ(added->getCompBlock()->getCompNumRTPs(), 1);
  EXPECT_EQ(added->getCompBlock()->getCompRTPAttribs(0)->getName(), "Gain");
  EXPECT_EQ(KRBlock::Handle2Block(added->getHandle(), false), added);
  EXPECT_EQ(snapshot(), "In1(Inport); Out1(Outport) <G; C(Constant); G(Gain) <In1 g=7; ");
  EXPECT_EQ(kt::compiledSource(compiled, out->getInputPort(0))->getOwner(), added);
  EXPECT_FALSE(kt::compiledHolds(compiled, gain));
  // The edited diagram keeps its own block and line.
  EXPECT_EQ(kt::graphicalSource(out->getInputPort(0))->getOwner(), gain);
  EXPECT_EQ(krsvToStdString(added->getName()), "G");

  // A later batch feeds the new Gain from a new Constant of three values: the Gain, whose input
  // changed, is compiled again and passes on three values.
  auto next =
      records(new InsertBlock(10, "K", "Constant", "", -1.0, false, 0), new SetStrParam(10, 0, "[1 2 3]"),
              new LabelCommand(11, "m/In1", -1.0), new LabelCommand(12, "m/G", -1.0),
              new DisconnectPorts(11, 0, 12, 0), new ConnectPorts(10, 0, 12, 0));
  apply(next);
  ASSERT_NE(added->getOutputPort(0)->getCompDims(), nullptr);
  EXPECT_EQ(added->getOutputPort(0)->getCompDims()->getRecord(0), std::vector<std::int64_t>{3});
  EXPECT_EQ(inserted.at(10)->getOutputPort(0)->getCompDims()->getRecord(0), std::vector<std::int64_t>{3});
}

TEST_F(EngineTest, UnknownHandlesPathsParametersAndFunctionsFailQuietly) {
  KRRootBD* bd = kt::newDiagram("m");
  KRBlock* gain = kt::addBlock(bd->getRootGraph(), "Gain", "G");
  const double stale = gain->getHandle();
  kt::removeBlock(gain);
  EXPECT_EQ(KRBlock::Handle2Block(stale, false), nullptr);
  EXPECT_EQ(KRGraphicalClasses::KRBlockDiagramAPI::Utility::Handle2KorvelObject(std::nan("")), nullptr);
  EXPECT_EQ(KRBlock::Handle2Block(bd->getHandle(), false), nullptr);  // a diagram is no block
  EXPECT_EQ(kt::findBlock("m/G"), nullptr);
  EXPECT_EQ(kt::findBlock("nowhere/G"), nullptr);

  KRBlock* sum = kt::addBlock(bd->getRootGraph(), "Sum", "S");
  const struct {
    const char* what;
    std::function<nxArray_tag*()> object;
    const char* parameter;
    const char* function;
  } cases[] = {
      {"stale handle", [&] { return nxCreateDoubleScalar(stale); }, "Gain", "get_param"},
      {"unknown path", [] { return nxCreateString("m/Nothing"); }, "Inputs", "get_param"},
      {"unknown parameter", [&] { return nxCreateDoubleScalar(sum->getHandle()); }, "NoSuchParameter",
       "get_param"},
      {"unknown function", [&] { return nxCreateDoubleScalar(sum->getHandle()); }, "Inputs",
       "no_such_function"},
      {"setting an unknown parameter", [] { return nxCreateString("m/S"); }, "NoSuchParameter", "set_param"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nx::ArrayPtr object(c.object()), name(nxCreateString(c.parameter)), value(nxCreateString("1"));
    nxArray_tag* in[] = {object.get(), name.get(), value.get()};
    nx::ArrayPtr result[1];
    const int nrhs = std::string(c.function) == "set_param" ? 3 : 2;
    krsv::DiagnosticPtr d = krsvFEVAL_SmartPtr_NoThrow(1, result, nrhs, in, c.function, true);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id().component(), std::string(c.function) == "no_such_function" ? "krsv" : "krhost:engine");
    EXPECT_EQ(result[0], nullptr);
  }
  EXPECT_EQ(kt::getParam(sum, "Inputs"), "++");
}

/// Compiled sources: Src -> virtual V { In1 -> Goto } ... From -> atomic A { In1 -> Gain } -> Spec -> Dst.
TEST_F(EngineTest, CompiledSourcesLookThroughVirtualRoutingAndStopAtAtomicBoundaries) {
  KRRootBD* bd = kt::newDiagram("m");
  krGraph* top = bd->getRootGraph();
  // Made first, fed last: compiled data and the sorted list must follow the lines.
  KRBlock* dst = kt::addBlock(top, "Terminator", "Dst");
  KRBlock* src = kt::addBlock(top, "Constant", "Src", {{"OutDataTypeStr", "int16"}});
  SubsystemBlock* v = kt::addSubsystem(top, "V", kt::SubsystemKind::Virtual);
  KRBlock* vin = kt::addBlock(kt::inner(v), "Inport", "In1");
  KRBlock* go = kt::addBlock(kt::inner(v), "Goto", "Goto", {{"GotoTag", "T"}});
  kt::addLine(kt::inner(v), vin, 0, go, 0);
  kt::addLine(top, src, 0, v, 0);
  KRBlock* from = kt::addBlock(top, "From", "From", {{"GotoTag", "T"}});
  SubsystemBlock* a = kt::addSubsystem(top, "A", kt::SubsystemKind::Atomic);
  KRBlock* ain = kt::addBlock(kt::inner(a), "Inport", "In1");
  KRBlock* inside = kt::addBlock(kt::inner(a), "Gain", "Inside");
  kt::addLine(kt::inner(a), ain, 0, inside, 0);
  KRBlock* aout = kt::addBlock(kt::inner(a), "Outport", "Out1");
  kt::addLine(kt::inner(a), inside, 0, aout, 0);
  kt::addLine(top, from, 0, a, 0);
  KRBlock* spec = kt::addBlock(top, "SignalSpecification", "Spec");
  kt::addLine(top, a, 0, spec, 0);
  kt::addLine(top, spec, 0, dst, 0);
  kt::compile(bd);

  auto source = [](const KRBlock* b) {
    const auto srcs = kreGetActSrcs(b, 0);
    return srcs.empty()
               ? std::string("none")
               : krsvToStdString(srcs[0].block->getName()) + ":" + std::to_string(srcs[0].port & 0xFFFF);
  };
  EXPECT_EQ(source(a), "Src:0");       // through V's port and the Goto/From pair
  EXPECT_EQ(source(inside), "In1:0");  // an atomic system's own Inport
  EXPECT_EQ(source(dst), "A:0");       // through the post-compile virtual block, not into A
  EXPECT_EQ(source(src), "none");
  EXPECT_EQ(dst->getInputPort(0)->getCompDataTypeId(), KRTypeSys::KR_DTYPE_INT16);
  EXPECT_EQ(krstor::BlockGetCompInputPortTs(inside, 0, false),
            krstor::BlockGetCompOutputPortTs(src, 0, false));
  // Graphical sources stop at every boundary.
  EXPECT_EQ(kt::graphicalSource(a->getInputPort(0))->getOwner(), from);

  const auto* sorted = bd->getCompBd(false)->getSortedBlockList(top);
  ASSERT_NE(sorted, nullptr);
  std::vector<std::string> names;
  for (KRBlock* b : *sorted)
    names.push_back(krsvToStdString(b->getName()));
  EXPECT_EQ(names, (std::vector<std::string>{"Src", "A", "Dst"}));
}

TEST_F(EngineTest, AConstantsCompiledDimensionsFollowVectorParams1D) {
  struct Case {
    std::string value, oneD;
    std::vector<std::int64_t> dims;
  };
  const std::vector<Case> cases = {
      {"[1 2 3]", "on", {3}},       {"[1 2 3]", "off", {1, 3}}, {"[1; 2; 3]", "on", {3}},
      {"[1; 2; 3]", "off", {3, 1}}, {"5", "off", {1}},          {"[1 2; 3 4]", "on", {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + " " + c.oneD);
    KRRootBD* bd = kt::newDiagram("m");
    KRBlock* k =
        kt::addBlock(bd->getRootGraph(), "Constant", "K", {{"Value", c.value}, {"VectorParams1D", c.oneD}});
    kt::addLine(bd->getRootGraph(), k, 0, kt::addBlock(bd->getRootGraph(), "Terminator", "T"), 0);
    kt::compile(bd);
    ASSERT_NE(k->getOutputPort(0)->getCompDims(), nullptr);
    EXPECT_EQ(k->getOutputPort(0)->getCompDims()->getRecord(0), c.dims);
    kt::closeDiagram(bd);
  }
}

TEST_F(EngineTest, AFullPathFindsItsBlockWhateverItsNamesBeginOrEndWith) {
  KRRootBD* bd = kt::newDiagram("m");
  SubsystemBlock* s = kt::addSubsystem(bd->getRootGraph(), "/s", kt::SubsystemKind::Virtual);
  SubsystemBlock* t = kt::addSubsystem(kt::inner(s), "t/", kt::SubsystemKind::Virtual);
  KRBlock* x = kt::addBlock(kt::inner(t), "Gain", "/x/");
  KRBlock* plain = kt::addBlock(bd->getRootGraph(), "Gain", "x");
  // "m///s" could be read as "m/" and "s"; only "m" and "/s" names a system.
  for (KRBlock* block : std::vector<KRBlock*>{s, t, x, plain}) {
    const std::string path = krsvToStdString(block->getFullPath(false));
    SCOPED_TRACE(path);
    EXPECT_EQ(kt::findBlock(path), block);
  }
  EXPECT_EQ(krsvToStdString(x->getFullPath(false)), "m///s/t/////x//");
  EXPECT_EQ(kt::findSystem("m///s/t//"), kt::inner(t));
  EXPECT_EQ(kt::findBlock("m///x"), nullptr);
}

TEST_F(EngineTest, CompilingRaisesTheCompiledDiagramEventsInOrder) {
  KRRootBD* bd = kt::newDiagram("m");
  kt::addBlock(bd->getRootGraph(), "Constant", "C");
  std::vector<std::string> seen;
  kt::addCompileRegistrar([&](KRCompBD* compiled) {
    for (int event : {47, 25, 34})
      krplugin::addCompBdSignal(compiled, event, [&seen, event](KRCompBD* c) {
        seen.push_back(std::to_string(event) + "@" + std::to_string(c->getRootBD()->getCompileStage()));
      });
  });
  kt::compile(bd);
  EXPECT_EQ(seen, (std::vector<std::string>{"25@15", "34@15", "47@15"}));
  EXPECT_THROW(krplugin::addCompBdSignal(bd->getCompBd(false), 26, [](KRCompBD*) {}), krsv::IException);
}

}  // namespace

namespace {

TEST_F(EngineTest, MaskDescriptionReadsAndRebuildsTheMaskParameters) {
  KRRootBD* bd = kt::newDiagram("m");
  krGraph* top = bd->getRootGraph();
  KRBlock* masked = kt::addSubsystem(top, "masked");
  kt::setMask(masked, {{"k", "2"}, {"limit", "on"}});
  EXPECT_EQ(kt::getParam(masked, "MaskVariables"), "k=@1;limit=@2;");
  EXPECT_EQ(kt::getParam(masked, "MaskStyles"), "edit,checkbox");
  EXPECT_EQ(kt::getParam(masked, "MaskValues"), "2|on");

  // Set in the order a copy of a mask sets them, the three give the same parameters back.
  KRBlock* copy = kt::addSubsystem(top, "copy");
  for (const char* name : {"MaskVariables", "Mask", "MaskStyles", "MaskValues"})
    kt::setParam(copy, name, kt::getParam(masked, name));
  const krDialogInfo* table = copy->getMaskDialogInfo();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getParam(1)->getDataClass(), krhost::engine::PRM_ON_OFF);
  EXPECT_EQ(kt::getParam(copy, "k"), "2");
  EXPECT_EQ(kt::getParam(copy, "limit"), "on");

  // Renaming keeps the values of names that stay; values must match the parameters in number.
  kt::setParam(copy, "MaskVariables", "gain=@1;k=@2;");
  EXPECT_EQ(kt::getParam(copy, "MaskValues"), "|2");
  EXPECT_THROW(kt::setParam(copy, "MaskValues", "1|2|3"), std::invalid_argument);
  kt::setParam(copy, "MaskVariables", "");
  EXPECT_EQ(copy->getMaskDialogInfo(), nullptr);
}

}  // namespace

// The refactoring classes as a script sees them: one static method each, called on the class,
// each answering one result.
#include <initializer_list>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "arrays/eval.h"
#include "dsm/request.h"
#include "engine/engine.h"
#include "harness/builder.h"
#include "ir/qor.h"
#include "scripting_fixture.h"

namespace {

using namespace scripting_test;
using krharness::Builder;
using Names = std::vector<std::string>;

using RefactoringClasses = ScriptingTest;

/// The command lines of a refactoring's result structure.
Names commandsIn(const nxArray_tag* result) {
  // The fatal checks of GoogleTest need a function that returns void, so this one only records a
  // failure and the reading goes on.
  EXPECT_TRUE(nxIsStruct(result));
  const nxArray_tag* lines = nxGetField(result, 0, "Xform_Cmds");
  Names out;
  // Reads by linear index, which keeps the order of the lines; an empty cell array gives an empty
  // list.
  for (nxSize i = 0; i < nxGetNumberOfElements(lines); ++i)
    out.push_back(nxArrayToStdString(nxGetCell(lines, i)));
  return out;
}

/// A 1-by-n cell array that takes over `cells`.
nx::ArrayPtr cellRow(std::initializer_list<nxArray_tag*> cells) {
  nx::ArrayPtr row(nxCreateCellMatrix(1, cells.size()));
  nxSize i = 0;
  // A cell passed in must have no other owner. Callers that nest one row in another therefore call
  // release() on the inner one first.
  for (nxArray_tag* cell : cells)
    nxSetCell(row.get(), i++, cell);
  return row;
}

// Returns a raw array that the caller owns until it hands it on, here to cellRow. The values 1, 2
// and 3 give a 1-by-3 real array.
nxArray_tag* doubleRow(std::initializer_list<double> values) {
  nxArray_tag* row = nxCreateDoubleMatrix(1, values.size(), nxREAL);
  double* data = nxGetPr(row);
  for (double v : values)
    *data++ = v;
  return row;
}

TEST_F(RefactoringClasses, EachClassHasOneStaticMethodWithItsSignature) {
  const struct {
    const char* cls;
    const char* method;
    Names inputs;
  } cases[] = {
      {"ModelXform", "ICMAnalysis", {"asciiString", "int32 scalar"}},
      {"ModelXform_DSM",
       "DSMEliminate",
       {"cell", "asciiString", "cell", "cell", "asciiString", "cell", "cell"}},
      {"ModelXform_IOPorts", "RefactorIOPorts", {"double scalar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    const std::string fullName = std::string("Korvel.KRQOR.") + c.cls;
    const auto cls = kt::describeClass(fullName);
    ASSERT_TRUE(cls.has_value());
    EXPECT_TRUE(cls->isHandle);
    EXPECT_FALSE(cls->isEnumeration);
    EXPECT_TRUE(kt::listProperties(fullName).empty());

    const std::vector<kt::MethodSummary> methods = kt::listMethods(fullName);
    // Fatal, because the checks below index the first method. It also refuses a constructor or a
    // second overload, since the listing would then hold more than one entry.
    ASSERT_EQ(methods.size(), 1U);
    EXPECT_EQ(methods[0].name, c.method);
    EXPECT_EQ(methods[0].inputs, c.inputs);
    EXPECT_EQ(methods[0].outputs, Names{"any"});
    EXPECT_TRUE(methods[0].isStatic);
    EXPECT_FALSE(methods[0].isConstructor);
  }
}

TEST_F(RefactoringClasses, AnalysingAContextGivesOneResultWhichHoldsTheClassesFound) {
  // One object, objA, carried through the This store of callA, a method of the class Outer;
  // in the wiring that mode 0 reads, which the library's class readers of modes 1 and 2 do not.
  kt::defineBusType("Outer", {{"x", "double"}});
  // The name of the diagram matters: the context built from it is looked up as "m" further down.
  Builder b("m");
  auto& top = b.root();
  top.add("DataStoreMemory", "objA", {{"DataStoreName", "objA"}, {"OutDataTypeStr", "Bus: Outer"}});
  top.add("DataStoreRead", "rdA", {{"DataStoreName", "objA"}});
  auto call = top.subsystem("callA", krharness::SubsystemKind::Atomic);
  call.add("Inport", "thisIn");
  call.add("DataStoreWrite", "thisW", {{"DataStoreName", "This"}});
  call.add("DataStoreMemory", "This", {{"DataStoreName", "This"}, {"OutDataTypeStr", "Bus: Outer"}});
  call.add("DataStoreRead", "thisR", {{"DataStoreName", "This"}});
  call.add("Outport", "thisOut");
  call.connect({"thisIn -> thisW", "thisR -> thisOut"});
  call.link("OuterLib/step").mask({{"thisType", "Outer"}});
  top.add("DataStoreWrite", "wrA", {{"DataStoreName", "objA"}});
  top.connect({"rdA -> callA", "callA -> wrA"});
  b.compile();
  const nx::ArrayPtr creator = make("Korvel.KRQOR.Creator", {0});
  // Invoking the creator on the diagram's handle builds the context that the analysis then finds
  // by name. It runs after the compile, and no context is built for the name "nothing" used in the
  // last case.
  run(creator.get(), "invoke", {b.diagram()->getHandle()});

  const struct {
    const char* context;
    int mode;
    const char* cls;  ///< the one class found; null for no array
  } cases[] = {
      {"m", 0, "Outer"},
      {"m", 1, nullptr},
      {"m", 2, nullptr},
      {"nothing", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.context) + " in mode " + std::to_string(c.mode));
    const kt::CallResult result =
        kt::callStaticMethod("Korvel.KRQOR.ModelXform", "ICMAnalysis", {c.context, c.mode});
    // An unknown context is no error for this method: "nothing" has to succeed with a null result,
    // whereas "DSMEliminate" refuses such a name.
    ASSERT_TRUE(result.ok()) << result.message();
    ASSERT_EQ(result.values.size(), 1U);
    // When no class is found there is still one result, and it is null. The loop moves on here
    // because the field checks below need a structure.
    if (c.cls == nullptr) {
      EXPECT_EQ(result.value(0), nullptr);
      continue;
    }
    ASSERT_EQ(shapeOf(result.value(0)), "1x1 struct");
    EXPECT_EQ(nxArrayToStdString(nxGetField(result.value(0), 0, "Class")), c.cls);
    const nxArray_tag* objects = nxGetField(result.value(0), 0, "Objects");
    ASSERT_EQ(nxGetNumberOfElements(objects), 1U);
    // The object is identified by the store memory in the root graph, not by the "This" store
    // inside "callA", although both have the type "Outer".
    EXPECT_EQ(nxGetScalar(nxGetField(objects, 0, "DSM")), top["objA"]->getHandle());
  }
}

TEST_F(RefactoringClasses, RefactoringTheIOPortsOfWhatIsNoBlockDiagramIsRefusedWithAReason) {
  KRRootBD* diagram = kt::newDiagram("m");
  KRBlock* gain = kt::addBlock(diagram->getRootGraph(), "Gain", "g");
  // The first two handles belong to real objects that are no diagrams, while 0.5 belongs to no
  // object. The three are refused with the same wording, so a handle that resolves is not enough.
  const struct {
    const char* what;
    double handle;
  } cases[] = {
      {"a block", gain->getHandle()},
      {"a port", gain->getOutputPort(0)->getHandle()},
      {"nothing", 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const kt::CallResult result =
        kt::callStaticMethod("Korvel.KRQOR.ModelXform_IOPorts", "RefactorIOPorts", {c.handle});
    EXPECT_NE(result.message().find("names no block diagram"), std::string::npos) << result.message();
  }
}

TEST_F(RefactoringClasses, RefactoringIOPortsGivesTheLinesThatCarryLoosePortsUp) {
  Builder b("m");
  // Both ports of "S" are wired inside but nothing is connected to them in the root graph, which
  // makes them the loose ports of this test.
  auto s = b.root().subsystem("S");
  s.add("Inport", "u");
  s.add("Gain", "g");
  s.add("Outport", "y");
  s.connect({"u -> g", "g -> y"});
  // The diagram is neither compiled nor given to a creator first; this refactoring works from the
  // handle alone.
  const kt::CallResult result =
      kt::callStaticMethod("Korvel.KRQOR.ModelXform_IOPorts", "RefactorIOPorts", {b.diagram()->getHandle()});
  ASSERT_TRUE(result.ok()) << result.message();
  // Compared in full and in order. Each block is added before the line that names it, and the
  // input side comes before the output side: "m/u" is made, then "u/1" is joined to "S/1".
  EXPECT_EQ(commandsIn(result.value()),
            (Names{"add_block('korvel/Sources/In1', 'm/u');", "add_line('m','u/1','S/1');",
                   "add_block('korvel/Sinks/Out1', 'm/y');", "add_line('m','S/1','y/1');"}));

  // A "Port" that cannot be read stops the refactoring; the call leaves nothing behind.
  krhost::eval::registerFunction("get_param", [](int, nxArray_tag* plhs[], int, nxArray_tag* const[]) {
    // Answers each request with the same text, whatever parameter was asked for, so the port
    // number comes back as letters.
    plhs[0] = nxCreateString("abc");
  });
  const kt::CallResult refused =
      kt::callStaticMethod("Korvel.KRQOR.ModelXform_IOPorts", "RefactorIOPorts", {b.diagram()->getHandle()});
  // Not fatal, so that the function is unregistered below even when the message is wrong.
  EXPECT_NE(refused.message().find("no port number"), std::string::npos) << refused.message();
  krhost::eval::unregisterFunction("get_param");
}

TEST_F(RefactoringClasses,
       EliminatingAStoreGivesTheLinesOfItsRequestAndReadsArgumentSevenOnlyUnderTheSwitch) {
  // One value passes through the store "A": "c" writes it and "rd" reads it for "y". With the
  // store gone, "c" can drive "y" directly, which is the line looked for below.
  Builder b("m");
  auto& top = b.root();
  top.add("DataStoreMemory", "mem", {{"DataStoreName", "A"}, {"InitialValue", "5"}});
  top.add("Constant", "c");
  top.add("DataStoreWrite", "wr", {{"DataStoreName", "A"}});
  top.add("DataStoreRead", "rd", {{"DataStoreName", "A"}});
  top.add("Outport", "y");
  top.connect({"c -> wr", "rd -> y"});
  b.compile();
  // The order is memory, write, read, and the script call and the native call both use it.
  const std::vector<double> handles = {top["mem"]->getHandle(), top["wr"]->getHandle(),
                                       top["rd"]->getHandle()};
  // The elimination changes the context: each run gets a fresh one.
  const auto freshContext = [&] {
    // The old context is removed first, so that the creator builds a new one under the same name.
    // The creator object goes when this lambda ends, but the context has to outlast it in the
    // registry, since the elimination runs afterwards.
    qor::QorIxtDriver::getQorGlobalCtx()->removeCtx("m");
    const nx::ArrayPtr creator = make("Korvel.KRQOR.Creator", {0});
    run(creator.get(), "invoke", {b.diagram()->getHandle()});
  };

  // Three levels deep: the outer row has one entry per request, that entry is a row of groups, and
  // a group is a row of handles. This is one request with one group of three handles.
  const nx::ArrayPtr groups = cellRow({cellRow({doubleRow({handles[0], handles[1], handles[2]})}).release()});
  const nx::ArrayPtr modes = cellRow({cellRow({nxCreateDoubleScalar(2)}).release()});
  // One request with an empty list of names, which matches the single empty entry in the native
  // arguments below; an outer row without entries would say something else.
  const nx::ArrayPtr names = cellRow({nxCreateCellMatrix(1, 0)});
  const nx::ArrayPtr busTypes(nxCreateCellMatrix(0, 0));
  // Not what global groups look like: a text where a row of handles belongs.
  const nx::ArrayPtr malformed = cellRow({cellRow({nxCreateString("x")}).release()});
  // The malformed seventh argument is passed in both runs, so the switch alone decides between
  // refusal and success.
  const auto eliminate = [&] {
    return kt::callStaticMethod("Korvel.KRQOR.ModelXform_DSM", "DSMEliminate",
                                {groups, "m", modes, names, "top/", busTypes, malformed});
  };

  freshContext();
  kt::setFeature("GlobalDSMRwElim", 1);
  const kt::CallResult refused = eliminate();
  EXPECT_NE(refused.message().find("argument 7"), std::string::npos) << refused.message();

  freshContext();
  // With the switch at 0 the same text in argument 7 goes unread, and the request that was just
  // refused succeeds.
  kt::setFeature("GlobalDSMRwElim", 0);
  const kt::CallResult result = eliminate();
  ASSERT_TRUE(result.ok()) << result.message();
  const Names lines = commandsIn(result.value());
  // The constant now drives the outport itself.
  EXPECT_THAT(lines, ::testing::Contains("this.addLine('m', 'c/1', 'y/1', 'nonSubsys', 'nonSubsys');"));

  // The same request made natively gives the same lines: every argument reached its place.
  freshContext();
  // The global groups are not set here, which fits the script run, where the switch kept them from
  // being read.
  kr_qor::DSMElimArguments args;
  args.groups = {handles};
  args.contextName = "m";
  args.modes = {2};
  args.elementNames = {{}};
  args.pathPrefix = "top/";
  EXPECT_EQ(lines, kr_qor::eliminateDataStores(args).commands);

  // A context that the registry does not hold is refused.
  const kt::CallResult unknown =
      kt::callStaticMethod("Korvel.KRQOR.ModelXform_DSM", "DSMEliminate",
                           {groups, "nothing", modes, names, "", busTypes, malformed});
  // The switch is still 0, so the malformed argument cannot be the cause of this refusal; the call
  // differs from the successful one in its context name and an empty path prefix.
  EXPECT_FALSE(unknown.ok());
}

}  // namespace

// The refactoring classes as a script sees them: one static method each, called on the class,
// each answering one result.
#include <string>
#include <vector>

#include "scripting_fixture.h"

namespace {

using namespace scripting_test;
using Names = std::vector<std::string>;

using RefactoringClasses = ScriptingTest;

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
    ASSERT_EQ(methods.size(), 1U);
    EXPECT_EQ(methods[0].name, c.method);
    EXPECT_EQ(methods[0].inputs, c.inputs);
    EXPECT_EQ(methods[0].outputs, Names{"any"});
    EXPECT_TRUE(methods[0].isStatic);
    EXPECT_FALSE(methods[0].isConstructor);
  }
}

TEST_F(RefactoringClasses, AnalysingAContextThatTheRegistryDoesNotHoldGivesOneResultWithNoArray) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const kt::CallResult result =
        kt::callStaticMethod("Korvel.KRQOR.ModelXform", "ICMAnalysis", {"nothing", mode});
    ASSERT_TRUE(result.ok()) << result.message();
    ASSERT_EQ(result.values.size(), 1U);
    EXPECT_EQ(result.value(0), nullptr);
  }
}

TEST_F(RefactoringClasses, RefactoringTheIOPortsOfWhatIsNoBlockDiagramIsRefusedWithAReason) {
  KRRootBD* diagram = kt::newDiagram("m");
  KRBlock* gain = kt::addBlock(diagram->getRootGraph(), "Gain", "g");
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

}  // namespace

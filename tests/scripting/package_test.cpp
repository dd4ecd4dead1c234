// The package "KRQOR" and the plug-in's settings: the package is defined once per process by
// whichever entry comes first, a package of that name that someone else added stays theirs,
// and the switches and the hook are the objects that the host finds by name.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objects/package.h"
#include "scripting/entry_points.h"
#include "scripting/package.h"
#include "scripting/switches.h"
#include "services/feature.h"
#include "support/class_description.h"
#include "support/features.h"
#include "testing/engine.h"
#include "testing/objects.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using Names = std::vector<std::string>;

/// Every class of the package, in registration order.
const Names kAllClasses = {"Event",      "Context",        "Handler",           "Creator",
                           "ModelXform", "ModelXform_DSM", "ModelXform_IOPorts"};

/// Whether "Korvel" lists a package "KRQOR".
bool packageListed() {
  // A count of exactly 1 is asked for, so a name listed twice gives false just as a missing one
  // does; the tests below rely on this to notice a second package.
  const Names packages = kt::listPackages("Korvel");
  return std::count(packages.begin(), packages.end(), "KRQOR") == 1;
}

/// Death tests of the package run in a fresh process, where the package flag is still clear.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    // The threadsafe style starts the test binary anew for the child process and runs the test,
    // this set-up included, up to the death statement. Static state that earlier tests left in the
    // parent therefore does not reach the child, and the flag has to be set before the statement
    // is reached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kt::resetHost();
  }
  void TearDown() override { kt::resetHost(); }
};

TEST_F(Package, InitialisingTwiceAddsThePackageOnceWithItsClassesInOrder) {
  NMInitialize_kr_qor_creator();
  NMInitialize_kr_qor_creator();
  // The checks below run after the terminate call, so they also hold the plug-in to leaving the
  // package defined and listed when it terminates.
  NMTerminate_kr_qor_creator();
  EXPECT_TRUE(kr_qor::isKRQORPackageDefined());
  EXPECT_TRUE(packageListed());
  EXPECT_EQ(kt::listClasses("Korvel.KRQOR"), kAllClasses);
  for (const std::string& name : kAllClasses) {
    const auto cls = kt::describeClass("Korvel.KRQOR." + name);
    // Fatal, because the next check dereferences the optional.
    ASSERT_TRUE(cls.has_value()) << name;
    EXPECT_EQ(cls->registrationKind, 2) << name;
  }
}

/// A method as a listing shows it: name, inputs, outputs, and "static", "abstract" or
/// "constructor" where it is one.
std::string methodText(const kt::MethodSummary& m) {
  // Gives, for example, "ICMAnalysis(asciiString, int32 scalar) -> (any) static". The separator
  // goes before each entry but the first, so a method without outputs ends in "-> ()".
  std::string text = m.name + "(";
  for (std::size_t i = 0; i < m.inputs.size(); ++i)
    text += (i ? ", " : "") + m.inputs[i];
  text += ") -> (";
  for (std::size_t i = 0; i < m.outputs.size(); ++i)
    text += (i ? ", " : "") + m.outputs[i];
  text += ")";
  // The words are appended in this fixed order, and the expected texts have to follow it.
  if (m.isStatic) text += " static";
  if (m.isAbstract) text += " abstract";
  if (m.isConstructor) text += " constructor";
  return text;
}

TEST_F(Package, EveryClassHasItsMethodsAndPropertiesInTheirOrder) {
  // Initialising again is harmless when another test has already done it, and it is needed when
  // this test runs alone or first.
  NMInitialize_kr_qor_creator();
  const std::string handler = "Korvel.KRQOR.Handler", creator = "Korvel.KRQOR.Creator";
  // The lists are compared whole, so order and repeats count. "Handler" lists "ident" three times,
  // two of them with the same text, and losing one of the two fails the test. Overloads of a
  // script method stay separate entries in the listing.
  const struct {
    const char* cls;
    Names properties;
    Names methods;
  } cases[] = {
      {"Event", {}, {}},
      {"Context",
       {"preserve", "usePostCompileVirtual", "sourceApi", "descendModelRef", "descendLibrarySub"},
       {"Context() -> (Context) constructor"}},
      {"Handler",
       {},
       {"ident(" + handler + ", uint32 scalar) -> ()", "ident(" + handler + ") -> (int32 scalar)",
        "ident(" + handler + ") -> (int32 scalar)", "invoke(" + handler + ", double scalar) -> () abstract",
        "add(" + handler + ") -> ()", "Handler(uint32 scalar) -> (Handler) constructor"}},
      {"Creator",
       {},
       {"killRedundantBufferComps(" + creator + ") -> ()", "generateModel(" + creator + ") -> ()",
        "clearComponentMap(" + creator + ") -> ()", "getCurrentCtx(" + creator + ") -> (any)",
        "getNamedCtx(" + creator + ", char) -> (any)", "invoke(" + creator + ", double scalar) -> ()",
        "update(" + creator + ", double scalar) -> ()",
        "getSortedComponentList(" + creator + ", double) -> (any)",
        "Creator(Korvel.KRQOR.Context, uint32 scalar) -> (" + creator + ") constructor",
        "Creator(uint32 scalar) -> (" + creator + ") constructor", "add(" + creator + ") -> ()"}},
      {"ModelXform", {}, {"ICMAnalysis(asciiString, int32 scalar) -> (any) static"}},
      {"ModelXform_DSM",
       {},
       {"DSMEliminate(cell, asciiString, cell, cell, asciiString, cell, cell) -> (any) static"}},
      {"ModelXform_IOPorts", {}, {"RefactorIOPorts(double scalar) -> (any) static"}},
  };
  // The table has one row for each of the seven names. Stopping here on a different class list
  // keeps a class without a row from going unnoticed, since the loop visits only the classes in
  // the table.
  ASSERT_EQ(kt::listClasses("Korvel.KRQOR"), kAllClasses);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    const std::string fullName = std::string("Korvel.KRQOR.") + c.cls;
    EXPECT_EQ(kt::listProperties(fullName), c.properties);
    Names methods;
    for (const kt::MethodSummary& m : kt::listMethods(fullName))
      methods.push_back(methodText(m));
    EXPECT_EQ(methods, c.methods);
  }
  // The enumerators are compared in listing order. Their values in this order are 0, 3 and 2, so a
  // listing sorted by value would not match.
  Names enumerators;
  for (const kt::EnumValue& value : kt::enumValues("Korvel.KRQOR.Event"))
    enumerators.push_back(value.name);
  EXPECT_EQ(enumerators, (Names{"PostBlockSortingModel", "PostCompBlock", "TGCreated"}));
}

TEST_F(Package, RegisteringTheEventsOfABlockDiagramFirstDefinesIt) {
  // The child reports through its exit code: 2 if the package was defined before the registration
  // ran, 1 if the registration did not bring the full class list, 0 if it did. Without the first
  // check, a package defined earlier would let the test pass for the wrong reason.
  EXPECT_EXIT(
      {
        if (kr_qor::isKRQORPackageDefined()) std::exit(2);
        kr_qor_cpp_regfcn::RegisterKRQOREditBdEvents(kt::newDiagram("first"));
        std::exit(packageListed() && kt::listClasses("Korvel.KRQOR") == kAllClasses ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Package, RegisteringTheEventsOfACompiledDiagramFirstDefinesIt) {
  // The compile gets no callback, so the registration function receives the finished compiled
  // diagram directly and is the only plug-in entry point that this test calls. The exit codes mean
  // the same as in the test before.
  EXPECT_EXIT(
      {
        if (kr_qor::isKRQORPackageDefined()) std::exit(2);
        kr_qor_cpp_regfcn::RegisterKRQORCompBdEvents(kt::compile(kt::newDiagram("first")));
        std::exit(packageListed() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

/// A package named "KRQOR" that another library added before the plug-in.
class ForeignPackage : public kr_qor::support::Described<nhos::HOSPackageInfo> {
 public:
  // Takes the name of the plug-in's own package while defining no members, so an empty class list
  // under this name shows that the foreign package is still the one in place.
  const char* getName() const override { return "KRQOR"; }
  void defineMembers(nhos::HOSPackageDefinition& /*definition*/) override {}
};

TEST_F(Package, APackageOfThatNameThatExistsStaysAndIsNotDefinedLater) {
  // The foreign package has to be added before the first initialisation, or the plug-in would find
  // the name free. The second initialisation shows that a later call does not define the package
  // either. A plug-in package added next to the foreign one would make the count 2, and the child
  // would exit with 1.
  EXPECT_EXIT(
      {
        krsvGetKorvelHOSPackage()->addPackage(new ForeignPackage());
        NMInitialize_kr_qor_creator();
        NMInitialize_kr_qor_creator();
        // The foreign package has no classes; ours would list seven.
        std::exit(packageListed() && kt::listClasses("Korvel.KRQOR").empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

struct SwitchCase {
  const char* name;
  // The plug-in's own pointer to the switch; its address is compared with what the lookup by name
  // returns.
  const KrFeature* exported;
  const char* description;
  const char* group;
  std::uint32_t id;
};

TEST_F(Package, TheSwitchesAreTheObjectsTheHostFindsByNameAndStartAtZero) {
  const SwitchCase cases[] = {
      {"OptimizeLUTsWithCommonBPs", KRFEAT_OptimizeLUTsWithCommonBPs,
       "Support for QOR-to-Korvel-based transformations", "NVTCG [Code Efficiency]", 1402819},
      {"EditTimeQORwCompileInfo", KRFEAT_EditTimeQORwCompileInfo,
       "Create Edit-time QOR with Compile-time Info", "NVTCG [Code Efficiency]", 1371247},
      {"GlobalDSMRwElim", kr_qor::KRFEAT_GlobalDSMRwElim,
       "Support for global DSMr/w block in DSM Elimination", "Korvel Check [Model Refactoring]", 2451597},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KrFeature* found = KrFeature::find(c.name);
    // Compares addresses, not contents: a second switch object of the same name would fail. It is
    // fatal because the checks below read through the pointer.
    ASSERT_EQ(found, c.exported);
    // Has to come before the switch is set further down, as the starting value can no longer be
    // seen after that.
    EXPECT_EQ(found->getValue(), 0U);
    EXPECT_EQ(found->getDescription(), c.description);
    EXPECT_EQ(found->getSource(), "register_krqor");
    EXPECT_EQ(found->getGroup(), c.group);
    EXPECT_EQ(found->getId(), c.id);
    // Set by name and read back through the exported pointer, which ties the two ways of reaching
    // the switch together.
    kt::setFeature(c.name, 1);
    EXPECT_EQ(c.exported->getValue(), 1U);
  }

  const KrTestingHook* hook = KrTestingHook::find("ReplaceBlocksWithSynthesizedBlocks");
  ASSERT_EQ(hook, KRTH_ReplaceBlocksWithSynthesizedBlocks);
  EXPECT_EQ(hook->getValue(), 0);
  // Compared exactly: this group has no space before the bracket, unlike the "NVTCG [Code
  // Efficiency]" of the switches.
  EXPECT_EQ(hook->getGroup(), "NVTCG[Code Efficiency]");
  kt::setTestingHook("ReplaceBlocksWithSynthesizedBlocks", 1);
  EXPECT_EQ(hook->getValue(), 1);

  // The switch and the hook both hold 1 at this point. The reset returns the values to 0 while the
  // objects stay, so the pointers taken earlier are still good to read.
  kt::resetHost();
  EXPECT_EQ(KRFEAT_OptimizeLUTsWithCommonBPs->getValue(), 0U);
  EXPECT_EQ(hook->getValue(), 0);
}

}  // namespace

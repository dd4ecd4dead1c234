// The descriptions that the package hands to the class-object system: once the host unloads
// them, nothing of the package is left and nothing was freed twice. Runs in a fresh process,
// where the package is not defined yet; the leak checker reads the process at its exit.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "arrays/nx.h"
#include "creator/handler.h"
#include "scripting/entry_points.h"
#include "testing/engine.h"
#include "testing/objects.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;

/// Defines every member of every class, uses the classes as a script would (a call that fails
/// among them), and unloads. Exits 0 when no object and no registration outlived its arrays.
void defineUseAndUnload() {
  kt::resetHost();
  kt::addCompileRegistrar(&kr_qor_cpp_regfcn::RegisterKRQORCompBdEvents);
  NMInitialize_kr_qor_creator();
  for (const std::string& name : kt::listClasses("Korvel.KRQOR")) {
    const std::string full = "Korvel.KRQOR." + name;
    kt::listMethods(full);
    kt::listProperties(full);
    kt::enumValues(full);
  }
  {
    KRRootBD* diagram = kt::newDiagram("m");
    kt::addBlock(diagram->getRootGraph(), "Gain", "g");
    kt::CallResult options = kt::constructObject("Korvel.KRQOR.Context");
    kt::CallResult creator = kt::constructObject("Korvel.KRQOR.Creator", {options.value(), 3});
    kt::callMethod(creator.value(), "add");
    kt::compile(diagram);
    kt::callMethod(creator.value(), "update", {0.5});  // fails: no such diagram
    kt::callMethod(creator.value(), "getSortedComponentList", {diagram->getHandle()}, 1);
    kt::callStaticMethod("Korvel.KRQOR.ModelXform_IOPorts", "RefactorIOPorts", {0.5});
    kt::callStaticMethod("Korvel.KRQOR.ModelXform_IOPorts", "RefactorIOPorts", {diagram->getHandle()});
    kt::callStaticMethod("Korvel.KRQOR.ModelXform", "ICMAnalysis", {"m", 0});
    const nx::ArrayPtr none(nxCreateCellMatrix(0, 0));
    kt::callStaticMethod("Korvel.KRQOR.ModelXform_DSM", "DSMEliminate",
                         {none, "m", none, none, "", none, none});
    kt::callStaticMethod("Korvel.KRQOR.ModelXform_DSM", "DSMEliminate",  // fails: no such context
                         {none, "nothing", none, none, "", none, none});
  }
  const bool clean = kt::liveObjectCount() == 0 && kr_qor::handlerRegistryIfExists() == nullptr;
  kt::resetHost();
  kt::unloadClassObjects();
  std::exit(clean ? 0 : 1);
}

TEST(Descriptions, UnloadingThePackageFreesEveryDescriptionOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(defineUseAndUnload(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

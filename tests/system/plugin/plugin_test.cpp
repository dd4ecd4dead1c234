// The plug-in as the host sees it: a shared library loaded by file. Initialising it twice
// defines its package once; the host may shut down, and the process end, while the plug-in is
// loaded and its objects, handlers, contexts and event connections are alive; and its dynamic
// symbols are its external interfaces, nothing more.
//
// This program links the stand-in host but not the plug-in's objects: the plug-in's switches
// exist once, in the library that the test loads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/nx.h"
#include "harness/builder.h"
#include "harness/plugin.h"
#include "harness/simulator.h"
#include "harness/view.h"
#include "services/feature.h"
#include "testing/engine.h"
#include "testing/objects.h"
#include "testing/services.h"

#ifndef KRQOR_PLUGIN_PATH
#error "the build passes the plug-in's path as KRQOR_PLUGIN_PATH"
#endif

namespace {

namespace kt = krhost::testing;
using Names = std::vector<std::string>;

const Names kAllClasses = {"Event",      "Context",        "Handler",           "Creator",
                           "ModelXform", "ModelXform_DSM", "ModelXform_IOPorts"};

/// The plug-in, loaded once per process as a host loads it.
const krharness::Plugin& plugin() {
  static const krharness::Plugin loaded(KRQOR_PLUGIN_PATH);
  return loaded;
}

/// The event registration functions as a host that loads the plug-in by file finds them: they
/// are functions of kr_qor_cpp_regfcn, so their symbols are the names that the C++ ABI gives them.
constexpr const char* kRegisterCompBdEvents = "_ZN17kr_qor_cpp_regfcn25RegisterKRQORCompBdEventsEP8KRCompBD";
constexpr const char* kRegisterEditBdEvents = "_ZN17kr_qor_cpp_regfcn25RegisterKRQOREditBdEventsEP8KRRootBD";

void initialise() {
  plugin().entry<void()>("NMInitialize_kr_qor_creator")();
}

int packagesNamedKRQOR() {
  const Names packages = kt::listPackages("Korvel");
  return static_cast<int>(std::count(packages.begin(), packages.end(), "KRQOR"));
}

class Plugin : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kt::resetHost();
  }
  void TearDown() override { kt::resetHost(); }
};

TEST_F(Plugin, InitialisingTwiceDefinesThePackageOnce) {
  initialise();
  initialise();
  // Loading it again gives the library already loaded, whose package stays defined.
  const krharness::Plugin again(KRQOR_PLUGIN_PATH);
  again.entry<void()>("NMInitialize_kr_qor_creator")();
  EXPECT_EQ(packagesNamedKRQOR(), 1);
  EXPECT_EQ(kt::listClasses("Korvel.KRQOR"), kAllClasses);
  // The switches are the plug-in's one set: found by name, and 0 until the host sets them.
  for (const char* name : {"OptimizeLUTsWithCommonBPs", "EditTimeQORwCompileInfo", "GlobalDSMRwElim"}) {
    ASSERT_NE(KrFeature::find(name), nullptr) << name;
    EXPECT_EQ(KrFeature::find(name)->getValue(), 0U) << name;
  }
}

TEST_F(Plugin, RegisteringEventsAfterInitialisingDefinesNothingMore) {
  initialise();
  plugin().entry<void(KRRootBD*)>(kRegisterEditBdEvents)(kt::newDiagram("edited"));
  plugin().entry<void(KRCompBD*)>(kRegisterCompBdEvents)(kt::compile(kt::newDiagram("compiled")));
  EXPECT_EQ(packagesNamedKRQOR(), 1);
  EXPECT_EQ(kt::listClasses("Korvel.KRQOR"), kAllClasses);
  // Under their bare names they are not there: those would be functions of C linkage.
  for (const char* bare : {"RegisterKRQORCompBdEvents", "RegisterKRQOREditBdEvents"})
    EXPECT_THROW(plugin().symbol(bare), std::runtime_error) << bare;
}

/// Two lookup tables on one input with the same breakpoints: compiled with the switch on, they
/// share one search.
void buildTables(krharness::Builder& b) {
  auto& top = b.root();
  top.add("Inport", "u");
  for (const char* name : {"t1", "t2"})
    top.add(
        "Lookup_n-D", name,
        {{"NumberOfTableDimensions", "1"}, {"BreakpointsForDimension1", "[0 1 2]"}, {"Table", "[0 10 40]"}});
  top.add("Sum", "both", {{"Inputs", "++"}});
  top.add("Outport", "y");
  top.connect({"u -> t1, t2", "t1 -> both/1", "t2 -> both/2", "both -> y"});
}

/// Ends a child process that could not set up what it tests.
[[noreturn]] void stop(const char* what, const kt::CallResult& result = {}) {
  std::fprintf(stderr, "%s failed %s\n", what, result.message().c_str());
  std::exit(3);
}

/// Everything the plug-in can hold in the host at once: its package, a scripting "Creator"
/// with the context it built, a subscribed script handler, the event connections of a
/// compiled diagram that the refactoring changed, and a block diagram's edit-time connection.
/// The arrays that hold the objects are kept to the end, past the plug-in's own static objects.
void fillTheHost() {
  // Made before the plug-in is loaded, so destroyed after the plug-in's statics at the end.
  static std::vector<nx::ArrayPtr> kept;
  initialise();
  kt::addCompileRegistrar(plugin().entry<void(KRCompBD*)>(kRegisterCompBdEvents));
  kt::setFeature("OptimizeLUTsWithCommonBPs", 1);

  kt::ScriptClass script;
  script.name = "Counter";
  script.bases = {"Korvel.KRQOR.Handler"};
  static int invoked = 0;
  script.methods["invoke"] = [](int, nxArray_tag**, int, nxArray_tag* const[]) { ++invoked; };
  if (kt::defineScriptClass(std::move(script)) != nullptr) stop("the script class");
  kt::CallResult handler = kt::constructObject("Counter", {0});
  if (!handler.ok()) stop("Counter", handler);
  const kt::CallResult added = kt::callMethod(handler.value(), "add");
  if (!added.ok()) stop("add", added);

  // The diagrams stay open after their builders are gone, until the host closes them.
  krharness::Builder b("tables");
  buildTables(b);
  plugin().entry<void(KRRootBD*)>(kRegisterEditBdEvents)(b.diagram());
  b.compile();
  if (invoked == 0) stop("the handler's invocation");
  const krharness::DiagramView compiled(b.diagram(), krharness::View::Compiled);
  if (krharness::listBlocks(compiled).find("PreLookup") == std::string::npos) stop("the shared search");

  // A script's context of the diagram as the refactoring compiled it, its shared search
  // included.
  kt::CallResult creator = kt::constructObject("Korvel.KRQOR.Creator", {0});
  if (!creator.ok()) stop("Creator", creator);
  const kt::CallResult built = kt::callMethod(creator.value(), "invoke", {b.diagram()->getHandle()});
  if (!built.ok()) stop("invoke", built);
  kept.push_back(std::move(handler.values[0]));
  kept.push_back(std::move(creator.values[0]));
}

struct Shutdown {
  const char* name;
  /// What the host does before the process ends.
  void (*before)();
};

class PluginShutdown : public Plugin, public ::testing::WithParamInterface<Shutdown> {};

// The process's end runs the static destructors of the plug-in and then of the host, which
// destroys what is left of the plug-in's objects; a fault there ends the child otherwise.
TEST_P(PluginShutdown, TheProcessEndsCleanlyWithThePluginLoaded) {
  EXPECT_EXIT(
      {
        fillTheHost();
        GetParam().before();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Shutdowns, PluginShutdown,
    ::testing::Values(Shutdown{"NothingBeforeTheEnd", [] {}},
                      // The host's own shutdown: the class-object system goes first, objects and all, then
                      // the rest of the host's state.
                      Shutdown{"ClassObjectsUnloaded",
                               [] {
                                 kt::unloadClassObjects();
                                 kt::resetHost();
                               }},
                      // The host resets and goes on: the package stays, and a diagram still compiles.
                      Shutdown{"ResetAndCompiledAgain",
                               [] {
                                 kt::resetHost();
                                 kt::setFeature("OptimizeLUTsWithCommonBPs", 1);
                                 kt::addCompileRegistrar(
                                     plugin().entry<void(KRCompBD*)>(kRegisterCompBdEvents));
                                 krharness::Builder b("again");
                                 buildTables(b);
                                 b.compile();
                                 if (kt::listClasses("Korvel.KRQOR") != kAllClasses)
                                   stop("the package after the reset");
                               }}),
    [](const ::testing::TestParamInfo<Shutdown>& shutdown) { return std::string(shutdown.param.name); });

// ---- The dynamic symbols

/// The defined dynamic symbols of the plug-in, demangled, as `nm` lists them.
std::vector<std::string> dynamicSymbols() {
  const std::string command = std::string(KRQOR_NM) + " -D --defined-only -C " + KRQOR_PLUGIN_PATH;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::vector<std::string> names;
  char buffer[4096];
  std::string line;
  while (fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    line += buffer;
    if (line.empty() || line.back() != '\n') continue;
    line.pop_back();
    // "<address> <kind> <name>"
    const auto kind = line.find(' ');
    if (kind != std::string::npos && kind + 3 <= line.size()) names.push_back(line.substr(kind + 3));
    line.clear();
  }
  return names;
}

/// The interface that a symbol belongs to: the class or the function, qualified, without its
/// members and parameters ("kr_qor::ModelXform" for its constructors, vtable and methods,
/// "kr_qor::util::convert_handle_to_bd" for that function); empty for what the sanitizers add.
std::string interfaceOf(std::string symbol) {
  for (const char* prefix : {"typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ",
                             "non-virtual thunk to ", "virtual thunk to ", "guard variable for "})
    if (symbol.rfind(prefix, 0) == 0) symbol.erase(0, std::string(prefix).size());
  if (symbol.rfind("__odr_asan", 0) == 0 || symbol.rfind("__asan", 0) == 0 || symbol.rfind("__ubsan", 0) == 0)
    return {};
  // The qualified name ends where, outside template arguments, the parameters or an ABI tag begin.
  std::vector<std::string> parts(1);
  int depth = 0;
  for (std::size_t i = 0; i < symbol.size(); ++i) {
    const char c = symbol[i];
    if (depth == 0 && (c == '(' || c == '[' || c == ' ')) break;
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (depth == 0 && c == ':' && i + 1 < symbol.size() && symbol[i + 1] == ':') {
      parts.emplace_back();
      ++i;
      continue;
    }
    parts.back() += c;
  }
  // Namespaces of the library: what follows the innermost one names the interface.
  std::size_t kept = 1;
  const std::set<std::string> namespaces = {"kr_qor", "kr_qor_cpp", "util", "creator", "kr_qor_cpp_regfcn"};
  while (kept < parts.size() && namespaces.count(parts[kept - 1]) != 0)
    ++kept;
  std::string name = parts[0];
  for (std::size_t i = 1; i < kept; ++i)
    name += "::" + parts[i];
  return name;
}

std::set<std::string> expectedInterfaces() {
  std::ifstream file(KRQOR_EXPECTED_INTERFACES);
  std::set<std::string> names;
  for (std::string line; std::getline(file, line);)
    if (!line.empty() && line[0] != '#') names.insert(line);
  return names;
}

TEST(PluginSymbols, AreTheExternalInterfacesAndNoMore) {
  const std::vector<std::string> symbols = dynamicSymbols();
  ASSERT_FALSE(symbols.empty()) << "nm listed nothing for " << KRQOR_PLUGIN_PATH;
  std::set<std::string> found;
  for (const std::string& symbol : symbols)
    if (std::string name = interfaceOf(symbol); !name.empty()) found.insert(name);
  const std::set<std::string> expected = expectedInterfaces();
  ASSERT_FALSE(expected.empty()) << "no list in " << KRQOR_EXPECTED_INTERFACES;

  std::vector<std::string> extra, missing;
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                      std::back_inserter(missing));
  EXPECT_THAT(extra, ::testing::IsEmpty()) << "exported beyond the interfaces";
  EXPECT_THAT(missing, ::testing::IsEmpty()) << "interfaces that the plug-in does not export";
  // Named on their own, since they must never leak.
  for (const char* hidden :
       {"GlobalDSMRwElim", "MdlXform_Synthesis", "DSMEliminator", "KRFEAT_GlobalDSMRwElim"})
    for (const std::string& symbol : symbols)
      EXPECT_EQ(symbol.find(hidden), std::string::npos) << symbol;
}

TEST(PluginSymbols, TheReductionNamesClassesAndFunctions) {
  EXPECT_EQ(interfaceOf("kr_qor::ModelXform::networkTraversal(qor::Network*, XFORM_PHASE, bool)"),
            "kr_qor::ModelXform");
  EXPECT_EQ(interfaceOf("vtable for kr_qor::qor_creator::Impl::observer"), "kr_qor::qor_creator");
  EXPECT_EQ(interfaceOf("kr_qor::util::block_fullpath_name[abi:cxx11](KRBlock const*)"),
            "kr_qor::util::block_fullpath_name");
  EXPECT_EQ(interfaceOf("kr_qor::lutGroupKeyLess(std::pair<qor::Port*, int> const&)"),
            "kr_qor::lutGroupKeyLess");
  EXPECT_EQ(interfaceOf("int std::uniform_int_distribution<int>::operator()<x>(x&)"), "int");
  EXPECT_EQ(interfaceOf("NMInitialize_kr_qor_creator"), "NMInitialize_kr_qor_creator");
  EXPECT_EQ(interfaceOf("__odr_asan.KRFEAT_EditTimeQORwCompileInfo"), "");
}

}  // namespace

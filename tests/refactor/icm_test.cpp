// The class-instance analysis on small imported models: the whole result array in each of the
// three modes, near misses that must give no class, and broken patterns (missing ports,
// blocks and evaluator answers) that must give no class and no crash.
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "creator/qor_creator.h"
#include "engine/block.h"
#include "harness/builder.h"
#include "ir/qor.h"
#include "refactor/icm_names.h"
#include "refactor/icm_records.h"
#include "refactor/mdl_xform_icm.h"
#include "services/ustring.h"
#include "testing/engine.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using krharness::Builder;
using krharness::SubsystemKind;
using krharness::SystemBuilder;

// ---- Listing a result array

/// A double as the listing shows it: a block by its path below the diagram, -1 as itself.
std::string handleText(double value) {
  if (value == -1.0) return "-1";
  if (const KRBlock* block = KRBlock::Handle2Block(value, false)) {
    const std::string path = krsvToStdString(block->getFullPath(false));
    return path.substr(path.find('/') + 1);
  }
  return std::to_string(value);
}

/// Every array of the result carries scope 6, and every structure and cell array is N-by-1.
void checkShape(const nxArray_tag* a, const std::string& where, std::vector<std::string>& lines) {
  if (nxGetArrayScope(a) != 6)
    lines.push_back("! " + where + " has scope " + std::to_string(nxGetArrayScope(a)));
  if ((nxIsStruct(a) || nxIsCell(a)) && (nxGetNumberOfDimensions(a) != 2 || nxGetN(a) != 1))
    lines.push_back("! " + where + " is not N-by-1");
}

std::string leafText(const nxArray_tag* a, const std::string& where, std::vector<std::string>& lines) {
  if (a == nullptr) return "<none>";
  checkShape(a, where, lines);
  if (nxIsChar(a)) return "'" + nxArrayToStdString(a) + "'";
  if (nxIsLogical(a)) return nxGetScalar(a) != 0 ? "true" : "false";
  if (nxIsCell(a)) {
    std::string out = "{";
    for (nxSize i = 0; i < nxGetNumberOfElements(a); ++i)
      out += (i ? ", " : "") + leafText(nxGetCell(a, i), where, lines);
    return out + "}";
  }
  if (nxIsDouble(a) && nxGetNumberOfElements(a) == 1) return handleText(nxGetScalar(a));
  return "<unexpected>";
}

/// One line per field; an element whose fields are all leaves on one line.
void listStruct(const nxArray_tag* s, const std::string& prefix, std::vector<std::string>& lines) {
  checkShape(s, prefix, lines);
  for (nxSize i = 0; i < nxGetNumberOfElements(s); ++i) {
    const std::string element = prefix + "(" + std::to_string(i + 1) + ")";
    bool flat = true;
    for (int f = 0; f < nxGetNumberOfFields(s); ++f)
      flat = flat && !nxIsStruct(nxGetField(s, i, nxGetFieldNameByNumber(s, f)));
    std::string line = element + " =";
    for (int f = 0; f < nxGetNumberOfFields(s); ++f) {
      const char* name = nxGetFieldNameByNumber(s, f);
      const nxArray_tag* value = nxGetField(s, i, name);
      if (nxIsStruct(value)) {
        listStruct(value, element + "." + name, lines);
      } else if (flat) {
        line += std::string(f ? ", " : " ") + name + " " + leafText(value, element, lines);
      } else {
        lines.push_back(element + "." + name + " = " + leafText(value, element, lines));
      }
    }
    if (flat) lines.push_back(line);
  }
}

std::string listing(const nxArray_tag* result) {
  if (result == nullptr) return "";
  if (nxGetNumberOfElements(result) == 0) return "<empty array>";
  std::vector<std::string> lines;
  listStruct(result, "", lines);
  std::string out;
  for (const std::string& line : lines)
    out += line + "\n";
  return out;
}

// ---- Models

/// A method of a class: a subsystem linked to `link` that copies the object arriving on
/// "thisIn" into its This store and hands it on from there through "thisOut".
SystemBuilder method(SystemBuilder& parent, const std::string& name, const std::string& link,
                     const std::string& thisType, const std::string& maskValue = "") {
  SystemBuilder m = parent.subsystem(name, SubsystemKind::Atomic);
  m.add("Inport", "thisIn");
  m.add("DataStoreWrite", "thisW", {{"DataStoreName", "This"}});
  m.add("DataStoreMemory", "This", {{"DataStoreName", "This"}, {"OutDataTypeStr", "Bus: " + thisType}});
  m.add("DataStoreRead", "thisR", {{"DataStoreName", "This"}});
  m.add("Outport", "thisOut");
  m.connect({"thisIn -> thisW", "thisR -> thisOut"});
  m.link(link);
  if (!maskValue.empty()) m.mask({{"thisType", maskValue}});
  return m;
}

/// A subsystem linked to a library accessor holding one data-store read (`read`) or write of
/// `store`, its elements `elements`, the read or write itself linked to `innerLink` when given.
SystemBuilder accessor(SystemBuilder& parent, const std::string& name, const std::string& link, bool read,
                       const std::string& store, const std::string& elements,
                       const std::string& innerLink = "") {
  SystemBuilder a = parent.subsystem(name, SubsystemKind::Atomic);
  const krharness::Params params = {{"DataStoreName", store}, {"DataStoreElements", elements}};
  if (read) {
    kt::setLinked(a.add("DataStoreRead", "readVariable", params), innerLink);
    a.add("Outport", "out");
    a.connect("readVariable -> out");
  } else {
    a.add("Inport", "in");
    kt::setLinked(a.add("DataStoreWrite", "writeVariable", params), innerLink);
    a.connect("in -> writeVariable");
  }
  a.link(link);
  return a;
}

SystemBuilder memory(SystemBuilder& system, const std::string& name, const std::string& type = "Bus: Outer") {
  system.add("DataStoreMemory", name, {{"DataStoreName", name}, {"OutDataTypeStr", type}});
  return system;
}

/// The import whose methods take their object straight from a data-store read and give it to
/// a data-store write (what mode 0 reads):
///
///   objA -> callA -> objA     callA: OuterLib/step, mask Outer; inside it helper
///   objB -> callB -> objB     callB: OuterLib/step, mask Outer; inside it innerCalc
///   getX reads objA.x, setX writes objB.x
///   helper: OuterLib/helper, mask Outer, no ports
///   innerCalc: InnerLib/calc, mask Inner, no ports
KRRootBD* directModel() {
  Builder b("direct");
  SystemBuilder top = b.root();
  memory(top, "objA");
  memory(top, "objB");
  top.add("DataStoreRead", "rdA", {{"DataStoreName", "objA"}});
  SystemBuilder callA = method(top, "callA", "OuterLib/step", "Outer", "Outer");
  top.add("DataStoreWrite", "wrA", {{"DataStoreName", "objA"}});
  top.add("DataStoreRead", "rdB", {{"DataStoreName", "objB"}});
  SystemBuilder callB = method(top, "callB", "OuterLib/step", "Outer", "Outer");
  top.add("DataStoreWrite", "wrB", {{"DataStoreName", "objB"}});
  top.add("DataStoreRead", "getX", {{"DataStoreName", "objA"}, {"DataStoreElements", "objA.x"}});
  top.add("Terminator", "sink");
  top.add("Constant", "one");
  top.add("DataStoreWrite", "setX", {{"DataStoreName", "objB"}, {"DataStoreElements", "objB.x"}});
  top.connect(
      {"rdA -> callA", "callA -> wrA", "rdB -> callB", "callB -> wrB", "getX -> sink", "one -> setX"});
  callA.subsystem("helper", SubsystemKind::Atomic).link("OuterLib/helper").mask({{"thisType", "Outer"}});
  callB.subsystem("innerCalc", SubsystemKind::Atomic).link("InnerLib/calc").mask({{"thisType", "Inner"}});
  return b.diagram();
}

/// The import whose methods take their object from the library's class readers and give it to
/// its class writers (what modes 1 and 2 read):
///
///   rciA -> callA -> wciA     objA through "Read/Write Class Instance"; callA: OuterLib/step,
///   rciB -> callB -> wciB     mask Outer; the same for objB
///   inside callA:  rcv -> callInner -> wcv   element "inner" of callA's This store through
///                                            "Read/Write Class Variable"; callInner:
///                                            InnerLib/calc, no mask, This of Bus: Inner;
///                                            inside it getY reads This.y ("Read Variable")
///                  helper                    OuterLib/helper, mask Outer, no ports
///   getXA reads objA.x and getA the whole of objA ("Read Variable"); setXB writes objB.x
///   ("Write Variable")
/// The reads and writes inside the class readers and writers are linked to the library's
/// "readVariable" and "writeVariable" blocks; getY's read is not.
KRRootBD* libraryModel() {
  const std::string lib = "ASCET2KorvelLib/";
  Builder b("library");
  SystemBuilder top = b.root();
  memory(top, "objA");
  memory(top, "objB");
  for (const std::string& o : {std::string("A"), std::string("B")}) {
    const std::string store = "obj" + o;
    accessor(top, "rci" + o, lib + "Read Class Instance", true, store, "",
             lib + "Read Class Instance/readVariable");
    SystemBuilder call = method(top, "call" + o, "OuterLib/step", "Outer", "Outer");
    accessor(top, "wci" + o, lib + "Write Class Instance", false, store, "",
             lib + "Write Class Instance/writeVariable");
    top.connect({"rci" + o + " -> call" + o, "call" + o + " -> wci" + o});
    if (o != "A") continue;
    accessor(call, "rcv", lib + "Read Class Variable", true, "This", "This.inner",
             lib + "Read Class Variable/readVariable");
    SystemBuilder inner = method(call, "callInner", "InnerLib/calc", "Inner");
    accessor(call, "wcv", lib + "Write Class Variable", false, "This", "This.inner",
             lib + "Write Class Variable/writeVariable");
    call.connect({"rcv -> callInner", "callInner -> wcv"});
    accessor(inner, "getY", lib + "Read Variable", true, "This", "This.y");
    inner.add("Terminator", "sinkY");
    inner.connect("getY -> sinkY");
    call.subsystem("helper", SubsystemKind::Atomic).link("OuterLib/helper").mask({{"thisType", "Outer"}});
  }
  accessor(top, "getXA", lib + "Read Variable", true, "objA", "objA.x");
  accessor(top, "getA", lib + "Read Variable", true, "objA", "");
  accessor(top, "setXB", lib + "Write Variable", false, "objB", "objB.x");
  top.add("Terminator", "sinkX");
  top.add("Terminator", "sinkA");
  top.add("Constant", "one");
  top.connect({"getXA -> sinkX", "getA -> sinkA", "one -> setXB"});
  return b.diagram();
}

// ---- Running the analysis

class IcmTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override {
    kt::restoreEngineFunctions();
    kt::resetHost();
  }

  /// The stand-in as loaded, with the engine's own evaluator functions and the bus types of
  /// the models: Outer {x: double, inner: Inner} and Inner {y: double}.
  static void fresh() {
    kt::restoreEngineFunctions();
    kt::resetHost();
    kt::defineBusType("Outer", {{"x", "double"}, {"inner", "Bus: Inner"}});
    kt::defineBusType("Inner", {{"y", "double"}});
  }

  /// Builds the context of `diagram`, lets `tamper` change it, analyses it in `mode` and lists
  /// the result array ("" for no array).
  static std::string analyse(KRRootBD* diagram, int mode,
                             const std::function<void(kr_qor::qor_creator&)>& tamper = {}) {
    kt::compile(diagram);
    kr_qor::qor_creator creator;
    creator.create(diagram);
    if (tamper) tamper(creator);
    const kr_qor::ClassRecords records =
        kr_qor::runICMAnalysis(creator.getCurrentCtx(), XFORM_PHASE_ANALYSIS, mode);
    return listing(kr_qor::classesToStructArray(records).get());
  }
};

TEST_F(IcmTest, ModeZeroFindsObjectsInStoresWiredStraightToTheirMethods) {
  // callA carries objA from rdA to wrA through its This store, callB objB: two objects of the
  // class of their stores, Outer, whose mask parameter type is callA's bus-typed mask value.
  // helper (mask Outer) matches no object itself, so it joins the first Outer object whose
  // store lies in its own network or around it: not in callA, but objA at the top. getX reads
  // objA.x, setX writes objB.x: element "x" after the store's name. innerCalc (mask Inner)
  // finds no Inner object anywhere and becomes a class without This of its own. Classes with
  // This come before those without.
  EXPECT_EQ(analyse(directModel(), 0),
            "(1).Class = 'Outer'\n"
            "(1).HasThis = true\n"
            "(1).MaskParamType = 'Outer'\n"
            "(1).MemberFcns(1) = Fcn 'OuterLib/step', ThisIn 'thisIn', ThisOut 'thisOut'\n"
            "(1).MemberFcns(2) = Fcn 'OuterLib/helper', ThisIn '', ThisOut ''\n"
            "(1).GetFcns = {'x'}\n"
            "(1).SetFcns = {'x'}\n"
            "(1).Objects(1).DSM = objA\n"
            "(1).Objects(1).FcnCalls(1) = LinkedSS callA, This callA/This\n"
            "(1).Objects(1).FcnCalls(2) = LinkedSS callA/helper, This -1\n"
            "(1).Objects(1).GetCalls = {getX}\n"
            "(1).Objects(1).SetCalls = {}\n"
            "(1).Objects(2).DSM = objB\n"
            "(1).Objects(2).FcnCalls(1) = LinkedSS callB, This callB/This\n"
            "(1).Objects(2).GetCalls = {}\n"
            "(1).Objects(2).SetCalls = {setX}\n"
            "(2).Class = 'Inner'\n"
            "(2).HasThis = false\n"
            "(2).MaskParamType = ''\n"
            "(2).MemberFcns(1) = Fcn 'InnerLib/calc', ThisIn '', ThisOut ''\n"
            "(2).GetFcns = {}\n"
            "(2).SetFcns = {}\n"
            "(2).Objects(1).DSM = -1\n"
            "(2).Objects(1).FcnCalls(1) = LinkedSS callB/innerCalc, This -1\n"
            "(2).Objects(1).GetCalls = {}\n"
            "(2).Objects(1).SetCalls = {}\n");
}

TEST_F(IcmTest, ModeOneFindsObjectsThroughTheLibrarysClassReadersAndWriters) {
  // callA and callB carry objA and objB between "Read Class Instance" and "Write Class
  // Instance": two Outer objects, as in mode 0, and helper joins objA by its mask value.
  // callInner carries element "inner" of callA's This store (an Outer memory) between "Read
  // Class Variable" and "Write Class Variable": its object is keyed by its own This store and
  // its class is the element's type, Inner; without a mask its mask parameter type is empty,
  // so the class key ("Inner", "") sorts first. Element accesses are the reads and writes
  // directly inside the four variable accessors: getY reads This.y in callInner's store, so
  // Inner gets "y"; getXA gives "x" and getA, with no elements, the whole object "@" (sorted
  // first); setXB writes "x" of objB. rcv and wcv access callA's This store, which is no
  // object's key, and count for nothing.
  EXPECT_EQ(analyse(libraryModel(), 1),
            "(1).Class = 'Inner'\n"
            "(1).HasThis = true\n"
            "(1).MaskParamType = ''\n"
            "(1).MemberFcns(1) = Fcn 'InnerLib/calc', ThisIn 'thisIn', ThisOut 'thisOut'\n"
            "(1).GetFcns = {'y'}\n"
            "(1).SetFcns = {}\n"
            "(1).Objects(1).DSM = callA/callInner/This\n"
            "(1).Objects(1).FcnCalls(1) = LinkedSS callA/callInner, This callA/callInner/This\n"
            "(1).Objects(1).GetCalls = {callA/callInner/getY/readVariable}\n"
            "(1).Objects(1).SetCalls = {}\n"
            "(2).Class = 'Outer'\n"
            "(2).HasThis = true\n"
            "(2).MaskParamType = 'Outer'\n"
            "(2).MemberFcns(1) = Fcn 'OuterLib/step', ThisIn 'thisIn', ThisOut 'thisOut'\n"
            "(2).MemberFcns(2) = Fcn 'OuterLib/helper', ThisIn '', ThisOut ''\n"
            "(2).GetFcns = {'@', 'x'}\n"
            "(2).SetFcns = {'x'}\n"
            "(2).Objects(1).DSM = objA\n"
            "(2).Objects(1).FcnCalls(1) = LinkedSS callA, This callA/This\n"
            "(2).Objects(1).FcnCalls(2) = LinkedSS callA/helper, This -1\n"
            "(2).Objects(1).GetCalls = {getXA/readVariable, getA/readVariable}\n"
            "(2).Objects(1).SetCalls = {}\n"
            "(2).Objects(2).DSM = objB\n"
            "(2).Objects(2).FcnCalls(1) = LinkedSS callB, This callB/This\n"
            "(2).Objects(2).GetCalls = {}\n"
            "(2).Objects(2).SetCalls = {setXB/writeVariable}\n");
}

TEST_F(IcmTest, ModeTwoKeepsOnlyMemoriesThatTheClassAccessorsReach) {
  // objA and objB qualify through their "readVariable" and "writeVariable" blocks inside the
  // class readers and writers. callA's This store qualifies because it is a This store and
  // rcv's read is linked to "Read Class Variable/readVariable", so callInner's object is found
  // as in mode 1. callInner's own This store is reached by getY's plain read only: it holds no
  // object here, and Inner loses "y".
  EXPECT_EQ(analyse(libraryModel(), 2),
            "(1).Class = 'Inner'\n"
            "(1).HasThis = true\n"
            "(1).MaskParamType = ''\n"
            "(1).MemberFcns(1) = Fcn 'InnerLib/calc', ThisIn 'thisIn', ThisOut 'thisOut'\n"
            "(1).GetFcns = {}\n"
            "(1).SetFcns = {}\n"
            "(1).Objects(1).DSM = callA/callInner/This\n"
            "(1).Objects(1).FcnCalls(1) = LinkedSS callA/callInner, This callA/callInner/This\n"
            "(1).Objects(1).GetCalls = {}\n"
            "(1).Objects(1).SetCalls = {}\n"
            "(2).Class = 'Outer'\n"
            "(2).HasThis = true\n"
            "(2).MaskParamType = 'Outer'\n"
            "(2).MemberFcns(1) = Fcn 'OuterLib/step', ThisIn 'thisIn', ThisOut 'thisOut'\n"
            "(2).MemberFcns(2) = Fcn 'OuterLib/helper', ThisIn '', ThisOut ''\n"
            "(2).GetFcns = {'@', 'x'}\n"
            "(2).SetFcns = {'x'}\n"
            "(2).Objects(1).DSM = objA\n"
            "(2).Objects(1).FcnCalls(1) = LinkedSS callA, This callA/This\n"
            "(2).Objects(1).FcnCalls(2) = LinkedSS callA/helper, This -1\n"
            "(2).Objects(1).GetCalls = {getXA/readVariable, getA/readVariable}\n"
            "(2).Objects(1).SetCalls = {}\n"
            "(2).Objects(2).DSM = objB\n"
            "(2).Objects(2).FcnCalls(1) = LinkedSS callB, This callB/This\n"
            "(2).Objects(2).GetCalls = {}\n"
            "(2).Objects(2).SetCalls = {setXB/writeVariable}\n");
}

// ---- Small models with one class each, and what is done to them

enum class Style {
  Direct,   ///< objA -> callA -> objA through rdA and wrA
  Library,  ///< objA -> callA -> objA through rciA and wciA
  Nested,   ///< element "inner" of objA -> callInner -> back, through rcvA and wcvA
};

using Tweak = std::function<void(Builder&)>;

/// Adds the store "obj<id>" and its method, wired as `style` says: "call<id>" of Outer between
/// "rd<id>" and "wr<id>" or between "rci<id>" and "wci<id>", or for Nested "callInner" of Inner
/// on the element "inner" between "rcv<id>" and "wcv<id>".
void addObject(SystemBuilder& top, Style style, const std::string& id) {
  const std::string lib = "ASCET2KorvelLib/";
  const std::string obj = "obj" + id;
  const std::string call = "call" + id;
  memory(top, obj);
  switch (style) {
    case Style::Direct:
      top.add("DataStoreRead", "rd" + id, {{"DataStoreName", obj}});
      method(top, call, "OuterLib/step", "Outer");
      top.add("DataStoreWrite", "wr" + id, {{"DataStoreName", obj}});
      top.connect({"rd" + id + " -> " + call, call + " -> wr" + id});
      break;
    case Style::Library:
      accessor(top, "rci" + id, lib + "Read Class Instance", true, obj, "",
               lib + "Read Class Instance/readVariable");
      method(top, call, "OuterLib/step", "Outer");
      accessor(top, "wci" + id, lib + "Write Class Instance", false, obj, "",
               lib + "Write Class Instance/writeVariable");
      top.connect({"rci" + id + " -> " + call, call + " -> wci" + id});
      break;
    case Style::Nested:
      accessor(top, "rcv" + id, lib + "Read Class Variable", true, obj, obj + ".inner",
               lib + "Read Class Variable/readVariable");
      method(top, "callInner", "InnerLib/calc", "Inner");
      accessor(top, "wcv" + id, lib + "Write Class Variable", false, obj, obj + ".inner",
               lib + "Write Class Variable/writeVariable");
      top.connect({"rcv" + id + " -> callInner", "callInner -> wcv" + id});
      break;
  }
}

/// One class: Outer with objA for Direct and Library, Inner for Nested (mode 1 only: objA is
/// reached by no class-instance accessor).
KRRootBD* smallModel(Style style, const Tweak& tweak = {}) {
  Builder b("small");
  addObject(b.root(), style, "A");
  if (tweak) tweak(b);
  return b.diagram();
}

Tweak setParam(const std::string& path, const std::string& name, const std::string& value) {
  return [=](Builder& b) { kt::setParam(b.block(path), name, value); };
}

Tweak setLinked(const std::string& path, const std::string& link) {
  return [=](Builder& b) { kt::setLinked(b.block(path), link); };
}

/// Removes the line from output 1 of `src` to input 1 of `dst`, both in `system` ("" for the
/// top).
Tweak removeLine(const std::string& system, const std::string& src, const std::string& dst) {
  return [=](Builder& b) {
    const std::string prefix = system.empty() ? "" : system + "/";
    KRBlock* from = b.block(prefix + src);
    kt::removeLine(from->getGraph(), from, 0, b.block(prefix + dst), 0);
  };
}

TEST_F(IcmTest, ANearMissGivesNoClass) {
  const std::string lib = "ASCET2KorvelLib/";
  for (const auto& [style, mode] :
       {std::pair{Style::Direct, 0}, {Style::Library, 1}, {Style::Library, 2}, {Style::Nested, 1}}) {
    EXPECT_NE(analyse(smallModel(style), mode), "") << "the model itself, mode " << mode;
    fresh();
  }

  struct Case {
    const char* what;
    Style style;
    int mode;
    Tweak tweak;
  };
  const Case cases[] = {
      {"the memory is of no bus type", Style::Direct, 0, setParam("objA", "OutDataTypeStr", "double")},
      {"the object is read as an element", Style::Direct, 0, setParam("rdA", "DataStoreElements", "objA.x")},
      {"the object is written as an element", Style::Direct, 0,
       setParam("wrA", "DataStoreElements", "objA.x")},
      {"the object goes to another store", Style::Direct, 0,
       [](Builder& b) {
         memory(b.root(), "objB");
         kt::setParam(b.block("wrA"), "DataStoreName", "objB");
       }},
      {"the object also goes elsewhere", Style::Direct, 0,
       [](Builder& b) {
         b.root().add("Terminator", "spy");
         b.root().connect("callA -> spy");
       }},
      {"the method is no library link", Style::Direct, 0, setLinked("callA", "")},
      {"the This store has another name", Style::Direct, 0, setParam("callA/This", "DataStoreName", "Self")},
      {"the method gives back another store", Style::Direct, 0,
       setParam("callA/thisR", "DataStoreName", "That")},
      {"the object also feeds another block inside", Style::Direct, 0,
       [](Builder& b) {
         SystemBuilder callA(kt::inner(b.block("callA")));
         callA.add("Terminator", "peek");
         callA.connect("thisIn -> peek");
       }},
      {"a read of the store has two outputs", Style::Direct, 0,
       [](Builder& b) {
         kt::setPortCounts(b.root().add("DataStoreRead", "wide", {{"DataStoreName", "objA"}}), 0, 2);
       }},
      {"another method only reads the store", Style::Direct, 0,
       [](Builder& b) {
         SystemBuilder peek = b.root().subsystem("peek", SubsystemKind::Atomic);
         peek.add("Inport", "in");
         peek.add("Terminator", "t");
         peek.connect("in -> t");
         peek.link("OuterLib/peek");
         b.root().add("DataStoreRead", "rd2", {{"DataStoreName", "objA"}});
         b.root().connect("rd2 -> peek");
       }},
      {"mode 1 on stores wired straight", Style::Direct, 1, {}},
      {"mode 3", Style::Library, 3, {}},
      {"mode -1", Style::Library, -1, {}},
      {"the object enters by another port", Style::Library, 1, setParam("callA/thisIn", "Name", "objIn")},
      {"the object leaves by another port", Style::Library, 1, setParam("callA/thisOut", "Name", "objOut")},
      {"the reader is a variable accessor", Style::Library, 1, setLinked("rciA", lib + "Read Variable")},
      {"the writer is a variable accessor", Style::Library, 1, setLinked("wciA", lib + "Write Variable")},
      {"the reader reads another store", Style::Library, 1,
       [](Builder& b) {
         memory(b.root(), "objB");
         kt::setParam(b.block("rciA/readVariable"), "DataStoreName", "objB");
       }},
      {"the method is a class reader itself", Style::Library, 1,
       setLinked("callA", lib + "Read Class Instance")},
      {"mode 2, the reader and writer hold no library blocks", Style::Library, 2,
       [](Builder& b) {
         kt::setLinked(b.block("rciA/readVariable"), "");
         kt::setLinked(b.block("wciA/writeVariable"), "");
       }},
      {"mode 2, class-variable blocks on a store that is no This store", Style::Library, 2,
       [lib](Builder& b) {
         kt::setLinked(b.block("rciA/readVariable"), lib + "Read Class Variable/readVariable");
         kt::setLinked(b.block("wciA/writeVariable"), lib + "Write Class Variable/writeVariable");
       }},
      {"the element is none of the bus type's", Style::Nested, 1,
       setParam("wcvA/writeVariable", "DataStoreElements", "objA.nothing")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(analyse(smallModel(c.style, c.tweak), c.mode), "") << c.what;
    fresh();
  }
}

/// Adds objB with its own method callB beside objA, wired as `style` wires objA (Direct or
/// Library), so that a broken pattern of objA can be seen passed over while objB is still found.
Tweak intactTwin(Style style, const Tweak& tweak) {
  return [=](Builder& b) {
    if (tweak) tweak(b);
    addObject(b.root(), style, "B");
  };
}

/// What the analysis reports of objB and callB alone.
const char* const kTwinOnly =
    "(1).Class = 'Outer'\n"
    "(1).HasThis = true\n"
    "(1).MaskParamType = ''\n"
    "(1).MemberFcns(1) = Fcn 'OuterLib/step', ThisIn 'thisIn', ThisOut 'thisOut'\n"
    "(1).GetFcns = {}\n"
    "(1).SetFcns = {}\n"
    "(1).Objects(1).DSM = objB\n"
    "(1).Objects(1).FcnCalls(1) = LinkedSS callB, This callB/This\n"
    "(1).Objects(1).GetCalls = {}\n"
    "(1).Objects(1).SetCalls = {}\n";

// Each broken pattern of objA stands beside the intact objB: objA's pattern does not match, and
// the analysis goes on to find objB.
TEST_F(IcmTest, AMissingPortSignalOrBlockIsPassedOverAndTheRestIsFound) {
  const auto rehandle = [](const std::string& path, double handle) {
    return [=](kr_qor::qor_creator& creator) {
      creator.getComponentForBlock(kt::findBlock("small/" + path))->setSource(handle);
    };
  };
  struct Case {
    const char* what;
    Style style;
    int mode;
    Tweak tweak;
    std::function<void(kr_qor::qor_creator&)> tamper;
  };
  const Case cases[] = {
      {"the method's input is unconnected", Style::Direct, 0, removeLine("", "rdA", "callA"), {}},
      {"the method's output is unconnected", Style::Direct, 0, removeLine("", "callA", "wrA"), {}},
      {"the object enters nothing inside", Style::Direct, 0, removeLine("callA", "thisIn", "thisW"), {}},
      {"nothing gives the object back inside", Style::Direct, 0, removeLine("callA", "thisR", "thisOut"), {}},
      {"the reader's output is undriven inside",
       Style::Library,
       1,
       removeLine("rciA", "readVariable", "out"),
       {}},
      {"the writer's input feeds nothing inside",
       Style::Library,
       1,
       removeLine("wciA", "in", "writeVariable"),
       {}},
      {"the method's handle names no block", Style::Direct, 0, {}, rehandle("callA", 987654.0)},
      {"the method has no block", Style::Direct, 0, {}, rehandle("callA", -1.0)},
      {"the write's handle names no block", Style::Direct, 0, {}, rehandle("wrA", 987654.0)},
      {"the reader's handle names no block", Style::Library, 1, {}, rehandle("rciA", 987654.0)},
      {"the memory's handle names no block", Style::Library, 2, {}, rehandle("objA", 987654.0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(analyse(smallModel(c.style, intactTwin(c.style, c.tweak)), c.mode, c.tamper), kTwinOnly)
        << c.what;
    fresh();
  }
}

/// Replaces an evaluator function of the engine until the test ends.
void answer(const std::string& function, const std::function<nxArray_tag*()>& result) {
  krhost::eval::registerFunction(function, [result](int, nxArray_tag* plhs[], int, nxArray_tag* const[]) {
    nxArray_tag* out = result();
    if (out == nullptr) throw std::runtime_error("refused");
    plhs[0] = out;
  });
}

nxArray_tag* handles(std::vector<double> values, bool column) {
  nxArray_tag* array = column ? nxCreateDoubleMatrix(values.size(), 1, nxREAL)
                              : nxCreateDoubleMatrix(1, values.size(), nxREAL);
  std::copy(values.begin(), values.end(), nxGetPr(array));
  return array;
}

TEST_F(IcmTest, AnEvaluatorAnswerOfTheWrongKindGivesNoClass) {
  struct Case {
    const char* what;
    Style style;
    int mode;
    const char* function;
    std::function<nxArray_tag*()> result;
  };
  const Case cases[] = {
      {"the handle list names no block", Style::Direct, 0, "krEngineQor.getDSReadWriteHandles",
       [] { return handles({987654.0}, false); }},
      {"the handle list is a text", Style::Direct, 0, "krEngineQor.getDSReadWriteHandles",
       [] { return nxCreateString("rdA wrA"); }},
      {"the handle list is refused", Style::Library, 2, "krEngineQor.getDSReadWriteHandles",
       [] { return nullptr; }},
      {"the element type is a number", Style::Nested, 1, "krEngineQor.getElementType",
       [] { return nxCreateDoubleScalar(1); }},
      {"the element type is refused", Style::Nested, 1, "krEngineQor.getElementType", [] { return nullptr; }},
  };
  for (const Case& c : cases) {
    KRRootBD* diagram = smallModel(c.style);
    answer(c.function, c.result);
    EXPECT_EQ(analyse(diagram, c.mode), "") << c.what;
    fresh();
  }
}

TEST_F(IcmTest, EveryListedHandleCountsAndAStaleOneIsPassedOver) {
  for (const bool column : {false, true}) {
    KRRootBD* diagram = smallModel(Style::Direct);
    const std::vector<double> listed = {kt::findBlock("small/rdA")->getHandle(), 987654.0,
                                        kt::findBlock("small/wrA")->getHandle()};
    answer("krEngineQor.getDSReadWriteHandles", [&] { return handles(listed, column); });
    EXPECT_EQ(analyse(diagram, 0),
              "(1).Class = 'Outer'\n"
              "(1).HasThis = true\n"
              "(1).MaskParamType = ''\n"
              "(1).MemberFcns(1) = Fcn 'OuterLib/step', ThisIn 'thisIn', ThisOut 'thisOut'\n"
              "(1).GetFcns = {}\n"
              "(1).SetFcns = {}\n"
              "(1).Objects(1).DSM = objA\n"
              "(1).Objects(1).FcnCalls(1) = LinkedSS callA, This callA/This\n"
              "(1).Objects(1).GetCalls = {}\n"
              "(1).Objects(1).SetCalls = {}\n")
        << (column ? "a column" : "a row");
    fresh();
  }
}

TEST_F(IcmTest, AMethodFoundByItsMaskValueJoinsTheClassOfTheObjectItActsOn) {
  // objA has two methods: init without a mask, then step with mask Outer, so objA is the key
  // of an object in two classes, (Outer, "") and (Outer, Outer). helper, inside step, joins
  // objA by its mask value Outer: the object of (Outer, Outer), and so that class's function.
  Builder b("twice");
  SystemBuilder top = b.root();
  memory(top, "objA");
  for (const std::string& name : {std::string("init"), std::string("step")}) {
    top.add("DataStoreRead", "rd_" + name, {{"DataStoreName", "objA"}});
    SystemBuilder m = method(top, name, "OuterLib/" + name, "Outer", name == "step" ? "Outer" : "");
    top.add("DataStoreWrite", "wr_" + name, {{"DataStoreName", "objA"}});
    top.connect({"rd_" + name + " -> " + name, name + " -> wr_" + name});
    if (name == "step")
      m.subsystem("helper", SubsystemKind::Atomic).link("OuterLib/helper").mask({{"thisType", "Outer"}});
  }
  EXPECT_EQ(analyse(b.diagram(), 0),
            "(1).Class = 'Outer'\n"
            "(1).HasThis = true\n"
            "(1).MaskParamType = ''\n"
            "(1).MemberFcns(1) = Fcn 'OuterLib/init', ThisIn 'thisIn', ThisOut 'thisOut'\n"
            "(1).GetFcns = {}\n"
            "(1).SetFcns = {}\n"
            "(1).Objects(1).DSM = objA\n"
            "(1).Objects(1).FcnCalls(1) = LinkedSS init, This init/This\n"
            "(1).Objects(1).GetCalls = {}\n"
            "(1).Objects(1).SetCalls = {}\n"
            "(2).Class = 'Outer'\n"
            "(2).HasThis = true\n"
            "(2).MaskParamType = 'Outer'\n"
            "(2).MemberFcns(1) = Fcn 'OuterLib/step', ThisIn 'thisIn', ThisOut 'thisOut'\n"
            "(2).MemberFcns(2) = Fcn 'OuterLib/helper', ThisIn '', ThisOut ''\n"
            "(2).GetFcns = {}\n"
            "(2).SetFcns = {}\n"
            "(2).Objects(1).DSM = objA\n"
            "(2).Objects(1).FcnCalls(1) = LinkedSS step, This step/This\n"
            "(2).Objects(1).FcnCalls(2) = LinkedSS step/helper, This -1\n"
            "(2).Objects(1).GetCalls = {}\n"
            "(2).Objects(1).SetCalls = {}\n");
}

TEST_F(IcmTest, AMethodFoundByItsMaskValueJoinsTheObjectOfItsOwnNetworkFirst) {
  // objA at the top and objC inside unit are Outer objects of methods with mask Outer. helper,
  // beside objC in unit, joins objC, though objA was found first.
  Builder b("nearest");
  const auto object = [](SystemBuilder system, const std::string& o) {
    memory(system, "obj" + o);
    system.add("DataStoreRead", "rd" + o, {{"DataStoreName", "obj" + o}});
    method(system, "call" + o, "OuterLib/step", "Outer", "Outer");
    system.add("DataStoreWrite", "wr" + o, {{"DataStoreName", "obj" + o}});
    system.connect({"rd" + o + " -> call" + o, "call" + o + " -> wr" + o});
  };
  SystemBuilder top = b.root();
  object(top, "A");
  SystemBuilder unit = top.subsystem("unit", SubsystemKind::Atomic);
  object(unit, "C");
  unit.subsystem("helper", SubsystemKind::Atomic).link("OuterLib/helper").mask({{"thisType", "Outer"}});
  EXPECT_EQ(analyse(b.diagram(), 0),
            "(1).Class = 'Outer'\n"
            "(1).HasThis = true\n"
            "(1).MaskParamType = 'Outer'\n"
            "(1).MemberFcns(1) = Fcn 'OuterLib/step', ThisIn 'thisIn', ThisOut 'thisOut'\n"
            "(1).MemberFcns(2) = Fcn 'OuterLib/helper', ThisIn '', ThisOut ''\n"
            "(1).GetFcns = {}\n"
            "(1).SetFcns = {}\n"
            "(1).Objects(1).DSM = objA\n"
            "(1).Objects(1).FcnCalls(1) = LinkedSS callA, This callA/This\n"
            "(1).Objects(1).GetCalls = {}\n"
            "(1).Objects(1).SetCalls = {}\n"
            "(1).Objects(2).DSM = unit/objC\n"
            "(1).Objects(2).FcnCalls(1) = LinkedSS unit/callC, This unit/callC/This\n"
            "(1).Objects(2).FcnCalls(2) = LinkedSS unit/helper, This -1\n"
            "(1).Objects(2).GetCalls = {}\n"
            "(1).Objects(2).SetCalls = {}\n");
}

TEST_F(IcmTest, ModeTwoNamesTheClassOfAMemoryOfNoBusTypeByItsWholeTypeText) {
  const Tweak plain = setParam("objA", "OutDataTypeStr", "Outer");
  EXPECT_EQ(analyse(smallModel(Style::Library, plain), 1), "");
  fresh();
  EXPECT_EQ(analyse(smallModel(Style::Library, plain), 2).substr(0, 20), "(1).Class = 'Outer'\n");
}

TEST(IcmNames, ClassNamesAndElementPaths) {
  const std::pair<const char*, const char*> classNames[] = {{"Bus: Outer", "Outer"},
                                                            {"Outer", "Outer"},
                                                            {" Bus: Outer", "Outer"},
                                                            {"Inherit: auto", "Inherit: auto"}};
  for (const auto& [type, name] : classNames)
    EXPECT_EQ(kr_qor::classNameOfType(type), name) << type;
  const std::pair<const char*, const char*> paths[] = {
      {"objA.b.c", "b.c"}, {"x", "@"}, {"@", "@"}, {"objA", "objA"}, {"objA.x", "x"}};
  for (const auto& [text, path] : paths)
    EXPECT_EQ(kr_qor::elementPathOf(text), path) << text;
}

}  // namespace

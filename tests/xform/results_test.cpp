// The structure form of a refactoring result, the readers of refactoring arguments with their
// row and column rules and their refusals, the exclusion set, and the parameter wrappers as the
// evaluator sees them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "engine/engine.h"
#include "engine/state.h"
#include "harness/builder.h"
#include "testing/services.h"
#include "xform/m2m_utility.h"
#include "xform/result_info.h"

namespace {

using kr_qor::m2mUtility;
using kr_qor::ResultInfo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// ---- Small array makers; each returns an array the caller owns.

nx::ArrayPtr own(nxArray_tag* a) {
  // Meant for outermost arrays only: elements handed to `cells()` go with the cell array that
  // holds them and are not wrapped a second time.
  return nx::ArrayPtr(a);
}

nxArray_tag* matrix(nxSize m, nxSize n, std::initializer_list<double> values = {}) {
  // Values are given in column order. The copy is not checked against the size, so the list must
  // hold at most m*n values; matrix(1, 0) and matrix(0, 3) therefore come with no list at all.
  nxArray_tag* a = nxCreateDoubleMatrix(m, n, nxREAL);
  std::copy(values.begin(), values.end(), nxGetPr(a));
  return a;
}

// Fills by linear index, which runs down the columns: in a 3-by-2 array, values 0 to 2 form the
// first column and values 3 to 5 the second. A nullptr in the list makes an unset cell, which the
// refusal tests use on purpose.
nxArray_tag* cells(nxSize m, nxSize n, std::initializer_list<nxArray_tag*> values) {
  nxArray_tag* c = nxCreateCellMatrix(m, n);
  nxSize i = 0;
  for (nxArray_tag* v : values)
    nxSetCell(c, i++, v);
  return c;
}

nxArray_tag* str(const char* s) {
  return nxCreateString(s);
}

// The column check is an EXPECT, so an array with more columns reports a failure and still yields
// the values of its first column.
std::vector<double> columnValues(const nxArray_tag* a) {
  EXPECT_EQ(nxGetN(a), 1u);
  return std::vector<double>(nxGetPr(a), nxGetPr(a) + nxGetM(a));
}

// ---- The structure form.

TEST(ResultStructure, EmptyRecordHasOnlyAnEmptyCommandColumn) {
  const ResultInfo record;
  auto s = own(m2mUtility::result2nxarray(record));
  ASSERT_TRUE(nxIsStruct(s.get()));
  EXPECT_EQ(nxGetM(s.get()), 1u);
  EXPECT_EQ(nxGetN(s.get()), 1u);
  // ASSERT rather than EXPECT, because the loop below looks fields up by number and relies on
  // there being four of them.
  ASSERT_EQ(nxGetNumberOfFields(s.get()), 4);
  const char* expected[] = {"Candidates", "Xformed_Blks", "Skipped", "Xform_Cmds"};
  for (int f = 0; f < 4; ++f)
    EXPECT_STREQ(nxGetFieldNameByNumber(s.get(), f), expected[f]);
  // A list without entries leaves its field unset, so the lookup gives null and not an empty
  // array. The commands differ: their field is set even here, to a 0-by-1 cell array.
  EXPECT_EQ(nxGetField(s.get(), 0, "Candidates"), nullptr);
  EXPECT_EQ(nxGetField(s.get(), 0, "Xformed_Blks"), nullptr);
  EXPECT_EQ(nxGetField(s.get(), 0, "Skipped"), nullptr);
  const nxArray_tag* cmds = nxGetField(s.get(), 0, "Xform_Cmds");
  ASSERT_TRUE(nxIsCell(cmds));
  EXPECT_EQ(nxGetM(cmds), 0u);
  EXPECT_EQ(nxGetN(cmds), 1u);
  // The scope marks what was placed inside the structure. The outer structure itself stays
  // unscoped, as the next check shows.
  EXPECT_EQ(nxGetArrayScope(cmds), 6);
  EXPECT_EQ(nxGetArrayScope(s.get()), nxNO_SCOPE);
}

TEST(ResultStructure, EveryListConvertsInOrderAndTheRecordStaysAsItWas) {
  ResultInfo record;
  // Tag, notes and remarks are filled only to show that they do not reach the structure: the field
  // count below is still 4.
  record.tag = 42;
  record.notes = {"not exported"};
  record.remarks = {"nor this"};
  record.candidates = {{1.5, {}}, {2.5, {7, 8, 9}}};
  // Before- and after-entries pair by position, and the operation's name comes from the
  // before-entry. The result therefore reads "share" with 10, 11 before and 12 after, and "hidden"
  // appears nowhere.
  record.before = {{"share", {10, 11}}};
  record.after = {{"hidden", {12}}};
  // Quotes in both texts must arrive unchanged, neither doubled nor dropped, since these are plain
  // values and not command text.
  record.skipped = {{"m/it's", "no 'reason'"}};
  record.addCommand("delete_block('m/a');");
  record.addCommand("add_block('korvel/Sinks/Out1', 'm/y');");
  record.addCommand("add_line('m','s/1','y/1');");
  // Taken before the conversion, so the comparisons at the end can tell whether converting altered
  // the record.
  const ResultInfo copy = record;

  auto s = own(m2mUtility::result2nxarray(record));
  EXPECT_EQ(nxGetNumberOfFields(s.get()), 4);

  const nxArray_tag* cand = nxGetField(s.get(), 0, "Candidates");
  ASSERT_TRUE(nxIsStruct(cand));
  EXPECT_EQ(nxGetM(cand), 2u);
  EXPECT_EQ(nxGetN(cand), 1u);
  EXPECT_EQ(nxGetScalar(nxGetField(cand, 0, "Handle")), 1.5);
  const nxArray_tag* none = nxGetField(cand, 0, "Constants");
  EXPECT_EQ(nxGetM(none), 0u);  // no constants: a 0-by-1 column
  EXPECT_EQ(nxGetN(none), 1u);
  EXPECT_THAT(columnValues(nxGetField(cand, 1, "Constants")), ElementsAre(7, 8, 9));

  const nxArray_tag* xf = nxGetField(s.get(), 0, "Xformed_Blks");
  EXPECT_EQ(nxArrayToStdString(nxGetField(xf, 0, "Operation")), "share");
  EXPECT_THAT(columnValues(nxGetField(xf, 0, "Before")), ElementsAre(10, 11));
  EXPECT_THAT(columnValues(nxGetField(xf, 0, "After")), ElementsAre(12));

  const nxArray_tag* sk = nxGetField(s.get(), 0, "Skipped");
  EXPECT_EQ(nxArrayToStdString(nxGetField(sk, 0, "Block")), "m/it's");
  EXPECT_EQ(nxArrayToStdString(nxGetField(sk, 0, "Reason")), "no 'reason'");

  const nxArray_tag* cmds = nxGetField(s.get(), 0, "Xform_Cmds");
  // Must hold before the loop, which indexes both the cells and the record's commands up to 2.
  ASSERT_EQ(nxGetM(cmds), 3u);
  EXPECT_EQ(nxGetN(cmds), 1u);
  for (nxSize i = 0; i < 3; ++i) {
    EXPECT_EQ(nxArrayToStdString(nxGetCell(cmds, i)), record.commands[i]);
    EXPECT_EQ(nxGetArrayScope(nxGetCell(cmds, i)), 6);
  }
  // A sample from each of the four fields, containers as well as the values inside them, so a
  // scope set only on the outer level would be noticed.
  const std::vector<const nxArray_tag*> inside = {
      cand, nxGetField(cand, 1, "Handle"),  nxGetField(cand, 1, "Constants"),
      xf,   nxGetField(xf, 0, "Operation"), nxGetField(xf, 0, "After"),
      sk,   nxGetField(sk, 0, "Reason"),    cmds};
  for (const nxArray_tag* a : inside)
    EXPECT_EQ(nxGetArrayScope(a), 6);

  EXPECT_EQ(record.tag, copy.tag);
  EXPECT_EQ(record.commands, copy.commands);
  EXPECT_EQ(record.notes, copy.notes);
}

// After-lists shorter than the before-list: a missing entry is an empty, unscoped 0-by-1 column.
TEST(ResultStructure, AfterListsOfUnequalLength) {
  // Each case replaces only the after-list; the before-list keeps two entries, so two rows are
  // expected whatever the after-list holds.
  struct Case {
    const char* name;
    std::vector<ResultInfo::Transformation> after;
  };
  for (const Case& c : {Case{"one after-entry", {{"", {5, 6}}}}, Case{"no after-entry", {}}}) {
    SCOPED_TRACE(c.name);
    ResultInfo record;
    record.before = {{"first", {1}}, {"second", {2}}};
    record.after = c.after;
    auto s = own(m2mUtility::result2nxarray(record));
    const nxArray_tag* xf = nxGetField(s.get(), 0, "Xformed_Blks");
    ASSERT_EQ(nxGetM(xf), 2u);
    for (nxSize i = 0; i < 2; ++i) {
      const nxArray_tag* after = nxGetField(xf, i, "After");
      // Even a missing entry has to be a double array and not null, otherwise the size and scope
      // queries below would have nothing to look at.
      ASSERT_TRUE(nxIsDouble(after));
      EXPECT_EQ(nxGetN(after), 1u);
      // With one after-entry, row 0 gives the scoped column 5, 6 and row 1 the empty one. With
      // none, both rows take the else branch.
      if (i < c.after.size()) {
        EXPECT_THAT(columnValues(after), ElementsAre(5, 6));
        EXPECT_EQ(nxGetArrayScope(after), 6);
      } else {
        EXPECT_EQ(nxGetM(after), 0u);
        EXPECT_EQ(nxGetArrayScope(after), nxNO_SCOPE);
      }
    }
  }
}

// ---- Argument readers: rows make groups, columns make a group's length.

TEST(ArgumentReaders, StoreListTakesRowsAsGroupsAndTheFirstElementsColumns) {
  // A 1-by-3 row is one group, read from its first element only.
  auto row = own(cells(1, 3, {cells(1, 1, {matrix(1, 2, {4, 5})}), matrix(1, 1, {9}), matrix(1, 1, {9})}));
  // The two trailing 9s are plain numbers, which would be refused as groups. That the call
  // succeeds with the single group 4, 5 shows they are not treated as such.
  EXPECT_THAT(m2mUtility::getDSMByNameList(row.get()), ElementsAre(ElementsAre(4, 5)));

  // A 3-by-1 column is three groups: a 1-by-0 row, a 3-by-1 column, a scalar.
  auto col = own(cells(3, 1,
                       {cells(1, 1, {matrix(1, 0)}), cells(1, 2, {matrix(3, 1, {1, 2, 3}), str("ignored")}),
                        cells(1, 1, {nxCreateDoubleScalar(7)})}));
  // The second group holds three values but has one column, so only the 1 is taken. Its second
  // element, a text, does not disturb the reading. The 1-by-0 row gives an empty group and not a
  // refusal.
  EXPECT_THAT(m2mUtility::getDSMByNameList(col.get()),
              ElementsAre(IsEmpty(), ElementsAre(1), ElementsAre(7)));
}

TEST(ArgumentReaders, ElementNamesModesAndBusTypes) {
  auto names = own(cells(2, 1, {cells(1, 2, {str("a.b"), str("c")}), cells(1, 0, {})}));
  // Here every element of a group counts, unlike in the store list, where only the first does. A
  // group with no elements is accepted and gives an empty list, while the store and mode readers
  // refuse it.
  EXPECT_THAT(m2mUtility::getDSMElementsNames(names.get()), ElementsAre(ElementsAre("a.b", "c"), IsEmpty()));

  auto modes =
      own(cells(2, 1, {cells(1, 1, {matrix(1, 2, {3, 4})}), cells(1, 1, {nxCreateDoubleScalar(1)})}));
  // One mode per group, taken from the first value of the first element: the row 3, 4 gives 3, and
  // the 4 is ignored.
  EXPECT_THAT(m2mUtility::getDSMByNameMode(modes.get()), ElementsAre(3, 1));

  // 3-by-2 in column order: row i of the first column pairs with row i of the second; the
  // repeated handle keeps the later type.
  auto types = own(cells(3, 2,
                         {nxCreateDoubleScalar(1.5), nxCreateDoubleScalar(2.5), nxCreateDoubleScalar(1.5),
                          str("BusA"), str("BusB"), str("BusC")}));
  // Rows are (1.5, BusA), (2.5, BusB) and (1.5, BusC). The third row overwrites the first, so
  // three rows leave two entries.
  EXPECT_THAT(m2mUtility::getDSMWrite2BusTypeMap(types.get()),
              UnorderedElementsAre(Pair(1.5, "BusC"), Pair(2.5, "BusB")));
  // An empty array is accepted as "no types" even though it is no cell array; a 1-by-2 numeric
  // array is refused in the test below.
  auto empty = own(nxCreateDoubleMatrix(0, 0, nxREAL));
  EXPECT_THAT(m2mUtility::getDSMWrite2BusTypeMap(empty.get()), IsEmpty());
  auto emptyCells = own(nxCreateCellMatrix(0, 2));
  EXPECT_THAT(m2mUtility::getDSMWrite2BusTypeMap(emptyCells.get()), IsEmpty());
}

// Malformed arguments are refused before anything is read out of bounds or through null, and
// the refusal names the argument and the group.
TEST(ArgumentReaders, MalformedArgumentsAreRefusedByArgumentAndGroup) {
  using Reader = std::function<void(const nxArray_tag*)>;
  // The readers return different types, so each is wrapped to one signature that drops the result.
  // Each also passes its own argument name, which lets the table check that the refusal repeats
  // it.
  const Reader list = [](const nxArray_tag* a) { m2mUtility::getDSMByNameList(a, "argument 2"); };
  const Reader names = [](const nxArray_tag* a) { m2mUtility::getDSMElementsNames(a, "argument 3"); };
  const Reader modes = [](const nxArray_tag* a) { m2mUtility::getDSMByNameMode(a, "argument 4"); };
  const Reader types = [](const nxArray_tag* a) { m2mUtility::getDSMWrite2BusTypeMap(a, "argument 5"); };
  // The argument is a raw pointer that the loop takes over, so an array may appear in one entry
  // only. `says` is a part of the message, not the whole.
  struct Case {
    const char* name;
    Reader read;
    nxArray_tag* argument;
    const char* says;
  };
  // Groups and elements are counted from 1 in the messages. Where group 2 is expected, the first
  // group is well formed, so the refusal can only come from the second.
  const Case table[] = {
      {"no array", list, nullptr, "argument 2: is not a cell array"},
      {"a number for the outer cells", list, matrix(1, 1, {3}), "argument 2: is not a cell array"},
      {"rows without elements", list, nxCreateCellMatrix(3, 0), "argument 2: has 3 rows but only 0"},
      {"an empty group cell", list, cells(2, 1, {cells(1, 1, {matrix(1, 0)}), nullptr}),
       "argument 2, group 2"},
      {"a group that is no cell", list, cells(1, 1, {matrix(1, 1, {1})}), "group 1: is not a cell array"},
      {"a group without elements", list, cells(1, 1, {cells(1, 0, {})}), "group 1: has 0 elements"},
      {"handles given as text", list, cells(1, 1, {cells(1, 1, {str("h")})}), "group 1: its first element"},
      {"columns without values", list, cells(1, 1, {cells(1, 1, {matrix(0, 3)})}),
       "has 3 columns but 0 values"},
      {"names without elements", names, cells(1, 1, {nxCreateCellMatrix(0, 2)}), "argument 3, group 1"},
      {"a name that is a number", names, cells(2, 1, {cells(1, 0, {}), cells(1, 1, {matrix(1, 1, {1})})}),
       "argument 3, group 2: element 1 is not a text"},
      {"an unset name", names, cells(1, 1, {nxCreateCellMatrix(1, 1)}), "element 1 is not a text"},
      {"a mode without a value", modes, cells(1, 1, {cells(1, 1, {matrix(1, 0)})}), "holds no mode"},
      {"an unset mode", modes, cells(1, 1, {nxCreateCellMatrix(1, 1)}), "argument 4, group 1: its first"},
      {"a mode cell without elements", modes, cells(1, 1, {cells(1, 0, {})}), "has 0 elements"},
      {"bus types that are no cells", types, matrix(1, 2, {1, 2}), "argument 5: is not a cell array"},
      {"a handle given as text", types, cells(1, 2, {str("1"), str("Bus")}),
       "argument 5, group 1: its handle"},
      {"an unset handle", types, cells(2, 2, {nxCreateDoubleScalar(1), nullptr, str("A"), str("B")}),
       "group 2: its handle"},
      {"a type given as number", types, cells(1, 2, {nxCreateDoubleScalar(1), matrix(1, 1, {2})}),
       "group 1: its bus type"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    // Takes over the table's array, so it is released whether or not the reader throws. In the
    // first case it holds null, and the reader is given null.
    auto argument = own(c.argument);
    try {
      c.read(argument.get());
      // Reached only when the reader returned normally. It records the failure and lets the
      // remaining cases run.
      ADD_FAILURE() << "not refused";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.says));
    }
  }
}

TEST(ArgumentReaders, ExclusionsCollapseAndAscendSystemConstantsAreTexts) {
  auto numbers = own(matrix(1, 3, {3, 1, 3}));
  // The second argument says how many values to read. All three values 3, 1, 3 collapse to 1, 3.
  EXPECT_THAT(m2mUtility::nx2exclusions(numbers.get(), 3), ElementsAre(1, 3));
  // Reading just 3 and 1 gives the same set, now through sorting alone.
  EXPECT_THAT(m2mUtility::nx2exclusions(numbers.get(), 2), ElementsAre(1, 3));
  EXPECT_THAT(m2mUtility::nx2exclusions(numbers.get(), 0), IsEmpty());
  // With a count of 0 the array is not needed, so null is accepted; a count above the array's 3
  // values is refused.
  EXPECT_THAT(m2mUtility::nx2exclusions(nullptr, 0), IsEmpty());
  EXPECT_THROW(m2mUtility::nx2exclusions(numbers.get(), 4), std::invalid_argument);
  auto text = own(str("abc"));
  EXPECT_THROW(m2mUtility::nx2exclusions(text.get(), 1), std::invalid_argument);

  auto consts = own(cells(1, 3, {str("K2"), str("K1"), matrix(1, 1, {1})}));
  // The number in third place is out of reach with a count of 2. A count of 3 reaches it and is
  // refused for its type, and 4 exceeds the array's length.
  EXPECT_THAT(m2mUtility::nx2sysconsts(consts.get(), 2), ElementsAre("K1", "K2"));
  EXPECT_THROW(m2mUtility::nx2sysconsts(consts.get(), 3), std::invalid_argument);
  EXPECT_THROW(m2mUtility::nx2sysconsts(consts.get(), 4), std::invalid_argument);
}

// ---- The parameter wrappers.

class ParameterWrappers : public ::testing::Test {
 protected:
  void TearDown() override {
    // Put the engine's own functions back when a test stood in for one of them.
    krhost::eval::unregisterFunction("get_param");
    krhost::engine::ensureEvalFunctions();
    krhost::testing::resetHost();
  }
};

TEST_F(ParameterWrappers, ReadAndWriteByHandleAndPath) {
  krharness::Builder b("m");
  KRBlock* gain = b.root().add("Gain", "g", {{"Gain", "2"}});
  auto value = own(m2mUtility::getParams(gain->getHandle(), "Gain"));
  EXPECT_EQ(nxArrayToStdString(value.get()), "2");

  m2mUtility::setParam(gain->getHandle(), "Gain", "3");
  // Written by handle and read back by path, so both forms of address must lead to the same block.
  EXPECT_EQ(nxArrayToStdString(own(m2mUtility::getParams(std::string("m/g"), "Gain")).get()), "3");
  const double values[] = {4, 5};
  m2mUtility::setParam("m/g", "Gain", values, 2);
  // Numbers written as an array are read back as text, here "[4 5]".
  EXPECT_EQ(nxArrayToStdString(own(m2mUtility::getParams(std::string("m/g"), "Gain")).get()), "[4 5]");
}

TEST_F(ParameterWrappers, FailedCallsAreSilent) {
  krharness::Builder b("m");
  KRBlock* gain = b.root().add("Gain", "g");
  // A handle moved away from the real one, used as one that belongs to no block.
  const double stale = gain->getHandle() + 1000.5;
  EXPECT_EQ(m2mUtility::getParams(stale, "Gain"), nullptr);
  EXPECT_EQ(m2mUtility::getParams(gain->getHandle(), "NoSuchParameter"), nullptr);
  EXPECT_NO_THROW(m2mUtility::setParam(stale, "Gain", "1"));
  EXPECT_NO_THROW(m2mUtility::setParam("m/nothing", "Gain", nullptr));
  // Failure shows only as a null result or as nothing at all: neither an exception nor a recorded
  // warning.
  EXPECT_EQ(krhost::testing::takeWarnings().size(), 0u);
}

TEST_F(ParameterWrappers, TheEvaluatorSeesTheInputsInOrder) {
  std::vector<std::string> seen;
  // Replaces the engine's function with one that notes the number of outputs asked for, then each
  // input in turn: texts in quotes, other arrays by their size.
  krhost::eval::registerFunction(
      "set_param", [&](int nlhs, nxArray_tag*[], int nrhs, nxArray_tag* const prhs[]) {
        std::string call = std::to_string(nlhs) + ":";
        for (int i = 0; i < nrhs; ++i)
          call += nxIsChar(prhs[i])
                      ? " '" + nxArrayToStdString(prhs[i]) + "'"
                      : " " + std::to_string(nxGetM(prhs[i])) + "x" + std::to_string(nxGetN(prhs[i]));
        seen.push_back(call);
      });
  m2mUtility::setParam(2.5, "Gain", "7");
  m2mUtility::setParam("m/g", "Table", nullptr, 0);
  auto cell = own(nxCreateCellMatrix(2, 3));
  m2mUtility::setParam("m/g", "Value", cell.get());
  EXPECT_TRUE(nxIsCell(cell.get()));  // still the caller's
  // Each call asks for no outputs. The handle 2.5 arrives as a 1x1 array, a path as text, and null
  // with a count of 0 as an empty 1x0 row.
  EXPECT_THAT(seen, ElementsAre("0: 1x1 'Gain' '7'", "0: 'm/g' 'Table' 1x0", "0: 'm/g' 'Value' 2x3"));
  // A negative count is the caller's mistake and throws, unlike a call that fails in the
  // evaluator, which stays silent.
  EXPECT_THROW(m2mUtility::setParam("m/g", "Table", nullptr, -1), std::invalid_argument);
}

}  // namespace

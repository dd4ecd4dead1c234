// Tests of the stand-in's Numora arrays and evaluator.
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "services/krsv.h"
#include "services/ustring.h"

namespace {

using nx::ArrayPtr;

TEST(Arrays, NewArraysHaveTheirClassAndShape) {
  struct Case {
    const char* what;
    std::function<nxArray_tag*()> make;
    nxClassID classId;
    nxSize m, n;
  };
  const Case cases[] = {
      {"double scalar", [] { return nxCreateDoubleScalar(2.5); }, nxDOUBLE_CLASS, 1, 1},
      {"int16 matrix", [] { return nxCreateNumericMatrix(2, 3, nxINT16_CLASS, nxREAL); }, nxINT16_CLASS, 2,
       3},
      {"logical", [] { return nxCreateLogicalScalar(true); }, nxLOGICAL_CLASS, 1, 1},
      {"text", [] { return nxCreateString("abc"); }, nxCHAR_CLASS, 1, 3},
      {"no text", [] { return nxCreateString(nullptr); }, nxCHAR_CLASS, 0, 0},
      {"empty text", [] { return nxCreateString(""); }, nxCHAR_CLASS, 1, 0},
      {"cells", [] { return nxCreateCellMatrix(0, 1); }, nxCELL_CLASS, 0, 1},
  };
  for (const auto& c : cases) {
    ArrayPtr a(c.make());
    ASSERT_TRUE(a) << c.what;
    EXPECT_EQ(nxGetClassID(a.get()), c.classId) << c.what;
    EXPECT_EQ(nxGetM(a.get()), c.m) << c.what;
    EXPECT_EQ(nxGetN(a.get()), c.n) << c.what;
    EXPECT_EQ(nxIsEmpty(a.get()), c.m * c.n == 0) << c.what;
  }
  EXPECT_EQ(nxCreateNumericMatrix(1, 1, nxCELL_CLASS, nxREAL), nullptr);
  EXPECT_TRUE(nxIsNumeric(ArrayPtr(nxCreateNumericScalar(nxUINT32_CLASS, 3)).get()));
  EXPECT_FALSE(nxIsNumeric(ArrayPtr(nxCreateLogicalScalar(false)).get()));
}

TEST(Arrays, NumericConversionRoundsAndSaturates) {
  struct Case {
    nxClassID classId;
    double in, out;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {nxINT8_CLASS, 300, 127},     {nxINT8_CLASS, -300, -128},
      {nxUINT8_CLASS, -1, 0},       {nxINT32_CLASS, 2.5, 3},
      {nxINT32_CLASS, -2.5, -3},    {nxUINT32_CLASS, std::nan(""), 0},
      {nxUINT32_CLASS, 4e9, 4e9},   {nxINT64_CLASS, 1e300, 9.223372036854775807e18},
      {nxSINGLE_CLASS, 1e300, inf}, {nxSINGLE_CLASS, 0.1, static_cast<double>(0.1F)},
      {nxLOGICAL_CLASS, 0.5, 1},
  };
  for (const auto& c : cases) {
    ArrayPtr a(nxCreateNumericScalar(c.classId, c.in));
    ASSERT_TRUE(a);
    EXPECT_EQ(nxGetScalar(a.get()), c.out) << "class " << c.classId << " from " << c.in;
  }
  // Only double arrays expose their data; the imaginary part only when complex.
  ArrayPtr z(nxCreateDoubleMatrix(1, 2, nxCOMPLEX));
  nxGetPi(z.get())[1] = 4;
  EXPECT_TRUE(nxIsComplex(z.get()));
  EXPECT_EQ(nxGetPr(z.get())[1], 0);
  EXPECT_EQ(nxGetPi(ArrayPtr(nxCreateDoubleScalar(1)).get()), nullptr);
  EXPECT_EQ(nxGetPr(ArrayPtr(nxCreateNumericScalar(nxINT32_CLASS, 1)).get()), nullptr);
}

TEST(Arrays, TextIsKeptAsUtf16) {
  ArrayPtr s(
      nxCreateString("Gr\xC3\xBC\xC3\x9F"
                     "e \xE2\x82\xAC"));  // five letters, a blank, the euro sign
  ASSERT_EQ(nxGetN(s.get()), 7U);
  EXPECT_EQ(nxGetChars(s.get())[2], u'\u00fc');
  EXPECT_EQ(nxGetChars(s.get())[6], u'\u20ac');
  EXPECT_EQ(nxArrayToStdString(s.get()),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC");
  // Plain ASCII takes a shorter road than other text; the units come out the same either way,
  // and a byte that is no UTF-8 is dropped wherever it stands.
  struct Case {
    const char* utf8;
    std::u16string units;
    const char* back;
  };
  for (const Case& c : {Case{"a/b c", u"a/b c", "a/b c"}, Case{"ab\xC3\xBC", u"ab\u00fc", "ab\xC3\xBC"},
                        Case{"a\xFF"
                             "b",
                             u"ab", "ab"},
                        Case{"", u"", ""}}) {
    ArrayPtr t(nxCreateString(c.utf8));
    EXPECT_EQ(std::u16string(nxGetChars(t.get()), nxGetN(t.get())), c.units) << c.utf8;
    EXPECT_EQ(nxArrayToStdString(t.get()), c.back) << c.utf8;
  }
  ArrayPtr number(nxCreateDoubleScalar(65));
  EXPECT_EQ(nxGetChars(number.get()), nullptr);
  EXPECT_EQ(nxArrayToStdString(number.get()), "");
  EXPECT_EQ(nxGetScalar(s.get()), 0);
}

TEST(Arrays, StructureArraysOfAnyDimensions) {
  const char* fields[] = {"Handle", "Name"};
  const nxSize dims3[] = {2, 3, 4};
  ArrayPtr s(nxCreateStructArray(3, dims3, 2, fields));
  ASSERT_TRUE(s);
  EXPECT_EQ(nxGetNumberOfDimensions(s.get()), 3U);
  EXPECT_EQ(nxGetM(s.get()), 2U);
  EXPECT_EQ(nxGetN(s.get()), 12U);
  EXPECT_EQ(nxGetNumberOfElements(s.get()), 24U);
  EXPECT_EQ(nxGetDimensions(s.get())[2], 4U);

  nxSetField(s.get(), 23, "Name", nxCreateString("last"));
  nxSetField(s.get(), 23, "Name", nxCreateString("replaced"));  // the first value is destroyed
  nxSetField(s.get(), 0, "Missing", nxCreateDoubleScalar(1));   // not added, destroyed
  nxSetField(s.get(), 24, "Name", nxCreateDoubleScalar(1));     // out of range, destroyed
  EXPECT_EQ(nxArrayToStdString(nxGetField(s.get(), 23, "Name")), "replaced");
  EXPECT_EQ(nxGetField(s.get(), 22, "Name"), nullptr);
  EXPECT_EQ(nxGetField(s.get(), 23, "Handle"), nullptr);
  EXPECT_EQ(nxGetNumberOfFields(s.get()), 2);
  EXPECT_STREQ(nxGetFieldNameByNumber(s.get(), 1), "Name");
  EXPECT_EQ(nxGetFieldNumber(s.get(), "Missing"), -1);

  const nxSize one[] = {4};
  ArrayPtr column(nxCreateStructArray(1, one, 0, nullptr));
  EXPECT_EQ(nxGetM(column.get()), 4U);
  EXPECT_EQ(nxGetN(column.get()), 1U);
  const nxSize trailing[] = {2, 3, 1, 1};
  EXPECT_EQ(nxGetNumberOfDimensions(ArrayPtr(nxCreateStructArray(4, trailing, 0, nullptr)).get()), 2U);
  const char* twice[] = {"A", "A"};
  EXPECT_EQ(nxCreateStructArray(1, one, 2, twice), nullptr);
}

TEST(Arrays, CellsAndCopiesOwnWhatTheyHold) {
  ArrayPtr cells(nxCreateCellMatrix(2, 1));
  nxSetCell(cells.get(), 0, nxCreateString("a"));
  nxSetCell(cells.get(), 0, nxCreateString("b"));  // the first value is destroyed
  nxSetCell(cells.get(), 2, nxCreateString("c"));  // out of range, destroyed
  const char* fields[] = {"X"};
  const nxSize dims[] = {1};
  nxArray_tag* inner = nxCreateStructArray(1, dims, 1, fields);
  nxSetField(inner, 0, "X", nxCreateDoubleScalar(1));
  nxSetArrayScope(inner, 6);
  nxSetCell(cells.get(), 1, inner);

  ArrayPtr copy(nxDuplicateArray(cells.get()));
  nxGetPr(nxGetField(nxGetCell(copy.get(), 1), 0, "X"))[0] = 2;
  nxSetCell(copy.get(), 0, nullptr);
  EXPECT_EQ(nxGetScalar(nxGetField(nxGetCell(cells.get(), 1), 0, "X")), 1);
  EXPECT_EQ(nxArrayToStdString(nxGetCell(cells.get(), 0)), "b");
  EXPECT_EQ(nxGetCell(copy.get(), 0), nullptr);
  // Scope belongs to each array: the copy keeps it, the holder never had one.
  EXPECT_EQ(nxGetArrayScope(nxGetCell(copy.get(), 1)), 6);
  EXPECT_EQ(nxGetArrayScope(cells.get()), nxNO_SCOPE);
  EXPECT_EQ(nxGetCell(cells.get(), 5), nullptr);
}

TEST(Arrays, NullAnswersAsAnEmptyDoubleArray) {
  EXPECT_EQ(nxGetClassID(nullptr), nxDOUBLE_CLASS);
  EXPECT_TRUE(nxIsEmpty(nullptr));
  EXPECT_EQ(nxGetNumberOfDimensions(nullptr), 2U);
  EXPECT_EQ(nxGetDimensions(nullptr)[1], 0U);
  EXPECT_EQ(nxGetPr(nullptr), nullptr);
  EXPECT_EQ(nxGetField(nullptr, 0, "X"), nullptr);
  EXPECT_EQ(nxArrayToStdString(nullptr), "");
  nxSetCell(nullptr, 0, nxCreateDoubleScalar(1));  // destroyed, no crash
  nxDestroyArray(nullptr);
}

TEST(Arrays, AnElementThatIsNotThereIsRefused) {
  const auto refusal = [](const nxArray_tag* array, nxSize i) {
    try {
      nxGetElementAsDouble(array, i);
    } catch (const krsv::IException& e) {
      return e.diagnostic().id().identifier();
    }
    return std::string("answered");
  };
  ArrayPtr row(nxCreateDoubleMatrix(1, 2, nxREAL));
  nxGetPr(row.get())[1] = 7;
  ArrayPtr emptyCell(nxCreateCellMatrix(0, 0));
  EXPECT_EQ(nxGetElementAsDouble(row.get(), 1), 7);
  EXPECT_EQ(refusal(row.get(), 2), "nx:IndexOutOfRange");
  EXPECT_EQ(refusal(nullptr, 0), "nx:IndexOutOfRange");
  EXPECT_EQ(refusal(emptyCell.get(), 0), "nx:IndexOutOfRange");
  // The scalar of an empty array stays 0, as a host answers it.
  EXPECT_EQ(nxGetScalar(nullptr), 0);
}

TEST(Text, EscapingWritesALineBreakAsABlankAndLeavesTheRest) {
  EXPECT_EQ(krsv::ConvertUStringWithEscaping(u"a\nb/c\td", true, 2), "a b/c\td");
  EXPECT_EQ(krsv::ConvertUStringWithEscaping(u"a\nb", false, 4), "a\nb");
  EXPECT_EQ(krsvToStdString(u"a\nb"), "a\nb");
}

class Evaluator : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"twice", "fails", "half"})
      krhost::eval::unregisterFunction(name);
  }
};

TEST_F(Evaluator, CallsARegisteredFunctionByName) {
  krhost::eval::registerFunction("twice",
                                 [](int nlhs, nxArray_tag* plhs[], int nrhs, nxArray_tag* const prhs[]) {
                                   ASSERT_EQ(nlhs, 1);
                                   ASSERT_EQ(nrhs, 1);
                                   plhs[0] = nxCreateDoubleScalar(2 * nxGetScalar(prhs[0]));
                                 });
  ArrayPtr in(nxCreateDoubleScalar(21));
  nxArray_tag* prhs[] = {in.get()};
  nxArray_tag* out = nullptr;
  EXPECT_EQ(krsvFEVAL_NoThrow(1, &out, 1, prhs, "twice", true, nullptr), nullptr);
  EXPECT_EQ(nxGetScalar(ArrayPtr(out).get()), 42);
  EXPECT_EQ(nxGetScalar(in.get()), 21);

  ArrayPtr owned;
  EXPECT_EQ(krsvFEVAL_SmartPtr_NoThrow(1, &owned, 1, prhs, "twice", false), nullptr);
  EXPECT_EQ(nxGetScalar(owned.get()), 42);
}

TEST_F(Evaluator, FailuresComeBackAsDiagnosticsWithEveryOutputNull) {
  struct Case {
    const char* what;
    std::function<void()> body;  // run inside a function asked for two outputs
    std::string identifier;
  };
  const Case cases[] = {
      {"unknown function", nullptr, "krsv:UndefinedFunction"},
      {"host exception",
       [] {
         krsvThrowIExceptionFromDiagnostic(krsvCreateDiagnostic(krsv::BaseMsgID("test", "Refused"), ""),
                                           nullptr);
       },
       "test:Refused"},
      {"std exception", [] { throw std::runtime_error("no"); }, "krsv:StdException"},
      {"foreign exception", [] { throw 42; }, "krsv:UnknownException"},
      {"too few outputs", [] {}, "krsv:TooFewOutputs"},
  };
  for (const auto& c : cases) {
    const char* name = c.body ? "fails" : "unknown";
    if (c.body)
      krhost::eval::registerFunction("fails", [&c](int, nxArray_tag* plhs[], int, nxArray_tag* const*) {
        plhs[0] = nxCreateDoubleScalar(1);  // made before the failure: must be destroyed
        c.body();
      });
    ArrayPtr sentinel(nxCreateDoubleScalar(0));
    nxArray_tag* out[2] = {sentinel.get(), sentinel.get()};
    krsv::DiagnosticPtr d = krsvFEVAL_NoThrow(2, out, 0, nullptr, name, true, nullptr);
    ASSERT_TRUE(d) << c.what;
    EXPECT_EQ(d->id().identifier(), c.identifier) << c.what;
    EXPECT_EQ(out[0], nullptr) << c.what;
    EXPECT_EQ(out[1], nullptr) << c.what;

    ArrayPtr owned[2] = {ArrayPtr(nxCreateDoubleScalar(0)), ArrayPtr(nxCreateDoubleScalar(0))};
    d = krsvFEVAL_SmartPtr_NoThrow(2, owned, 0, nullptr, name, true);
    ASSERT_TRUE(d) << c.what;
    EXPECT_FALSE(owned[0] || owned[1]) << c.what;
  }
}

TEST_F(Evaluator, AFunctionMayUnregisterItselfWhileItRuns) {
  krhost::eval::registerFunction("half", [](int, nxArray_tag* plhs[], int, nxArray_tag* const prhs[]) {
    krhost::eval::unregisterFunction("half");
    plhs[0] = nxCreateDoubleScalar(nxGetScalar(prhs[0]) / 2);
  });
  ArrayPtr in(nxCreateDoubleScalar(8));
  nxArray_tag* prhs[] = {in.get()};
  ArrayPtr out;
  EXPECT_EQ(krsvFEVAL_SmartPtr_NoThrow(1, &out, 1, prhs, "half", true), nullptr);
  EXPECT_EQ(nxGetScalar(out.get()), 4);
  EXPECT_FALSE(krhost::eval::hasFunction("half"));
}

}  // namespace

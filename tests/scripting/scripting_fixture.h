// What the tests of the scripting classes share: a host with the package defined and the
// compiled-diagram events registered as a host registers them, calls made by name as a script
// makes them, and the check that a test leaves no object and no handler behind.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrays/nx.h"
#include "creator/handler.h"
#include "scripting/entry_points.h"
#include "testing/engine.h"
#include "testing/objects.h"
#include "testing/services.h"

namespace scripting_test {

namespace kt = krhost::testing;

class ScriptingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::resetHost();
    NMInitialize_kr_qor_creator();
    kt::addCompileRegistrar(&kr_qor_cpp_regfcn::RegisterKRQORCompBdEvents);
  }
  /// The arrays of a test are gone by now: so must be every object and registration.
  void TearDown() override {
    EXPECT_EQ(kt::liveObjectCount(), 0U) << "objects outlive the arrays that held them";
    EXPECT_EQ(kr_qor::handlerRegistryIfExists(), nullptr) << "a handler stays registered";
    kt::resetHost();
  }

  /// A new object of the class of that full name; a failure of the test when it is refused.
  static nx::ArrayPtr make(const std::string& className, const std::vector<kt::Arg>& args = {}) {
    kt::CallResult made = kt::constructObject(className, args);
    EXPECT_TRUE(made.ok()) << className << ": " << made.message();
    return made.ok() ? std::move(made.values[0]) : nullptr;
  }

  /// `object.method(args)` asking for one result; a failure of the test when it fails.
  static nx::ArrayPtr ask(const nxArray_tag* object, const std::string& method,
                          const std::vector<kt::Arg>& args = {}) {
    kt::CallResult result = kt::callMethod(object, method, args, 1);
    EXPECT_TRUE(result.ok()) << method << ": " << result.message();
    return result.ok() ? std::move(result.values[0]) : nullptr;
  }

  /// `object.method(args)` asking for no result; a failure of the test when it fails.
  static void run(const nxArray_tag* object, const std::string& method,
                  const std::vector<kt::Arg>& args = {}) {
    const kt::CallResult result = kt::callMethod(object, method, args, 0);
    EXPECT_TRUE(result.ok()) << method << ": " << result.message();
  }
};

/// The key of the diagnostic that stopped a call, empty when it succeeded.
inline std::string failureKey(const kt::CallResult& result) {
  return result.error ? result.error->id().key() : std::string{};
}

/// The "Name" field of the array form of a context or component; "<empty>" for an empty
/// array, which stands for none.
inline std::string nameIn(const nxArray_tag* array) {
  if (array == nullptr) return "<null>";
  if (nxIsEmpty(array)) return "<empty>";
  return nxArrayToStdString(nxGetField(array, 0, "Name"));
}

/// The sizes and class of an array, as "0x0 cell"; "none" for no array.
inline std::string shapeOf(const nxArray_tag* array) {
  if (array == nullptr) return "none";
  const char* kind = nxIsCell(array)     ? "cell"
                     : nxIsStruct(array) ? "struct"
                     : nxIsDouble(array) ? "double"
                                         : "other";
  return std::to_string(nxGetM(array)) + "x" + std::to_string(nxGetN(array)) + " " + kind;
}

}  // namespace scripting_test

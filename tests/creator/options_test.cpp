// The creation options and the scripting class "Context", used by name as a script would.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "arrays/nx.h"
#include "creator/options.h"
#include "objects/nhos.h"
#include "scripting/context_class.h"
#include "support/class_description.h"
#include "testing/objects.h"
#include "testing/services.h"

namespace {

namespace kt = krhost::testing;
using kr_qor::Context;

// Checks the creation options from two sides: the properties a script reads and writes, and the
// native Context behind the object. The fixture registers a package with that single class under
// this dotted name, which must happen before construct() is called. Tests then change one side and
// read the other, since native() reaches the same instance that the property calls work on.
// Logical options are stored inverted, with 0 for true, and the source API is stored as a number
// but shown as text.
constexpr const char* kContext = "Korvel.KRQOR.Context";

/// A package "KRQOR" that holds only the class "Context".
class ContextOnlyPackage : public kr_qor::support::Described<nhos::HOSPackageInfo> {
 public:
  // Has to agree with the middle part of kContext, or the class is not found under that name.
  const char* getName() const override { return "KRQOR"; }
  void defineMembers(nhos::HOSPackageDefinition& definition) override {
    kr_qor::registerContextClass(definition);
  }
};

class ContextClass : public ::testing::Test {
 protected:
  // The package is this test's own: it leaves no class behind for other tests.
  void SetUp() override {
    // Earlier class objects are dropped before the package is added, so each test starts with a
    // class registered by its own SetUp.
    kt::resetHost();
    kt::unloadClassObjects();
    krsvGetKorvelHOSPackage()->addPackage(new ContextOnlyPackage());
  }
  void TearDown() override {
    kt::resetHost();
    kt::unloadClassObjects();
  }

  // On failure this records the error and returns null, so callers assert on the result before
  // they pass it to native(), which dereferences what it finds.
  static nx::ArrayPtr construct() {
    kt::CallResult made = kt::constructObject(kContext);
    EXPECT_TRUE(made.ok()) << made.message();
    return made.ok() ? std::move(made.values[0]) : nullptr;
  }
  // Returns the live object and not a copy: a flag set through the reference shows up in the next
  // property read. The reference must not outlive the array.
  static Context& native(const nx::ArrayPtr& object) {
    return *kr_qor::support::nativeAt0<Context>(object.get(), kContext);
  }
  static bool readLogical(const nx::ArrayPtr& object, const std::string& name) {
    const kt::CallResult read = kt::getObjectProperty(object.get(), name);
    EXPECT_TRUE(read.ok()) << read.message();
    // The class of the value is checked separately because nxGetScalar would also turn a plain
    // number into a usable result.
    EXPECT_TRUE(nxIsLogical(read.value())) << name;
    return nxGetScalar(read.value()) != 0;
  }
  /// The text of "sourceApi"; nothing for no text (an empty 0-by-0 character array).
  static std::optional<std::string> readSourceApi(const nx::ArrayPtr& object) {
    const kt::CallResult read = kt::getObjectProperty(object.get(), "sourceApi");
    EXPECT_TRUE(read.ok()) << read.message();
    EXPECT_TRUE(nxIsChar(read.value()));
    if (nxGetM(read.value()) == 0) return std::nullopt;
    return nxArrayToStdString(read.value());
  }
  // The setter reports failure through its returned diagnostic, and null means the value was
  // accepted.
  static void write(const nx::ArrayPtr& object, const std::string& name, const kt::Arg& value) {
    const krsv::DiagnosticPtr error = kt::setObjectProperty(object.get(), name, value);
    EXPECT_EQ(error, nullptr) << name << ": " << (error ? error->message() : "");
  }
};

TEST_F(ContextClass, NewContextHasEveryOptionAtItsDefault) {
  const auto summary = kt::describeClass(kContext);
  ASSERT_TRUE(summary.has_value());
  // A value class, not a handle class: this is why duplicating the array in the last test gives an
  // independent object.
  EXPECT_FALSE(summary->isHandle);
  EXPECT_EQ(kt::listProperties(kContext),
            (std::vector<std::string>{"preserve", "usePostCompileVirtual", "sourceApi", "descendModelRef",
                                      "descendLibrarySub"}));
  const auto methods = kt::listMethods(kContext);
  // Asserted rather than expected, because the next lines index the first element.
  ASSERT_EQ(methods.size(), 1U);
  EXPECT_TRUE(methods[0].isConstructor);
  EXPECT_TRUE(methods[0].inputs.empty());
  EXPECT_EQ(methods[0].outputs.size(), 1U);

  const nx::ArrayPtr object = construct();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(native(object), Context());
  for (const char* name : {"preserve", "usePostCompileVirtual", "descendModelRef", "descendLibrarySub"})
    EXPECT_TRUE(readLogical(object, name)) << name;
  EXPECT_EQ(readSourceApi(object), "GraphicalSrc");
  EXPECT_TRUE(native(object).shouldDescendModelReferenceHierarchy());
  EXPECT_TRUE(native(object).shouldDescendLibrarySubsystem());
}

TEST_F(ContextClass, SourceApiMatchesWholeCaseSensitiveNames) {
  struct Case {
    kt::Arg text;
    std::uint32_t stored;
    const char* readBack;
  };
  // Text that matches no name exactly is not an error: wrong case, a shortened name, a trailing
  // space and empty text all store 0, the value of GraphicalSrc.
  const Case cases[] = {
      {"ActualSrc", 1, "ActualSrc"},
      {"GraphicalContextSrc", 2, "GraphicalContextSrc"},
      {"GraphicalSrc", 0, "GraphicalSrc"},
      {"actualSrc", 0, "GraphicalSrc"},
      {"Actual", 0, "GraphicalSrc"},
      {"ActualSrc ", 0, "GraphicalSrc"},
      {"", 0, "GraphicalSrc"},
      {nullptr, 0, "GraphicalSrc"},  // no text at all
  };
  const nx::ArrayPtr object = construct();
  ASSERT_NE(object, nullptr);
  // One object serves all cases, so each starts from a value other than the expected one. For
  // "Actual" the field is first set to 1 and must end at 0; a setter that ignored unknown text
  // would leave the 1 and fail.
  for (const Case& c : cases) {
    // Start from a value that the case must overwrite.
    native(object).setFlag(c.stored == 1 ? Context::GraphicalContextSrc : Context::ActualSrc);
    write(object, "sourceApi", c.text);
    EXPECT_EQ(native(object).getSourceApi(), c.stored) << c.readBack;
    EXPECT_EQ(readSourceApi(object), c.readBack);
  }
  // The named values are 0 to 2, so 3 is set through the native side. Reading it back gives no
  // text instead of falling back to "GraphicalSrc".
  native(object).setFlag(static_cast<Context::SourceApi>(3));
  EXPECT_EQ(readSourceApi(object), std::nullopt);
}

TEST_F(ContextClass, LogicalPropertiesStoreZeroForTrue) {
  struct Case {
    const char* name;
    // Brings the getters to the stored convention, 0 for true. The two shouldDescend getters
    // answer with a bool that is true when descending, so their entries invert it.
    std::uint32_t (*field)(const Context&);
  };
  const Case cases[] = {
      {"preserve", [](const Context& c) { return static_cast<std::uint32_t>(c.getPreserve()); }},
      {"usePostCompileVirtual",
       [](const Context& c) { return static_cast<std::uint32_t>(c.getPostCompileVirtual()); }},
      {"descendModelRef",
       [](const Context& c) { return c.shouldDescendModelReferenceHierarchy() ? 0U : 1U; }},
      {"descendLibrarySub", [](const Context& c) { return c.shouldDescendLibrarySubsystem() ? 0U : 1U; }},
  };
  const nx::ArrayPtr object = construct();
  ASSERT_NE(object, nullptr);
  for (const Case& c : cases) {
    // False comes first because the default is already true: the field must go from 0 to 1, and
    // the 2.0 written next must bring it back to 0.
    write(object, c.name, false);
    EXPECT_EQ(c.field(native(object)), 1U) << c.name;
    EXPECT_FALSE(readLogical(object, c.name)) << c.name;
    write(object, c.name, 2.0);  // any nonzero value is true
    EXPECT_EQ(c.field(native(object)), 0U) << c.name;
    EXPECT_TRUE(readLogical(object, c.name)) << c.name;
  }
  // Each property changed its own field only.
  write(object, "descendModelRef", false);
  // The loop left every logical option at true again, so the object equals a default Context
  // except for the one property just written.
  Context expected;
  expected.setDescendModelReferenceHierarchy(Context::DoNotDescendModelRef);
  EXPECT_EQ(native(object), expected);
}

TEST_F(ContextClass, ACopyCarriesEveryOptionThroughItsProperties) {
  const nx::ArrayPtr object = construct();
  ASSERT_NE(object, nullptr);
  Context& options = native(object);
  // Four options are moved off their defaults, so a copy that lost one of them would fail the
  // equality check below.
  options.setFlag(Context::DoNotPreserveComps);
  options.setFlag(Context::GraphicalContextSrc);
  options.setFlag(Context::SkipPostCompileVirtual);
  options.setDescendLibrarySubsystem(Context::DoNotDescendLibrarySub);

  // A value object is copied when its array is, property by property.
  const nx::ArrayPtr copy(nxDuplicateArray(object.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(&native(copy), &options);
  EXPECT_EQ(native(copy), options);
  // Writing to the copy must leave the source alone: the copy's preserve becomes true while the
  // original still holds DoNotPreserveComps.
  write(copy, "preserve", true);
  EXPECT_EQ(options.getPreserve(), Context::DoNotPreserveComps);
}

}  // namespace

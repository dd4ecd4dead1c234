// The three refactoring classes: their class descriptions and their static methods. None of
// the methods builds a QOR context: "ICMAnalysis" and "DSMEliminate" find one by name in the
// registry, "RefactorIOPorts" works on the graph of a block diagram. Everything a method makes
// lives for the call and goes before it returns, also when it throws; an exception passes out
// of the method untouched.
#include "scripting/refactoring_classes.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "creator/util.h"
#include "dsm/request.h"
#include "engine/diagram.h"
#include "ir/qor.h"
#include "refactor/icm_records.h"
#include "refactor/ioports_xform.h"
#include "refactor/mdl_xform_icm.h"
#include "services/feature.h"
#include "support/class_description.h"
#include "support/features.h"
#include "xform/m2m_utility.h"

namespace kr_qor {

namespace {

using support::MethodDescription;
using support::SignatureType;

/// A static method with its inputs in order and one output, "any".
class RefactoringMethod : public MethodDescription<> {
 public:
  RefactoringMethod(const char* name, nhos::HOSClassHandle cls, std::initializer_list<SignatureType> inputs)
      : MethodDescription(name, cls, support::makeSignature(inputs, {"any"})) {}
  bool isStatic() const override { return true; }
};

/// "ICMAnalysis"(context name, mode): the classes that the analysis finds in the named context.
class modelxform_ICMAnalysis : public RefactoringMethod {
 public:
  explicit modelxform_ICMAnalysis(nhos::HOSClassHandle cls)
      : RefactoringMethod("ICMAnalysis", cls, {"asciiString", "int32 scalar"}) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* results, int /*argCount*/,
              nhos::HOSSlot* args) override {
    // No context, or no class found in it, gives no array.
    qor::Ctx* ctx = qor::QorIxtDriver::getQorGlobalCtx()->findCtx(args[0].text);
    const ClassRecords records = runICMAnalysis(ctx, XFORM_PHASE_ANALYSIS, args[1].int32);
    results[0].array = matrix::to_numora(classesToStructArray(records));
    resultCount = 1;
  }
};

/// The arguments of "DSMEliminate", each read by its own reader, in argument order.
DSMElimArguments readDsmArguments(const nhos::HOSSlot* args) {
  DSMElimArguments read;
  read.groups = m2mUtility::getDSMByNameList(args[0].array, "argument 1 (the store handles)");
  read.contextName = args[1].text;
  read.modes = m2mUtility::getDSMByNameMode(args[2].array, "argument 3 (the modes)");
  read.elementNames = m2mUtility::getDSMElementsNames(args[3].array, "argument 4 (the element names)");
  read.pathPrefix = args[4].text;
  read.writeBusTypes = m2mUtility::getDSMWrite2BusTypeMap(args[5].array, "argument 6 (the write bus types)");
  // At any other value the argument is not looked at, whatever it holds.
  if (KRFEAT_GlobalDSMRwElim->getValue() == 1)
    read.globalGroups =
        m2mUtility::getDSMByNameList(args[6].array, "argument 7 (the global reads and writes)");
  return read;
}

/// "DSMEliminate"(store handles, context name, modes, element names, path prefix, write bus
/// types, global reads and writes): the command lines that eliminate the stores.
class modelxform_DSMEliminate : public RefactoringMethod {
 public:
  explicit modelxform_DSMEliminate(nhos::HOSClassHandle cls)
      : RefactoringMethod("DSMEliminate", cls,
                          {"cell", "asciiString", "cell", "cell", "asciiString", "cell", "cell"}) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* results, int /*argCount*/,
              nhos::HOSSlot* args) override {
    const ResultInfo result = eliminateDataStores(readDsmArguments(args));
    results[0].array = m2mUtility::result2nxarray(result);
    resultCount = 1;
  }
};

/// "RefactorIOPorts"(diagram handle): the command lines that carry the loose ports of the
/// diagram's subsystems up to its top level and delete dangling port blocks.
class modelxform_IOPorts : public RefactoringMethod {
 public:
  explicit modelxform_IOPorts(nhos::HOSClassHandle cls)
      : RefactoringMethod("RefactorIOPorts", cls, {"double scalar"}) {}

  void invoke(nhos::HOSClient* /*client*/, int& resultCount, nhos::HOSSlot* results, int /*argCount*/,
              nhos::HOSSlot* args) override {
    const double handle = args[0].number;
    const KRRootBD* diagram = util::convert_handle_to_bd(handle);
    if (diagram == nullptr)
      throw std::invalid_argument(
          fmt::format("RefactorIOPorts: the handle {} names no block diagram", handle));
    IOPortsXform xform(diagram->getRootGraph());
    xform.refactorIOPorts();
    results[0].array = m2mUtility::result2nxarray(xform.getXformXCommandResults());
    resultCount = 1;
  }
};

/// A class with one static method and no instances.
template <class Method>
class RefactoringClassInfo : public support::Described<nhos::HOSClassInfo> {
 public:
  void defineMembers(nhos::HOSClassDefinition& definition) override {
    definition.addMethod(new Method(definition.getClassHandle()));
  }
  void* createInstance() override { return nullptr; }
  void destroyInstance(void* /*native*/) override {}
  bool isHandleClass() const override { return true; }
};

class ModelXformInfo : public RefactoringClassInfo<modelxform_ICMAnalysis> {
 public:
  const char* getName() const override { return "ModelXform"; }
};

class ModelXformDSMInfo : public RefactoringClassInfo<modelxform_DSMEliminate> {
 public:
  const char* getName() const override { return "ModelXform_DSM"; }
};

class IOPortXformInfo : public RefactoringClassInfo<modelxform_IOPorts> {
 public:
  const char* getName() const override { return "ModelXform_IOPorts"; }
};

}  // namespace

void registerModelXformClass(nhos::HOSPackageDefinition& package) {
  support::registerClass<ModelXformInfo>(package);
}

void registerModelXformDSMClass(nhos::HOSPackageDefinition& package) {
  support::registerClass<ModelXformDSMInfo>(package);
}

void registerModelXformIOPortsClass(nhos::HOSPackageDefinition& package) {
  support::registerClass<IOPortXformInfo>(package);
}

}  // namespace kr_qor

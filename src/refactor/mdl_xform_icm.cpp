// The class-instance analysis: its run, the engine's answers through the evaluator, and the
// facts read from a component's block (library link, bus-typed mask value).
#include "refactor/mdl_xform_icm.h"

#include <initializer_list>
#include <vector>

#include "arrays/eval.h"
#include "arrays/nx.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "services/krsv.h"
#include "services/ustring.h"

namespace kr_qor {

namespace {

/// Calls an evaluator function with one result; any failure gives no array.
nx::ArrayPtr evaluate(const char* function, const std::vector<nx::ArrayPtr>& inputs) {
  // These are borrowed pointers; `inputs` keeps ownership and has to outlive the call.
  std::vector<nxArray_tag*> arguments;
  arguments.reserve(inputs.size());
  for (const nx::ArrayPtr& input : inputs)
    arguments.push_back(input.get());
  nx::ArrayPtr result[1];
  // The diagnostic is discarded, so callers learn of a failure only through a null array, which
  // they turn into empty text or an empty list.
  krsvDiscardDiagnostic(krsvFEVAL_SmartPtr_NoThrow(1, result, static_cast<int>(arguments.size()),
                                                   arguments.data(), function, false));
  return std::move(result[0]);
}

std::vector<nx::ArrayPtr> texts(std::initializer_list<const std::string*> values) {
  std::vector<nx::ArrayPtr> out;
  for (const std::string* value : values)
    out.emplace_back(nxCreateString(value->c_str()));
  return out;
}

// Null and non-text answers both become an empty string, so callers cannot tell a failed call from
// an empty answer.
std::string textOf(const nx::ArrayPtr& answer) {
  return answer != nullptr && nxIsChar(answer.get()) ? nxArrayToStdString(answer.get()) : std::string();
}

}  // namespace

ClassRecords runICMAnalysis(qor::Ctx* context, XFORM_PHASE phase, int mode) {
  // Modes beyond the three known ones would match half of each pattern; they find nothing.
  if (context == nullptr || mode < 0 || mode > 2) return {};
  MdlXform_ICM analysis(context, mode);
  // The traversal hooks fill the records that the four steps below consume, so the order is fixed:
  // classes must exist before leftover instances can join their objects, and element accesses are
  // sorted by class and object after that.
  analysis.networkTraversal(context->getTopNetwork(), phase, false);
  analysis.buildCandidateClasses();
  analysis.resolveCandidateObjects();
  analysis.analyzeElementAccesses();
  if (mode == 0) analysis.buildCandidatesFromAccesses();
  // The records are collected while `analysis` is alive, because it owns the candidate classes and
  // is destroyed on return.
  return collectClassRecords(analysis);
}

MdlXform_ICM::MdlXform_ICM(qor::Ctx* context, int mode) : ModelXform(context), mode_(mode) {}

MdlXform_ICM::~MdlXform_ICM() = default;

std::string MdlXform_ICM::isParamOfBusType(const std::string& value) {
  return textOf(evaluate("krEngineQor.isParamOfBusType", texts({&value})));
}

std::string MdlXform_ICM::getElementType(const std::string& busType, const std::string& elementPath) {
  return textOf(evaluate("krEngineQor.getElementType", texts({&busType, &elementPath})));
}

std::vector<double> MdlXform_ICM::getDSReadWriteHandles(double handle) {
  std::vector<nx::ArrayPtr> inputs;
  inputs.emplace_back(nxCreateDoubleScalar(handle));
  const nx::ArrayPtr answer = evaluate("krEngineQor.getDSReadWriteHandles", inputs);
  std::vector<double> handles;
  // A failed call and a non-numeric answer both give an empty list.
  if (answer == nullptr || !nxIsNumeric(answer.get())) return handles;
  // Every value counts, whether the engine lays the list out as a row or as a column.
  const nxSize count = nxGetNumberOfElements(answer.get());
  for (nxSize i = 0; i < count; ++i)
    handles.push_back(nxGetElementAsDouble(answer.get(), i));
  return handles;
}

std::string MdlXform_ICM::getLibraryLinkPath(const qor::Component* c) {
  const KRBlock* block =
      c == nullptr || c->getSource() <= 0.0 ? nullptr : KRBlock::Handle2Block(c->getSource(), false);
  if (block == nullptr || !KRRootBlockPlatformInfo::getGrBlockIsLinked(block)) return {};
  return cvt_ustring_string(KRRootBlockPlatformInfo::getLinkInfo(block, false), false);
}

std::string MdlXform_ICM::getMaskParamType(qor::Component* instance) {
  const KRMaskParam mask(instance);
  const auto& params = mask.strParams();
  // Exactly one text parameter holding exactly one value is required; with two, nothing would tell
  // which one names the object's type.
  if (params.size() != 1) return {};
  const std::vector<std::string>& values = params.begin()->second.second;
  if (values.size() != 1 || !isBusTypedParamValue(values.front())) return {};
  return values.front();
}

bool MdlXform_ICM::isBusTypedParamValue(const std::string& value) {
  if (value.empty()) return false;
  // Only a yes is remembered. A value that is no bus type goes to the evaluator again each time it
  // is asked about.
  if (busTypes_.count(value) != 0) return true;
  std::string busType = isParamOfBusType(value);
  if (busType.empty()) return false;
  busTypes_.emplace(value, std::move(busType));
  return true;
}

void MdlXform_ICM::registerClassInstance(const std::string& maskValue, qor::Component* instance,
                                         std::map<std::string, InsertionSet<qor::Component*>>& byMaskValue) {
  // `operator[]` makes the set on first use, and inserting the same instance twice leaves one
  // entry in its first position.
  byMaskValue[maskValue].insert(instance);
}

void MdlXform_ICM::addCandidateUnderKey(const std::string& maskValue, const ObjectPtr& object,
                                        std::map<std::string, ObjectRefs>& byMaskValue) {
  // The shared pointer is stored as a weak one, so this map does not keep the object alive. The
  // key is its plain address, which makes a repeated add of a listed object change nothing.
  byMaskValue[maskValue].emplace(object.get(), object);
}

}  // namespace kr_qor

// The blocks of model generation: copies of the blocks that components and network ports
// stand for, library blocks for subsystems and generated ports, the parameters copied to
// subsystems, and the names of the blocks made.
#include <array>
#include <memory>

#include "arrays/nx.h"
#include "creator/util.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "modelgen/model_generator.h"
#include "support/path_form.h"
#include "xform/m2m_utility.h"
#include "xform/m2m_utility_eval.h"

namespace kr_qor {

namespace {

// Adds blocks to the generated model through the host's "add_block" and reads back the name each
// one really got, because a unique name may differ from the one asked for. That name is filed in
// blockNames_ under the owning component, and later paths are built from it. A subsystem is added
// first, then moved to its source's position, then filled with the port blocks of its reference
// network. Refused blocks yield a handle that is not positive, are counted in outcome_ and get no
// name entry.
constexpr std::array<const char*, 24> kMaskParams = {
    "MaskType",
    "MaskDescription",
    "MaskHelp",
    "MaskVariables",
    "MaskSelfModifiable",
    "MaskDisplay",
    "MaskIconFrame",
    "MaskIconOpaque",
    "MaskIconRotate",
    "MaskPortRotate",
    "MaskIconUnits",
    "MaskRunInitForIconRedraw",
    "Mask",
    "MaskEnables",
    "MaskPrompts",
    "MaskStyles",
    "MaskTunableValues",
    "MaskValues",
    "MaskToolTipsDisplay",
    "MaskVisibilities",
    "MaskVarAliases",
    "MaskTabNames",
    "MaskCallbacks",
    "MaskInitialization",
};

// Copied in this order for masked and unmasked subsystems alike. The stated size must match the
// list: an extra name does not compile, while a missing one leaves a null pointer at the end that
// copyParam would receive as a name.
constexpr std::array<const char*, 24> kSubsystemParams = {
    "ShowPortLabels",
    "BlockChoice",
    "Permissions",
    "ErrorFcn",
    "PermitHierarchicalResolution",
    "TreatAsAtomicUnit",
    "MinAlgLoopOccurrences",
    "PropExecContextOutsideSubsystem",
    "SystemSampleTime",
    "NVTSystemCode",
    "NVTFcnNameOpts",
    "NVTFcnName",
    "NVTFileNameOpts",
    "NVTFileName",
    "FunctionInterfaceSpec",
    "FunctionWithSeparateData",
    "NVTMemSecFuncInitTerm",
    "NVTMemSecFuncExecute",
    "NVTMemSecDataConstants",
    "NVTMemSecDataInternal",
    "NVTMemSecDataParameters",
    "LabelModeActiveChoice",
    "GeneratePreprocessorConditionals",
    "TreatAsGroupedWhenPropagatingVariantConditions",
};

/// Output ports of this prefix stand for the creator's Goto/From pairs; they get a new Outport.
constexpr std::string_view kInsertedGoto = "CreatorInsertedGoto";

/// "add_block" of `source` (a handle or a path) at `path`, with a unique name; -1.0 when the
/// host refuses it.
double addBlock(nxArray_tag* source, const std::string& path) {
  const Evaluation added = evaluate("add_block", 1,
                                    ownedInputs(source, nxCreateString(path.c_str()),
                                                nxCreateString("MakeNameUnique"), nxCreateString("on")));
  const nxArray_tag* handle = added.output.get();
  // Element 0 can only be read from a numeric, non-empty result, so any other outcome is reported
  // as -1.0, just like a failed call.
  if (added.failed || handle == nullptr || !nxIsNumeric(handle) || nxGetNumberOfElements(handle) == 0)
    return -1.0;
  return nxGetElementAsDouble(handle, 0);
}

}  // namespace

// Each control character becomes one space, so the length stays the same: "Gain\nA" becomes "Gain
// A", and "\r\n" becomes two spaces.
std::string ModelGenerator::sanitizeBlockName(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r') c = ' ';
  return text;
}

double ModelGenerator::addBlockByHandle(const std::string& path, double source) {
  const double handle = addBlock(nxCreateDoubleScalar(source), path);
  // Real handles are positive, so the -1.0 of a refusal is counted here and still returned for the
  // caller to test.
  if (handle <= 0.0) ++outcome_.refusedBlocks;
  return handle;
}

double ModelGenerator::addBlockByPath(const std::string& source, const std::string& path) {
  const double handle = addBlock(nxCreateString(source.c_str()), path);
  if (handle <= 0.0) ++outcome_.refusedBlocks;
  return handle;
}

double ModelGenerator::addLibraryBlockForComponent(qor::Component* c, const std::string& libraryPath,
                                                   const std::string& path) {
  const double handle = addBlockByPath(libraryPath, path);
  // The component receives the handle even when the block was refused, so it then holds -1.0;
  // recordBlock ignores such a handle.
  c->setGMHandle(handle);
  recordBlock(c, handle);
  return handle;
}

// Asks the host for the name instead of trusting the requested path: if "Gain" is taken, the block
// may be called "Gain1". A later call for the same owner overwrites the entry.
void ModelGenerator::recordBlock(const qor::Component* owner, double handle) {
  if (handle <= 0.0) return;
  const nx::ArrayPtr name(m2mUtility::getParams(handle, "Name"));
  if (name != nullptr && nxIsChar(name.get())) blockNames_[owner] = pathForm(nxArrayToStdString(name.get()));
}

// The result refers either to the map entry or to the caller's `fallback`, so `fallback` must
// outlive its use.
const std::string& ModelGenerator::blockName(const qor::Component* owner, const std::string& fallback) const {
  const auto made = blockNames_.find(owner);
  return made == blockNames_.end() ? fallback : made->second;
}

// A network port's block is filed under the port's owner but bears the port's name, hence the
// different fallback when nothing was recorded.
const std::string& ModelGenerator::endName(const qor::Port* port) const {
  const qor::Component* owner = port->getOwner();
  return blockName(owner, port->isNetworkPort() ? port->getName() : owner->getName());
}

std::string ModelGenerator::addSubsystemBlock(const std::string& system, const std::string& path,
                                              qor::NetworkInstComp* instance) {
  addLibraryBlockForComponent(instance, "built-in/Subsystem", path);
  const auto made = blockNames_.find(instance);
  // Without a recorded name there is no path to draw into, so the empty string tells the caller
  // that the subsystem has no content.
  if (made == blockNames_.end()) return {};
  std::string actual = system + "/" + made->second;
  if (const nx::ArrayPtr position{m2mUtility::getParams(instance->getSource(), "Position")})
    m2mUtility::setParam(actual, "Position", position.get());
  if (qor::Network* reference = instance->getReferenceNetwork()) drawNetworkPorts(actual, reference);
  return actual;
}

void ModelGenerator::drawNetworkPorts(const std::string& system, qor::Network* network) {
  drawInports(system, network);
  drawOutports(system, network);
}

// The root network's port blocks sit directly under the context's name; those of other networks
// sit under the full path of their system block.
std::string ModelGenerator::originalPortBlockPath(const qor::Network* network, const qor::Port* port) const {
  if (network->isModelgenRootNetwork()) return ctx_->getName() + "/" + port->getName();
  // A network whose system block is gone has no port blocks to copy; the empty path is refused.
  const KRBlock* system = KRBlock::Handle2Block(network->getSource(), false);
  return system == nullptr ? std::string() : util::block_fullpath_name(system) + "/" + port->getName();
}

void ModelGenerator::drawInports(const std::string& system, qor::Network* network) {
  // Both the waiting list and the box belong to one system, so they are reset before each network.
  pendingInports_.clear();
  inportBoxValid_ = false;
  for (qor::Port* port : network->getInPorts(qor::PortKind::Data)) {
    const std::string path = system + "/" + port->getName();
    // Ports without an original block get a library Inport and wait, since their place depends on
    // the box around the copied ones.
    if (port->getNvtcgDraw() || port->getSynthetic()) {
      recordBlock(port->getOwner(), addBlockByPath("built-in/Inport", path));
      pendingInports_.push_back(port);
    } else {
      const double handle = addBlockByPath(originalPortBlockPath(network, port), path);
      recordBlock(port->getOwner(), handle);
      // Uses the recorded name, because the copy may have been renamed, and skips refused copies,
      // which have no position to add.
      if (handle > 0.0) extendInportBox(system + "/" + endName(port));
    }
  }
  // Must follow the loop: only then does the box cover every copied Inport.
  placePendingInports(system);
}

void ModelGenerator::drawOutports(const std::string& system, qor::Network* network) {
  for (qor::Port* port : network->getOutPorts(qor::PortKind::Data)) {
    const std::string path = system + "/" + port->getName();
    // The prefix test compares only the first characters, so "CreatorInsertedGoto3" gets a new
    // Outport, while a name shorter than the prefix never matches and can be copied.
    const bool copied = !port->getNvtcgDraw() && !port->getSynthetic() &&
                        port->getName().compare(0, kInsertedGoto.size(), kInsertedGoto) != 0;
    if (copied) {
      recordBlock(port->getOwner(), addBlockByPath(originalPortBlockPath(network, port), path));
      continue;
    }
    recordBlock(port->getOwner(), addBlockByPath("built-in/Outport", path));
    // Only newly made Outports are reported to their signal; an unconnected port has none.
    if (qor::Signal* signal = port->getSignal()) signal->notifyGeneratedOutport();
  }
}

void ModelGenerator::copyGeneratedSubsystemParams(const std::string& path,
                                                  const qor::NetworkInstComp* instance) {
  const double source = instance->getSource();
  const nx::ArrayPtr mask(m2mUtility::getParams(source, "Mask"));
  // A mask hides a subsystem's dialog from its user, not from the engine: atomicity, sample
  // time and code settings hold beneath it, so they come across in both cases.
  copySubsystemParams(path, source);
  // A "Mask" value that is missing or not text counts as no mask.
  if (mask != nullptr && nxIsChar(mask.get()) && nxArrayToStdString(mask.get()) == "on")
    copyMaskParams(path, source);
}

void ModelGenerator::copyMaskParams(const std::string& path, double source) {
  for (const char* name : kMaskParams)
    copyParam(source, path, name);
}

void ModelGenerator::copySubsystemParams(const std::string& path, double source) {
  for (const char* name : kSubsystemParams)
    copyParam(source, path, name);
}

void ModelGenerator::copyParam(double source, const std::string& path, const char* name) {
  // A parameter the source does not yield is skipped, so the new block keeps its own value for it.
  if (const nx::ArrayPtr value{m2mUtility::getParams(source, name)})
    m2mUtility::setParam(path, name, value.get());
}

}  // namespace kr_qor

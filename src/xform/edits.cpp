// Edit operations of the refactorings and the "m2mObj." lines of the command-text form. Every
// operand goes through `quoted`, so a name or value from the model never ends an operand.
#include "ir/qor.h"
#include "support/quote.h"
#include "xform/model_xform.h"

namespace kr_qor {

namespace {

/// The block component's type text, or empty text for another kind of component.
std::string blockTypeText(const qor::Component* c) {
  const auto* block = dynamic_cast<const qor::BlockComp*>(c);
  return block == nullptr ? std::string() : block->getBlockType();
}

/// The quoted path of the block that the component `c` stands for.
std::string quotedPath(ModelXform& xform, qor::Component* c) {
  return quoted(xform.getCompPath(c) + "/" + c->getName());
}

/// The quoted path of `p`: its owner's system path and its name, which for a network port is
/// the name of its port block.
std::string quotedPath(ModelXform& xform, const qor::Port* p) {
  return quoted(xform.getCompPath(p->getOwner()) + "/" + p->getName());
}

}  // namespace

void ModelXform::createRemoveBlockNumoraCmd(qor::Component* c) {
  addLine("m2mObj.deleteBlock(" + quotedPath(*this, c) + ");");
}

void ModelXform::createRemoveBlockNumoraCmd(qor::Port* p) {
  addLine("m2mObj.deleteBlock(" + quotedPath(*this, p) + ");");
}

void ModelXform::createInsertBlockNumoraCmd(qor::Component* c, bool, int) {
  addLine("m2mObj.addBlock(" + quoted(blockTypeText(c)) + "," + quotedPath(*this, c) + ");");
}

void ModelXform::createInsertPortNumoraCmd(qor::Port* p, const std::string& libPath) {
  addLine("m2mObj.addBlock(" + quoted(libPath) + ", " + quotedPath(*this, p) + ");");
}

void ModelXform::createSetParamNumoraCmd(qor::Component* c, const std::string& name,
                                         const std::string& value) {
  addLine("m2mObj.setParam(" + quotedPath(*this, c) + ", " + quoted(name) + ", " + quoted(value) + ");");
}

void ModelXform::createTraceabilityCmd(qor::Component* a, qor::Component* b) {
  addLine("m2mObj.addTraceability(" + quotedPath(*this, a) + ", " + quotedPath(*this, b) + ");");
}

void ModelXform::createPosRefNumoraCmd(qor::Component* c, const std::string& refPath,
                                       const std::string& position) {
  addLine("m2mObj.setPosRefTo(" + quotedPath(*this, c) + ", " + quoted(refPath) + ", " + quoted(position) +
          ");");
}

void ModelXform::createPosRefNumoraCmd(qor::Component* a, qor::Component* b, const std::string& position) {
  addLine("m2mObj.setPosRefTo(" + quotedPath(*this, a) + ", " + quotedPath(*this, b) + ", " +
          quoted(position) + ");");
}

void ModelXform::createPosRefNumoraCmd(qor::Port* a, qor::Port* b, const std::string& position) {
  addLine("m2mObj.setPosRefTo(" + quotedPath(*this, a) + "," + quotedPath(*this, b) + "," + quoted(position) +
          ");");
}

void ModelXform::createRewiringNumoraCmd(qor::Port* src, qor::Port* dst, bool add) {
  // A network port is its port block's only port; a component port is named by its index.
  auto end = [](const qor::Port* p) {
    return p->isNetworkPort()
               ? quoted(p->getName()) + ", '0'"
               : quoted(p->getOwner()->getName()) + ", " + quoted(std::to_string(p->getIndex()));
  };
  addLine(std::string("m2mObj.") + (add ? "addLine(" : "deleteLine(") + quoted(getCompPath(src->getOwner())) +
          ", " + end(src) + ", " + end(dst) + ");");
}

qor::Component* ModelXform::insertBlkComp(qor::Network* ntw, std::string& name, const std::string& libPath,
                                          int nIn, int nOut, bool hasPriority, int priority) {
  // The caller runs the lines against the diagram, where a taken name would address an
  // existing block; the engine makes clashing names free itself.
  if (!isEngineForm()) name = freeName(ntw, name);
  qor::Component* c = ntw->newComp(qor::BlockComp::Factory(1, 1, nIn, nOut, libPath), std::string());
  c->setName(name);
  c->setSource(-1.0);
  if (isEngineForm()) {
    createInsertBlockEngineCmd(c, libPath, hasPriority, priority);
  } else {
    createInsertBlockNumoraCmd(c, hasPriority, priority);
    if (hasPriority) createSetParamNumoraCmd(c, "Priority", std::to_string(priority));
  }
  return c;
}

void ModelXform::removeBlkComp(qor::Component* c) {
  if (isEngineForm())
    createRemoveBlockCmd(c);
  else
    createRemoveBlockNumoraCmd(c);
}

void ModelXform::setStrParam(qor::Component* c, InternalBlockTypeEnum type, int index,
                             const std::string& value) {
  if (isEngineForm())
    createSetStrParamCmd(c, index, value);
  else
    createSetParamNumoraCmd(c, getParamNameByIndex(type, index), value);
}

void ModelXform::setEnumParam(qor::Component* c, InternalBlockTypeEnum type, int index, int value) {
  if (isEngineForm())
    createSetEnumParamCmd(c, index, value);
  else
    createSetParamNumoraCmd(c, getParamNameByIndex(type, index), std::to_string(value));
}

void ModelXform::setStrParam(qor::Component* c, const std::string& name, const std::string& value) {
  if (!isEngineForm()) createSetParamNumoraCmd(c, name, value);
}

void ModelXform::setEnumParam(qor::Component* c, const std::string& name, int value) {
  if (!isEngineForm()) createSetParamNumoraCmd(c, name, std::to_string(value));
}

}  // namespace kr_qor

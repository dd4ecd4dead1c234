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

}  // namespace

void ModelXform::createRemoveBlockNumoraCmd(qor::Component* c) {
  addLine("m2mObj.deleteBlock(" + quoted(getCompPath(c) + "/" + c->getName()) + ");");
}

void ModelXform::createRemoveBlockNumoraCmd(qor::Port* p) {
  addLine("m2mObj.deleteBlock(" + quoted(getCompPath(p->getOwner()) + "/" + p->getName()) + ");");
}

void ModelXform::createInsertBlockNumoraCmd(qor::Component* c, bool, int) {
  addLine("m2mObj.addBlock(" + quoted(blockTypeText(c)) + "," + quoted(getCompPath(c) + "/" + c->getName()) +
          ");");
}

void ModelXform::createInsertPortNumoraCmd(qor::Port* p, const std::string& libPath) {
  addLine("m2mObj.addBlock(" + quoted(libPath) + ", " +
          quoted(getCompPath(p->getOwner()) + "/" + p->getName()) + ");");
}

void ModelXform::createSetParamNumoraCmd(qor::Component* c, const std::string& name,
                                         const std::string& value) {
  addLine("m2mObj.setParam(" + quoted(getCompPath(c) + "/" + c->getName()) + ", " + quoted(name) + ", " +
          quoted(value) + ");");
}

void ModelXform::createTraceabilityCmd(qor::Component* a, qor::Component* b) {
  addLine("m2mObj.addTraceability(" + quoted(getCompPath(a) + "/" + a->getName()) + ", " +
          quoted(getCompPath(b) + "/" + b->getName()) + ");");
}

void ModelXform::createPosRefNumoraCmd(qor::Component* c, const std::string& refPath,
                                       const std::string& position) {
  addLine("m2mObj.setPosRefTo(" + quoted(getCompPath(c) + "/" + c->getName()) + ", " + quoted(refPath) +
          ", " + quoted(position) + ");");
}

void ModelXform::createPosRefNumoraCmd(qor::Component* a, qor::Component* b, const std::string& position) {
  addLine("m2mObj.setPosRefTo(" + quoted(getCompPath(a) + "/" + a->getName()) + ", " +
          quoted(getCompPath(b) + "/" + b->getName()) + ", " + quoted(position) + ");");
}

void ModelXform::createPosRefNumoraCmd(qor::Port* a, qor::Port* b, const std::string& position) {
  addLine("m2mObj.setPosRefTo(" + quoted(getCompPath(a->getOwner()) + "/" + a->getName()) + "," +
          quoted(getCompPath(b->getOwner()) + "/" + b->getName()) + "," + quoted(position) + ");");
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

// Lines in model generation: one "add_line" for each driver and receiver pair of a network's
// signals whose two ends have blocks.
#include <memory>
#include <string>

#include "arrays/nx.h"
#include "engine/block.h"
#include "engine/block_type.h"
#include "ir/qor.h"
#include "modelgen/model_generator.h"
#include "xform/m2m_utility_eval.h"

namespace kr_qor {

namespace {

/// A line end's port number: 1 for a network port (its port block has one port), else the
/// port's place on its owner counted from 1.
int endNumber(const qor::Port* port) {
  return port->isNetworkPort() ? 1 : port->getIndex() + 1;
}

}  // namespace

bool ModelGenerator::isPortBlockWithSource(const qor::Component* c) {
  if (c->isAnnotation() || c->getSource() <= 0.0) return false;
  const KRBlock* block = KRBlock::Handle2Block(c->getSource(), false);
  return block != nullptr && (block->getBlockType() == KRBLK_From || block->getBlockType() == KRBLK_Goto);
}

bool ModelGenerator::isDrawnComponent(const qor::Component* c) {
  return c->getShouldDraw() || c->getNvtcgDraw() || isPortBlockWithSource(c);
}

void ModelGenerator::drawLines(const std::string& system, qor::Network* network) {
  for (qor::Signal* signal = network->getFirstSignal(); signal != network->getHeaderSignal();
       signal = signal->getNextSignal()) {
    const qor::Port* driver = signal->getDriver();
    if (driver == nullptr || !isDrawnComponent(driver->getOwner())) continue;
    const std::string& source = endName(driver);
    for (const qor::Port* receiver = signal->getFirstReceiver(); receiver != nullptr;
         receiver = receiver->getNextPort()) {
      if (!isDrawnComponent(receiver->getOwner())) continue;
      addLine(system, source, endNumber(driver), endName(receiver), endNumber(receiver));
    }
  }
}

void ModelGenerator::addLine(const std::string& system, const std::string& source, int sourceNumber,
                             const std::string& destination, int destinationNumber) {
  const std::string from = sanitizeBlockName(source) + "/" + std::to_string(sourceNumber);
  const std::string to = sanitizeBlockName(destination) + "/" + std::to_string(destinationNumber);
  // A refused line is not reported.
  evaluate("add_line", 0,
           ownedInputs(nxCreateString(system.c_str()), nxCreateString(from.c_str()),
                       nxCreateString(to.c_str()), nxCreateString("autorouting"), nxCreateString("on")));
}

}  // namespace kr_qor

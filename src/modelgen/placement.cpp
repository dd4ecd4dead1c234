// Placement in model generation: the generated Inport blocks stacked below the copied ones,
// and the blocks that need a position set beside the blocks that drive them, in a
// breadth-first walk from the network's inputs.
#include <algorithm>
#include <array>
#include <ostream>

#include "arrays/nx.h"
#include "engine/block.h"
#include "ir/qor.h"
#include "modelgen/model_generator.h"
#include "xform/m2m_utility.h"

namespace kr_qor {

namespace {

enum Edge { Left = 0, Top = 1, Right = 2, Bottom = 3 };

/// The size estimate of a placed block: so wide for each byte of its port names, so high for
/// each port on its busier side.
constexpr double kWidthPerLetter = 5;
constexpr double kHeightPerPort = 22;

bool shareAName(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Both are sorted: one merge pass finds a common name.
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      return true;
    }
  }
  return false;
}

std::size_t longestName(const std::vector<qor::Port*>& ports) {
  std::size_t longest = 0;
  for (const qor::Port* port : ports)
    longest = std::max(longest, port->getName().size());
  return longest;
}

/// A network instance whose block the engine synthesized stands where no user put it.
bool isSynthesizedInstance(const qor::Component* c) {
  if (!c->isNetworkInstance() || c->getSource() <= 0.0) return false;
  const KRBlock* block = KRBlock::Handle2Block(c->getSource(), false);
  return block != nullptr && block->isSynthesized();
}

}  // namespace

bool ModelGenerator::readPosition(const std::string& path, std::array<double, 4>& position) {
  const nx::ArrayPtr value(m2mUtility::getParams(path, "Position"));
  if (value == nullptr || !nxIsNumeric(value.get()) || nxGetNumberOfElements(value.get()) < 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    position[i] = nxGetElementAsDouble(value.get(), i);
  return true;
}

bool ModelGenerator::readReportedPosition(const std::string& path, std::array<double, 4>& position) {
  if (readPosition(path, position)) return true;
  out_ << "no Position info:  " << path << '\n';
  return false;
}

void ModelGenerator::setPosition(const std::string& path, const std::array<double, 4>& position) {
  m2mUtility::setParam(path, "Position", position.data(), 4);
}

void ModelGenerator::extendInportBox(const std::string& path) {
  std::array<double, 4> p{};
  if (!readPosition(path, p)) return;
  if (!inportBoxValid_) {
    inportBox_ = p;
    blockWidth_ = p[Right] - p[Left];
    blockHeight_ = p[Bottom] - p[Top];
    inportBoxValid_ = true;
    return;
  }
  inportBox_[Left] = std::min(inportBox_[Left], p[Left]);
  inportBox_[Top] = std::min(inportBox_[Top], p[Top]);
  inportBox_[Right] = std::max(inportBox_[Right], p[Right]);
  inportBox_[Bottom] = std::max(inportBox_[Bottom], p[Bottom]);
}

std::vector<std::string> ModelGenerator::receiverNames(const qor::Port* port) const {
  std::vector<std::string> names;
  if (const qor::Signal* signal = port->getSignal())
    for (const qor::Port* receiver = signal->getFirstReceiver(); receiver != nullptr;
         receiver = receiver->getNextPort())
      names.push_back(endName(receiver));
  return names;
}

void ModelGenerator::placePendingInports(const std::string& system) {
  std::vector<std::string> previous;
  for (const qor::Port* port : pendingInports_) {
    const std::string path = system + "/" + endName(port);
    std::vector<std::string> names = receiverNames(port);
    std::sort(names.begin(), names.end());
    if (inportBoxValid_) {
      // Inports that feed blocks of the same name stay close; others keep a wider gap.
      stackInport(path, shareAName(previous, names) ? verticalGap_ : 2 * verticalGap_);
    } else if (!startInportStack(path)) {
      continue;
    }
    previous = std::move(names);
  }
}

void ModelGenerator::stackInport(const std::string& path, double gap) {
  const std::array<double, 4> position = {inportBox_[Left], inportBox_[Bottom] + gap,
                                          inportBox_[Left] + blockWidth_,
                                          inportBox_[Bottom] + gap + blockHeight_};
  inportBox_[Top] = position[Top];
  inportBox_[Right] = std::max(inportBox_[Right], position[Right]);
  inportBox_[Bottom] = position[Bottom];
  setPosition(path, position);
}

bool ModelGenerator::startInportStack(const std::string& path) {
  // The first one stays where the host put it and starts the stack.
  std::array<double, 4> own{};
  if (!readPosition(path, own)) return false;
  inportBox_ = {own[Left], own[Top], own[Left] + blockWidth_, own[Top] + blockHeight_};
  inportBoxValid_ = true;
  setPosition(path, inportBox_);
  return true;
}

void ModelGenerator::layoutNetwork(const std::string& system, qor::Network* network) {
  workQueue_.clear();
  visited_.clear();
  placeReceivers(network->getInPorts(qor::PortKind::Data), system);
  while (!workQueue_.empty()) {
    qor::Component* c = workQueue_.front();
    workQueue_.pop_front();
    placeReceivers(c->getOutPorts(qor::PortKind::Data), system);
  }
}

void ModelGenerator::placeReceivers(const std::vector<qor::Port*>& ports, const std::string& system) {
  for (const qor::Port* port : ports) {
    std::array<double, 4> source{};
    if (!readReportedPosition(system + "/" + endName(port), source)) continue;
    const qor::Signal* signal = port->getSignal();
    if (signal == nullptr) continue;
    for (qor::Port* receiver = signal->getFirstReceiver(); receiver != nullptr;
         receiver = receiver->getNextPort()) {
      if (receiver->isNetworkPort() && receiver->getSynthetic()) {
        // A generated Outport: right of its source, centred on it.
        const double middle = (source[Top] + source[Bottom]) / 2;
        setPosition(system + "/" + endName(receiver),
                    {source[Right] + horizontalGap_, middle - blockHeight_ / 2,
                     source[Right] + horizontalGap_ + blockWidth_, middle + blockHeight_ / 2});
        continue;
      }
      qor::Component* c = receiver->getOwner();
      if (!visited_.insert(c).second) continue;
      workQueue_.push_back(c);
      if (c->getNvtcgDraw() || isSynthesizedInstance(c)) placeComponent(system, c, source);
    }
  }
}

void ModelGenerator::placeComponent(const std::string& system, qor::Component* c,
                                    const std::array<double, 4>& source) {
  const std::string path = system + "/" + blockName(c, c->getName());
  std::array<double, 4> own{};
  if (!readReportedPosition(path, own)) return;
  auto [width, height] = estimateBlockSize(c);
  // Unnamed ports or no ports give no size; the block then keeps its own rather than vanish.
  if (width <= 0) width = own[Right] - own[Left];
  if (height <= 0) height = own[Bottom] - own[Top];
  const double left = source[Right] + horizontalGap_;
  setPosition(path, {left, source[Top], left + width, source[Top] + height});
}

std::pair<double, double> ModelGenerator::estimateBlockSize(const qor::Component* c) {
  const std::vector<qor::Port*> inputs = c->getInPorts();
  const std::vector<qor::Port*> outputs = c->getOutPorts();
  const std::size_t ports = std::max(inputs.size(), outputs.size());
  const std::size_t letters = longestName(inputs) + (outputs.empty() ? 0 : longestName(outputs));
  return {kWidthPerLetter * static_cast<double>(letters), kHeightPerPort * static_cast<double>(ports)};
}

}  // namespace kr_qor

// Carrying loose subsystem ports up through the hierarchy, and deleting dangling port blocks.

#include "refactor/ioports_xform.h"

#include <cctype>
#include <climits>
#include <optional>
#include <stdexcept>

#include "arrays/nx.h"
#include "engine/block.h"
#include "engine/graph.h"
#include "engine/graphical.h"
#include "services/ustring.h"
#include "support/path_form.h"
#include "xform/m2m_utility.h"
#include "xform/numora_cmd_utility.h"

namespace kr_qor {
namespace {

// Finds subsystem port blocks left unconnected outside and records, in `result_`, the command
// lines that carry them upward. `refactorIOPorts` resets the object, walks the whole hierarchy,
// filters the candidates, carries the remaining ones level by level, and records deletions last.
// The walk must be finished before anything is carried, because the numbers given to new port
// blocks come from the per-graph counts it fills. Port numbers, graph paths and taken names are
// cached by block or graph for the length of one run.
bool isPortBlock(const KRBlock* block) {
  const auto type = block->getBlockType();
  return type == KRBLK_Inport || type == KRBLK_Outport;
}

std::string fullPath(const KRBlock* block) {
  return krsvToStdString(block->getFullPath(false));
}

/// A port number as a signed decimal: leading blanks and a sign allowed, what follows the
/// digits ignored. Empty when the text does not start with a number or it does not fit.
std::optional<long long> leadingNumber(const std::string& text) {
  // For example, "  +12abc" gives 12 and "-3" gives -3, while "+-3" gives nothing, since only one
  // sign is consumed before a digit is required.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Testing after every digit also keeps the arithmetic in range: `value` is at most INT_MAX
    // before the next multiplication by ten, which a `long long` holds however many digits follow.
    if (value > INT_MAX) return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

IOPortsXform::IOPortsXform(const krGraph* graph) : top_(graph) {}

void IOPortsXform::refactorIOPorts() {
  // A second call starts afresh, so that it neither counts the graphs' ports twice nor repeats
  // the lines of the first.
  *this = IOPortsXform(top_);
  identifyCandidateIOPorts();
  // A subsystem whose ports were all filtered out still stands here with an empty list;
  // `addIOPorts` then climbs the levels without writing a line. The list is copied because
  // `addIOPorts` takes a mutable reference.
  for (const auto& [subsystem, found] : candidates_) {
    std::vector<KRBlock*> ports = found;
    addIOPorts(subsystem, ports);
  }
  // Deletions come last because the numbers used in the earlier lines count the dangling blocks as
  // still being there.
  removeDanglingIOPortBlocks();
}

void IOPortsXform::identifyCandidateIOPorts() {
  if (top_ == nullptr) return;
  for (KRBlock* block : krgg::blocksOf(top_, 1)) {
    if (isPortBlock(block)) {
      // Called for its side effect alone: a dangling block of the top graph is queued for
      // deletion, but there is no level above to carry a port to.
      isDangling(block);
      cacheData(top_, block);
    } else if (block->getBlockType() == KRBLK_SubSystem) {
      subsystemRecursiveUtil(get_subsystem_graph_graphical_time(block), block);
    }
  }
  filterIOPorts();
}

void IOPortsXform::subsystemRecursiveUtil(const krGraph* graph, KRBlock* subsystem) {
  if (graph == nullptr) return;
  for (KRBlock* block : krgg::blocksOf(graph, 1)) {
    if (isPortBlock(block)) {
      if (!isDangling(block)) {
        // The index holds a position in `candidates_`, not a pointer, because that vector may
        // reallocate as it grows. `size()` is taken before the push, so it is the slot the new
        // entry will fill.
        auto [at, made] = candidateIndex_.try_emplace(subsystem, candidates_.size());
        if (made) candidates_.emplace_back(subsystem, std::vector<KRBlock*>{});
        candidates_[at->second].second.push_back(block);
      }
      // Dangling blocks are counted and have their number read too, so an unreadable "Port" value
      // on one of them also ends the run with an exception.
      cacheData(graph, block);
    } else if (block->getBlockType() == KRBLK_SubSystem) {
      subsystemRecursiveUtil(get_subsystem_graph_graphical_time(block), block);
    }
  }
}

bool IOPortsXform::isDangling(KRBlock* block) {
  const auto type = block->getBlockType();
  const bool dangling = (type == KRBLK_Inport && block->getNumOutputPorts() == 0) ||
                        (type == KRBLK_Outport && block->getNumInputPorts() == 0);
  if (dangling) danglingBlocks_.push_back(block);
  return dangling;
}

int IOPortsXform::portNumber(KRBlock* portBlock) {
  // Only a number that passed the checks below is stored, so a cached value is at least 1 and the
  // filter and carry steps can reuse it without reading the parameter again.
  if (auto known = portNumbers_.find(portBlock); known != portNumbers_.end()) return known->second;
  nx::ArrayPtr value(m2mUtility::getParams(portBlock->getHandle(), "Port"));
  if (value == nullptr || !nxIsChar(value.get()))
    throw std::invalid_argument("the \"Port\" parameter of " + fullPath(portBlock) + " cannot be read");
  const std::string text = nxArrayToStdString(value.get());
  const std::optional<long long> number = leadingNumber(text);
  if (!number || *number < 1)
    throw std::invalid_argument("the \"Port\" parameter of " + fullPath(portBlock) + " reads \"" + text +
                                "\", which is no port number");
  // `leadingNumber` has already refused anything above INT_MAX, so the cast loses nothing.
  const int n = static_cast<int>(*number);
  portNumbers_.emplace(portBlock, n);
  return n;
}

void IOPortsXform::cacheData(const krGraph* graph, KRBlock* block) {
  // The result is dropped; the call fills the cache and throws on a bad number before the block is
  // counted.
  portNumber(block);
  cacheData(graph, block->getBlockType());
}

void IOPortsXform::cacheData(const krGraph* graph, InternalBlockTypeEnum type) {
  if (type == KRBLK_Inport) ++portCounts_[graph].inports;
  if (type == KRBLK_Outport) ++portCounts_[graph].outports;
}

void IOPortsXform::filterIOPorts() {
  // Only the inner lists shrink. The subsystem entries stay, so the positions kept in
  // `candidateIndex_` remain right.
  for (auto& [subsystem, ports] : candidates_)
    std::erase_if(ports, [&, s = subsystem](KRBlock* port) { return isPresent(s, port); });
}

bool IOPortsXform::isPresent(KRBlock* subsystem, KRBlock* portBlock) {
  switch (portBlock->getBlockType()) {
    case KRBLK_Inport:
      return isSrcBlockPresent(subsystem, portNumber(portBlock));
    case KRBLK_Outport:
      return isDstBlockPresent(subsystem, portNumber(portBlock));
    default:
      return false;
  }
}

bool IOPortsXform::isSrcBlockPresent(KRBlock* subsystem, int number) {
  // Only data inputs: past them lie the control ports, which no Inport block stands for.
  if (number > subsystem->getGrNumDataInputPorts()) return false;
  int sourcePort = 0;
  // Port numbers start at 1 and the engine's index at 0, so Inport number 3 asks for the source at
  // index 2.
  return kruGetGraphicalSourceBlockAndPort(subsystem, number - 1, &sourcePort, nullptr) != nullptr;
}

bool IOPortsXform::isDstBlockPresent(KRBlock* subsystem, int number) {
  if (number > subsystem->getGrNumDataOutputPorts()) return false;
  int destinationPort = -1;
  KRBlock* destination = subsystem;
  // One destination is enough to call the output connected, so the branches of the line are not
  // walked further.
  return kruGetNextGraphicalDestBlockAndPort(subsystem, number - 1, nullptr, &destinationPort, &destination,
                                             2) != nullptr;
}

void IOPortsXform::addIOPorts(KRBlock* subsystem, std::vector<KRBlock*>& portBlocks) {
  std::vector<Carried> carried;
  carried.reserve(portBlocks.size());
  for (KRBlock* port : portBlocks)
    carried.push_back({port->getBlockType(), pathFormName(port->getName()), portNumber(port)});

  // `level` is the graph that contains `owner`, and both move up together. For S inside T inside
  // the top graph, the first pass writes into T's graph with S as owner, the second into the top
  // graph with T as owner, and then the walk ends.
  KRBlock* owner = subsystem;
  const krGraph* level = subsystem->getGraph();
  while (level != nullptr) {
    for (Carried& port : carried)
      carryOneLevel(level, owner, port);
    // The top graph ends the walk, and so does a graph that the engine does not let it pass.
    if (level == top_ || level->getGraphType() != 1) return;
    owner = krGraph::GraphGetOwner(level);
    if (owner == nullptr) return;
    level = owner->getGraph();
  }
}

void IOPortsXform::carryOneLevel(const krGraph* level, KRBlock* owner, Carried& port) {
  // `namesOf` hands back the same `FreeNames` for a level throughout the run, so ports carried
  // from different subsystems share one record of names there.
  const std::string name = namesOf(level).claim(port.name);
  const bool outport = port.type == KRBLK_Outport;
  if (outport) {
    // The block is added before the line, which refers to it by name. `port.number` is still the
    // number from the level below, which is the port of `owner` to connect.
    resultInfoAddOutport(level, name);
    resultInfoAddLineToOutport(level, owner, name, port.number);
  } else {
    resultInfoAddInport(level, name);
    resutlInfoAddLineFromInport(level, name, owner, port.number);
  }
  // The new block is appended to the level's ports of its kind, so it takes the number after
  // those counted there (the engine numbers a graph's port blocks of a kind from 1 upward).
  PortCounts& counts = portCounts_[level];
  // Taken before `cacheData` raises the count: with two Outports counted in the level, the new one
  // gets 3, and the next one carried there gets 4.
  const int number = (outport ? counts.outports : counts.inports) + 1;
  cacheData(level, port.type);
  // Overwritten only after the lines are written; at the next level up, this name and number
  // describe the port on the new owner.
  port = {port.type, name, number};
}

void IOPortsXform::removeDanglingIOPortBlocks() {
  for (KRBlock* block : danglingBlocks_)
    resultInfoDeleteBlock(block);
}

void IOPortsXform::resultInfoAddOutport(const krGraph* graph, const std::string& name) {
  result_.addCommand(NumoraCmdUtility::getAddOutportXformCmd(pathOf(graph), name));
}

void IOPortsXform::resultInfoAddInport(const krGraph* graph, const std::string& name) {
  result_.addCommand(NumoraCmdUtility::getAddInportXformCmd(pathOf(graph), name));
}

void IOPortsXform::resultInfoAddLineToOutport(const krGraph* graph, KRBlock* subsystem,
                                              const std::string& name, int number) {
  // Source comes before destination, in names and in ports: output 2 of "Ctl" to the block "y"
  // passes "Ctl", "y", 2, 1. The Inport writer below swaps both pairs.
  result_.addCommand(NumoraCmdUtility::getAddLineXformCmd(pathOf(graph), pathFormName(subsystem->getName()),
                                                          name, number, 1));
}

void IOPortsXform::resutlInfoAddLineFromInport(const krGraph* graph, const std::string& name,
                                               KRBlock* subsystem, int number) {
  result_.addCommand(NumoraCmdUtility::getAddLineXformCmd(pathOf(graph), name,
                                                          pathFormName(subsystem->getName()), 1, number));
}

void IOPortsXform::resultInfoDeleteBlock(KRBlock* block) {
  if (block == nullptr) return;
  result_.addCommand(NumoraCmdUtility::getDeletBlockXformCmd(fullPath(block)));
}

const std::string& IOPortsXform::pathOf(const krGraph* graph) {
  // The returned reference survives later insertions, since an `unordered_map` does not move its
  // elements when it rehashes.
  auto [at, made] = paths_.try_emplace(graph);
  if (made) at->second = krsvToStdString(graph->getFullPath());
  return at->second;
}

FreeNames& IOPortsXform::namesOf(const krGraph* graph) {
  auto [at, made] = names_.try_emplace(graph);
  // The names in the diagram are read once per graph, which is enough because the run only records
  // lines and leaves the diagram unchanged.
  if (made) takeGraphNames(at->second, graph);
  return at->second;
}

}  // namespace kr_qor

// Free names of new blocks and ports: a system's names with the numbers taken per stem.
#include "support/free_names.h"
#include "support/path_form.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "engine/block.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "engine/object.h"
#include "ir/qor.h"

namespace kr_qor {

namespace {

/// Longest closing number that still fits: 18 digits stay below 2^63.
constexpr std::size_t kMaxDigits = 18;

bool readAsBlank(char ch) {
  return ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r';
}

/// `name` as paths compare it: the control characters that a path reads as blanks become
/// blanks. A name without them is its own form; any other is written into `scratch`.
std::string_view comparable(std::string_view name, std::string& scratch) {
  if (std::none_of(name.begin(), name.end(), readAsBlank)) return name;
  scratch.assign(name);
  for (char& ch : scratch)
    if (readAsBlank(ch)) ch = ' ';
  return scratch;
}

/// A name split into its stem and closing number, as `FreeNames` describes; no number when the
/// name ends in no digit.
struct Split {
  std::string_view stem;
  std::optional<std::uint64_t> number;
};

Split split(std::string_view name) {
  std::size_t begin = name.size();
  while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9' && name.size() - begin < kMaxDigits)
    --begin;
  // A closing number has no leading zero; the zeros before it belong to the stem. A lone "0"
  // is the number 0.
  while (begin + 1 < name.size() && name[begin] == '0')
    ++begin;
  if (begin == name.size()) return {name, std::nullopt};
  std::uint64_t value = 0;
  for (std::size_t i = begin; i < name.size(); ++i)
    value = value * 10 + static_cast<std::uint64_t>(name[i] - '0');
  return {name.substr(0, begin), value};
}

}  // namespace

// A name with a closing number is its stem followed by that number in decimal, so the number
// among its stem's runs tells alone whether the name is taken; only names without a number
// are kept as texts.

void FreeNames::take(std::string_view name) {
  std::string scratch;
  takeKey(comparable(name, scratch));
}

void FreeNames::takeKey(std::string_view key) {
  const Split parts = split(key);
  if (parts.number) {
    auto found = numbers_.find(parts.stem);
    if (found == numbers_.end()) found = numbers_.emplace(std::string(parts.stem), Runs()).first;
    if (takeNumber(found->second, *parts.number)) ++count_;
  } else if (!plain_.contains(key)) {
    plain_.emplace(key);
    ++count_;
  }
}

bool FreeNames::isTaken(std::string_view name) const {
  std::string scratch;
  return isTakenKey(comparable(name, scratch));
}

bool FreeNames::isTakenKey(std::string_view key) const {
  const Split parts = split(key);
  if (!parts.number) return plain_.contains(key);
  const auto found = numbers_.find(parts.stem);
  return found != numbers_.end() && firstFreeFrom(found->second, *parts.number) != *parts.number;
}

std::string FreeNames::claim(std::string_view wanted) {
  std::string scratch;
  if (const std::string_view key = comparable(wanted, scratch); !isTakenKey(key)) {
    takeKey(key);
    return std::string(wanted);
  }
  // The stem is taken from the name as given, so that the answer keeps its characters; the
  // numbers are looked up under the comparable stem.
  const Split parts = split(wanted);
  const std::uint64_t from = parts.number ? *parts.number + 1 : 1;
  const std::string_view stem = parts.number ? parts.stem : wanted;
  auto found = numbers_.find(comparable(stem, scratch));
  const std::uint64_t number = found == numbers_.end() ? from : firstFreeFrom(found->second, from);
  std::string name(stem);
  name += std::to_string(number);
  // Only a closing number too long to split the same way again can land on a taken name.
  for (std::uint64_t next = number + 1; isTaken(name); ++next) {
    name.resize(stem.size());
    name += std::to_string(next);
  }
  take(name);
  return name;
}

std::uint64_t FreeNames::firstFreeFrom(const Runs& runs, std::uint64_t n) {
  // The run that starts at or before n, if it reaches n, ends just before the answer; runs
  // never touch, so the number after it is free.
  auto after = runs.upper_bound(n);
  if (after == runs.begin()) return n;
  auto run = std::prev(after);
  return run->second >= n ? run->second + 1 : n;
}

bool FreeNames::takeNumber(Runs& runs, std::uint64_t n) {
  auto after = runs.upper_bound(n);
  // Inside or at the end of the run before: extend or nothing to do.
  if (after != runs.begin()) {
    auto run = std::prev(after);
    if (run->second >= n) return false;
    if (run->second + 1 == n) {
      run->second = n;
      if (after != runs.end() && after->first == n + 1) {
        run->second = after->second;
        runs.erase(after);
      }
      return true;
    }
  }
  if (after != runs.end() && after->first == n + 1) {
    const std::uint64_t end = after->second;
    runs.erase(after);
    runs.emplace(n, end);
    return true;
  }
  runs.emplace(n, n);
  return true;
}

void takeGraphNames(FreeNames& names, const krGraph* graph) {
  if (graph == nullptr) return;
  for (const KRBlock* block : graph->getBlocks())
    names.take(pathFormName(block->getName()));
}

void takeSystemNames(FreeNames& names, qor::Network* network) {
  for (auto it = network->comps_begin(); it != network->comps_end(); ++it)
    if (*it != nullptr) names.take((*it)->getName());
  for (int i = 0; i < network->getNumIn(); ++i)
    names.take(network->getInPort(i)->getName());
  for (int i = 0; i < network->getNumOut(); ++i)
    names.take(network->getOutPort(i)->getName());
  krGraph* graph = systemGraphOfHandle(network->getSource());
  if (graph == nullptr && network->getFirstInstance() != nullptr)
    graph = systemGraphOfHandle(network->getFirstInstance()->getSource());
  takeGraphNames(names, graph);
}

krGraph* systemGraphOfHandle(double handle) {
  using KRGraphicalClasses::KRBlockDiagramAPI::Utility::Handle2KorvelObject;
  KorvelObject* object = Handle2KorvelObject(handle);
  if (object == nullptr) return nullptr;
  if (object->getObjectKind() == KR_OBJ_ROOT_BLOCK_DIAGRAM)
    return static_cast<KRRootBD*>(object)->getRootGraph();
  if (object->getObjectKind() != KR_OBJ_BLOCK) return nullptr;
  return get_subsystem_graph_graphical_time(static_cast<KRBlock*>(object));
}

}  // namespace kr_qor

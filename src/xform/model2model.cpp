// The delta writer's lines, one function for each change it is told of.
#include "xform/model2model.h"

#include <utility>

#include "creator/util.h"
#include "engine/block.h"
#include "engine/identity.h"
#include "ir/qor.h"
#include "support/quote.h"

namespace kr_qor {

namespace {

/// The persistent identifier of the block `handle` names; empty when it names none.
std::string kid(double handle) {
  return KIDServiceKR::getKIDFullString(KRBlock::Handle2Block(handle, false));
}

/// The full path of the block `c` stands for; empty when it stands for none.
std::string fullPath(const qor::Component* c) {
  // This goes by the source handle, so it gives the path of the existing block the component came
  // from, while `ExportDelta::path` builds a path under the context's name.
  const KRBlock* block = KRBlock::Handle2Block(c->getSource(), false);
  return block == nullptr ? std::string() : util::block_fullpath_name(block);
}

/// The block type or library path of a block component; empty for another kind.
std::string typeOf(const qor::Component* c) {
  // The cast gives null for components of other kinds, and `add_block` then writes an empty source
  // operand.
  const auto* block = dynamic_cast<const qor::BlockComp*>(c);
  return block == nullptr ? std::string() : block->getBlockType();
}

/// A port as a line end.
std::string end(const qor::Port* p) {
  // A network port is a block of its own in the model, so it is named by itself with port number
  // 1. This is tested first because the cases below name the owner instead.
  if (p->isNetworkPort()) return p->getName() + "/1";
  if (p->isSubsystemAction()) return p->getOwner()->getName() + "/ifaction";
  // Indices count from 0 and line ends from 1: the port with index 0 of "Gain" is "Gain/1".
  return p->getOwner()->getName() + "/" + std::to_string(p->getIndex() + 1);
}

/// A component's port as a line end, with the number or name as the caller gives it.
std::string end(const qor::Component* c, const std::string& port) {
  // Nothing is added to the number here, unlike the form for a port: 1 is written as "/1".
  return c->getName() + "/" + port;
}

/// Calls `write(driver, receiver)` for each receiver of a driven signal, in receiver order;
/// returns how many.
template <class Write>
int forEachReceiver(qor::Signal* signal, Write write) {
  // Without a driver a line has no start, so nothing is written even if there are receivers.
  if (signal == nullptr || signal->getDriver() == nullptr) return 0;
  int lines = 0;
  // The next receiver is fetched only after `write` returns, so `write` must not unlink the one it
  // is given. The writers passed here only append text.
  for (qor::Port* receiver = signal->getFirstReceiver(); receiver != nullptr;
       receiver = receiver->getNextPort()) {
    write(signal->getDriver(), receiver);
    ++lines;
  }
  return lines;
}

/// The layout of a network that a transformation made: a fixed place for its ports, blocks
/// stacked this far below one another, columns this far apart.
constexpr const char* kPortPosition = "[200, 345, 230, 359]";
constexpr int kStackGap = 30;
constexpr int kColumnGap = 100;

/// The block that stands for a port: a network port's own block, else its owner.
const std::string& blockOf(const qor::Port* p) {
  return p->isNetworkPort() ? p->getName() : p->getOwner()->getName();
}

/// `call` with its operands, each quoted unless it is given as code, and the line's ending.
struct Line {
  // The text starts out ending in an open parenthesis, which `separate` relies on to recognise the
  // first operand.
  explicit Line(const char* call) : text(std::string("m2m_obj.") + call + "(") {}
  Line& quoted(std::string_view operand) {
    separate();
    appendQuoted(text, operand);
    return *this;
  }
  // The operand goes in unchanged, so it must already be a valid expression.
  Line& code(std::string_view operand) {
    separate();
    text += operand;
    return *this;
  }
  // Moves the text out, so this has to be the last call on a line. The caller gives the ending
  // because its spacing differs between calls.
  std::string close(const char* ending) { return std::move(text) + ending; }

 private:
  void separate() {
    // The first operand follows the parenthesis directly and later ones get a comma: `code("1")`
    // then `code("2")` gives "(1, 2".
    if (text.back() != '(') text += ", ";
  }
  std::string text;
};

}  // namespace

Model2Model::Model2Model(qor::Ctx* context) : context_(context) {
  // Without a context no writer is created and no name is taken.
  if (context_ == nullptr) return;
  contextName_ = context_->getName();
  writer_ = std::make_unique<ExportDelta>(this);
}

Model2Model::~Model2Model() = default;

using ExportDelta = Model2Model::ExportDelta;

// With context "m" and name "Gain" this gives "m/Gain". The name must therefore be relative to the
// context; a full path would get the prefix twice.
std::string ExportDelta::path(const std::string& name) const {
  return owner_->getContextName() + "/" + name;
}

// Every line of the script passes through here, so the order in which the functions are called is
// the order of the commands.
void ExportDelta::append(std::string line) {
  owner_->getResult().addCommand(std::move(line));
}

// The name is written as given, without the context's prefix, so the caller passes a full path, as
// `copy_block_to_subsystem` does.
void ExportDelta::add_subsys_map(std::string&& name, double handle) {
  append(Line("add_subsys_map").quoted(name).quoted(kid(handle)).close(") ;"));
}

// Here too the name must already be a full path; `add_block` passes its finished target.
void ExportDelta::add_trace(std::string&& name, double handle) {
  append(Line("add_trace").quoted(name).quoted(kid(handle)).close(") ;"));
}

// `copy_block_to_subsystem` passes the new path first and the old one second.
void ExportDelta::update_trace_map(std::string&& a, std::string&& b) {
  append(Line("update_trace_map").quoted(a).quoted(b).close(") ;"));
}

void ExportDelta::add_block(std::string&& name, std::string&& source, double handle) {
  std::string target = path(name);
  append(Line("add_block").quoted(source).quoted(target).close(") ;"));
  // A handle of 0 or below means there is no original block to trace to, so only the block itself
  // is written. The trace follows the block's line and takes over `target`, which isn't needed any
  // more.
  if (handle > 0.0) add_trace(std::move(target), handle);
}

void ExportDelta::add_block(qor::Component* c, double handle) {
  if (c == nullptr) return;
  // The name is copied because the other overload takes rvalues and the component must keep its
  // own.
  add_block(std::string(c->getName()), typeOf(c), handle);
}

void ExportDelta::delete_block(std::string&& name) {
  append(Line("delete_block").quoted(path(name)).close(") ;"));
}

void ExportDelta::delete_action_port(std::string&& name) {
  append(Line("delete_action_port").quoted(path(name)).close(") ;"));
}

void ExportDelta::set_param(std::string&& name, std::string&& parameter, std::string&& value) {
  // The value is an expression of the caller's: it is code, not a name.
  append(Line("set_param").quoted(path(name)).quoted(parameter).code(value).close(") ; "));
}

void ExportDelta::set_param(qor::Component* c, std::string&& parameter, std::string&& value) {
  if (c == nullptr) return;
  // The value is quoted here and reaches the script as text, while the overload taking a name
  // writes it bare. The same value thus gives a different command depending on the overload.
  append(Line("set_param").quoted(path(c->getName())).quoted(parameter).quoted(value).close(") ; "));
}

void ExportDelta::add_line(qor::Port* s, qor::Port* d) {
  // A missing end drops the line silently. The signal functions below rely on this when a driver
  // or an input port is null.
  if (s == nullptr || d == nullptr) return;
  append(Line("add_line").quoted(owner_->getContextName()).quoted(end(s)).quoted(end(d)).close(");"));
}

void ExportDelta::delete_line(qor::Port* s, qor::Port* d) {
  if (s == nullptr || d == nullptr) return;
  // The command written is "delete_signal", in all three overloads.
  append(Line("delete_signal").quoted(owner_->getContextName()).quoted(end(s)).quoted(end(d)).close(");"));
}

void ExportDelta::add_line(qor::Component* a, int i, qor::Component* b, int j) {
  if (a == nullptr || b == nullptr) return;
  // The numbers go out as given, so they count from 1 here, while the overload for ports adds 1 to
  // an index.
  append(Line("add_line")
             .quoted(owner_->getContextName())
             .quoted(end(a, std::to_string(i)))
             .quoted(end(b, std::to_string(j)))
             .close(");"));
}

void ExportDelta::delete_line(qor::Component* a, int i, qor::Component* b, int j) {
  if (a == nullptr || b == nullptr) return;
  append(Line("delete_signal")
             .quoted(owner_->getContextName())
             .quoted(end(a, std::to_string(i)))
             .quoted(end(b, std::to_string(j)))
             .close(");"));
}

void ExportDelta::delete_line(qor::Component* a, int i, qor::Component* b, std::string&& port) {
  if (a == nullptr || b == nullptr) return;
  // For a receiving port that is addressed by a name instead of a number, such as "ifaction".
  append(Line("delete_signal")
             .quoted(owner_->getContextName())
             .quoted(end(a, std::to_string(i)))
             .quoted(end(b, port))
             .close(") ;"));
}

void ExportDelta::set_pos_subsys(qor::Component* c) {
  if (c == nullptr) return;
  append(Line("set_pos_subsys").quoted(path(c->getName())).close(");"));
}

void ExportDelta::set_fixdt_by_name(qor::Component* c, std::string&& type) {
  if (c == nullptr) return;
  append(Line("set_fixdt_by_name").quoted(path(c->getName())).quoted(type).close(") ;"));
}

void ExportDelta::insert_odtc(qor::Component* c, double handle) {
  if (c == nullptr) return;
  // The identifier comes from `handle`, not from the component's own source.
  append(Line("insert_odtc").quoted(path(c->getName())).quoted(kid(handle)).close(");"));
}

void ExportDelta::set_pos_overlap(qor::Component* a, qor::Component* b) {
  if (a == nullptr || b == nullptr) return;
  // The two operands are found differently: `a` by its path under the context, `b` by the full
  // path of its source block, which is empty when it has none.
  append(Line("set_pos_overlap").quoted(path(a->getName())).quoted(fullPath(b)).close(") ; "));
}

void ExportDelta::copy_block_to_subsystem(qor::Component* b, qor::Component* s) {
  if (b == nullptr || s == nullptr) return;
  const std::string from = path(b->getName());
  // For block "Gain" and subsystem "Sub" in context "m" this is "m/Sub/Gain".
  std::string to = path(s->getName() + "/" + b->getName());
  const bool subsystem = b->isNetworkInstance();
  // Copies are passed because both paths are still needed for the copy command. Only network
  // instances get the two map commands.
  if (subsystem) update_trace_map(std::string(to), std::string(from));
  append(Line("copy_block_to_subsystem").quoted(from).quoted(to).close(");"));
  // Needs a real source handle, and comes last because it gives `to` away.
  if (subsystem && b->getSource() > 0.0) add_subsys_map(std::move(to), b->getSource());
}

// All four `set_pos_refer_to` overloads end here. A null `b` gives an empty reference operand, not
// the context's name with a bare slash. The distance is written as a number.
void ExportDelta::placeBeside(const std::string& a, const std::string* b, const std::string& direction,
                              int distance) {
  append(Line("set_pos_refer_to")
             .quoted(path(a))
             .quoted(b == nullptr ? std::string() : path(*b))
             .quoted(direction)
             .code(std::to_string(distance))
             .close("); "));
}

void ExportDelta::set_pos_refer_to(qor::Port* a, qor::Port* b, std::string&& direction, int distance) {
  if (a == nullptr) return;
  // A network port is placed as its own block, any other port through the component that owns it.
  placeBeside(blockOf(a), b == nullptr ? nullptr : &blockOf(b), direction, distance);
}

void ExportDelta::set_pos_refer_to(qor::Component* a, qor::Component* b, std::string&& direction,
                                   int distance) {
  if (a == nullptr) return;
  placeBeside(a->getName(), b == nullptr ? nullptr : &b->getName(), direction, distance);
}

void ExportDelta::set_pos_refer_to(qor::Port* a, qor::Component* b, std::string&& direction, int distance) {
  if (a == nullptr) return;
  placeBeside(blockOf(a), b == nullptr ? nullptr : &b->getName(), direction, distance);
}

void ExportDelta::set_pos_refer_to(qor::Component* a, qor::Port* b, std::string&& direction, int distance) {
  if (a == nullptr) return;
  placeBeside(a->getName(), b == nullptr ? nullptr : &blockOf(b), direction, distance);
}

int ExportDelta::add_signal_lines(qor::Signal* signal) {
  // The result counts receivers, and is 0 for a null signal or one without a driver.
  return forEachReceiver(signal, [this](qor::Port* s, qor::Port* d) { add_line(s, d); });
}

int ExportDelta::delete_signal_lines(qor::Signal* signal) {
  return forEachReceiver(signal, [this](qor::Port* s, qor::Port* d) { delete_line(s, d); });
}

void ExportDelta::add_signal_receiver(qor::Signal* signal, qor::Component* c, int i) {
  if (signal == nullptr || c == nullptr) return;
  // `i` is the component's 0-based input index; the line end written for an ordinary port is one
  // higher. A signal without a driver writes nothing.
  add_line(signal->getDriver(), c->getInPort(i));
}

void ExportDelta::delete_signal_receiver(qor::Signal* signal, qor::Component* c, int i) {
  if (signal == nullptr || c == nullptr) return;
  delete_line(signal->getDriver(), c->getInPort(i));
}

// The order matters, as each step is placed relative to the one before: the first component beside
// input 0, the first output beside that component. In another order a block would be aligned to
// one that hasn't been placed yet.
void ExportDelta::place_synthetic_ntw(qor::Network* network) {
  if (network == nullptr) return;
  placeInputs(network);
  qor::Component* first = placeComponents(network);
  placeOutputs(network, first);
}

void ExportDelta::placeInputs(qor::Network* network) {
  for (int i = 0; i < network->getNumIn(); ++i) {
    qor::Port* port = network->getInPort(i);
    // Each port first gets the same fixed position, written as bare code because it is a vector.
    // All but the first are then moved below their predecessor, which already has its final place.
    set_param(std::string(port->getName()), "position", kPortPosition);
    if (i > 0) set_pos_refer_to(port, network->getInPort(i - 1), "s", kStackGap);
  }
}

qor::Component* ExportDelta::placeComponents(qor::Network* network) {
  qor::Component* first = nullptr;
  qor::Component* previous = nullptr;
  // The walk ends at the first null entry; components behind it get no position.
  for (auto it = network->comps_begin(); it != network->comps_end() && *it != nullptr; ++it) {
    qor::Component* c = *it;
    if (previous == nullptr) {
      first = c;
      set_pos_refer_to(c, network->getInPort(0), "e", kColumnGap);
    } else {
      // Each component hangs below the previous one, so the stack follows the network's own order.
      set_pos_refer_to(c, previous, "s", kStackGap);
    }
    previous = c;
  }
  // Null when the network has no components. The first output is then written with an empty
  // reference.
  return first;
}

void ExportDelta::placeOutputs(qor::Network* network, qor::Component* first) {
  for (int i = 0; i < network->getNumOut(); ++i) {
    qor::Port* port = network->getOutPort(i);
    set_param(std::string(port->getName()), "position", kPortPosition);
    // The outputs start beside the first component, not the last, so their column begins level
    // with the top of the stack.
    if (i == 0)
      set_pos_refer_to(port, first, "e", kColumnGap);
    else
      set_pos_refer_to(port, network->getOutPort(i - 1), "s", kStackGap);
  }
}

}  // namespace kr_qor

// The delta writer for libraries that change a QOR context themselves: each change it is told
// of becomes one "m2m_obj." line of command text, which the caller runs against the diagram
// with an object "m2m_obj" of its own.
#pragma once

#include <memory>
#include <string>

#include "support/export.h"
#include "xform/result_info.h"

namespace qor {
class Component;
class Ctx;
class Network;
class Port;
class Signal;
}  // namespace qor

namespace kr_qor {

/// A context and the record that collects its command lines. It owns its writer and its
/// record, and nothing of the context.
class KRQOR_EXPORT Model2Model {
 public:
  class ExportDelta;

  /// Keeps `context` (not owned, may be null). With a context it takes the context's name and
  /// makes the writer; without one the name is empty and there is no writer.
  explicit Model2Model(qor::Ctx* context);
  ~Model2Model();
  Model2Model(const Model2Model&) = delete;
  Model2Model& operator=(const Model2Model&) = delete;

  qor::Ctx* getContext() const { return context_; }
  /// The context's name, M in the lines; empty without a context.
  const std::string& getContextName() const { return contextName_; }
  /// The writer; null without a context.
  ExportDelta* getExportDelta() const { return writer_.get(); }
  /// The record; the writer appends to its command lines and to nothing else.
  ResultInfo& getResult() { return result_; }
  const ResultInfo& getResult() const { return result_; }

 private:
  qor::Ctx* context_;
  std::string contextName_;
  std::unique_ptr<ExportDelta> writer_;
  ResultInfo result_;
};

/// Appends one command line to its Model2Model's record for each change. Every operand in
/// quotes has its quotes doubled, so a name from the model never ends an operand; the value of
/// the text form of `set_param` is a Numora expression and is written as given.
///
/// Paths are M "/" followed by a name (for a component its own name, which the creator writes
/// with "/" doubled). A port end P(p) is "name/1" for a network port, "name/ifaction" for an
/// action port, else the owner's name, "/" and the port's index counted from 1.
///
/// Preconditions, as the callers keep them: the handles of `add_subsys_map`, `add_trace` and
/// `insert_odtc` name blocks; the second component of `set_pos_overlap` stands for a block;
/// the component of the component form of `add_block` is a block component. Where one fails,
/// the operand that needs it is empty text, and nothing throws.
class KRQOR_EXPORT Model2Model::ExportDelta {
 public:
  explicit ExportDelta(Model2Model* owner) : owner_(owner) {}

  /// m2m_obj.add_subsys_map('name', 'KID') ;
  void add_subsys_map(std::string&& name, double handle);
  /// m2m_obj.add_trace('name', 'KID') ;
  void add_trace(std::string&& name, double handle);
  /// m2m_obj.update_trace_map('a', 'b') ;
  void update_trace_map(std::string&& a, std::string&& b);
  /// m2m_obj.add_block('source', 'M/name') ; and, for a handle above 0, the `add_trace` line of
  /// the new path.
  void add_block(std::string&& name, std::string&& source, double handle);
  /// The same with the block type (or library path) of the component and its name.
  void add_block(qor::Component* c, double handle);
  /// m2m_obj.delete_block('M/name') ;
  void delete_block(std::string&& name);
  /// m2m_obj.delete_action_port('M/name') ;
  void delete_action_port(std::string&& name);
  /// m2m_obj.set_param('M/name', 'parameter', value) ;  (ends in a blank; `value` unquoted)
  void set_param(std::string&& name, std::string&& parameter, std::string&& value);
  /// m2m_obj.set_param('M/N(c)', 'parameter', 'value') ;  (ends in a blank)
  void set_param(qor::Component* c, std::string&& parameter, std::string&& value);
  /// m2m_obj.add_line('M', 'P(s)', 'P(d)'); nothing when either port is null.
  void add_line(qor::Port* s, qor::Port* d);
  /// m2m_obj.delete_signal('M', 'P(s)', 'P(d)'); nothing when either port is null.
  void delete_line(qor::Port* s, qor::Port* d);
  /// m2m_obj.add_line('M', 'N(a)/i', 'N(b)/j'); with i and j as given (not counted up).
  void add_line(qor::Component* a, int i, qor::Component* b, int j);
  /// m2m_obj.delete_signal('M', 'N(a)/i', 'N(b)/j');
  void delete_line(qor::Component* a, int i, qor::Component* b, int j);
  /// m2m_obj.delete_signal('M', 'N(a)/i', 'N(b)/port') ;
  void delete_line(qor::Component* a, int i, qor::Component* b, std::string&& port);
  /// m2m_obj.set_pos_subsys('M/N(c)');
  void set_pos_subsys(qor::Component* c);
  /// m2m_obj.set_fixdt_by_name('M/N(c)', 'type') ;
  void set_fixdt_by_name(qor::Component* c, std::string&& type);
  /// m2m_obj.insert_odtc('M/N(c)', 'KID');
  void insert_odtc(qor::Component* c, double handle);
  /// m2m_obj.set_pos_overlap('M/N(a)', 'full path of b's block') ;  (ends in a blank)
  void set_pos_overlap(qor::Component* a, qor::Component* b);
  /// m2m_obj.copy_block_to_subsystem('M/N(b)', 'M/N(s)/N(b)'); for a network instance b,
  /// preceded by `update_trace_map` (new path, old path) and followed, when b has a block, by
  /// `add_subsys_map` of the new path.
  void copy_block_to_subsystem(qor::Component* b, qor::Component* s);
  /// m2m_obj.set_pos_refer_to('M/A', 'M/B', 'direction', distance);  (ends in a blank). A and B
  /// name a component, or the block of a port: a network port's own, else its owner. A null
  /// `b` gives '' as the second operand.
  void set_pos_refer_to(qor::Port* a, qor::Port* b, std::string&& direction, int distance);
  void set_pos_refer_to(qor::Component* a, qor::Component* b, std::string&& direction, int distance);
  void set_pos_refer_to(qor::Port* a, qor::Component* b, std::string&& direction, int distance);
  void set_pos_refer_to(qor::Component* a, qor::Port* b, std::string&& direction, int distance);

  /// One port-form `add_line` from the signal's driver to each receiver, in receiver order;
  /// returns their number, 0 when the signal has no driver or no receiver.
  int add_signal_lines(qor::Signal* signal);
  /// The same with `delete_line`.
  int delete_signal_lines(qor::Signal* signal);
  /// The port-form `add_line` from the signal's driver to input `i` of `c`.
  void add_signal_receiver(qor::Signal* signal, qor::Component* c, int i);
  /// The same with `delete_line`.
  void delete_signal_receiver(qor::Signal* signal, qor::Component* c, int i);

  /// Layout lines for a network that a transformation made: each input port at a fixed
  /// position and below the one before, the components in a column right of the first input,
  /// the outputs right of the first component and below each other.
  void place_synthetic_ntw(qor::Network* network);

 private:
  /// M "/" `name`, quoted.
  std::string path(const std::string& name) const;
  void append(std::string line);
  void placeBeside(const std::string& a, const std::string* b, const std::string& direction, int distance);
  /// The steps of `place_synthetic_ntw`; `placeComponents` returns the first component placed
  /// (null for none), which the first output is placed beside.
  void placeInputs(qor::Network* network);
  qor::Component* placeComponents(qor::Network* network);
  void placeOutputs(qor::Network* network, qor::Component* first);

  Model2Model* owner_;
};

}  // namespace kr_qor

// Host diagnostics: message identifiers, diagnostics, the host exception and the calls that
// create, raise, report and discard them.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace krsv {

/// One argument of a message: an integer, a narrow text or a UTF-16 text.
using MsgArg = std::variant<std::int64_t, std::string, std::u16string>;

/// Names one host message: its component, its key and its arguments.
class BaseMsgID {
 public:
  /// Makes an identifier with `numArgs` arguments, each an empty narrow text until set.
  BaseMsgID(std::string component, std::string key, std::size_t numArgs = 0);

  /// Sets argument `i`; throws std::out_of_range when the identifier has no such argument.
  void setArg(std::size_t i, MsgArg value);

  const std::string& component() const { return component_; }
  const std::string& key() const { return key_; }
  const std::vector<MsgArg>& args() const { return args_; }
  /// "component:key".
  std::string identifier() const { return component_ + ":" + key_; }

 private:
  std::vector<MsgArg> args_;
  std::string component_;
  std::string key_;
};

/// A host diagnostic: a message identifier and a text that the host's catalogue would
/// otherwise supply.
class Diagnostic {
 public:
  Diagnostic(BaseMsgID id, std::string text);

  const BaseMsgID& id() const { return id_; }
  const std::string& text() const { return text_; }
  /// The identifier followed by the arguments, for people reading logs and test failures.
  std::string message() const;

 private:
  BaseMsgID id_;
  std::string text_;
};

/// Diagnostics are owned by whoever holds this pointer; raising, reporting and discarding
/// take it over.
using DiagnosticPtr = std::unique_ptr<Diagnostic>;

/// The host's exception. It carries the diagnostic it was raised from.
class IException : public std::exception {
 public:
  explicit IException(std::shared_ptr<const Diagnostic> diagnostic);

  const Diagnostic& diagnostic() const { return *diagnostic_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::shared_ptr<const Diagnostic> diagnostic_;
  std::string what_;
};

}  // namespace krsv

/// A new diagnostic for the identifier; `text` may be empty.
krsv::DiagnosticPtr krsvCreateDiagnostic(const krsv::BaseMsgID& id, const std::string& text);

/// Throws krsv::IException carrying the diagnostic. A null diagnostic throws one of
/// "krsv:NullDiagnostic". `reserved` must be null.
[[noreturn]] void krsvThrowIExceptionFromDiagnostic(krsv::DiagnosticPtr diagnostic, const void* reserved);

/// Reports the diagnostic as a warning and returns; a null diagnostic is ignored.
void krsvReportAsWarning(krsv::DiagnosticPtr diagnostic);

/// Called inside a catch clause: the diagnostic of the exception in flight. An IException
/// gives a copy of its diagnostic, a std::bad_alloc "krsv:OutOfMemory", any other
/// std::exception "krsv:StdException" with its what() as argument. Outside a catch clause,
/// and for exceptions of other types, there is none (null).
krsv::DiagnosticPtr krsvCreateDiagnosticFromCatchClause();

/// Drops a diagnostic without reporting it.
void krsvDiscardDiagnostic(krsv::DiagnosticPtr diagnostic);

/// Drops a diagnostic; an interrupt request that it carried would be raised again. The
/// stand-in has no interrupts, so this is krsvDiscardDiagnostic.
void krsvDiscardDiagnosticAndRestoreInterruptBitIfNecessary(krsv::DiagnosticPtr diagnostic);

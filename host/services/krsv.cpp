// Diagnostics of the stand-in host. Warnings are kept in a list that tests read.
#include "services/krsv.h"

#include <new>
#include <stdexcept>

#include "services/ustring.h"
#include "testing/services.h"

namespace krsv {

BaseMsgID::BaseMsgID(std::string component, std::string key, std::size_t numArgs)
    : args_(numArgs, MsgArg{std::string{}}), component_(std::move(component)), key_(std::move(key)) {}

void BaseMsgID::setArg(std::size_t i, MsgArg value) {
  args_.at(i) = std::move(value);
}

Diagnostic::Diagnostic(BaseMsgID id, std::string text) : id_(std::move(id)), text_(std::move(text)) {}

std::string Diagnostic::message() const {
  std::string out = id_.identifier();
  for (const auto& arg : id_.args()) {
    out += " [";
    if (const auto* i = std::get_if<std::int64_t>(&arg)) {
      out += std::to_string(*i);
    } else if (const auto* s = std::get_if<std::string>(&arg)) {
      out += *s;
    } else {
      out += krsvToStdString(std::get<std::u16string>(arg));
    }
    out += "]";
  }
  if (!text_.empty()) out += ": " + text_;
  return out;
}

IException::IException(std::shared_ptr<const Diagnostic> diagnostic)
    : diagnostic_(std::move(diagnostic)), what_(diagnostic_->message()) {}

}  // namespace krsv

namespace {

krsv::DiagnosticPtr makeDiagnostic(const char* component, const char* key, std::string arg = {}) {
  krsv::BaseMsgID id(component, key, arg.empty() ? 0 : 1);
  if (!arg.empty()) id.setArg(0, std::move(arg));
  return std::make_unique<krsv::Diagnostic>(std::move(id), std::string{});
}

}  // namespace

krsv::DiagnosticPtr krsvCreateDiagnostic(const krsv::BaseMsgID& id, const std::string& text) {
  return std::make_unique<krsv::Diagnostic>(id, text);
}

void krsvThrowIExceptionFromDiagnostic(krsv::DiagnosticPtr diagnostic, const void* /*reserved*/) {
  if (!diagnostic) diagnostic = makeDiagnostic("krsv", "NullDiagnostic");
  throw krsv::IException(std::shared_ptr<const krsv::Diagnostic>(std::move(diagnostic)));
}

void krsvReportAsWarning(krsv::DiagnosticPtr diagnostic) {
  if (diagnostic) krhost::testing::detail::recordWarning(*diagnostic);
}

krsv::DiagnosticPtr krsvCreateDiagnosticFromCatchClause() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return nullptr;
  try {
    std::rethrow_exception(current);
  } catch (const krsv::IException& e) {
    return std::make_unique<krsv::Diagnostic>(e.diagnostic());
  } catch (const std::bad_alloc&) {
    return makeDiagnostic("krsv", "OutOfMemory");
  } catch (const std::exception& e) {
    return makeDiagnostic("krsv", "StdException", e.what());
  } catch (...) {
    return nullptr;
  }
}

void krsvDiscardDiagnostic(krsv::DiagnosticPtr /*diagnostic*/) {}

void krsvDiscardDiagnosticAndRestoreInterruptBitIfNecessary(krsv::DiagnosticPtr diagnostic) {
  krsvDiscardDiagnostic(std::move(diagnostic));
}

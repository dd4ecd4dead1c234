// The host's log channels. A channel is a named logger with a mask of enabled severities;
// records go to the Boost.Log core (see services/log_record.h). This header keeps Boost.Log
// out of the files that only hold or test a channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace groundel::log {

namespace detail {
struct LoggerState;
}

/// A named diagnostic channel. Its mask of enabled severities comes from the host's settings
/// (0 until set); every record carries the attributes "Channel" (the name) and "Severity".
template <class CharT>
class basic_diagnostic_logger {
 public:
  explicit basic_diagnostic_logger(std::string name);
  ~basic_diagnostic_logger();
  basic_diagnostic_logger(const basic_diagnostic_logger&) = delete;
  basic_diagnostic_logger& operator=(const basic_diagnostic_logger&) = delete;

  const std::string& name() const;
  /// The severities for which records are wanted, as a bit mask.
  std::uint32_t enabledMask() const;

  detail::LoggerState& state() { return *state_; }

 private:
  std::unique_ptr<detail::LoggerState> state_;
};

extern template class basic_diagnostic_logger<char>;

/// Records `text` at severity 32 when the scope is entered and again when it is left, with
/// " [throw]" appended when an exception leaves it; only while the channel enables 32.
class scope_tracer {
 public:
  scope_tracer(basic_diagnostic_logger<char>& logger, const char* text, const char* file, int line);
  ~scope_tracer();
  scope_tracer(const scope_tracer&) = delete;
  scope_tracer& operator=(const scope_tracer&) = delete;

 private:
  basic_diagnostic_logger<char>& logger_;
  const char* text_;
  int uncaught_;
};

/// The severity at which scope tracers record.
inline constexpr std::uint32_t kScopeTraceSeverity = 32;

}  // namespace groundel::log

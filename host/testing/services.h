// Test-only access to the stand-in's services: warnings, settings, log capture and the reset
// of the whole stand-in between tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/krsv.h"

namespace krhost::testing {

/// The warnings reported since the last call (or reset), oldest first; the list is emptied.
std::vector<krsv::Diagnostic> takeWarnings();

/// Sets a feature switch or testing hook by name; throws std::invalid_argument when no live
/// setting has that name.
void setFeature(const std::string& name, std::uint32_t value);
void setTestingHook(const std::string& name, std::int32_t value);

/// Sets the mask of enabled severities of a log channel, also for channels made later.
void setLogMask(const std::string& channel, std::uint32_t mask);

/// One record that reached the logging core.
struct LogRecord {
  std::string channel;
  std::uint32_t severity = 0;
  std::string message;
};

/// While it lives, collects the records of one channel (all channels when empty).
class LogCapture {
 public:
  explicit LogCapture(std::string channel = {});
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  std::vector<std::string> messages() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Puts the whole stand-in back into its state at load: no diagrams, contexts, packages'
/// instances or warnings; every switch, hook and log mask at its default.
void resetHost();

namespace detail {

void recordWarning(const krsv::Diagnostic& diagnostic);

/// Each part of the stand-in registers what resetHost must do for it.
struct ResetHook {
  explicit ResetHook(std::function<void()> reset);
};

}  // namespace detail
}  // namespace krhost::testing

// Host log channels on Boost.Log. The masks of the channels are host settings, kept by name
// so that a setting made before a channel exists applies when it is made.
#include "services/log.h"

#include <exception>
#include <map>
#include <mutex>
#include <set>

#include <boost/log/attributes/constant.hpp>
#include <boost/log/attributes/mutable_constant.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sources/record_ostream.hpp>

#include "services/log_record.h"
#include "testing/services.h"

namespace groundel::log {
namespace detail {

struct LoggerState {
  std::string name;
  std::uint32_t mask = 0;
  std::mutex lock;
  boost::log::attribute_set attributes;
  boost::log::attributes::mutable_constant<std::uint32_t> severity{0};
};

}  // namespace detail

namespace {

struct Settings {
  std::mutex lock;
  std::map<std::string, std::uint32_t> masks;
  std::set<detail::LoggerState*> live;
};

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace

template <class CharT>
basic_diagnostic_logger<CharT>::basic_diagnostic_logger(std::string name)
    : state_(std::make_unique<detail::LoggerState>()) {
  state_->name = std::move(name);
  state_->attributes.insert("Channel", boost::log::attributes::constant<std::string>(state_->name));
  state_->attributes.insert("Severity", state_->severity);
  auto& s = settings();
  std::lock_guard guard(s.lock);
  const auto it = s.masks.find(state_->name);
  state_->mask = it == s.masks.end() ? 0 : it->second;
  s.live.insert(state_.get());
}

template <class CharT>
basic_diagnostic_logger<CharT>::~basic_diagnostic_logger() {
  auto& s = settings();
  std::lock_guard guard(s.lock);
  s.live.erase(state_.get());
}

template <class CharT>
const std::string& basic_diagnostic_logger<CharT>::name() const {
  return state_->name;
}

template <class CharT>
std::uint32_t basic_diagnostic_logger<CharT>::enabledMask() const {
  return state_->mask;
}

template class basic_diagnostic_logger<char>;

boost::log::record open_record(basic_diagnostic_logger<char>& logger, std::uint32_t severity) {
  auto& state = logger.state();
  std::lock_guard guard(state.lock);
  state.severity.set(severity);
  return boost::log::core::get()->open_record(state.attributes);
}

namespace {

void writeTrace(basic_diagnostic_logger<char>& logger, const char* text, bool thrown) {
  if ((logger.enabledMask() & kScopeTraceSeverity) == 0) return;
  auto record = open_record(logger, kScopeTraceSeverity);
  if (!record) return;
  boost::log::record_ostream stream(record);
  stream << text << (thrown ? " [throw]" : "");
  stream.flush();
  boost::log::core::get()->push_record(std::move(record));
}

}  // namespace

scope_tracer::scope_tracer(basic_diagnostic_logger<char>& logger, const char* text, const char* /*file*/,
                           int /*line*/)
    : logger_(logger), text_(text), uncaught_(std::uncaught_exceptions()) {
  writeTrace(logger_, text_, false);
}

scope_tracer::~scope_tracer() {
  writeTrace(logger_, text_, std::uncaught_exceptions() > uncaught_);
}

}  // namespace groundel::log

namespace krhost::testing {

namespace {

const detail::ResetHook resetLogMasks([] {
  auto& s = groundel::log::settings();
  std::lock_guard guard(s.lock);
  s.masks.clear();
  for (auto* state : s.live)
    state->mask = 0;
});

}  // namespace

void setLogMask(const std::string& channel, std::uint32_t mask) {
  auto& s = groundel::log::settings();
  std::lock_guard guard(s.lock);
  s.masks[channel] = mask;
  for (auto* state : s.live)
    if (state->name == channel) state->mask = mask;
}

}  // namespace krhost::testing

// Test-only services of the stand-in.
#include "testing/services.h"

#include <mutex>
#include <stdexcept>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>

#include "services/feature.h"

namespace krhost::testing {
namespace {

std::vector<krsv::Diagnostic>& warnings() {
  static std::vector<krsv::Diagnostic> list;
  return list;
}

// A static inside the function is built on first use, so a ResetHook constructed during the static
// initialisation of another source file already finds the list.
std::vector<std::function<void()>>& resetHooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

}  // namespace

std::vector<krsv::Diagnostic> takeWarnings() {
  std::vector<krsv::Diagnostic> out;
  // Swapping with an empty list hands over the warnings without copying them and empties the store
  // in one step.
  out.swap(warnings());
  return out;
}

void detail::recordWarning(const krsv::Diagnostic& diagnostic) {
  warnings().push_back(diagnostic);
}

// Nothing takes a hook out again, so whatever `reset` captures must stay valid for every later
// resetHost.
detail::ResetHook::ResetHook(std::function<void()> reset) {
  resetHooks().push_back(std::move(reset));
}

void setFeature(const std::string& name, std::uint32_t value) {
  KrFeature* feature = KrFeature::find(name);
  // An unknown name throws, so a misspelt switch cannot go unnoticed in a test.
  if (!feature) throw std::invalid_argument("no feature switch named " + name);
  feature->setValue(value);
}

void setTestingHook(const std::string& name, std::int32_t value) {
  KrTestingHook* hook = KrTestingHook::find(name);
  if (!hook) throw std::invalid_argument("no testing hook named " + name);
  hook->setValue(value);
}

struct LogCapture::Impl {
  class Backend : public boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
   public:
    explicit Backend(std::string channel) : channel_(std::move(channel)) {}
    void consume(const boost::log::record_view& rec) {
      LogRecord out;
      // A record without a channel counts as channel "", so a capture of a named channel skips it.
      out.channel = boost::log::extract_or_default<std::string>(rec["Channel"], std::string{});
      if (!channel_.empty() && out.channel != channel_) return;
      out.severity = boost::log::extract_or_default<std::uint32_t>(rec["Severity"], 0U);
      out.message =
          boost::log::extract_or_default<std::string>(rec.attribute_values()["Message"], std::string{});
      // The lock keeps records() from copying the list while another thread's record is being
      // appended.
      std::lock_guard guard(lock_);
      records_.push_back(std::move(out));
    }
    std::vector<LogRecord> records() const {
      std::lock_guard guard(lock_);
      return records_;
    }

   private:
    std::string channel_;
    mutable std::mutex lock_;
    std::vector<LogRecord> records_;
  };
  boost::shared_ptr<Backend> backend;
  boost::shared_ptr<boost::log::sinks::synchronous_sink<Backend>> sink;
};

LogCapture::LogCapture(std::string channel) : impl_(std::make_unique<Impl>()) {
  impl_->backend = boost::make_shared<Impl::Backend>(std::move(channel));
  impl_->sink = boost::make_shared<boost::log::sinks::synchronous_sink<Impl::Backend>>(impl_->backend);
  // The sink is added last, because records can arrive as soon as the core knows it.
  boost::log::core::get()->add_sink(impl_->sink);
}

LogCapture::~LogCapture() {
  // The core shares ownership of the sink, so without this it would go on collecting after the
  // capture is gone.
  boost::log::core::get()->remove_sink(impl_->sink);
}

std::vector<LogRecord> LogCapture::records() const {
  return impl_->backend->records();
}

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> out;
  for (auto& r : records())
    out.push_back(r.message);
  return out;
}

void resetHost() {
  // Hooks run in the order they were registered and before the rest: they still see the test's
  // switch values, and warnings they cause are cleared as well.
  for (auto& hook : resetHooks())
    hook();
  warnings().clear();
  KrFeature::resetAll();
  KrTestingHook::resetAll();
}

}  // namespace krhost::testing

// Writes the creator's trace lines into Boost.Log records of the creator's channel.
#include "creator/trace.h"

#include <boost/log/core/core.hpp>
#include <boost/log/sources/record_ostream.hpp>

#include "services/log_record.h"

namespace kr_qor::detail {

void writeTrace(void (*fill)(std::ostream&, const void*), const void* pieces) noexcept {
  try {
    if (!boost::log::core::get()->get_logging_enabled()) return;
    auto record = groundel::log::open_record(util::getCreatorLogger(), kTraceSeverity);
    if (!record) return;
    {
      boost::log::record_ostream stream(record);
      fill(stream.stream(), pieces);
      stream.flush();
    }
    boost::log::core::get()->push_record(std::move(record));
  } catch (...) {
    // A trace line never fails the operation that writes it.
  }
}

}  // namespace kr_qor::detail

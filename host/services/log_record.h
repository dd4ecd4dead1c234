// Opening records on a host log channel. Only the units that write records include this.
#pragma once

#include <boost/log/core/record.hpp>

#include "services/log.h"

namespace groundel::log {

/// Under the channel's write lock, sets its severity attribute and opens a record with its
/// attributes. The record is empty (false) when the core's filters reject it.
boost::log::record open_record(basic_diagnostic_logger<char>& logger, std::uint32_t severity);

}  // namespace groundel::log

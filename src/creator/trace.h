// Trace lines of the creator. Each line is one record of severity 4 on the channel
// "KRQOR::Creator"; its text is formatted only when the channel enables that severity and the
// logging core is on, so a switched-off trace costs one mask test.
//
//   trace("Inserting ", lazy([&] { return block_full_path(block); }), " (", block, ")");
//
// Pieces are streamed in order: texts as they are, pointers in pointer form, numbers in the
// stream's default format. A piece that is costly to compute is wrapped in `lazy`, which runs
// only when the line is written.
#pragma once

#include <cstdint>
#include <ostream>
#include <type_traits>
#include <utility>

#include "creator/util.h"
#include "services/log.h"

namespace kr_qor {

/// The severity of the creator's trace lines.
inline constexpr std::uint32_t kTraceSeverity = 4;

/// Whether the channel enables trace lines (the mask test alone).
inline bool traceEnabled() {
  return (util::getCreatorLogger().enabledMask() & kTraceSeverity) != 0;
}

namespace detail {

/// Opens a record (after asking the core whether logging is on), lets `fill` stream into it
/// and pushes it. Does nothing when the core is off or its filters reject the record.
/// Never throws: a failure while writing drops the line.
void writeTrace(void (*fill)(std::ostream&, const void*), const void* pieces) noexcept;

template <class Fn>
struct Lazy {
  Fn fn;
  friend std::ostream& operator<<(std::ostream& out, const Lazy& piece) { return out << piece.fn(); }
};

}  // namespace detail

/// A piece computed only when the line is written: `fn()` is streamed.
template <class Fn>
detail::Lazy<Fn> lazy(Fn fn) {
  return {std::move(fn)};
}

/// Writes one trace line made of `pieces`.
template <class... Pieces>
void trace(const Pieces&... pieces) {
  if (!traceEnabled()) return;
  const auto fill = [&](std::ostream& out) { (out << ... << pieces); };
  using Fill = std::remove_cvref_t<decltype(fill)>;
  detail::writeTrace([](std::ostream& out, const void* f) { (*static_cast<const Fill*>(f))(out); }, &fill);
}

}  // namespace kr_qor

// The kinds of port: data, and the control kinds of a subsystem (enable, action, triggers).
#pragma once

#include <stdexcept>

namespace qor {

/// A port's kind. Output ports are always data ports; inputs may be of any kind.
class PortKind {
 public:
  /// The kind of that number; a number that names no kind throws std::invalid_argument.
  /// Data is 0, enable 11, action 12, rising, falling, either and function-call triggers 13 to 16.
  constexpr explicit PortKind(int value) : value_(value) {
    if (value != 0 && (value < 11 || value > 16)) throw std::invalid_argument("no port kind has this number");
  }

  static const PortKind Data;
  static constexpr PortKind SubsystemEnable() { return PortKind(11); }
  static constexpr PortKind SubsystemAction() { return PortKind(12); }
  static constexpr PortKind TriggerRising() { return PortKind(13); }
  static constexpr PortKind TriggerFalling() { return PortKind(14); }
  static constexpr PortKind TriggerEither() { return PortKind(15); }
  static constexpr PortKind TriggerFunction_call() { return PortKind(16); }

  /// Every kind but data: such ports stand after the data ports of their owner.
  constexpr bool isControl() const { return value_ != 0; }

  friend constexpr bool operator==(PortKind, PortKind) = default;

 private:
  int value_;
};

inline constexpr PortKind PortKind::Data = PortKind(0);

}  // namespace qor

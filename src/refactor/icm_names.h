// The texts that the class-instance analysis reads out of a model: bus type texts, and the
// element paths of data-store accessors.
#pragma once

#include <string>
#include <string_view>

namespace kr_qor {

/// The element path of an access to the whole object.
inline constexpr std::string_view kWholeObject = "@";

/// True when a type text names a bus type ("Bus: " followed by its name).
bool isBusTypeText(const std::string& typeText);
/// The class name of a type text: the bus type's name after "Bus: ", else the whole text.
std::string classNameOfType(const std::string& typeText);
/// The element path of an accessor's element text: "@" for a text of one character, else what
/// follows its first "." (the store's own name comes first), or the whole text without one.
std::string elementPathOf(const std::string& elementText);

}  // namespace kr_qor

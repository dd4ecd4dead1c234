// Block parameters as the data-store elimination reads them: through the evaluator by handle,
// as a text or as numbers, with a failed read standing for an empty value.
#pragma once

#include <string>
#include <vector>

namespace kr_qor {

/// The text of parameter `name` of the block with `handle`; empty when the block or the
/// parameter cannot be read.
std::string dsmParamText(double handle, const char* name);
/// The numbers of parameter `name` (a numeric value such as "Position"); empty when it cannot
/// be read or is not numeric.
std::vector<double> dsmParamNumbers(double handle, const char* name);
/// True when `text` is one decimal number and nothing else but blanks: a value that stands
/// for every element of a bus alike.
bool dsmIsOneNumber(const std::string& text);

}  // namespace kr_qor

// Host command lines, each operand quoted.

#include "xform/numora_cmd_utility.h"

#include "support/quote.h"

namespace kr_qor {
namespace {

// System and name are joined before quoting, so the path is one operand: system "m" and name "a'b"
// end the line with 'm/a''b');.
std::string addPortBlock(const char* libraryPath, const std::string& system, const std::string& name) {
  std::string line = "add_block(";
  appendQuoted(line, libraryPath);
  line += ", ";
  appendQuoted(line, system + "/" + name);
  return line + ");";
}

}  // namespace

std::string NumoraCmdUtility::getDeletBlockXformCmd(const std::string& path) {
  return "delete_block(" + quoted(path) + ");";
}

std::string NumoraCmdUtility::getAddOutportXformCmd(const std::string& system, const std::string& name) {
  return addPortBlock("korvel/Sinks/Out1", system, name);
}

std::string NumoraCmdUtility::getAddInportXformCmd(const std::string& system, const std::string& name) {
  return addPortBlock("korvel/Sources/In1", system, name);
}

// The ports are relative to the system, so source and destination carry no system path: "m/Sub",
// "Gain", "Out1", 1, 1 gives add_line('m/Sub','Gain/1','Out1/1');. A caller holding an index
// counted from 0 must add 1 first.
std::string NumoraCmdUtility::getAddLineXformCmd(const std::string& system, const std::string& source,
                                                 const std::string& destination, int n, int m) {
  std::string line = "add_line(";
  appendQuoted(line, system);
  line += ',';
  appendQuoted(line, source + "/" + std::to_string(n));
  line += ',';
  appendQuoted(line, destination + "/" + std::to_string(m));
  return line + ");";
}

}  // namespace kr_qor

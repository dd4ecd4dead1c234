// Single lines of command text that call the host's own editing functions: delete a block,
// add an Outport or Inport block from the host library, add a line.
#pragma once

#include <string>

#include "support/export.h"

namespace kr_qor {

/// Builders of host command lines; no state. Each returns one line without a line end. Paths
/// and names are taken in path form (a "/" inside a block name doubled, as block and graph
/// paths and `pathFormName` give them); every operand is written with `quoted`, so a quote in
/// a name is doubled and cannot end the operand.
class KRQOR_EXPORT NumoraCmdUtility {
 public:
  /// "delete_block('<path>');"
  static std::string getDeletBlockXformCmd(const std::string& path);
  /// "add_block('korvel/Sinks/Out1', '<system>/<name>');"
  static std::string getAddOutportXformCmd(const std::string& system, const std::string& name);
  /// "add_block('korvel/Sources/In1', '<system>/<name>');"
  static std::string getAddInportXformCmd(const std::string& system, const std::string& name);
  /// "add_line('<system>','<source>/<n>','<destination>/<m>');" with n and m, the 1-based port
  /// numbers of source output and destination input, in decimal and unchanged.
  static std::string getAddLineXformCmd(const std::string& system, const std::string& source,
                                        const std::string& destination, int n, int m);
};

}  // namespace kr_qor

// The scripting enumeration "Event" (Korvel.KRQOR.Event): the event kinds that a script can
// subscribe a "Handler" or a "Creator" to.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "objects/nhos.h"
#include "support/class_description.h"

namespace kr_qor {

/// One enumerator of "Event": its name and its value. Made with the ordinary allocator; the
/// class definition owns it once it is added and deletes it.
class EventValueInfo : public nhos::HOSEnumInfo {
 public:
  EventValueInfo(std::string name, std::uint32_t value) : name_(std::move(name)), value_(value) {}

  const char* getName() const override { return name_.c_str(); }
  /// A new real "uint32" scalar of the value; the caller owns it.
  nxArray_tag* getValue() const override;

 private:
  std::string name_;
  std::uint32_t value_;
};

/// The class description of "Event": an enumeration over "uint32" with the enumerators
/// "PostBlockSortingModel" (0), "PostCompBlock" (3) and "TGCreated" (2), in that order. The
/// removed-block kind (1) is not named: scripts never receive it. It has no instances.
class EventClassInfo : public support::Described<nhos::HOSClassInfo> {
 public:
  const char* getName() const override { return "Event"; }
  const char* getDescription() const override { return "Event enumeration"; }
  void defineMembers(nhos::HOSClassDefinition& definition) override;
  void* createInstance() override { return nullptr; }
  void destroyInstance(void* /*native*/) override {}
  bool isHandleClass() const override { return false; }
  bool isEnumeration() const override { return true; }
  bool isConstructedOnLoad() const override { return false; }
};

}  // namespace kr_qor

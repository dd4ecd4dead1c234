// The enumerators of "Event" and the definition of the enumeration.
#include "scripting/event_class.h"

#include "creator/handler.h"

namespace kr_qor {

nxArray_tag* EventValueInfo::getValue() const {
  return nxCreateNumericScalar(nxUINT32_CLASS, value_);
}

void EventClassInfo::defineMembers(nhos::HOSClassDefinition& definition) {
  definition.setUnderlyingType(nhos::internal::makeInterned("uint32"), 0, 0, 1);
  // The order in which scripts list them; "TGCreated" is named but never raised.
  definition.addEnumValue(new EventValueInfo("PostBlockSortingModel", event::PostBlockSortingModel));
  definition.addEnumValue(new EventValueInfo("PostCompBlock", event::PostCompBlock));
  definition.addEnumValue(new EventValueInfo("TGCreated", event::TGCreated));
}

}  // namespace kr_qor

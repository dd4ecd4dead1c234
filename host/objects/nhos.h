// The class-object system as the library sees it: packages, classes, methods, properties,
// enumerators, instances and their calls.
#pragma once

#include "objects/class_info.h"   // IWYU pragma: export
#include "objects/description.h"  // IWYU pragma: export
#include "objects/enum_info.h"    // IWYU pragma: export
#include "objects/interned.h"     // IWYU pragma: export
#include "objects/method_info.h"  // IWYU pragma: export
#include "objects/object.h"       // IWYU pragma: export
#include "objects/om.h"           // IWYU pragma: export
#include "objects/package.h"      // IWYU pragma: export
#include "objects/property.h"     // IWYU pragma: export
#include "objects/types.h"        // IWYU pragma: export

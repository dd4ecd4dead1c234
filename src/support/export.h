// Marks the declarations that the plug-in exports; everything else stays hidden.
#pragma once

#define KRQOR_EXPORT __attribute__((visibility("default")))

// The block-diagram engine's interface in one include (everything but the plug-in signals,
// which are in engine/plugin.h).
#pragma once

#include "engine/block.h"
#include "engine/block_type.h"
#include "engine/compiled.h"
#include "engine/data_types.h"
#include "engine/diagram.h"
#include "engine/dialog.h"
#include "engine/engine_commands.h"
#include "engine/graph.h"
#include "engine/graphical.h"
#include "engine/identity.h"
#include "engine/object.h"
#include "engine/topology.h"

// The whole graph IR interface in one include.
#pragma once

#include "ir/component.h"
#include "ir/components.h"
#include "ir/ctx.h"
#include "ir/global_ctx.h"
#include "ir/network.h"
#include "ir/observer.h"
#include "ir/port.h"
#include "ir/port_kind.h"
#include "ir/signal.h"
#include "ir/types.h"

// The base layer's checked sizes are the public ones (include/lf/checked_size.h), which the
// tools and the bindings use too.
#pragma once

#include "lf/checked_size.h"

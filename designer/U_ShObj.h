// The shared components of the query designer, used on their own by other windows too:
// the entity tree and the data grid.
#pragma once

#include "designer/EntityOutline.h"
#include "designer/MxGrid.h"
#include "designer/OutlineDrag.h"

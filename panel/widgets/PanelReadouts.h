#pragma once

// The readouts, meters, pad, loop display and algorithm grid of the panel,
// each in its own unit under panel/widgets/readouts/.

#include "panel/widgets/readouts/Algorithm.h"
#include "panel/widgets/readouts/LedDisplay.h"
#include "panel/widgets/readouts/Meters.h"
#include "panel/widgets/readouts/TriggerPad.h"
#include "panel/widgets/readouts/TrimScrubber.h"

#pragma once

#include "engine/DelayTables.h"

// The calibrated delay steps (milliseconds at 1X with the 256 ms memory) and
// the note divisions in quarter notes, shared with the processor and panel.
namespace echotables
{
inline constexpr const auto& kDelayStepsMs = q57::kDelayStepsMsTable;
inline constexpr const auto& kNoteDivisionBeats = q57::kNoteDivisionBeats;
} // namespace echotables

#pragma once

// The delay-step and note-division tables, free of any JUCE header so that
// the engine shares them with the processor and the panel.

#include <array>

namespace q57
{
// Delay time of each Delay A / Delay B step (1..67) at the 256 ms RAM, in ms.
// Read entry step - 1; the 2048 ms RAM multiplies by 8.
inline constexpr std::array<int, 67> kDelayStepsMsTable {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    23, 25, 29, 30, 31, 32, 33, 37, 40, 41,
    43, 45, 47, 50, 53, 55, 59, 60, 61, 64,
    67, 71, 73, 75, 79, 80, 83, 89, 90, 97,
    100, 101, 103, 107, 109, 113, 120, 125, 127, 128,
    133, 149, 167, 200, 223, 250, 256
};

// Length in quarter notes of each Grid Subdivision entry, longest ("1/1 D")
// to shortest ("1/64").
inline constexpr std::array<double, 19> kNoteDivisionBeats {
    6.0, 4.0, 3.0, 8.0 / 3.0, 2.0, 1.5, 4.0 / 3.0, 1.0, 0.75, 2.0 / 3.0,
    0.5, 0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 1.0 / 12.0, 0.0625
};
} // namespace q57

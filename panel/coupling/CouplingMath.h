#pragma once

// The arithmetic of the panel's coupled moves: the domains in which a pair
// of controls moves by the same amount (decibels of each fader's pot model,
// percent, plain values, delay steps, note divisions) and the octave moves
// of the band edges, which keep every tap's LOW CUT at least one octave
// below its ROLLOFF. Pure functions; the panel applies them to its sliders.

#include <array>

namespace q57panel::coupling
{
// The coupling domains of a pair.
enum Domain
{
    percent = 0,
    outputPot = 1,     // decibels of the 56 kOhm loaded output fader
    plain = 3,         // PAN
    steps = 4,         // DELAY A/B without Delay Sync
    divisions = 5,     // DELAY A/B with Delay Sync: the 19 note values
    masterDecibels = 6 // decibels of each master's own model
};

// Which fader model a master uses in the master domain.
enum class Master
{
    none,
    input,
    output
};

// A plain value into the domain and back. Out-of-range results are clamped
// where the domain has a range; the decibel domains invert their model by 40
// bisection halvings on [0, 1].
double toDomain (int mode, double x, Master = Master::none);
double fromDomain (int mode, double y, Master = Master::none);

// The decibels of a fader model (floor -90 dB, -90 below 0 or at a taper of 0).
double outputPotDecibels (double x);
double inputMasterDecibels (double x);
double outputMasterDecibels (double x);

//==============================================================================
// A band drag: the four bands in the order ROLLOFF A, LOW CUT A, ROLLOFF B,
// LOW CUT B (index parity 0 = ROLLOFF, 1 = LOW CUT; index / 2 = tap).
struct BandMove
{
    std::array<bool, 4> moves {};
    std::array<double, 4> direction { 1.0, 1.0, 1.0, 1.0 };
    std::array<double, 4> startLog2 {};
    int dragged = 0;
};

// Which bands move, and which way, for the keys held at the drag start.
void chooseBands (BandMove&, int draggedIndex, bool shift, bool ctrl, bool alt);

// The start positions: log2 of each band's frequency (at least 1 Hz), a
// LOW CUT then limited to an octave below its tap's ROLLOFF.
void setStarts (BandMove&, const std::array<double, 4>& hz);

// log2 of each band after a move of the dragged band by `octaves`: each tap
// goes as far as it can while its LOW CUT stays an octave below its ROLLOFF.
std::array<double, 4> bandTargets (const BandMove&, double octaves);

// The dragged band's mapping: the frequency the drag may reach when it
// proposes hz.
double mapDraggedBand (const BandMove&, double hz);
} // namespace q57panel::coupling

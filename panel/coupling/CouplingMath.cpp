/*
 * Converts slider values into the domain where a coupled pair moves by equal amounts and back
 * again, and works out how far band edges may travel in a joint drag. A band drag runs in order:
 * chooseBands sets who moves and which way, setStarts records log2 frequencies, then bandTargets
 * and mapDraggedBand turn a proposed move into allowed positions. The drag's state lives in the
 * caller's BandMove; nothing is kept here between calls.
 */
#include "panel/coupling/CouplingMath.h"

#include "engine/Tapers.h"

#include <algorithm>
#include <cmath>

namespace q57panel::coupling
{
namespace
{
constexpr double kFloorDb = -90.0;
// Without the slack, a tap standing exactly an octave apart could fail the test through rounding
// alone and refuse to move.
constexpr double kSeparation = 1.0 - 1e-9; // an octave, with a little slack

double decibelsOf (double gain)
{
    return gain > 0.0 ? std::max (20.0 * std::log10 (gain), kFloorDb) : kFloorDb;
}

// A loaded fader's decibels; -90 below 0 or where the taper gives nothing.
double potDecibels (double x, double load)
{
    if (x < 0.0 || tapers::faderTaper (std::min (x, 1.0)) <= 0.0)
        return kFloorDb;
    return decibelsOf (tapers::faderGainIntoLoad (std::min (x, 1.0), load));
}

// The position in [0, 1] whose model gain is the gain of y decibels.
template <typename Gain>
double positionOfDecibels (double y, Gain&& gain)
{
    // The search needs a gain that does not fall as x rises. A gain out of reach ends within 2^-40
    // of the nearer end, not on it.
    const double wanted = std::pow (10.0, y / 20.0);
    double lo = 0.0, hi = 1.0, mid = 0.5;
    for (int i = 0; i < 40; ++i)
    {
        mid = (lo + hi) / 2.0;
        if (gain (mid) < wanted)
            lo = mid;
        else
            hi = mid;
    }
    return mid;
}

double inputMasterGain (double x) { return tapers::inputMasterGain (std::min (x, 1.0)); }

bool isLowCut (int i) { return (i & 1) != 0; }
int rolloffOf (int tap) { return 2 * tap; }
int lowCutOf (int tap) { return 2 * tap + 1; }

// log2 limits of each band's parameter: ROLLOFF 800 Hz to 15 kHz, LOW CUT
// 20 Hz to 2 kHz.
double lowestLog2 (int i) { return std::log2 (isLowCut (i) ? 20.0 : 800.0); }
double highestLog2 (int i) { return std::log2 (isLowCut (i) ? 2000.0 : 15000.0); }

double movedLog2 (const BandMove& b, int i, double octaves)
{
    // A band that stays put keeps its start even outside its limits; only a moving one is clamped.
    if (! b.moves[(size_t) i])
        return b.startLog2[(size_t) i];
    return std::clamp (b.startLog2[(size_t) i] + b.direction[(size_t) i] * octaves, lowestLog2 (i), highestLog2 (i));
}

bool keepsSeparation (const BandMove& b, int tap, double octaves)
{
    return movedLog2 (b, lowCutOf (tap), octaves) <= movedLog2 (b, rolloffOf (tap), octaves) - kSeparation;
}

// How far one tap may follow a move of `octaves`.
double tapMove (const BandMove& b, int tap, double octaves)
{
    // Otherwise a fraction of the move is searched, relying on fraction 0 keeping the gap. ROLLOFF
    // at 2000 Hz, LOW CUT alone rising 3 octaves from 500 Hz: it stops after about 1, near 1000
    // Hz.
    if (keepsSeparation (b, tap, octaves))
        return octaves;
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 40; ++i)
    {
        const double mid = (lo + hi) / 2.0;
        if (keepsSeparation (b, tap, mid * octaves))
            lo = mid;
        else
            hi = mid;
    }
    // The low end is returned because it is 0 or a fraction that passed the test.
    return lo * octaves;
}
} // namespace

//==============================================================================
double outputPotDecibels (double x) { return potDecibels (x, 56000.0); }
double outputMasterDecibels (double x) { return potDecibels (x, 20000.0); }
double inputMasterDecibels (double x) { return decibelsOf (inputMasterGain (x)); }

double toDomain (int mode, double x, Master master)
{
    switch (mode)
    {
        case percent:
            return 100.0 * x;
        case outputPot:
            return outputPotDecibels (x);
        case divisions:
            // Delay steps 1 to 67 fold onto divisions 0 to 18: step 34 gives 33 * 18 / 66 = 9.
            return (double) std::clamp (std::lround ((std::round (x) - 1.0) * 18.0 / 66.0), 0L, 18L);
        case masterDecibels:
            return master == Master::input ? inputMasterDecibels (x) : outputMasterDecibels (x);
        default:
            return x; // plain values and steps
    }
}

double fromDomain (int mode, double y, Master master)
{
    switch (mode)
    {
        case percent:
            return std::clamp (y / 100.0, 0.0, 1.0);
        case outputPot:
            return positionOfDecibels (y, [] (double x) { return tapers::faderGainIntoLoad (x, 56000.0); });
        case plain:
            return std::clamp (y, -1.0, 1.0);
        case steps:
            return std::clamp (y, 1.0, 67.0);
        case divisions:
            return y < 0.0 ? 1.0 : std::round (std::min (y, 18.0) * 66.0 / 18.0) + 1.0;
        case masterDecibels:
            if (master == Master::input)
                return positionOfDecibels (y, inputMasterGain);
            return positionOfDecibels (y, [] (double x) { return tapers::faderGainIntoLoad (x, 20000.0); });
        default:
            return y;
    }
}

//==============================================================================
void chooseBands (BandMove& b, int dragged, bool shift, bool ctrl, bool alt)
{
    b.dragged = dragged;
    for (int i = 0; i < 4; ++i)
    {
        // The dragged band itself ends up moving with direction 1 whatever the keys, which
        // mapDraggedBand relies on when it measures octaves from it.
        const bool sameType = (i & 1) == (dragged & 1);
        const bool sameTap = i / 2 == dragged / 2;
        bool moves = false;
        double direction = 1.0;
        if (ctrl && alt)
        {
            // The dragged tap's window opens or closes around its centre;
            // with Shift the other tap does the same.
            moves = sameTap || shift;
            direction = sameType ? 1.0 : -1.0;
        }
        else if ((ctrl || sameType) && sameTap)
        {
            moves = true;
        }
        else
        {
            // Reached by the other tap, or by the dragged tap's other edge without Ctrl, which
            // stays still. Dragging ROLLOFF B with Shift and Alt sends ROLLOFF A the opposite way.
            moves = shift && (sameType || ctrl);
            if (! sameTap && alt && ! ctrl)
                direction = -1.0;
        }
        b.moves[(size_t) i] = moves;
        b.direction[(size_t) i] = direction;
    }
}

void setStarts (BandMove& b, const std::array<double, 4>& hz)
{
    for (int i = 0; i < 4; ++i)
        b.startLog2[(size_t) i] = std::log2 (std::max (hz[(size_t) i], 1.0));
    // This gives tapMove a start that already keeps the gap: ROLLOFF 800 Hz with LOW CUT 600 Hz
    // starts the latter at 400 Hz.
    for (int tap = 0; tap < 2; ++tap)
    {
        auto& lowCut = b.startLog2[(size_t) lowCutOf (tap)];
        lowCut = std::min (lowCut, b.startLog2[(size_t) rolloffOf (tap)] - 1.0);
    }
}

std::array<double, 4> bandTargets (const BandMove& b, double octaves)
{
    std::array<double, 4> targets {};
    for (int tap = 0; tap < 2; ++tap)
    {
        // Both edges of a tap share one limited move, while the taps are limited separately, so
        // one can stop as the other goes on.
        const double f = tapMove (b, tap, octaves);
        targets[(size_t) rolloffOf (tap)] = movedLog2 (b, rolloffOf (tap), f);
        targets[(size_t) lowCutOf (tap)] = movedLog2 (b, lowCutOf (tap), f);
    }
    return targets;
}

double mapDraggedBand (const BandMove& b, double hz)
{
    const double octaves = std::log2 (std::max (hz, 1.0)) - b.startLog2[(size_t) b.dragged];
    // An allowed frequency goes back untouched, without the rounding of a trip through log2 and
    // exp2.
    if (keepsSeparation (b, b.dragged / 2, octaves))
        return hz;
    return std::exp2 (bandTargets (b, octaves)[(size_t) b.dragged]);
}
} // namespace q57panel::coupling

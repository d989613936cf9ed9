/*
 * Simulates the LFO cycle of a delay tap and turns the spread of its echo pitch into cents. A
 * SwingKey goes to one of two models: the hardware one integrates a varying clock and compares its
 * rate at read and write time, the modern one lets the delay chase a moving target and takes the
 * pitch from its rate of change. Both walk the time list from sampleTimes through forEachInterval
 * and collect pitch ratios in a RatioRange. SwingCache sits in front, so an unchanged pair of keys
 * costs no simulation.
 */
#include "panel/help/SwingCalculator.h"

#include "engine/DelayCore.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace q57panel
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr int kTableSteps = 1024;

// Knots (x = 0, 0.1, ..., 1) and slopes of the clock curve the engine's
// HARDWARE clock runs on.
double knot (int j) noexcept { return clockcurve::kCurve[(size_t) j]; }
// The curve table holds 11 knot values followed by their 11 slopes, so the slope at knot j lies 11
// places further on.
double slope (int j) noexcept { return clockcurve::kCurve[(size_t) j + 11]; }

int32_t clampedMultiply (int32_t multiply) noexcept { return std::clamp (multiply, 1, 8); }
double memoryCells (int32_t ram) noexcept { return ram == 1 ? 65536.0 : 8192.0; }
bool jumps (int32_t shape) noexcept { return shape <= 0 || shape == 2; }
double fractionOf (double x) noexcept { return x - std::floor (x); }

// The wave between 0 and 1, for the clock's control value.
double unipolarWave (int32_t shape, double phase) noexcept
{
    if (shape <= 0)
        return phase;
    if (shape == 1)
        return phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    if (shape == 2)
        return phase < 0.5 ? 1.0 : 0.0;
    return (1.0 + std::sin (kTwoPi * phase)) / 2.0;
}

// The wave between -1 and 1; the square's height is squareHeight.
double bipolarWave (int32_t shape, double phase, double squareHeight) noexcept
{
    if (shape <= 0)
        return 2.0 * phase - 1.0;
    if (shape == 1)
        return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    if (shape == 2)
        return phase < 0.5 ? squareHeight : -squareHeight;
    return std::sin (kTwoPi * phase);
}

// Visits the intervals between neighbouring sample times; an interval
// shorter than a millionth of a sample is passed over.
template <typename Visit>
void forEachInterval (const std::vector<double>& times, Visit&& visit)
{
    if (times.empty())
        return;
    double t0 = times.front();
    for (size_t k = 1; k < times.size(); ++k)
    {
        const double t1 = times[k];
        // Equal times can occur in the list, and modernSwingCents divides by the interval's
        // length, so a gap near zero must not reach the visitor.
        if (t1 - t0 >= 0.000001)
            visit (t0, t1);
        t0 = t1;
    }
}

// Largest over smallest pitch ratio in cents; 0 when there is no swing.
struct RatioRange
{
    bool any = false;
    double lowest = 0.0, highest = 0.0;

    void add (double h) noexcept
    {
        if (! any)
        {
            lowest = highest = h;
            any = true;
            return;
        }
        lowest = std::min (lowest, h);
        highest = std::max (highest, h);
    }

    double cents() const noexcept
    {
        // An octave is 1200 cents: ratios from 0.8 to 1.25 span 1200 * log2 (1.5625), about 773.
        if (! any || lowest <= 0.0 || highest <= lowest)
            return 0.0;
        return 1200.0 * std::log2 (highest / lowest);
    }
};

double moveToward (double from, double to, double most) noexcept
{
    return from + std::clamp (to - from, -most, most);
}
} // namespace

//==============================================================================
namespace swing
{
double clockFactor (double control) noexcept
{
    return clockcurve::speed (clockcurve::kCurve, control);
}

double adjustControl (double a) noexcept
{
    // Inverts the clock curve. A longer delay needs a slower clock by the reciprocal: a = 25 asks
    // for factor 0.8, a = -20 for 1.25. Factors below 1 lie before the first knot and get a
    // negative control along the first slope.
    if (a < -50.0)
        return 1.0;
    const double r = 1.0 / (1.0 + 0.01 * std::min (a, 50.0));
    if (r <= 1.0)
        return (r - 1.0) / slope (0);
    if (r >= 2.0)
        return 1.0;

    int c = 9;
    for (int j = 0; j < 9; ++j)
        if (knot (j) <= r && r < knot (j + 1))
        {
            c = j;
            break;
        }
    double lo = 0.1 * c, hi = 0.1 * c + 0.1;
    double b = lo + 0.1 * (r - knot (c)) / (knot (c + 1) - knot (c));
    // Newton steps kept inside a bracket: the sign of the error moves lo or hi, which relies on
    // the curve rising, and a step that would leave the bracket gives way to the midpoint.
    for (int round = 0; round < 12; ++round)
    {
        const double g = clockFactor (b) - r;
        if (g == 0.0)
            break;
        if (g < 0.0)
            lo = b;
        else
            hi = b;
        const double u = (b - 0.1 * c) / 0.1;
        const double derivative = (6.0 * u * u - 6.0 * u) * (knot (c) - knot (c + 1)) / 0.1
                                  + (3.0 * u * u - 4.0 * u + 1.0) * slope (c) + (3.0 * u * u - 2.0 * u) * slope (c + 1);
        double next = (lo + hi) / 2.0;
        if (derivative > 0.0)
        {
            const double newton = b - g / derivative;
            if (newton > lo && newton < hi)
                next = newton;
        }
        if (next == b)
            break;
        b = next;
    }
    return b;
}

double lfoPeriod (double rateHz) noexcept
{
    // Compared as float so that a rate of exactly 0.01 still counts as in range; 1 Hz gives 32000
    // samples, and the 256 Hz cap gives 125.
    const float r = (float) rateHz;
    if (! (r >= 0.01f)) // below 0.01 Hz, or not a number
        return 3200000.071525575;
    return 32000.0 / std::min ((double) r, 256.0);
}

std::vector<double> sampleTimes (const SwingKey& key)
{
    const double period = lfoPeriod (key.rateHz);
    std::vector<double> times;
    times.reserve (512 + 2 * 48 + 1);
    for (int j = 0; j < 512; ++j)
        times.push_back (j * period / 512.0);

    if (jumps (key.shape))
    {
        // Just after each jump of the wave, finer steps over two delay spans.
        const double m = clampedMultiply (key.multiply);
        const double cells = 32.0 * key.delayMs;
        // For MODERN the time the slewed LFO needs for its full travel, for HARDWARE the delay
        // itself. 10 ms at multiply 1 gives 320 samples, so the extra points lie 13.3 apart up to
        // 640, where the even grid at 1 Hz steps by 62.5.
        const double span = key.modern ? (cells >= 1.0 ? std::min (memoryCells (key.ram), cells) : 1.0) * m
                                       : cells * m;
        const auto addAfter = [&] (double start) {
            for (int i = 1; i <= 48; ++i)
                if (const double t = start + i * 2.0 * span / 48.0; t < period)
                    times.push_back (t);
        };
        addAfter (0.0);
        if (key.shape == 2)
            addAfter (period / 2.0);
    }
    std::sort (times.begin(), times.end());
    times.push_back (period);
    return times;
}

int32_t roundCents (double cents) noexcept
{
    if (! std::isfinite (cents))
        return 0;
    return (int32_t) std::lround (cents);
}
} // namespace swing

//==============================================================================
double SwingKey::hardwareSwingCents() const
{
    const double m = clampedMultiply (multiply);
    const double cells = memoryCells (ram);
    const double delaySamples = 32.0 * delayMs * m;
    const double offset = swing::adjustControl (adjustNeg);
    // Depth is bent upwards: 0.5 becomes 0.6875, while 0 and 1 stay put. The DELAY ADJUST offset
    // is scaled by what is left, so at full depth it has no effect.
    const double c = depth / ((1.0 - depth) / 2.2 + depth);
    const double centre = (1.0 - c) * offset;
    const double period = swing::lfoPeriod (rateHz);
    const double step = period / kTableSteps;
    const auto factorAt = [&] (double phase) { return swing::clockFactor (centre + c * unipolarWave (shape, phase)); };

    // Clock position over one cycle, in samples at factor 1.
    std::array<double, kTableSteps + 1> clock {};
    // Sums the clock rate at the middle of each step. The search below needs this table to rise
    // throughout.
    for (int i = 0; i < kTableSteps; ++i)
        clock[(size_t) i + 1] = clock[(size_t) i] + factorAt ((i + 0.5) / kTableSteps) * step;
    const double cycle = clock[kTableSteps];

    RatioRange range;
    forEachInterval (swing::sampleTimes (*this), [&] (double t0, double t1) {
        const double tau = (t0 + t1) / 2.0;
        const double at = tau / step;
        const int whole = std::clamp ((int) std::floor (at), 0, kTableSteps - 1);
        const double q = clock[(size_t) whole] + (clock[(size_t) whole + 1] - clock[(size_t) whole]) * (at - whole);

        // Where the echo was written, whole cycles back.
        const double n = std::floor ((q - delaySamples) / cycle);
        // The clock gains the same amount in each cycle, so n whole cycles, negative for the past,
        // can be taken off and the write position looked up in one table.
        const double qw = q - delaySamples - n * cycle;
        int lo = 0, hi = kTableSteps;
        while (hi - lo > 1)
        {
            const int mid = (lo + hi) / 2;
            if (clock[(size_t) mid] <= qw)
                lo = mid;
            else
                hi = mid;
        }
        const double width = clock[(size_t) lo + 1] - clock[(size_t) lo];
        const double f = width > 0.0 ? std::clamp ((qw - clock[(size_t) lo]) / width, 0.0, 1.0) : 0.0;
        const double written = n * period + (lo + f) * step;

        const double age = (tau - written) / m;
        double h = 1.0;
        if (age >= 1.0 && age <= cells - 2.0)
            h = factorAt (fractionOf (tau / period)) / factorAt (fractionOf (written / period));
        range.add (h);
    });
    return range.cents();
}

double SwingKey::modernSwingCents() const
{
    const double m = clampedMultiply (multiply);
    const double cells = memoryCells (ram);
    const double delayCells = 32.0 * delayMs;
    const double slew = delayCells >= 1.0 ? 2.0 / (m * std::min (cells, delayCells)) : 2.0 / m;
    const double period = swing::lfoPeriod (rateHz);
    // In half a period the square can travel slew * period / 2, from -height to +height. With 100
    // ms at multiply 1 and 10 Hz, slew is 2 / 3200 and the period 3200, so the height is 0.5.
    const double squareHeight = std::min (slew * period / 4.0, 1.0);
    const bool jumping = jumps (shape);

    const auto target = [&] (double lfo) {
        // Positive values lengthen the delay: full depth at the wave's top asks for 1.5 times, and
        // 0.5 is the floor.
        const double e = 50.0 * depth * lfo + adjustNeg;
        const double factor = e < -50.0 ? 0.5 : 1.0 + 0.01 * std::min (e, 50.0);
        return std::clamp (delayCells * factor, 1.0, cells - 2.0);
    };

    double lfo = 0.0, delay = 0.0;
    bool first = true;
    const auto advance = [&] (double t0, double t1) {
        const double dt = t1 - t0;
        if (jumping)
        {
            // Read just before the interval's end, so that a jump falling on t1 belongs to the
            // next interval.
            const double wanted = bipolarWave (shape, (t0 + 0.999999999 * dt) / period, squareHeight);
            lfo = first ? wanted : std::clamp (moveToward (lfo, wanted, slew * dt), -1.0, 1.0);
        }
        else
        {
            lfo = bipolarWave (shape, t1 / period, squareHeight);
        }
        const double wantedDelay = target (lfo);
        // The delay moves by at most half a cell per sample at multiply 1, which holds the pitch
        // ratio between 0.5 and 1.5.
        delay = first ? wantedDelay : std::clamp (moveToward (delay, wantedDelay, 0.5 * dt / m), 1.0, cells - 2.0);
        first = false;
    };

    const auto times = swing::sampleTimes (*this);
    // Unmeasured passes let lfo and delay settle, since the first interval starts them directly on
    // target; both carry over into the measured pass.
    for (int pass = 0; pass < 3; ++pass)
        forEachInterval (times, advance);

    RatioRange range;
    forEachInterval (times, [&] (double t0, double t1) {
        const double before = delay;
        advance (t0, t1);
        range.add (1.0 - (delay - before) * m / (t1 - t0));
    });
    return range.cents();
}

//==============================================================================
int32_t SwingCache::figureOf (const SwingKey& key)
{
    // Written as a negation so that NaN also ends here with 0.
    if (! (key.depth > 0.0 && key.delayMs > 0.0))
        return 0;
    return swing::roundCents (key.modern ? key.modernSwingCents() : key.hardwareSwingCents());
}

void SwingCache::lookUp (const SwingKey& a, const SwingKey& b, int32_t& outA, int32_t& outB)
{
    if (! valid || a != keyA || b != keyB)
    {
        keyA = a;
        keyB = b;
        centsA = figureOf (a);
        centsB = figureOf (b);
        valid = true;
    }
    outA = centsA;
    outB = centsB;
}
} // namespace q57panel

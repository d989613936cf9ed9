// The modulation oscillator (the VCO) and the memory clock: the two delay
// times become the two tap positions, through DELAY ADJUST and the
// oscillator. Modern scales the delay time itself; Hardware drives a
// voltage-controlled clock whose time stamps are searched for the wanted age.

#include "engine/DelayEngine.h"
#include "engine/EchoTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
}

// The limited values go to plain members for the per-sample code and to relaxed atomics as copies.
// A non-finite rate becomes 1.0 and a non-finite depth 0.0, so neither can reach the oscillator
// phase.
void DelayEngine::publishModulation (double rate, double depth) noexcept
{
    modulationRateValue = std::isfinite (rate) ? std::clamp (rate, 0.01, 256.0) : 1.0;
    modulationDepthValue = std::isfinite (depth) ? std::clamp (depth, 0.0, 1.0) : 0.0;
    modulationShapeValue = std::clamp<int32_t> (params.lfoShape, 0, 3);
    modulationRate.store ((float) modulationRateValue, std::memory_order_relaxed);
    modulationDepth.store ((float) modulationDepthValue, std::memory_order_relaxed);
    modulationShape.store (modulationShapeValue, std::memory_order_relaxed);
}

void DelayEngine::startOfPieceModulation() noexcept
{
    const auto& p = params;
    double rate;
    if (p.lfoSync)
    {
        // The normalised rate picks one of 19 table entries: 0.5 gives 9. The clamp keeps the
        // index inside 0 to 18.
        const long d = std::clamp<long> (std::lround ((float) 18.0f * p.lfoRateNormalised), 0, 18);
        const double beats = echotables::kNoteDivisionBeats[(size_t) d];
        const double tempo = std::isfinite (p.bpm) ? p.bpm : 120.0;
        // Cycles per second: 120 BPM with a division of 1 beat gives 2.0.
        rate = tempo / (60.0 * beats);
        if (p.hostPlaying && std::isfinite (p.ppqPosition))
        {
            // The phase is locked to the song position at each piece: position 5.5 with 4 beats
            // gives 1.375, so phase 0.375. floor also handles positions before zero, where -0.5
            // gives 0.875.
            const double q = p.ppqPosition / beats;
            oscillatorPhase = q - std::floor (q);
            // Rounding can turn a tiny negative position into exactly 1.0, which is outside the
            // phase range.
            if (! (oscillatorPhase >= 0.0 && oscillatorPhase < 1.0))
                oscillatorPhase = 0.0;
            oscillatorStopped.store (false, std::memory_order_relaxed);
        }
        else
        {
            // Synced and playing without a usable position, the oscillator runs on from its last
            // phase; with the host stopped it freezes.
            oscillatorStopped.store (! p.hostPlaying, std::memory_order_relaxed);
        }
    }
    else
    {
        rate = (double) p.lfoRate;
        oscillatorStopped.store (false, std::memory_order_relaxed);
    }
    syncedRate = rate;

    publishModulation (rate, (double) p.lfoDepth);
    publishedTempo.store (p.bpm, std::memory_order_relaxed);

    const auto& depth = smoothers[smLfoDepth];
    const auto& lfoRate = smoothers[smLfoRate];
    // While a smoother is still moving, its last output replaces the target published above,
    // otherwise every piece would start with a jump to the target. A pending control jump keeps
    // the target.
    if (! pendingControlJump && (depth.lastOutput != depth.rawValue || ! depth.settled
                                  || (! p.lfoSync && (lfoRate.lastOutput != (double) p.lfoRate || ! lfoRate.settled))))
        publishModulation (p.lfoSync ? rate : lfoRate.lastOutput, depth.lastOutput);
}

// Per internal sample: the oscillator, then both tap delays in cells.
void DelayEngine::tapPositions() noexcept
{
    const auto& p = params;

    // Moving depth or rate smoothers republish the settings.
    auto& depthSmoother = smoothers[smLfoDepth];
    auto& rateSmoother = smoothers[smLfoRate];
    if (! pendingControlJump && (! depthSmoother.settled || (! p.lfoSync && ! rateSmoother.settled)))
    {
        const double depth = depthSmoother.next();
        const double rate = rateSmoother.next();
        publishModulation (p.lfoSync ? syncedRate : rate, depth);
    }
    // During a pending jump the smoothers are not advanced here, so the depth comes straight from
    // the parameter.
    const double depth = pendingControlJump ? std::clamp ((double) p.lfoDepth, 0.0, 1.0) : modulationDepthValue;
    const double adjust = smoothers[smDelayAdjust].next();

    // Oscillator.
    if (! oscillatorStopped.load (std::memory_order_relaxed))
    {
        oscillatorPhase += modulationRateValue / internalRate;
        if (oscillatorPhase >= 1.0)
            oscillatorPhase -= 1.0;
    }
    const double ph = oscillatorPhase;
    const int32_t shape = modulationShapeValue;
    const double window = (double) memoryWindow;
    const double top = window - 2.0;
    const double multiply = (double) latchedMultiply;
    // Delay times become memory cells at 32 per millisecond: 100 ms is 3200 cells. One cell lasts
    // latchedMultiply internal samples.
    const double cellsA = msA * 32.0, cellsB = msB * 32.0;

    if (latchedEmulation == 1)
    {
        double bipolar;
        switch (shape)
        {
            case 0:  bipolar = 2.0 * ph - 1.0; break;
            case 1:  bipolar = ph < 0.5 ? 4.0 * ph - 1.0 : 3.0 - 4.0 * ph; break;
            case 2:  bipolar = ph < 0.5 ? 1.0 : -1.0; break;
            default: bipolar = std::sin (kTwoPi * ph); break;
        }

        double valueA = bipolar, valueB = bipolar;
        // Shapes 0 and 2 jump, so their value is slew limited per tap; the other two are
        // continuous and pass unchanged.
        if (shape == 0 || shape == 2)
        {
            auto limit = [&] (double cells, double& state)
            {
                // A full swing from -1 to 1 is spread over the tap's own delay: with multiply 1
                // and 3200 cells the step is 0.000625, so it takes 3200 samples.
                double step = 2.0 / multiply;
                if (cells >= 1.0)
                    step /= std::min (window, cells);
                double target = bipolar;
                // A square too fast for that step gets a smaller swing: with multiply 1, rate 10
                // and 3200 cells the target is plus or minus 0.5.
                if (shape == 2)
                    target *= std::min (1.0, 32000.0 / modulationRateValue * step * 0.25);
                if (! slewPrimed)
                    state = target;
                else
                    state += std::clamp (target - state, -step, step);
                state = std::clamp (state, -1.0, 1.0);
                return state;
            };
            valueA = limit (cellsA, slewValueA);
            valueB = limit (cellsB, slewValueB);
        }

        auto delayFor = [&] (double value, double cells, bool& tooLong)
        {
            // Modulation and DELAY ADJUST add up in percent, limited to factors of 0.5 to 1.5:
            // value 1, depth 0.5 and adjust 10 give 35, so 1.35.
            const double v = value * depth * 50.0 + adjust;
            const double factor = v < -50.0 ? 0.5 : 1.0 + 0.01 * std::min (50.0, v);
            double delay = cells * factor;
            if (delay > window)
                tooLong = true;
            return std::isfinite (delay) ? std::clamp (delay, 1.0, top) : 1.0;
        };
        const double wantedA = delayFor (valueA, cellsA, tooLongA);
        const double wantedB = delayFor (valueB, cellsB, tooLongB);

        // A tap moves by at most half a cell per cell time, which bounds the pitch shift: with
        // multiply 1, going from 3200 to 3300 cells takes 200 samples.
        const double slew = 0.5 / multiply;
        if (! slewPrimed)
        {
            slewDelayA = wantedA;
            slewDelayB = wantedB;
            // Set only after both taps have taken their start values, because the limiter above
            // reads the same flag.
            slewPrimed = true;
        }
        else
        {
            slewDelayA += std::clamp (wantedA - slewDelayA, -slew, slew);
            slewDelayB += std::clamp (wantedB - slewDelayB, -slew, slew);
        }
        // The slewed delay can still lie beyond a window that has just shrunk, so the tap is
        // limited again.
        tapCellsA = std::clamp (slewDelayA, 1.0, top);
        tapCellsB = std::clamp (slewDelayB, 1.0, top);
        return;
    }

    // Hardware: the voltage-controlled memory clock.
    double unipolar;
    switch (shape)
    {
        case 0:  unipolar = ph; break;
        case 1:  unipolar = 0.5 * (ph < 0.5 ? 4.0 * ph - 1.0 : 3.0 - 4.0 * ph) + 0.5; break;
        case 2:  unipolar = ph < 0.5 ? 1.0 : 0.0; break;
        default: unipolar = 0.5 * std::sin (kTwoPi * ph) + 0.5; break;
    }

    const double g = std::isfinite (adjust) ? std::clamp (adjust, -50.0, 50.0) : 0.0;
    const double factor = 1.0 + 0.01 * g;
    // The voltage whose clock speed is 1 / factor is solved again only when the adjustment
    // changes. At +50 the speed is 0.667, which makes the delay 1.5 times as long.
    if (! adjustCachePrimed || g != adjustCacheValue)
    {
        adjustCacheVoltage = clockcurve::solve (clockStamps.curve, 1.0 / factor);
        adjustCacheValue = g;
        adjustCachePrimed = true;
    }
    // Bends the depth upwards while keeping both ends: 0 stays 0, 0.5 becomes 0.6875, 1 stays 1.
    // At 1 the oscillator alone sets the control voltage.
    const double d = depth / ((1.0 - depth) / 2.2 + depth);
    const double control = (1.0 - d) * adjustCacheVoltage + d * unipolar;
    const double speed = clockcurve::speed (clockStamps.curve, control);

    // clockRunCount counts samples at an unchanged speed. With no stamps yet, the run counts as
    // full; a NaN speed keeps it at 0, since NaN differs from itself.
    if (clockStamps.validCount == 0)
    {
        lastClockSpeed = speed;
        clockRunCount = std::isnan (speed) ? 0 : clockStamps.ringSize;
    }
    else if (speed != lastClockSpeed)
    {
        lastClockSpeed = speed;
        clockRunCount = 0;
    }
    else
    {
        clockRunCount = std::min (clockRunCount + 1, clockStamps.ringSize);
    }
    clockStamps.push (speed);

    const double longest = std::max (msA, msB) * 32.0 * factor * multiply + 2.0;
    double delayA, delayB;
    // Once the speed has held for longer than the longer tap reaches back, with no modulation and
    // the speed matching the factor, the age search is replaced by a plain product.
    if ((double) clockRunCount >= std::min ((double) clockStamps.ringSize, longest)
        && std::abs (lastClockSpeed * factor - 1.0) < 1e-9 && d == 0.0)
    {
        delayA = cellsA * factor;
        delayB = cellsB * factor;
    }
    else
    {
        // The search works in internal samples, hence the multiply on the way in and the division
        // back to cells.
        delayA = clockStamps.findReadPosition (false, cellsA * multiply) / multiply;
        delayB = clockStamps.findReadPosition (true, cellsB * multiply) / multiply;
    }
    // Flagged before the clamp below, which would hide the excess.
    if (delayA > window)
        tooLongA = true;
    if (delayB > window)
        tooLongB = true;
    tapCellsA = std::isfinite (delayA) ? std::clamp (delayA, 1.0, top) : 1.0;
    tapCellsB = std::isfinite (delayB) ? std::clamp (delayB, 1.0, top) : 1.0;
}

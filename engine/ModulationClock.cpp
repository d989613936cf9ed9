/*
 * Turns the two delay times into two tap positions, in cells, once per internal sample. startPiece
 * settles the oscillator's rate and phase and publishes the settings; the samples then go either
 * one at a time through positionsFrom or as a whole piece through steadyPiece. With emulation 1
 * the oscillator scales the delay and slew limiters smooth it; otherwise it bends a clock voltage,
 * whose speed is stamped into a ring and searched for the wanted age. A sample with a long enough
 * constant run leaves its result in the steady record, which later samples reuse until an input
 * differs.
 */
#include "engine/ModulationClock.h"

#include "engine/EchoTables.h"
#include "engine/EngineMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
// A square wave's swing is limited to what the slew limiter covers in a
// quarter of the oscillator's period.
constexpr double kSquareSoftening = 0.25;
} // namespace

// The oscillator phase is zeroed here and not in reset, so a reset alone lets the oscillator carry
// on from where it was.
void ModulationClock::prepare()
{
    clockStamps.prepare();
    oscillatorPhase = 0.0;
}

void ModulationClock::reset() noexcept
{
    restartClock();
    slewPrimed = false;
    adjustCachePrimed = false;
    // NaN equals nothing, so the next Hardware sample has to evaluate the curve. The depth taper's
    // cache can stay, because it depends on the depth alone.
    speedCacheControl = std::numeric_limits<double>::quiet_NaN();
}

void ModulationClock::restartClock() noexcept
{
    clockStamps.restart();
    lastClockSpeed = 1.0;
    clockRunCount = 0;
    // The steady record relies on the run of equal speeds counted before the restart, so it must
    // go together with that count.
    steady.valid = false;
}

void ModulationClock::publish (double rate, double depth, int32_t shape) noexcept
{
    // Finiteness is tested first because std::clamp hands a NaN straight through. The lower bound
    // also keeps the later division by rateValue finite.
    rateValue = std::isfinite (rate) ? std::clamp (rate, 0.01, 256.0) : 1.0;
    phaseStep = rateValue / enginemath::kInternalRate;
    depthValue = std::isfinite (depth) ? std::clamp (depth, 0.0, 1.0) : 0.0;
    shapeValue = std::clamp<int32_t> (shape, 0, 3);
    // Relaxed stores suffice for display values; a reader may see a new rate beside an old depth.
    published.rate.store ((float) rateValue, std::memory_order_relaxed);
    published.depth.store ((float) depthValue, std::memory_order_relaxed);
    published.shape.store (shapeValue, std::memory_order_relaxed);
}

void ModulationClock::startPiece (const EngineParams& p, const ControlBank& controls, bool controlJumpPending) noexcept
{
    double rate;
    if (p.lfoSync)
    {
        // Maps the normalised control to one of 19 table entries: 0.5 gives lround (9.0), entry 9.
        const long d = std::clamp<long> (std::lround ((float) 18.0f * p.lfoRateNormalised), 0, 18);
        const double beats = echotables::kNoteDivisionBeats[(size_t) d];
        const double tempo = std::isfinite (p.bpm) ? p.bpm : kFallbackTempo;
        // Cycles per second from beats per minute: at 120 bpm a division of 2 beats gives 120 /
        // 120 = 1 Hz.
        rate = tempo / (60.0 * beats);
        if (p.hostPlaying && std::isfinite (p.ppqPosition))
        {
            // The phase is the fraction of the division already played: position 5 with 2 beats
            // gives q = 2.5 and phase 0.5. Using floor keeps positions before zero right as well:
            // q = -0.25 gives 0.75.
            const double q = p.ppqPosition / beats;
            oscillatorPhase = q - std::floor (q);
            // For a tiny negative q the subtraction rounds to exactly 1.0, which lies outside the
            // phase range, so it wraps to 0.
            if (! (oscillatorPhase >= 0.0 && oscillatorPhase < 1.0))
                oscillatorPhase = 0.0;
            stopped = false;
        }
        else
        {
            // A playing host without a usable position leaves the oscillator running freely from
            // its current phase; a halted host freezes it.
            stopped = ! p.hostPlaying;
        }
    }
    else
    {
        rate = (double) p.lfoRate;
        stopped = false;
    }
    published.oscillatorStopped.store (stopped, std::memory_order_relaxed);
    pieceSyncedRate = rate;

    publish (rate, (double) p.lfoDepth, p.lfoShape);
    published.tempo.store (p.bpm, std::memory_order_relaxed);

    const auto& depth = controls.smoother (ControlBank::smLfoDepth);
    const auto& lfoRate = controls.smoother (ControlBank::smLfoRate);
    // While a smoother is still on its way, the settings published just above are the targets.
    // Publishing again from the smoothers' last outputs makes the piece continue where the
    // previous one ended instead of jumping. With sync the rate smoother is ignored, since the
    // rate comes from the tempo.
    if (! controlJumpPending && (depth.lastOutput != depth.rawValue || ! depth.settled || (! p.lfoSync && (lfoRate.lastOutput != (double) p.lfoRate || ! lfoRate.settled))))
        publish (p.lfoSync ? rate : lfoRate.lastOutput, depth.lastOutput, p.lfoShape);
}

bool ModulationClock::steadyPiece (const EngineParams& p, const ControlBank& controls, bool controlJumpPending,
                                   const LatchedSettings& latched, DelayTimes& times, int32_t count) noexcept
{
    // No republish in tapPositions, the same depth and adjust on every sample.
    if (latched.emulation == 1 || count <= 0 || ! controls.settled (ControlBank::smDelayAdjust)
        || ! (controlJumpPending
              || (controls.smoother (ControlBank::smLfoDepth).settled && (p.lfoSync || controls.smoother (ControlBank::smLfoRate).settled))))
        return false;
    // This must be the same expression as in tapPositions, because steadyHolds compares the depth
    // for exact equality.
    const double depth = controlJumpPending ? std::clamp ((double) p.lfoDepth, 0.0, 1.0) : depthValue;
    const double adjust = controls.smoother (ControlBank::smDelayAdjust).lastOutput;
    // repeatSteady's conditions; the run count only grows, the rest stays.
    if (! steadyHolds (depth, adjust, latched, times))
        return false;

    if (! stopped)
    {
        double phase = oscillatorPhase;
        const double step = phaseStep;
        // The step is added sample by sample rather than as count * step, so that rounding leaves
        // exactly the phase that single calls would have reached.
        for (int32_t i = 0; i < count; ++i)
        {
            phase += step;
            if (phase >= 1.0)
                phase -= 1.0;
        }
        oscillatorPhase = phase;
    }
    // Stopping at the ring size loses nothing: runNeeded is capped at the same size, so a full
    // count meets every requirement.
    clockRunCount = std::min (clockRunCount + count, clockStamps.ringSize);
    clockStamps.pushRun (lastClockSpeed, count);
    takeSteadyTaps (times);
    return true;
}

// Moving depth or rate smoothers republish the settings.
void ModulationClock::republish (const EngineParams& p, ControlBank& controls) noexcept
{
    // Both smoothers advance together here, even with sync, where the smoothed rate is not used.
    const double smoothedDepth = controls.smoother (ControlBank::smLfoDepth).next();
    const double smoothedRate = controls.smoother (ControlBank::smLfoRate).next();
    publish (p.lfoSync ? pieceSyncedRate : smoothedRate, smoothedDepth, p.lfoShape);
}

// The tap delays of this sample, after the oscillator has moved on.
void ModulationClock::positionsFrom (double depth, double adjust, const LatchedSettings& latched, DelayTimes& times,
                                     bool tapsWanted, double sine) noexcept
{
    const double phase = oscillatorPhase;
    const int32_t shape = shapeValue;
    const double window = (double) times.memoryWindow();
    // Taps stay at least two cells short of the window's end.
    const double top = window - 2.0;
    const double multiply = (double) latched.multiply;
    const double msA = times.millisecondsA(), msB = times.millisecondsB();
    const double cellsA = msA * kCellsPerMs, cellsB = msB * kCellsPerMs;

    if (latched.emulation == 1)
    {
        double bipolar;
        switch (shape)
        {
            case 0: bipolar = 2.0 * phase - 1.0; break;
            case 1: bipolar = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; break;
            case 2: bipolar = phase < 0.5 ? 1.0 : -1.0; break;
            default: bipolar = sine; break;
        }

        double valueA = bipolar, valueB = bipolar;
        // Only the sawtooth and the square jump, so only they need their value limited; triangle
        // and sine pass unchanged.
        if (shape == 0 || shape == 2)
        {
            auto limit = [&] (double cells, double& state) {
                // The full swing of 2 is spread over the delay's own length, at most the window:
                // 1000 cells with multiply 1 give a step of 0.002, so going from -1 to 1 takes
                // 1000 samples.
                double step = 2.0 / multiply;
                if (cells >= 1.0)
                    step /= std::min (window, cells);
                double target = bipolar;
                // A fast square would never reach its ends, so its swing shrinks to what the
                // limiter can cover. With a period of 1000 samples and a step of 0.002 the factor
                // is 1000 * 0.002 * 0.25 = 0.5, and the value moves between -0.5 and 0.5.
                if (shape == 2)
                    target *= std::min (1.0, enginemath::kInternalRate / rateValue * step * kSquareSoftening);
                // slewPrimed is set only further down, with the delays, so both channels take
                // their first value at once.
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

        auto delayFor = [&] (double value, double cells, bool& tooLong) {
            // Full depth swings the delay by 50 percent either way, and the sum with the
            // adjustment is held to that range too: value 1, depth 0.5 and adjust 10 give 35
            // percent, a factor of 1.35.
            const double percent = value * depth * 50.0 + adjust;
            const double factor = percent < -50.0 ? 0.5 : 1.0 + 0.01 * std::min (50.0, percent);
            const double delay = cells * factor;
            // The mark uses the delay before clamping; one between top and window is shortened
            // without being marked.
            if (delay > window)
                tooLong = true;
            return std::isfinite (delay) ? std::clamp (delay, 1.0, top) : 1.0;
        };
        bool tooLongA = false, tooLongB = false;
        const double wantedA = delayFor (valueA, cellsA, tooLongA);
        const double wantedB = delayFor (valueB, cellsB, tooLongB);
        if (tooLongA)
            times.markTooLongA();
        if (tooLongB)
            times.markTooLongB();

        // A second limiter acts on the delay itself, so changed delay times glide too: with
        // multiply 1 a change of 100 cells takes 200 samples.
        const double slew = 0.5 / multiply;
        if (! slewPrimed)
        {
            slewDelayA = wantedA;
            slewDelayB = wantedB;
            slewPrimed = true;
        }
        else
        {
            slewDelayA += std::clamp (wantedA - slewDelayA, -slew, slew);
            slewDelayB += std::clamp (wantedB - slewDelayB, -slew, slew);
        }
        // The slewed delay can still lie beyond top after the window has shrunk, so it is clamped
        // again on the way out.
        tapA = std::clamp (slewDelayA, 1.0, top);
        tapB = std::clamp (slewDelayB, 1.0, top);
        return;
    }

    // Hardware: the voltage-controlled memory clock.
    steady.valid = false;

    // The oscillator is needed in 0 to 1 here, as it is blended with a control voltage below.
    double unipolar;
    switch (shape)
    {
        case 0: unipolar = phase; break;
        case 1: unipolar = 0.5 * (phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase) + 0.5; break;
        case 2: unipolar = phase < 0.5 ? 1.0 : 0.0; break;
        default: unipolar = 0.5 * sine + 0.5; break;
    }

    const double adjustPercent = std::isfinite (adjust) ? std::clamp (adjust, -50.0, 50.0) : 0.0;
    const double factor = 1.0 + 0.01 * adjustPercent;
    if (! adjustCachePrimed || adjustPercent != adjustCacheValue)
    {
        // A longer delay needs a slower clock: adjust 10 gives factor 1.1, so the voltage sought
        // is the one for speed 1 / 1.1.
        adjustCacheVoltage = clockcurve::solve (clockStamps.curve, 1.0 / factor);
        adjustCacheValue = adjustPercent;
        adjustCachePrimed = true;
    }
    // The depth control's taper onto the clock's control voltage.
    if (! (depth == taperCacheDepth && std::signbit (depth) == std::signbit (taperCacheDepth)))
    {
        // The ends stay at 0 and 1 while the middle is raised: depth 0.5 becomes 0.5 / (0.5 / 2.2
        // + 0.5) = 0.6875.
        taperCacheValue = depth / ((1.0 - depth) / 2.2 + depth);
        taperCacheDepth = depth;
    }
    const double voltageDepth = taperCacheValue;
    // A crossfade: at full depth the oscillator alone sets the voltage and DELAY ADJUST has no
    // effect.
    const double control = (1.0 - voltageDepth) * adjustCacheVoltage + voltageDepth * unipolar;
    if (! (control == speedCacheControl))
    {
        speedCacheValue = clockcurve::speed (clockStamps.curve, control);
        speedCacheControl = control;
    }
    const double speed = speedCacheValue;

    if (clockStamps.validCount == 0)
    {
        lastClockSpeed = speed;
        // With no stamps yet the clock counts as having always run at this speed, so the straight
        // read is available at once. A NaN speed gets no such run.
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
    // The run count must be updated before this push, because the test above looks at validCount
    // as it was, and the searches below need this sample's stamp in place.
    clockStamps.push (speed);

    // The number of stamps that the longer delay spans, plus two: 1000 cells, factor 1.1 and
    // multiply 2 need 2202 equal speeds.
    const double longest = std::max (msA, msB) * kCellsPerMs * factor * multiply + 2.0;
    const double runNeeded = std::min ((double) clockStamps.ringSize, longest);
    double delayA, delayB;
    bool straight = false;
    // At a constant speed of 1 / factor the search has a known answer, cells times factor, so it
    // can be skipped. Zero depth is required because otherwise the oscillator could change the
    // speed on the next sample.
    if ((double) clockRunCount >= runNeeded && std::abs (lastClockSpeed * factor - 1.0) < 1e-9 && voltageDepth == 0.0)
    {
        delayA = cellsA * factor;
        delayB = cellsB * factor;
        straight = true;
    }
    else if (tapsWanted)
    {
        delayA = clockStamps.findReadPosition (false, cellsA * multiply) / multiply;
        delayB = clockStamps.findReadPosition (true, cellsB * multiply) / multiply;
    }
    else
    {
        // An age below that of the stamp window x multiply back finds a
        // position below it (the ages rise with the stamps' age, and the
        // search gives the last stamp not older than the age, plus at most
        // one), so the delay is within the window: the tap stays as it was
        // (within the window too) and is not marked. Only ages beyond that
        // are searched for. A search from the hint finds what it would
        // have found after the searches left out.
        const auto reachCell = (int32_t) (window * multiply);
        const double reach = reachCell < clockStamps.validCount ? clockStamps.heldAgeOf (reachCell) : clockStamps.ageOf (reachCell);
        const double ageA = cellsA * multiply, ageB = cellsB * multiply;
        delayA = ageA < reach ? tapA : clockStamps.findReadPosition (false, ageA) / multiply;
        delayB = ageB < reach ? tapB : clockStamps.findReadPosition (true, ageB) / multiply;
    }
    if (delayA > window)
        times.markTooLongA();
    if (delayB > window)
        times.markTooLongB();
    // An infinite delay has been marked above and a NaN has not; both fall back to a tap of one
    // cell.
    tapA = std::isfinite (delayA) ? std::clamp (delayA, 1.0, top) : 1.0;
    tapB = std::isfinite (delayB) ? std::clamp (delayB, 1.0, top) : 1.0;
    // The too-long results are stored with the taps, since the marks have to be set again when the
    // record is reused.
    if (straight)
        steady = { true, adjust, depth, msA, msB, multiply, window, runNeeded, tapA, tapB, delayA > window, delayB > window };
}

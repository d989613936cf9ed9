/*
 * Turns control changes into per-sample glides, for one value or for two kept in proportion. After
 * setTarget(), next() moves the target along its ramp, lets the position chase it, maps the result
 * to the control's unit and adds what is left of a snap's offset. For a pair, process() has to run
 * after both targets are set and before samples are drawn: it parks one member at its end, and
 * that member's output then comes from the leader's progress. A follow's state is shared between
 * the coordinator and the follower's couplePending flag.
 */
#include "engine/Smoothers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
bool isFiniteValue (double x) noexcept
{
    // NaN fails the comparison and infinity exceeds DBL_MAX, so both give false.
    return std::abs (x) <= DBL_MAX;
}
} // namespace

void OnePoleSmoother::configure (double sampleRate, double seconds) noexcept
{
    // For 2 ms at 32 kHz the product is 64 samples, giving about 0.0155; a step is then 63 %
    // covered after 64 samples.
    coefficient = 1.0 - std::exp (-1.0 / (seconds * sampleRate));
}

//==============================================================================
void ParamSmoother::configure (double fs) noexcept
{
    // At 32 kHz these are 1/160, 1/2560 and 1/32000, so the step is proportional for distances
    // between 0.005 and 0.0625 and clamped outside them.
    rate = 1.0 / (0.005 * fs);
    largestStep = 1.0 / (0.08 * fs);
    smallestStep = 1.0 / fs;
    jumpLength = std::max<int32_t> (1, (int32_t) std::lround (0.005 * fs));
}

// The last output is kept, so next() repeats it until a target arrives, which is then taken
// without a glide.
void ParamSmoother::clear() noexcept
{
    rampRemaining = 0;
    rampIncrement = 0.0;
    jumpRemaining = 0;
    jumpOffset = 0.0;
    primed = false;
    settled = true;
    couplePending = false;
}

void ParamSmoother::setTarget (int32_t rampSamples, bool snap, double raw, double position) noexcept
{
    if (! isFiniteValue (raw) || ! isFiniteValue (position))
        return;

    const double p = std::clamp (position, 0.0, 1.0);

    if (! primed)
    {
        setOutright (raw, p);
        return;
    }

    if (snap)
    {
        // A repeated snap to the same value must not restart a running jump glide. A parked
        // follower also has current equal to target, hence the couplePending test.
        if (raw == rawValue && rampRemaining == 0 && current == target && ! couplePending)
            return;

        const double old = lastOutput;
        rampRemaining = 0;
        jumpRemaining = 0;
        current = target = rampValue = rampEnd = p;
        rawValue = lastOutput = raw;
        settled = true;
        couplePending = false;
        // The position lands at once; only the output difference, measured from the last value
        // delivered, is faded out.
        jumpOffset = old - raw;
        if (jumpOffset != 0.0)
        {
            settled = false;
            jumpRemaining = jumpLength;
        }
        return;
    }

    if (raw != rawValue || rampRemaining > 0)
    {
        rawValue = raw;
        settled = false;
        rampRemaining = std::max<int32_t> (1, rampSamples);
        rampEnd = p;
        // Measured from rampValue, not current, so the target itself never jumps: 0.2 to 0.5 in 3
        // samples adds 0.1 per sample.
        rampIncrement = (p - rampValue) / (double) rampRemaining;
    }
}

void ParamSmoother::setOutright (double raw, double position) noexcept
{
    if (! isFiniteValue (raw) || ! isFiniteValue (position))
        return;

    current = target = rampValue = rampEnd = std::clamp (position, 0.0, 1.0);
    rawValue = lastOutput = raw;
    rampRemaining = 0;
    rampIncrement = 0.0;
    jumpRemaining = 0;
    jumpOffset = 0.0;
    primed = true;
    settled = true;
    couplePending = false;
    lastPosition = current;
}

double ParamSmoother::advance() noexcept
{
    const double d = target - current;
    if (d != 0.0)
    {
        const double s = std::min (largestStep, std::max (smallestStep, rate * std::abs (d)));
        // Landing exactly on the target avoids overshoot and makes the equality tests for rest
        // succeed.
        if (std::abs (d) <= s)
            current = target;
        else
            current += d > 0.0 ? s : -s;
    }
    return current;
}

double ParamSmoother::nextMoving() noexcept
{
    if (rampRemaining > 0)
    {
        // The last ramp sample takes rampEnd itself, so summed rounding errors do not remain.
        if (--rampRemaining == 0)
            rampValue = rampEnd;
        else
            rampValue += rampIncrement;
        target = rampValue;
    }

    advance();

    double out;
    if (rampRemaining == 0 && current == target)
    {
        // At rest the caller's value is used, free of the mapping's rounding.
        out = rawValue;
    }
    else
    {
        out = map (current);
        lastPosition = current;
    }

    if (jumpRemaining > 0)
    {
        // Counting down first makes the last glide sample add 0. With a length of 160, going from
        // 1.0 to 0.2 gives 0.995 first and 0.2 last.
        --jumpRemaining;
        out += (double) jumpRemaining / (double) jumpLength * jumpOffset;
    }

    settled = rampRemaining == 0 && current == target && jumpRemaining == 0;
    lastOutput = out;
    return out;
}

//==============================================================================
void SmootherPairCoordinator::bind (Mapping value, Mapping warped, Mapping unwarp, Mapping warpedPosition) noexcept
{
    toValue = value;
    toWarped = warped;
    fromWarped = unwarp;
    warpedToPosition = warpedPosition;
    clear();
}

void SmootherPairCoordinator::clear() noexcept
{
    state = -1;
    warpActive = false;
    leaderStart = leaderEnd = followerStart = followerEnd = followerValue = 0.0;
}

void SmootherPairCoordinator::process (ParamSmoother& first, ParamSmoother& second,
                                       bool firstChanged, bool secondChanged, bool coupled) noexcept
{
    const bool anyChanged = firstChanged || secondChanged;

    if (state == 0 || state == 1)
    {
        ParamSmoother& follower = state == 0 ? second : first;
        if (follower.couplePending)
        {
            // Without a new target the follow simply runs on into the next chunk.
            if (! anyChanged)
                return;

            // Finish the follow where the follower stands now.
            double p = warpActive ? warpedToPosition (followerValue) : followerValue;
            p = isFiniteValue (p) ? std::clamp (p, 0.0, 1.0) : follower.rampEnd;
            follower.current = follower.target = follower.rampValue = p;
            if (follower.rampRemaining > 0)
            {
                // setTarget() worked out the increment from the parked rampValue, so it is redone
                // from the position the follower has really reached.
                follower.rampIncrement = (follower.rampEnd - p) / (double) follower.rampRemaining;
            }
            else
            {
                // No new ramp for the follower: it glides on alone to its old end.
                follower.target = follower.rampEnd;
                if (follower.current == follower.rampEnd)
                {
                    follower.lastOutput = follower.rawValue;
                    follower.settled = follower.jumpRemaining == 0;
                }
            }
            follower.couplePending = false;
            state = -1;
        }
        else
        {
            state = -1;
            if (! anyChanged)
                return;
        }
    }

    if (! anyChanged)
        return;

    if (! ((firstChanged && secondChanged) || coupled))
        return;
    // A member at rest has nothing to keep in step, and a jump glide would add an offset the
    // follow does not model.
    if (first.isJumping() || second.isJumping() || first.settled || second.settled)
        return;

    // On equal distances the first leads. With 0.2 to 0.3 against 0.5 to 0.9 the first follows.
    const bool firstFollows = std::abs (first.rampEnd - first.current) < std::abs (second.rampEnd - second.current);
    ParamSmoother& leader = firstFollows ? second : first;
    ParamSmoother& follower = firstFollows ? first : second;
    state = firstFollows ? 1 : 0;

    leaderStart = leader.current;
    leaderEnd = leader.rampEnd;
    followerStart = follower.current;
    followerEnd = follower.rampEnd;
    warpActive = false;

    if (hasWarp())
    {
        const double ls = toWarped (leaderStart), le = toWarped (leaderEnd);
        const double fs = toWarped (followerStart), fe = toWarped (followerEnd);
        // One infinite end, such as the decibels of a muted fader, would spoil the interpolation;
        // the follow then runs on plain positions.
        if (isFiniteValue (ls) && isFiniteValue (le) && isFiniteValue (fs) && isFiniteValue (fe))
        {
            leaderStart = ls;
            leaderEnd = le;
            followerStart = fs;
            followerEnd = fe;
            warpActive = true;
        }
    }

    followerValue = followerStart;
    // Parked at its end with settled false, the follower gives its exact rawValue on its first own
    // next() after the follow.
    follower.current = follower.target = follower.rampValue = follower.rampEnd;
    follower.rampRemaining = 0;
    follower.settled = false;
    follower.couplePending = true;
}

double SmootherPairCoordinator::followerOutput (const ParamSmoother& leader) noexcept
{
    const double position = warpActive ? toWarped (leader.current) : leader.current;
    const double span = leaderEnd - leaderStart;
    // A leader with practically no span puts the follower at its end instead of dividing by zero.
    // Otherwise, a leader at 0.7 on its way from 0.5 to 0.9 gives 0.5, and a follower going from
    // 0.2 to 0.3 stands at 0.25.
    const double k = std::abs (span) < 1e-12 ? 1.0 : (position - leaderStart) / span;
    followerValue = followerStart + (followerEnd - followerStart) * k;
    if (warpActive)
        return fromWarped (followerValue);
    return toValue != nullptr ? toValue (followerValue) : followerValue;
}

void SmootherPairCoordinator::nextFollowing (ParamSmoother& first, ParamSmoother& second,
                                             double& firstOut, double& secondOut) noexcept
{
    ParamSmoother& leader = state == 0 ? first : second;
    ParamSmoother& follower = state == 0 ? second : first;
    double& leaderOut = state == 0 ? firstOut : secondOut;
    double& followerOut = state == 0 ? secondOut : firstOut;

    // The leader goes first because followerOutput() reads its updated position.
    leaderOut = leader.next();
    if (follower.couplePending && ! leader.settled)
    {
        followerOut = followerOutput (leader);
        follower.lastOutput = followerOut;
    }
    else
    {
        follower.couplePending = false;
        followerOut = follower.next();
    }
}

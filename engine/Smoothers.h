#pragma once

#include <cstdint>

// One-pole smoothing (2 ms in the engine): the first sample after a clear
// takes the input as it is.
struct OnePoleSmoother
{
    double value = 0.0;
    double coefficient = 1.0;
    bool primed = false;

    void configure (double sampleRate, double seconds) noexcept;
    void clear() noexcept
    {
        value = 0.0;
        primed = false;
    }
    double process (double x) noexcept
    {
        if (! primed)
        {
            value = x;
            primed = true;
        }
        else
        {
            value += coefficient * (x - value);
        }
        return value;
    }
};

// Glide of a control's normalised position with a proportional, clamped step,
// an optional linear ramp of the target and a short output glide after a snap;
// the position is mapped into the control's unit, and at rest the output is
// the caller's exact value.
struct ParamSmoother
{
    using Mapping = double (*) (double) noexcept;

    double current = 0.0;
    double target = 0.0;
    double rate = 1.0 / 160.0; // proportional step factor per sample
    double largestStep = 1.0 / 2560.0;
    double smallestStep = 1.0 / 32000.0;
    double rawValue = 0.0;
    double lastOutput = 0.0;
    double rampValue = 0.0;
    double rampEnd = 0.0;
    double rampIncrement = 0.0;
    int32_t rampRemaining = 0;
    double jumpOffset = 0.0;
    int32_t jumpRemaining = 0;
    int32_t jumpLength = 160;
    bool primed = false;
    bool settled = true;
    bool couplePending = false;
    double lastPosition = 0.0;
    Mapping mapping = nullptr; // position to natural value; null maps as identity

    // 5 ms proportional time constant, full scale in no less than 80 ms and
    // no more than 1 s, 5 ms output glide after a snap.
    void configure (double sampleRate) noexcept;

    // Ramps and jump glides stopped, unprimed.
    void clear() noexcept;

    void setTarget (int32_t rampSamples, bool snap, double raw, double position) noexcept;

    // Value, target and position at once: no glide, ramps and jump stopped.
    void setOutright (double raw, double position) noexcept;

    double advance() noexcept;
    // One sample; a settled smoother costs one test.
    double next() noexcept { return settled ? lastOutput : nextMoving(); }
    double nextMoving() noexcept;

    double map (double position) const noexcept { return mapping != nullptr ? mapping (position) : position; }
    bool isRamping() const noexcept { return rampRemaining > 0; }
    bool isJumping() const noexcept { return jumpRemaining > 0; }
};

// Keeps two smoothers that move together in step: the member with the smaller
// remaining move follows the larger one's progress, in a warped domain (log
// frequency, decibels) when the pair has one.
struct SmootherPairCoordinator
{
    using Mapping = double (*) (double) noexcept;

    Mapping toValue = nullptr;          // position to output unit
    Mapping toWarped = nullptr;         // position to the warped domain
    Mapping fromWarped = nullptr;       // warped domain to output unit
    Mapping warpedToPosition = nullptr; // warped domain back to a position
    int32_t state = -1;                 // -1 idle; 0 the second follows, 1 the first follows
    bool warpActive = false;
    double leaderStart = 0.0, leaderEnd = 0.0;
    double followerStart = 0.0, followerEnd = 0.0;
    double followerValue = 0.0;

    void bind (Mapping value, Mapping warped, Mapping unwarp, Mapping warpedPosition) noexcept;
    bool hasWarp() const noexcept { return toWarped != nullptr && fromWarped != nullptr && warpedToPosition != nullptr; }
    void clear() noexcept;

    // Once per chunk, after both members got their targets.
    void process (ParamSmoother& first, ParamSmoother& second,
                  bool firstChanged, bool secondChanged, bool coupled) noexcept;

    // The follower's output for the leader's present position (per sample).
    double followerOutput (const ParamSmoother& leader) noexcept;

    // One sample of both members: each its own glide while idle; during a
    // follow the leader glides and the follower tracks it until the leader
    // settles, after which the follower rests on its exact value.
    void next (ParamSmoother& first, ParamSmoother& second, double& firstOut, double& secondOut) noexcept
    {
        if (state != 0 && state != 1)
        {
            firstOut = first.next();
            secondOut = second.next();
            return;
        }
        nextFollowing (first, second, firstOut, secondOut);
    }

private:
    void nextFollowing (ParamSmoother& first, ParamSmoother& second, double& firstOut, double& secondOut) noexcept;
};

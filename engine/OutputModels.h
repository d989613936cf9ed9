#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Soft clipper with a hard ceiling, alias-reduced by the first-order
// antiderivative method. The transfer is odd: linear up to the knee start,
// a parabola on the knee (c - k to c + k), the ceiling c beyond it.
struct AdaaClipper
{
    double ceiling = 1.4125;
    double knee = 0.0487;
    double kneeStart = 1.4125 - 0.0487;
    double kneeEnd = 1.4125 + 0.0487;
    double curvature = 1.0 / (4.0 * 0.0487);
    double curvatureThird = 1.0 / (12.0 * 0.0487);
    double constant = -(2.0 / 3.0) * 0.0487 * 0.0487; // antiderivative at the knee end
    double previous = 0.0;
    bool first = true;

    void configure (double ceilingValue, double kneeHalfWidth) noexcept;
    void reset() noexcept { first = true; }

    // The static curve.
    double transfer (double x) const noexcept;

    // One sample: returns the clipped value and remembers x. Two samples in
    // the linear region cost two comparisons.
    double process (double x) noexcept
    {
        if (! first && std::abs (x) <= kneeStart && std::abs (previous) <= kneeStart)
        {
            previous = x;
            return x;
        }
        return processKnee (x);
    }

private:
    double processKnee (double x) noexcept;
    double antiderivative (double v) const noexcept;
};

// One channel of the output transformer: the core's flux and hysteresis state.
struct TransformerChannel
{
    TransformerChannel() noexcept { updateSegments(); }
    // The cubic segments from the knot slopes (also done by putAtRest).
    void updateSegments() noexcept;

    double fluxPerTesla = 0.17476000000000003;
    double fieldScale = 11681.818181818182;
    double flux = 0.0;
    double play[4] {};
    double knotSlopes[8] { 320.0, 196.08510638297872, 101.3452469595433, 143.69620253164555,
                           535.673839184598, 1486.7256637168146, 5200.791125634192, 128842.10526315776 };
    double lastOutputField = 0.0;
    // The last sample's scaled input h (the output field is (h - R M) D).
    double lastInput = 0.0;
    double lastFlux = 0.0;
    double lastMagnetising = 0.0;
    double lastDerivative = 0.0;
    // 1 / a, 1 / e and 1 / (a e), worked out when the channel is put at rest
    // (prepare and reset) instead of on every sample.
    double inverseFlux = 1.0 / (0.17476000000000003);
    double inverseField = 1.0 / 11681.818181818182;
    double inverseFluxField = 1.0 / (0.17476000000000003 * 11681.818181818182);
    // The curve's seven Hermite segments as cubics in the segment's own
    // t (0 to 1): c0 + c1 t + c2 t^2 + c3 t^3, from the knots and the knot
    // slopes at construction and when the channel is put at rest.
    double segments[7][4] {};
    // 1 / (last derivative x source term + 1): the denominator of the next
    // sample's start value, left by the last Newton step.
    double startScale = 1.0;
};

// Output transformer: a core following a piecewise B-H curve with four play
// operators for hysteresis, solved by Newton iteration per sample. Small
// signals pass with unity gain; large low-frequency signals saturate.
struct TransformerModel
{
    TransformerChannel left, right;

    double halfStep = 0.5 / 48000.0;
    double inputWeight = 0.9526745506200872 * 0.5 / 48000.0;
    double sourceTerm = 33.0 * 0.9526745506200872 * 0.5 / 48000.0;
    double inverseSourceTerm = 1.0 / (33.0 * 0.9526745506200872 * 0.5 / 48000.0);
    double tolerance = 2.53402e-8;
    double outputGate = 2e-13;
    // The start value's weights of the last input and of the last
    // magnetising current: halfStep D and halfStep D R + sourceTerm.
    double startInput = 0.5 / 48000.0 * 0.9526745506200872;
    double startMagnetising = 0.5 / 48000.0 * 0.9526745506200872 * 33.0 + 33.0 * 0.9526745506200872 * 0.5 / 48000.0;

    TransformerModel() noexcept;

    // Shared constants for the host rate (taken as at least 8000 Hz).
    void configure (double sampleRate) noexcept;

    // Both channels at rest: flux at zero field, history cleared.
    void reset() noexcept;

    void processLeft (double& sample) noexcept;
    void processRight (double& sample) noexcept;
    // Both channels in one pass (each exactly as processLeft and processRight
    // would do it): their two solver chains overlap in the processor.
    void processPair (double& leftSample, double& rightSample) noexcept;
    // n samples of both channels in place, each exactly as processPair gives
    // it: the usual sample (one Newton step, below the last knot, finite) with
    // the state held in the lanes of SSE2 registers across the block, any
    // other sample through processPair. Each result is then limited to
    // -limit to limit (the results are finite).
    void processBlock (double* leftSamples, double* rightSamples, int n,
                       double limit = std::numeric_limits<double>::infinity()) noexcept;
    // Two models over their pieces (the first firstCount, the second
    // secondCount samples), each exactly as its processBlock gives it: the
    // samples both have run side by side, so that the two solver chains
    // overlap in the processor.
    static void processTogether (TransformerModel& first, double* firstLeft, double* firstRight, int firstCount,
                                 TransformerModel& second, double* secondLeft, double* secondRight, int secondCount,
                                 double limit = std::numeric_limits<double>::infinity()) noexcept;

    // The B-H curve: field (A/m) for a flux density (T), with its slope dH/dB.
    static double curve (const TransformerChannel& channel, double fluxDensity, double& slope) noexcept;

    static void putAtRest (TransformerChannel& channel) noexcept;
};

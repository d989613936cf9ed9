#include "engine/OutputModels.h"

#include "engine/WidePaths.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#  include <immintrin.h>
#endif

void AdaaClipper::configure (double c, double k) noexcept
{
    ceiling = c;
    knee = k;
    kneeStart = c - k;
    kneeEnd = c + k;
    curvature = 1.0 / (4.0 * k);
    curvatureThird = curvature / 3.0;
    constant = -(2.0 * k) * (2.0 * k) * (2.0 * k) * curvatureThird;
    previous = 0.0;
    first = true;
}

double AdaaClipper::transfer (double x) const noexcept
{
    const double a = std::abs (x);
    const double s = x < 0.0 ? -1.0 : 1.0;
    if (a <= kneeStart)
        return x;
    if (a <= kneeEnd)
        return s * (a - curvature * (a - kneeStart) * (a - kneeStart));
    return s * ceiling;
}

double AdaaClipper::antiderivative (double v) const noexcept
{
    // Antiderivative of transfer (v) - v, an even function of v.
    const double a = std::abs (v);
    if (a <= kneeStart)
        return 0.0;
    if (a <= kneeEnd)
    {
        const double d = a - kneeStart;
        return -d * d * d * curvatureThird;
    }
    return (a - kneeEnd) * ceiling + constant - (v * v - kneeEnd * kneeEnd) * 0.5;
}

double AdaaClipper::processKnee (double x) noexcept
{
    const double x1 = first ? x : previous;
    first = false;
    previous = x;

    if (std::abs (x) <= kneeStart && std::abs (x1) <= kneeStart)
        return x;

    double y;
    if (std::abs (x - x1) > 1e-6)
    {
        y = x + (antiderivative (x) - antiderivative (x1)) / (x - x1);
    }
    else
    {
        const double v = 0.5 * (x + x1);
        const double a = std::abs (v);
        const double s = v < 0.0 ? -1.0 : 1.0;
        if (a <= kneeStart)
            y = x;
        else if (a <= kneeEnd)
            y = x - s * (a - kneeStart) * (a - kneeStart) * curvature;
        else
            y = (x - v) + s * ceiling; // x + sign (v) (c - |v|), exact c for a held input
    }
    return std::clamp (y, -ceiling, ceiling);
}

//==============================================================================
namespace
{
constexpr double kKnotB[8] { 0.0, 0.025, 0.3, 0.75, 1.1, 1.3, 1.45, 1.58 };
constexpr double kKnotH[8] { 0.0, 8.0, 40.0, 79.6, 200.0, 400.0, 800.0, 8000.0 };
constexpr double kInverseMu0 = 1.0 / 1.2566370614359173e-6;
constexpr double kPlayWidth[4] { 0.04, 0.12, 0.3, 0.6 };
constexpr double kPlayWeight[4] { 3.4935, 3.3195, 3.111, 13.35 };
// Reciprocals for the per-sample solver: multiplications instead of divisions.
constexpr double kInversePlayWidth[4] { 1.0 / 0.04, 1.0 / 0.12, 1.0 / 0.3, 1.0 / 0.6 };
constexpr double kSlopeWeight[4] { 3.0 * 3.4935 / 0.04, 3.0 * 3.3195 / 0.12, 3.0 * 3.111 / 0.3, 3.0 * 13.35 / 0.6 };
constexpr double kInverseKnotWidth[7] { 1.0 / (0.025 - 0.0), 1.0 / (0.3 - 0.025), 1.0 / (0.75 - 0.3), 1.0 / (1.1 - 0.75),
                                        1.0 / (1.3 - 1.1), 1.0 / (1.45 - 1.3), 1.0 / (1.58 - 1.45) };
constexpr double kInputScale = 9.097498222222224;
constexpr double kOutputScale = 0.11538077634725699;
constexpr double kDivider = 0.9526745506200872;
constexpr double kSourceResistance = 33.0;
} // namespace

TransformerModel::TransformerModel() noexcept
{
    configure (48000.0);
    reset();
}

void TransformerModel::configure (double sampleRate) noexcept
{
    const double fs = std::max (8000.0, sampleRate);
    halfStep = 0.5 / fs;
    inputWeight = kDivider * 0.5 / fs;
    sourceTerm = kSourceResistance * kDivider * 0.5 / fs;
    inverseSourceTerm = 1.0 / sourceTerm;
    tolerance = 2.53402e-8;
    outputGate = std::max (1.0, fs / 48000.0) * 2e-13;
    startInput = halfStep * kDivider;
    startMagnetising = startInput * kSourceResistance + sourceTerm;
}

void TransformerModel::reset() noexcept
{
    putAtRest (left);
    putAtRest (right);
}

namespace
{
// The curve segment of a flux density magnitude below the last knot: the
// number of inner knots below it. The magnitude's cell of width 1/64 (the
// knots lie further apart, so a cell holds at most one) gives the knots
// below the cell and the one inside it: the count is the cell's count plus
// one comparison, without branches (the signal crosses the lowest knots all
// the time). A NaN or a magnitude beyond the cells counts all six
// comparisons as the definition does.
constexpr int kSegmentCellsPerUnit = 64;
constexpr int kSegmentCells = 102; // up to 102 / 64, beyond the last knot

struct SegmentCells
{
    int below[kSegmentCells] {};
    double inside[kSegmentCells] {};
};

constexpr SegmentCells makeSegmentCells() noexcept
{
    SegmentCells cells {};
    for (int c = 0; c < kSegmentCells; ++c)
    {
        const double lo = (double) c / kSegmentCellsPerUnit, hi = (double) (c + 1) / kSegmentCellsPerUnit;
        cells.inside[c] = std::numeric_limits<double>::infinity();
        for (int j = 1; j <= 6; ++j)
        {
            if (kKnotB[j] < lo)
                ++cells.below[c];
            else if (kKnotB[j] < hi)
                cells.inside[c] = kKnotB[j];
        }
    }
    return cells;
}
constexpr SegmentCells kSegmentCellTable = makeSegmentCells();

[[gnu::always_inline]] inline int segmentOf (double magnitude) noexcept
{
    if (! (magnitude >= 0.0 && magnitude < (double) kSegmentCells / kSegmentCellsPerUnit))
        return (int) (magnitude > kKnotB[1]) + (int) (magnitude > kKnotB[2]) + (int) (magnitude > kKnotB[3])
               + (int) (magnitude > kKnotB[4]) + (int) (magnitude > kKnotB[5]) + (int) (magnitude > kKnotB[6]);
    const auto c = (int) (magnitude * kSegmentCellsPerUnit); // exact: a power of two
    return kSegmentCellTable.below[c] + (int) (magnitude > kSegmentCellTable.inside[c]);
}

[[gnu::always_inline]] inline double curveOf (const TransformerChannel& ch, double b, double& slope) noexcept
{
    const double a = std::abs (b);
    const double s = b < 0.0 ? -1.0 : 1.0;

    if (a >= kKnotB[7])
    {
        slope = kInverseMu0;
        return s * (kKnotH[7] + (a - kKnotB[7]) * kInverseMu0);
    }

    const int i = segmentOf (a);

    // The cubic Hermite segment in Horner form.
    const double t = (a - kKnotB[i]) * kInverseKnotWidth[i];
    const double* c = ch.segments[i];
    const double value = ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
    const double derivative = (3.0 * c[3] * t + 2.0 * c[2]) * t + c[1];
    slope = derivative * kInverseKnotWidth[i];
    return s * value;
}

} // namespace

void TransformerChannel::updateSegments() noexcept
{
    auto& ch = *this;
    for (int i = 0; i < 7; ++i)
    {
        const double h = kKnotB[i + 1] - kKnotB[i];
        const double p0 = kKnotH[i], p1 = kKnotH[i + 1];
        const double m0 = ch.knotSlopes[i] * h, m1 = ch.knotSlopes[i + 1] * h;
        ch.segments[i][0] = p0;
        ch.segments[i][1] = m0;
        ch.segments[i][2] = -3.0 * p0 - 2.0 * m0 + 3.0 * p1 - m1;
        ch.segments[i][3] = 2.0 * p0 + m0 - 2.0 * p1 + m1;
    }
}

namespace
{
} // namespace

double TransformerModel::curve (const TransformerChannel& ch, double b, double& slope) noexcept
{
    return curveOf (ch, b, slope);
}

void TransformerModel::putAtRest (TransformerChannel& ch) noexcept
{
    ch.updateSegments();
    double lo = -1.62, hi = 1.62;
    for (int i = 0; i < 80; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        double slope = 0.0;
        if (curve (ch, mid, slope) < 0.0)
            lo = mid;
        else
            hi = mid;
    }
    const double b = 0.5 * (lo + hi);
    ch.flux = b * ch.fluxPerTesla;
    for (double& p : ch.play)
        p = b;
    ch.lastOutputField = 0.0;
    ch.lastInput = 0.0;
    ch.lastFlux = ch.flux;
    ch.lastMagnetising = 0.0;
    ch.lastDerivative = 0.0;
    ch.startScale = 1.0;
    ch.inverseFlux = 1.0 / ch.fluxPerTesla;
    ch.inverseField = 1.0 / ch.fieldScale;
    ch.inverseFluxField = 1.0 / (ch.fluxPerTesla * ch.fieldScale);
}

// One sample of one channel (TransformerModel's constants passed in).
namespace
{
struct TransformerConstants
{
    double halfStep, inputWeight, sourceTerm, inverseSourceTerm, tolerance, outputGate, startInput, startMagnetising;
};

[[gnu::always_inline]] inline TransformerConstants constantsOf (const TransformerModel& t) noexcept
{
    return { t.halfStep, t.inputWeight, t.sourceTerm, t.inverseSourceTerm, t.tolerance, t.outputGate, t.startInput, t.startMagnetising };
}

// One sample of one channel in three parts.
struct Solve
{
    double h, target, l, i, g, m, scale;
};

// The start value: the last flux plus the step the last sample's
// linearisation predicts, (target - (M - Phi g) s) / (1 + s g) with the
// last field written out as (h' - R M) D, which leaves the flux out of the
// division and the magnetising current as the only late operand (the
// solver's chain from one sample to the next is shorter by a third). The
// current enters last, (flux + scale C) - (startMagnetising scale) M, so
// that one product and one difference follow it.
[[gnu::always_inline]] inline void beginSample (const TransformerConstants& k, const TransformerChannel& ch, double sample, Solve& v) noexcept
{
    v.h = kInputScale * sample;
    v.target = k.halfStep * ch.lastOutputField + ch.flux + k.inputWeight * v.h;
    v.l = (ch.flux + ch.startScale * (k.startInput * ch.lastInput + k.inputWeight * v.h)) - (k.startMagnetising * ch.startScale) * ch.lastMagnetising;
    v.i = v.g = v.m = 0.0;
    v.scale = 1.0;
}

// One play operator's share of the field (pf) and of its slope (ps), each
// times its factor (s / e, s / (a e)), from u = (B - p) / w limited to -1
// to 1: the operator's lag. Where the operator is dragged (|u| = 1) its
// slope share 1 - u^2 is zero, so the share needs no test of whether B is
// inside the play.
[[gnu::always_inline]] inline void playTerm (int j, double b, double p, double fieldFactor, double slopeFactor, double& pf,
                                             double& ps) noexcept
{
    const double w = kPlayWidth[j];
    const double u = std::clamp (b - p, -w, w) * kInversePlayWidth[j];
    const double uu = u * u;
    pf = (kPlayWeight[j] * fieldFactor) * u * (3.0 - uu);
    ps = (kSlopeWeight[j] * slopeFactor) * (1.0 - uu);
}

// One Newton step; true once the step is below the tolerance. The cubic
// goes in two halves, (c0 + c1 t) + t^2 (c2 + c3 t), its slope with the
// segment width taken into the coefficients, and the play operators are
// summed in pairs, so that few operations lie between the start value and
// the step (usualSamples does the same operations lane by lane). The step
// and its scale 1 / (s g + 1) are two divisions by the same denominator,
// side by side: nothing waits for the scale before the step. The curve's
// and the operators' shares come with the source term taken into their
// coefficients (the field as s i, the slope as s g), so that the step's
// numerator s i + lt and its denominator s g + 1 are each one sum away
// from the operators' shares.
[[gnu::always_inline]] inline bool newtonStep (const TransformerConstants& k, const TransformerChannel& ch, Solve& v) noexcept
{
    const double fieldFactor = k.sourceTerm * ch.inverseField, slopeFactor = k.sourceTerm * ch.inverseFluxField;
    const double b = v.l * ch.inverseFlux;
    const double a = std::abs (b);
    const double sign = b < 0.0 ? -1.0 : 1.0;
    double value, slope; // times the factors
    if (a >= kKnotB[7])
    {
        slope = kInverseMu0 * slopeFactor;
        value = (kKnotH[7] + (a - kKnotB[7]) * kInverseMu0) * fieldFactor;
    }
    else
    {
        const int seg = segmentOf (a);
        const double inverseWidth = kInverseKnotWidth[seg];
        const double* c = ch.segments[seg];
        const double t = (a - kKnotB[seg]) * inverseWidth;
        const double tt = t * t;
        value = (c[0] * fieldFactor + (c[1] * fieldFactor) * t) + tt * (c[2] * fieldFactor + (c[3] * fieldFactor) * t);
        slope = ((c[1] * inverseWidth) * slopeFactor + (((2.0 * c[2]) * inverseWidth) * slopeFactor) * t)
                + tt * (((3.0 * c[3]) * inverseWidth) * slopeFactor);
    }
    double pf[4], ps[4];
    for (int j = 0; j < 4; ++j)
        playTerm (j, b, ch.play[j], fieldFactor, slopeFactor, pf[j], ps[j]);
    const double signedValue = sign * value;
    const double fieldShares = (pf[0] + pf[1]) + (pf[2] + pf[3]), slopeShares = (ps[0] + ps[1]) + (ps[2] + ps[3]);
    const double lt = v.l - v.target;
    v.i = (signedValue + fieldShares) * k.inverseSourceTerm;
    v.g = (slope + slopeShares) * k.inverseSourceTerm;
    const double denominator = (slope + 1.0) + slopeShares;
    v.scale = 1.0 / denominator;
    v.m = ((signedValue + lt) + fieldShares) / denominator;
    v.l -= v.m;
    return std::abs (v.m) < k.tolerance;
}

[[gnu::always_inline]] inline void finishSample (const TransformerConstants& k, TransformerChannel& ch, const Solve& v, double& sample) noexcept
{
    const double magnetising = v.i - v.m * v.g;
    const double outputField = (v.h - kSourceResistance * magnetising) * kDivider;

    if (std::isfinite (outputField) && std::isfinite (v.l))
    {
        ch.flux = v.l;
        ch.lastMagnetising = magnetising;
        ch.lastDerivative = v.g;
        ch.startScale = v.scale;
        ch.lastOutputField = outputField;
        ch.lastInput = v.h;
        ch.lastFlux = v.l;
        const double b = v.l * ch.inverseFlux;
        for (int j = 0; j < 4; ++j)
            ch.play[j] = std::clamp (ch.play[j], b - kPlayWidth[j], b + kPlayWidth[j]);

        const double out = outputField * kOutputScale;
        sample = std::abs (out) < k.outputGate ? 0.0 : out;
    }
    else
    {
        TransformerModel::putAtRest (ch);
        sample = 0.0;
    }
}

// At most eight Newton steps from the start value.
constexpr int kNewtonSteps = 8;

[[gnu::always_inline]] inline void processChannel (const TransformerConstants& k, TransformerChannel& ch, double& sample) noexcept
{
    Solve v;
    beginSample (k, ch, sample, v);
    for (int step = 0; step < kNewtonSteps; ++step)
        if (newtonStep (k, ch, v))
            break;
    finishSample (k, ch, v, sample);
}
} // namespace

void TransformerModel::processLeft (double& sample) noexcept
{
    processChannel (constantsOf (*this), left, sample);
}

void TransformerModel::processRight (double& sample) noexcept
{
    processChannel (constantsOf (*this), right, sample);
}

void TransformerModel::processPair (double& leftSample, double& rightSample) noexcept
{
    // The two channels are independent: the processor overlaps their chains.
    const TransformerConstants k = constantsOf (*this);
    Solve l, r;
    beginSample (k, left, leftSample, l);
    beginSample (k, right, rightSample, r);
    bool leftDone = false, rightDone = false;
    for (int step = 0; step < kNewtonSteps && ! (leftDone && rightDone); ++step)
    {
        if (! leftDone)
            leftDone = newtonStep (k, left, l);
        if (! rightDone)
            rightDone = newtonStep (k, right, r);
    }
    finishSample (k, left, l, leftSample);
    finishSample (k, right, r, rightSample);
}

#if defined(__SSE2__)
namespace
{
// A constant in every lane of a 128- or 256-bit register, from memory.
struct alignas (32) LaneConstant
{
    double v[4];
};
constexpr LaneConstant inEveryLane (double v) noexcept
{
    return { { v, v, v, v } };
}
// The play operators' constants: per operator, and paired for 256-bit
// registers (operators j and j + 2 in the low and the high half of entry j).
struct PlayConstants
{
    LaneConstant width[4], negativeWidth[4], inverseWidth[4];
};
constexpr PlayConstants playConstants (bool paired) noexcept
{
    PlayConstants c {};
    for (int j = 0; j < 4; ++j)
    {
        const int low = paired ? j % 2 : j, high = paired ? j % 2 + 2 : j;
        auto halves = [&] (const double (&values)[4], double factor) {
            return LaneConstant { { factor * values[low], factor * values[low], factor * values[high], factor * values[high] } };
        };
        c.width[j] = halves (kPlayWidth, 1.0);
        c.negativeWidth[j] = halves (kPlayWidth, -1.0);
        c.inverseWidth[j] = halves (kInversePlayWidth, 1.0);
    }
    return c;
}
// The constants, reached through an address the compiler cannot see
// through: seeing the values, it would build each in a register from one
// double (two instructions at every use once the registers run short)
// instead of taking it from memory as an operand.
struct LaneConstants
{
    LaneConstant signBit, zero, one, three, inputScale, sourceResistance, negativeDivider, outputScale;
    PlayConstants play, pairedPlay;
};
constexpr LaneConstants kLaneConstantValues {
    inEveryLane (-0.0),
    inEveryLane (0.0),
    inEveryLane (1.0),
    inEveryLane (3.0),
    inEveryLane (kInputScale),
    inEveryLane (kSourceResistance),
    inEveryLane (-kDivider),
    inEveryLane (kOutputScale),
    playConstants (false),
    playConstants (true),
};
const LaneConstants* volatile laneConstantsAddress = &kLaneConstantValues;
const LaneConstants& kLanes = *laneConstantsAddress;
// The same constants, each through an address of its own: the SSE2 form's
// way to them (with the addresses loaded as needed, its loop keeps a
// shorter chain than with one base address held in a register).
struct LaneConstantAddresses
{
    const LaneConstant &signBit, &zero, &one, &three, &inputScale, &sourceResistance, &negativeDivider, &outputScale;
    const PlayConstants &play, &pairedPlay;
};
const LaneConstantAddresses kLaneAddresses { kLanes.signBit, kLanes.zero, kLanes.one, kLanes.three, kLanes.inputScale, kLanes.sourceResistance,
                                             kLanes.negativeDivider, kLanes.outputScale, kLanes.play, kLanes.pairedPlay };

// The top of the last segment: the largest double below the last knot, so
// that |B| <= top holds exactly when |B| < 1.58 (beyond is the saturated line).
constexpr double kBelowSaturation = 1.5799999999999998;
static_assert (kBelowSaturation < kKnotB[7] && kBelowSaturation + 0x1p-52 == kKnotB[7]);

// The SSE2 form.
namespace plainlanes
{
[[gnu::always_inline]] inline const LaneConstantAddresses& lanes() noexcept
{
    return kLaneAddresses;
}
#  define Q57_LANES_WIDE 0
#  define Q57_LANE_TARGET
#  include "engine/TransformerLanes.h"
#  undef Q57_LANE_TARGET
#  undef Q57_LANES_WIDE
} // namespace plainlanes

#  if Q57_HAS_WIDE_AVX
// The AVX form: the same operations on each lane, VEX encoded (three
// operands, so fewer register copies), two models in one 256-bit register.
namespace widelanes
{
// All the constants from one base address.
[[gnu::always_inline]] inline Q57_WIDE_AVX const LaneConstants& lanes() noexcept
{
    return kLanes;
}
#    define Q57_LANES_WIDE 1
#    define Q57_LANE_TARGET Q57_WIDE_AVX
#    include "engine/TransformerLanes.h"
#    undef Q57_LANE_TARGET
#    undef Q57_LANES_WIDE
} // namespace widelanes

Q57_WIDE_AVX void blockAvx (TransformerModel& model, double* leftSamples, double* rightSamples, int n, double limit) noexcept
{
    widelanes::block (model, leftSamples, rightSamples, n, limit);
}
Q57_WIDE_AVX int togetherAvx (TransformerModel& first, double* firstLeft, double* firstRight, TransformerModel& second,
                              double* secondLeft, double* secondRight, int both, double limit) noexcept
{
    return widelanes::together (first, firstLeft, firstRight, second, secondLeft, secondRight, both, limit);
}
#  endif
} // namespace
#endif

void TransformerModel::processBlock (double* leftSamples, double* rightSamples, int n, double limit) noexcept
{
#if defined(__SSE2__)
#  if Q57_HAS_WIDE_AVX
    if (widepaths::avx())
    {
        blockAvx (*this, leftSamples, rightSamples, n, limit);
        return;
    }
#  endif
    plainlanes::block (*this, leftSamples, rightSamples, n, limit);
#else
    for (int k = 0; k < n; ++k)
    {
        processPair (leftSamples[k], rightSamples[k]);
        leftSamples[k] = std::clamp (leftSamples[k], -limit, limit);
        rightSamples[k] = std::clamp (rightSamples[k], -limit, limit);
    }
#endif
}

void TransformerModel::processTogether (TransformerModel& first, double* firstLeft, double* firstRight, int firstCount,
                                        TransformerModel& second, double* secondLeft, double* secondRight, int secondCount,
                                        double limit) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    const int both = std::min (firstCount, secondCount);
#  if Q57_HAS_WIDE_AVX
    k = widepaths::avx() ? togetherAvx (first, firstLeft, firstRight, second, secondLeft, secondRight, both, limit)
                         : plainlanes::together (first, firstLeft, firstRight, second, secondLeft, secondRight, both, limit);
#  else
    k = plainlanes::together (first, firstLeft, firstRight, second, secondLeft, secondRight, both, limit);
#  endif
#endif
    first.processBlock (firstLeft + k, firstRight + k, firstCount - k, limit);
    second.processBlock (secondLeft + k, secondRight + k, secondCount - k, limit);
}

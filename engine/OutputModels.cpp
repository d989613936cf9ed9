#include "engine/OutputModels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#  include <emmintrin.h>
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
    double halfStep, inputWeight, sourceTerm, tolerance, outputGate, startInput, startMagnetising;
};

[[gnu::always_inline]] inline TransformerConstants constantsOf (const TransformerModel& t) noexcept
{
    return { t.halfStep, t.inputWeight, t.sourceTerm, t.tolerance, t.outputGate, t.startInput, t.startMagnetising };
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
// solver's chain from one sample to the next is shorter by a third).
[[gnu::always_inline]] inline void beginSample (const TransformerConstants& k, const TransformerChannel& ch, double sample, Solve& v) noexcept
{
    v.h = kInputScale * sample;
    v.target = k.halfStep * ch.lastOutputField + ch.flux + k.inputWeight * v.h;
    v.l = ch.flux + ((k.startInput * ch.lastInput + k.inputWeight * v.h) - k.startMagnetising * ch.lastMagnetising) * ch.startScale;
    v.i = v.g = v.m = 0.0;
    v.scale = 1.0;
}

// One play operator's share of the field (pf) and of its slope (ps), from
// u = (B - p) / w limited to -1 to 1: the operator's lag. Where the
// operator is dragged (|u| = 1) its slope share 1 - u^2 is zero, so the
// share needs no test of whether B is inside the play.
[[gnu::always_inline]] inline void playTerm (int j, double b, double p, double& pf, double& ps) noexcept
{
    const double w = kPlayWidth[j];
    const double u = std::clamp (b - p, -w, w) * kInversePlayWidth[j];
    const double uu = u * u;
    pf = kPlayWeight[j] * u * (3.0 - uu);
    ps = kSlopeWeight[j] * (1.0 - uu);
}

// One Newton step; true once the step is below the tolerance. The cubic
// goes in two halves, (c0 + c1 t) + t^2 (c2 + c3 t), its slope with the
// segment width taken into the coefficients, and the play operators are
// summed in pairs, so that few operations lie between the start value and
// the step (usualSamples does the same operations lane by lane).
[[gnu::always_inline]] inline bool newtonStep (const TransformerConstants& k, const TransformerChannel& ch, Solve& v) noexcept
{
    const double s = k.sourceTerm;
    const double b = v.l * ch.inverseFlux;
    const double a = std::abs (b);
    const double sign = b < 0.0 ? -1.0 : 1.0;
    double value, slope;
    if (a >= kKnotB[7])
    {
        slope = kInverseMu0;
        value = kKnotH[7] + (a - kKnotB[7]) * kInverseMu0;
    }
    else
    {
        const int seg = segmentOf (a);
        const double inverseWidth = kInverseKnotWidth[seg];
        const double* c = ch.segments[seg];
        const double t = (a - kKnotB[seg]) * inverseWidth;
        const double tt = t * t;
        value = (c[0] + c[1] * t) + tt * (c[2] + c[3] * t);
        slope = (c[1] * inverseWidth + ((2.0 * c[2]) * inverseWidth) * t) + tt * ((3.0 * c[3]) * inverseWidth);
    }
    double pf[4], ps[4];
    for (int j = 0; j < 4; ++j)
        playTerm (j, b, ch.play[j], pf[j], ps[j]);
    const double field = sign * value + ((pf[0] + pf[1]) + (pf[2] + pf[3]));
    slope = slope + ((ps[0] + ps[1]) + (ps[2] + ps[3]));
    const double lt = v.l - v.target;
    v.i = field * ch.inverseField;
    v.g = slope * ch.inverseFluxField;
    v.scale = 1.0 / (s * v.g + 1.0);
    v.m = (s * v.i + lt) * v.scale;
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
// The usual sample of N models (one or two) side by side: each SSE2
// register holds one model's pair (left low, right high), so that two models
// run as two independent chains whose latencies overlap. Every operator is
// one IEEE operation per lane, written in the order of beginSample,
// newtonStepPair and finishPair, so that each lane's result is the scalar
// one. The registers are named members (not an array), so that the
// compiler keeps them in registers.
template <int N>
struct Lanes;
template <>
struct Lanes<1>
{
    __m128d r0;
};
template <>
struct Lanes<2>
{
    __m128d r0, r1;
};

// A lane-wise operation: one SSE2 instruction per register.
#  define Q57_LANE_OPERATION(name, intrinsic) \
    template <int N> \
    [[gnu::always_inline]] inline Lanes<N> name (Lanes<N> x, Lanes<N> y) noexcept \
    { \
      if constexpr (N == 1) \
        return { intrinsic (x.r0, y.r0) }; \
      else \
        return { intrinsic (x.r0, y.r0), intrinsic (x.r1, y.r1) }; \
    }
Q57_LANE_OPERATION (operator+, _mm_add_pd)
Q57_LANE_OPERATION (operator-, _mm_sub_pd)
Q57_LANE_OPERATION (operator*, _mm_mul_pd)
Q57_LANE_OPERATION (operator/, _mm_div_pd)
Q57_LANE_OPERATION (operator&, _mm_and_pd)
Q57_LANE_OPERATION (operator^, _mm_xor_pd)
Q57_LANE_OPERATION (operator<, _mm_cmplt_pd)
Q57_LANE_OPERATION (operator<=, _mm_cmple_pd)
Q57_LANE_OPERATION (operator>, _mm_cmpgt_pd)
Q57_LANE_OPERATION (operator==, _mm_cmpeq_pd)
Q57_LANE_OPERATION (minLanes, _mm_min_pd)
Q57_LANE_OPERATION (maxLanes, _mm_max_pd)
// y with the bits of the mask x cleared.
Q57_LANE_OPERATION (clearLanes, _mm_andnot_pd)
#  undef Q57_LANE_OPERATION

// min (hi, max (lo, p)): std::clamp (p, lo, hi) lane by lane.
template <int N>
[[gnu::always_inline]] inline Lanes<N> clampLanes (Lanes<N> p, Lanes<N> lo, Lanes<N> hi) noexcept
{
    return minLanes (hi, maxLanes (lo, p));
}

// A register per model from a function of the model's index.
template <int N, typename Make>
[[gnu::always_inline]] inline Lanes<N> perModel (Make make) noexcept
{
    if constexpr (N == 1)
        return { make (0) };
    else
        return { make (0), make (1) };
}
template <int N, typename Use>
[[gnu::always_inline]] inline void forEachModel (Lanes<N> x, Use use) noexcept
{
    use (0, x.r0);
    if constexpr (N == 2)
        use (1, x.r1);
}

// A constant in both lanes of every register, from a 16-byte pair in memory
// (one load or operand, where a broadcast of a double costs two).
struct alignas (16) LanePair
{
    double v[2];
};
constexpr LanePair pairOf (double v) noexcept
{
    return { { v, v } };
}
template <int N>
[[gnu::always_inline]] inline Lanes<N> lanesOf (const LanePair& pair) noexcept
{
    return perModel<N> ([&] (int) { return _mm_load_pd (pair.v); });
}
// The pairs, reached through an address the compiler cannot see through:
// seeing the values, it would build each pair in a register from one
// double (two instructions at every use once the registers run short)
// instead of taking it from memory as an operand.
struct LaneConstants
{
    LanePair signBit, zero, one, three, inputScale, sourceResistance, negativeDivider, outputScale;
    LanePair playWidth[4], negativePlayWidth[4], inversePlayWidth[4], playWeight[4], slopeWeight[4], negativePlayWeight[4], negativeSlopeWeight[4];
};
constexpr LaneConstants kLaneConstantValues {
    pairOf (-0.0),
    pairOf (0.0),
    pairOf (1.0),
    pairOf (3.0),
    pairOf (kInputScale),
    pairOf (kSourceResistance),
    pairOf (-kDivider),
    pairOf (kOutputScale),
    { pairOf (kPlayWidth[0]), pairOf (kPlayWidth[1]), pairOf (kPlayWidth[2]), pairOf (kPlayWidth[3]) },
    { pairOf (-kPlayWidth[0]), pairOf (-kPlayWidth[1]), pairOf (-kPlayWidth[2]), pairOf (-kPlayWidth[3]) },
    { pairOf (kInversePlayWidth[0]), pairOf (kInversePlayWidth[1]), pairOf (kInversePlayWidth[2]), pairOf (kInversePlayWidth[3]) },
    { pairOf (kPlayWeight[0]), pairOf (kPlayWeight[1]), pairOf (kPlayWeight[2]), pairOf (kPlayWeight[3]) },
    { pairOf (kSlopeWeight[0]), pairOf (kSlopeWeight[1]), pairOf (kSlopeWeight[2]), pairOf (kSlopeWeight[3]) },
    { pairOf (-kPlayWeight[0]), pairOf (-kPlayWeight[1]), pairOf (-kPlayWeight[2]), pairOf (-kPlayWeight[3]) },
    { pairOf (-kSlopeWeight[0]), pairOf (-kSlopeWeight[1]), pairOf (-kSlopeWeight[2]), pairOf (-kSlopeWeight[3]) },
};
const LaneConstants* volatile laneConstantsAddress = &kLaneConstantValues;
const LaneConstants& kLanes = *laneConstantsAddress;
const LanePair &kSignBit = kLanes.signBit, &kZero = kLanes.zero, &kOne = kLanes.one, &kThree = kLanes.three;
const LanePair &kInputScaleLanes = kLanes.inputScale, &kSourceResistanceLanes = kLanes.sourceResistance;
const LanePair &kNegativeDividerLanes = kLanes.negativeDivider, &kOutputScaleLanes = kLanes.outputScale;
const LanePair (&kPlayWidthLanes)[4] = kLanes.playWidth;
const LanePair (&kNegativePlayWidthLanes)[4] = kLanes.negativePlayWidth;
const LanePair (&kInversePlayWidthLanes)[4] = kLanes.inversePlayWidth;
const LanePair (&kPlayWeightLanes)[4] = kLanes.playWeight;
const LanePair (&kSlopeWeightLanes)[4] = kLanes.slopeWeight;
const LanePair (&kNegativePlayWeightLanes)[4] = kLanes.negativePlayWeight;
const LanePair (&kNegativeSlopeWeightLanes)[4] = kLanes.negativeSlopeWeight;

template <int N>
[[gnu::always_inline]] inline Lanes<N> absLanes (Lanes<N> x) noexcept
{
    return clearLanes (lanesOf<N> (kSignBit), x);
}
// True when the comparison holds in every lane.
template <int N>
[[gnu::always_inline]] inline bool allLanes (Lanes<N> mask) noexcept
{
    if constexpr (N == 1)
        return _mm_movemask_pd (mask.r0) == 3;
    else
        return _mm_movemask_pd (_mm_and_pd (mask.r0, mask.r1)) == 3;
}

// A value of each model's two channels.
template <int N, typename Value>
[[gnu::always_inline]] inline Lanes<N> gather (TransformerModel* const (&models)[N], Value value) noexcept
{
    return perModel<N> ([&] (int q) { return _mm_set_pd (value (models[q]->right), value (models[q]->left)); });
}
template <int N, typename Place>
[[gnu::always_inline]] inline void scatter (TransformerModel* const (&models)[N], Lanes<N> lanes, Place place) noexcept
{
    forEachModel (lanes, [&] (int q, __m128d x) {
        _mm_storel_pd (&place (models[q]->left), x);
        _mm_storeh_pd (&place (models[q]->right), x);
    });
}

// The top of the last segment: the largest double below the last knot, so
// that |B| <= top holds exactly when |B| < 1.58 (beyond is the saturated line).
constexpr double kBelowSaturation = 1.5799999999999998;
static_assert (kBelowSaturation < kKnotB[7] && kBelowSaturation + 0x1p-52 == kKnotB[7]);

// The curve segment each lane's flux density lay on at the last sample,
// taken for this one and checked: a lane is on segment i exactly when
// below < |B| <= top (segmentOf's count of the knots below |B|), so that
// the coefficients are at hand a sample ahead instead of after the lookup.
// The slope's coefficients c1 / w, 2 c2 / w and 3 c3 / w are the products
// newtonStep forms, made once.
template <int N>
struct alignas (16) SegmentLanes
{
    double below[2 * N], top[2 * N], knot[2 * N], inverseWidth[2 * N];
    double c0[2 * N], c1[2 * N], c2[2 * N], c3[2 * N], slope1[2 * N], slope2[2 * N], slope3[2 * N];

    // Each lane's segment for the magnitudes a; false when a lane is on the
    // saturated line or not a number (the sample is then not a usual one).
    bool select (TransformerModel* const (&models)[N], Lanes<N> a) noexcept
    {
        double magnitudes[2 * N];
        forEachModel (a, [&] (int q, __m128d x) { _mm_storeu_pd (magnitudes + 2 * q, x); });
        bool usual = true;
        for (int j = 0; j < 2 * N; ++j)
        {
            const TransformerChannel& ch = (j & 1) == 0 ? models[j / 2]->left : models[j / 2]->right;
            const double m = magnitudes[j];
            usual = usual && m < kKnotB[7];
            const int i = segmentOf (m);
            below[j] = i == 0 ? -1.0 : kKnotB[i];
            top[j] = i == 6 ? kBelowSaturation : kKnotB[i + 1];
            knot[j] = kKnotB[i];
            inverseWidth[j] = kInverseKnotWidth[i];
            c0[j] = ch.segments[i][0];
            c1[j] = ch.segments[i][1];
            c2[j] = ch.segments[i][2];
            c3[j] = ch.segments[i][3];
            slope1[j] = ch.segments[i][1] * kInverseKnotWidth[i];
            slope2[j] = (2.0 * ch.segments[i][2]) * kInverseKnotWidth[i];
            slope3[j] = (3.0 * ch.segments[i][3]) * kInverseKnotWidth[i];
        }
        return usual;
    }
};

template <int N>
[[gnu::always_inline]] inline Lanes<N> loadLanes (const double* values) noexcept
{
    return perModel<N> ([=] (int q) { return _mm_load_pd (values + 2 * q); });
}

// One play operator's share of the field and of its slope (playTerm). For
// one model both factors of each product are negated: (-W u) (u^2 - 3) is
// W u (3 - u^2) and (-S) (u^2 - 1) is S (1 - u^2) to the bit (a difference
// negated is the reversed difference, a product of negated factors the
// product), and the constants then serve as operands in memory (fewer
// instructions; with two models' registers in use it costs more).
template <int N>
[[gnu::always_inline]] inline void playTermLanes (int j, Lanes<N> b, Lanes<N> play, Lanes<N>& pf, Lanes<N>& ps) noexcept
{
    const Lanes<N> u = clampLanes (b - play, lanesOf<N> (kNegativePlayWidthLanes[j]), lanesOf<N> (kPlayWidthLanes[j]))
                       * lanesOf<N> (kInversePlayWidthLanes[j]);
    const Lanes<N> uu = u * u;
    if constexpr (N == 1)
    {
        pf = (lanesOf<N> (kNegativePlayWeightLanes[j]) * u) * (uu - lanesOf<N> (kThree));
        ps = lanesOf<N> (kNegativeSlopeWeightLanes[j]) * (uu - lanesOf<N> (kOne));
    }
    else
    {
        pf = lanesOf<N> (kPlayWeightLanes[j]) * u * (lanesOf<N> (kThree) - uu);
        ps = lanesOf<N> (kSlopeWeightLanes[j]) * (lanesOf<N> (kOne) - uu);
    }
}

// The usual samples (one Newton step, below the last knot, finite) of N
// models from sample k on, with the state held in registers; returns the
// first sample that is not a usual one for every model (nothing of it
// done), or n.
template <int N>
[[gnu::always_inline]] inline int usualSamples (TransformerModel* const (&models)[N], double* const (&leftSamples)[N],
                                                double* const (&rightSamples)[N], int k, int n, double limit) noexcept
{
    using L = Lanes<N>;
    // The loop's constants, each model's in both lanes of its pair, laid out
    // in memory once: an operand wherever the registers run short (a value
    // made in a register would be made again, in two instructions, at each
    // use).
    enum
    {
        kSource,
        kHalfStep,
        kInputWeight,
        kTolerance,
        kOutputGate,
        kStartInput,
        kStartMagnetising,
        kUpper,
        kLower,
        kInverseFlux,
        kInverseField,
        kInverseFluxField,
        kInvariants
    };
    alignas (16) double invariants[kInvariants][2 * N];
    for (int q = 0; q < N; ++q)
    {
        const TransformerModel& model = *models[q];
        auto both = [&] (int which, double leftValue, double rightValue) {
            invariants[which][2 * q] = leftValue;
            invariants[which][2 * q + 1] = rightValue;
        };
        both (kSource, model.sourceTerm, model.sourceTerm);
        both (kHalfStep, model.halfStep, model.halfStep);
        both (kInputWeight, model.inputWeight, model.inputWeight);
        both (kTolerance, model.tolerance, model.tolerance);
        both (kOutputGate, model.outputGate, model.outputGate);
        both (kStartInput, model.startInput, model.startInput);
        both (kStartMagnetising, model.startMagnetising, model.startMagnetising);
        both (kUpper, limit, limit);
        both (kLower, -limit, -limit);
        both (kInverseFlux, model.left.inverseFlux, model.right.inverseFlux);
        both (kInverseField, model.left.inverseField, model.right.inverseField);
        both (kInverseFluxField, model.left.inverseFluxField, model.right.inverseFluxField);
    }
    auto invariant = [&](int which) __attribute__ ((always_inline)) { return loadLanes<N> (invariants[which]); };
    const L one = lanesOf<N> (kOne);

    // The flux is also the last flux: both are set together (at rest and
    // at every sample's end), and a state where they differ takes the
    // general path.
    L flux = gather (models, [] (const TransformerChannel& c) { return c.flux; });
    if (! allLanes (flux == gather (models, [] (const TransformerChannel& c) { return c.lastFlux; })))
        return k;
    L lastField = gather (models, [] (const TransformerChannel& c) { return c.lastOutputField; });
    L lastMagnetising = gather (models, [] (const TransformerChannel& c) { return c.lastMagnetising; });
    L lastDerivative = gather (models, [] (const TransformerChannel& c) { return c.lastDerivative; });
    L startScale = gather (models, [] (const TransformerChannel& c) { return c.startScale; });
    L play[4] { gather (models, [] (const TransformerChannel& c) { return c.play[0]; }),
                gather (models, [] (const TransformerChannel& c) { return c.play[1]; }),
                gather (models, [] (const TransformerChannel& c) { return c.play[2]; }),
                gather (models, [] (const TransformerChannel& c) { return c.play[3]; }) };

    SegmentLanes<N> segment;
    segment.select (models, absLanes (flux * invariant (kInverseFlux)));

    // The start of sample k (beginSample) from the state, worked out at the
    // end of the sample before it, so that the values the next sample takes
    // from this one stay in registers.
    L lastInput = gather (models, [] (const TransformerChannel& c) { return c.lastInput; });
    L h, target, l;
    auto begin = [&]() __attribute__ ((always_inline))
    {
        const L x = perModel<N> ([&] (int q) { return _mm_set_pd (rightSamples[q][k], leftSamples[q][k]); });
        h = lanesOf<N> (kInputScaleLanes) * x;
        const L input = invariant (kInputWeight) * h;
        target = invariant (kHalfStep) * lastField + flux + input;
        l = flux + ((invariant (kStartInput) * lastInput + input) - invariant (kStartMagnetising) * lastMagnetising) * startScale;
    };
    if (k < n)
        begin();
    while (k < n)
    {
        const L b = l * invariant (kInverseFlux);
        const L a = absLanes (b);
        if (! allLanes ((a > loadLanes<N> (segment.below)) & (a <= loadLanes<N> (segment.top)))) [[unlikely]]
            if (! segment.select (models, a))
                break;

        // The curve on the segment, then the play operators (newtonStep).
        const L t = (a - loadLanes<N> (segment.knot)) * loadLanes<N> (segment.inverseWidth);
        const L tt = t * t;
        const L value = (loadLanes<N> (segment.c0) + loadLanes<N> (segment.c1) * t)
                        + tt * (loadLanes<N> (segment.c2) + loadLanes<N> (segment.c3) * t);
        const L curveSlope = (loadLanes<N> (segment.slope1) + loadLanes<N> (segment.slope2) * t) + tt * loadLanes<N> (segment.slope3);
        L pf[4], ps[4];
        for (int j = 0; j < 4; ++j)
            playTermLanes (j, b, play[j], pf[j], ps[j]);
        const L field = (value ^ ((b < lanesOf<N> (kZero)) & lanesOf<N> (kSignBit))) + ((pf[0] + pf[1]) + (pf[2] + pf[3]));
        const L slope = curveSlope + ((ps[0] + ps[1]) + (ps[2] + ps[3]));

        const L lt = l - target;
        const L i = field * invariant (kInverseField);
        const L g = slope * invariant (kInverseFluxField);
        const L scale = one / (invariant (kSource) * g + one);
        const L m = (invariant (kSource) * i + lt) * scale;
        const L next = l - m;
        const L magnetising = i - m * g;
        // (h - R M) D as (R M - h) (-D): the same bits, h left in its register.
        const L outputField = (lanesOf<N> (kSourceResistanceLanes) * magnetising - h) * lanesOf<N> (kNegativeDividerLanes);

        // Every lane converged in this one step. The results are finite
        // then: the segment test above holds only for a finite flux
        // density, so the start value, and with it the input h, was finite
        // (an infinite or NaN h gives a start value of the same kind), the
        // curve and the play terms are finite on a segment, and the step m
        // is below the invariant (kTolerance) (false for a NaN).
        if (! allLanes (absLanes (m) < invariant (kTolerance)))
            break;

        flux = next;
        lastMagnetising = magnetising;
        lastDerivative = g;
        startScale = scale;
        lastField = outputField;
        lastInput = h;
        const L bn = next * invariant (kInverseFlux);
        for (int j = 0; j < 4; ++j)
        {
            const L w = lanesOf<N> (kPlayWidthLanes[j]);
            play[j] = clampLanes (play[j], bn - w, bn + w);
        }
        const L out = outputField * lanesOf<N> (kOutputScaleLanes);
        const L result = clampLanes (clearLanes (absLanes (out) < invariant (kOutputGate), out), invariant (kLower), invariant (kUpper));
        forEachModel (result, [&] (int q, __m128d x) {
            _mm_storel_pd (leftSamples[q] + k, x);
            _mm_storeh_pd (rightSamples[q] + k, x);
        });
        if (++k < n)
            begin();
    }

    // The state back into the channels.
    scatter (models, flux, [] (TransformerChannel& c) -> double& { return c.flux; });
    scatter (models, flux, [] (TransformerChannel& c) -> double& { return c.lastFlux; });
    scatter (models, lastField, [] (TransformerChannel& c) -> double& { return c.lastOutputField; });
    scatter (models, lastInput, [] (TransformerChannel& c) -> double& { return c.lastInput; });
    scatter (models, lastMagnetising, [] (TransformerChannel& c) -> double& { return c.lastMagnetising; });
    scatter (models, lastDerivative, [] (TransformerChannel& c) -> double& { return c.lastDerivative; });
    scatter (models, startScale, [] (TransformerChannel& c) -> double& { return c.startScale; });
    scatter (models, play[0], [] (TransformerChannel& c) -> double& { return c.play[0]; });
    scatter (models, play[1], [] (TransformerChannel& c) -> double& { return c.play[1]; });
    scatter (models, play[2], [] (TransformerChannel& c) -> double& { return c.play[2]; });
    scatter (models, play[3], [] (TransformerChannel& c) -> double& { return c.play[3]; });
    return k;
}
} // namespace
#endif

void TransformerModel::processBlock (double* leftSamples, double* rightSamples, int n, double limit) noexcept
{
    int k = 0;
    while (k < n)
    {
#if defined(__SSE2__)
        TransformerModel* const models[1] { this };
        double* const lefts[1] { leftSamples };
        double* const rights[1] { rightSamples };
        k = usualSamples<1> (models, lefts, rights, k, n, limit);
        if (k == n)
            break;
#endif
        // A sample off the usual path: the whole of processPair for it.
        processPair (leftSamples[k], rightSamples[k]);
        leftSamples[k] = std::clamp (leftSamples[k], -limit, limit);
        rightSamples[k] = std::clamp (rightSamples[k], -limit, limit);
        ++k;
    }
}

void TransformerModel::processTogether (TransformerModel& first, double* firstLeft, double* firstRight, int firstCount,
                                        TransformerModel& second, double* secondLeft, double* secondRight, int secondCount,
                                        double limit) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    const int both = std::min (firstCount, secondCount);
    while (k < both)
    {
        TransformerModel* const models[2] { &first, &second };
        double* const lefts[2] { firstLeft, secondLeft };
        double* const rights[2] { firstRight, secondRight };
        k = usualSamples<2> (models, lefts, rights, k, both, limit);
        if (k == both)
            break;
        // A sample off the usual path of either model: that sample of each
        // on its own.
        first.processBlock (firstLeft + k, firstRight + k, 1, limit);
        second.processBlock (secondLeft + k, secondRight + k, 1, limit);
        ++k;
    }
#endif
    first.processBlock (firstLeft + k, firstRight + k, firstCount - k, limit);
    second.processBlock (secondLeft + k, secondRight + k, secondCount - k, limit);
}

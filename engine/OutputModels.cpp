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
    double halfStep, inputWeight, sourceTerm, tolerance, outputGate;
};

// One sample of one channel in three parts, so that processPair can
// interleave the two channels' usual single Newton step.
struct Solve
{
    double h, target, l, i, g, m, scale;
};

[[gnu::always_inline]] inline void beginSample (const TransformerConstants& k, const TransformerChannel& ch, double sample, Solve& v) noexcept
{
    v.h = kInputScale * sample;
    v.target = k.halfStep * ch.lastOutputField + ch.flux + k.inputWeight * v.h;
    v.l = (v.target - (ch.lastMagnetising - ch.lastFlux * ch.lastDerivative) * k.sourceTerm) * ch.startScale;
    v.i = v.g = v.m = 0.0;
    v.scale = 1.0;
}

// One Newton step; true once the step is below the tolerance.
[[gnu::always_inline]] inline bool newtonStep (const TransformerConstants& k, const TransformerChannel& ch, Solve& v) noexcept
{
    const double s = k.sourceTerm;
    const double b = v.l * ch.inverseFlux;
    double slope = 0.0;
    double field = curveOf (ch, b, slope);
    for (int j = 0; j < 4; ++j)
    {
        const double w = kPlayWidth[j];
        const double p = ch.play[j];
        const double u = (b - std::clamp (p, b - w, b + w)) * kInversePlayWidth[j];
        field += kPlayWeight[j] * u * (3.0 - u * u);
        if (p > b - w && p < b + w)
            slope += kSlopeWeight[j] * (1.0 - u * u);
    }
    v.i = field * ch.inverseField;
    v.g = slope * ch.inverseFluxField;
    v.scale = 1.0 / (s * v.g + 1.0);
    v.m = (s * v.i + v.l - v.target) * v.scale;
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

#if defined(__SSE2__)
// The curve of both channels at b (a = |b|, both lanes below the last
// knot): the field and its slope, each lane worked out as curveOf does.
[[gnu::always_inline]] inline void curvePair (const TransformerChannel& left, const TransformerChannel& right, __m128d b,
                                              __m128d a, double aLeft, double aRight, __m128d& field, __m128d& slope) noexcept
{
    const int il = segmentOf (aLeft);
    const int ir = segmentOf (aRight);
    const double* cl = left.segments[il];
    const double* cr = right.segments[ir];
    // The lane's value times -1 below zero, +1 otherwise: its sign bit flipped where b < 0.
    const __m128d flip = _mm_and_pd (_mm_cmplt_pd (b, _mm_setzero_pd()), _mm_set1_pd (-0.0));
    const __m128d inverseWidth = _mm_set_pd (kInverseKnotWidth[ir], kInverseKnotWidth[il]);
    const __m128d t = _mm_mul_pd (_mm_sub_pd (a, _mm_set_pd (kKnotB[ir], kKnotB[il])), inverseWidth);
    const __m128d c0 = _mm_set_pd (cr[0], cl[0]);
    const __m128d c1 = _mm_set_pd (cr[1], cl[1]);
    const __m128d c2 = _mm_set_pd (cr[2], cl[2]);
    const __m128d c3 = _mm_set_pd (cr[3], cl[3]);
    const __m128d value = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (c3, t), c2), t), c1), t), c0);
    const __m128d derivative =
        _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (_mm_set1_pd (3.0), c3), t), _mm_mul_pd (_mm_set1_pd (2.0), c2)), t), c1);
    slope = _mm_mul_pd (derivative, inverseWidth);
    field = _mm_xor_pd (value, flip);
}

// The four play operators' share of the field and of its slope for both
// channels, added lane by lane in the order newtonStep adds them.
[[gnu::always_inline]] inline void addPlayTerms (__m128d b, const __m128d (&play)[4], __m128d& field, __m128d& slope) noexcept
{
    for (int j = 0; j < 4; ++j)
    {
        const __m128d w = _mm_set1_pd (kPlayWidth[j]);
        const __m128d p = play[j];
        const __m128d lo = _mm_sub_pd (b, w);
        const __m128d hi = _mm_add_pd (b, w);
        const __m128d clamped = _mm_min_pd (hi, _mm_max_pd (lo, p));
        const __m128d u = _mm_mul_pd (_mm_sub_pd (b, clamped), _mm_set1_pd (kInversePlayWidth[j]));
        const __m128d uu = _mm_mul_pd (u, u);
        field = _mm_add_pd (field, _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (kPlayWeight[j]), u), _mm_sub_pd (_mm_set1_pd (3.0), uu)));
        const __m128d inside = _mm_and_pd (_mm_cmpgt_pd (p, lo), _mm_cmplt_pd (p, hi));
        const __m128d term = _mm_mul_pd (_mm_set1_pd (kSlopeWeight[j]), _mm_sub_pd (_mm_set1_pd (1.0), uu));
        slope = _mm_add_pd (slope, _mm_and_pd (inside, term));
    }
}

// The first Newton step of both channels in the two lanes of one SSE2
// register, the same operations in the same order as newtonStep (so each
// lane's result is the scalar one). Returns false, touching nothing, when
// either channel's flux is on the saturated line beyond the last knot (the
// caller then takes the scalar steps).
[[gnu::always_inline]] inline bool newtonStepPair (const TransformerConstants& k, const TransformerChannel& left,
                                                   const TransformerChannel& right, Solve& vl, Solve& vr, bool& leftDone,
                                                   bool& rightDone) noexcept
{
    auto store = [] (__m128d lanesValue, double& leftValue, double& rightValue) {
        double lanes[2];
        _mm_storeu_pd (lanes, lanesValue);
        leftValue = lanes[0];
        rightValue = lanes[1];
    };
    const __m128d b = _mm_mul_pd (_mm_set_pd (vr.l, vl.l), _mm_set_pd (right.inverseFlux, left.inverseFlux));
    const __m128d a = _mm_andnot_pd (_mm_set1_pd (-0.0), b);
    double aLeft, aRight;
    store (a, aLeft, aRight);
    if (! (aLeft < kKnotB[7]) || ! (aRight < kKnotB[7]))
        return false;

    __m128d field, slope;
    curvePair (left, right, b, a, aLeft, aRight, field, slope);

    const __m128d play[4] { _mm_set_pd (right.play[0], left.play[0]), _mm_set_pd (right.play[1], left.play[1]),
                            _mm_set_pd (right.play[2], left.play[2]), _mm_set_pd (right.play[3], left.play[3]) };
    addPlayTerms (b, play, field, slope);

    const __m128d s = _mm_set1_pd (k.sourceTerm);
    const __m128d l = _mm_set_pd (vr.l, vl.l);
    const __m128d i = _mm_mul_pd (field, _mm_set_pd (right.inverseField, left.inverseField));
    const __m128d g = _mm_mul_pd (slope, _mm_set_pd (right.inverseFluxField, left.inverseFluxField));
    const __m128d scale = _mm_div_pd (_mm_set1_pd (1.0), _mm_add_pd (_mm_mul_pd (s, g), _mm_set1_pd (1.0)));
    const __m128d m = _mm_mul_pd (_mm_sub_pd (_mm_add_pd (_mm_mul_pd (s, i), l), _mm_set_pd (vr.target, vl.target)), scale);
    const __m128d next = _mm_sub_pd (l, m);

    store (i, vl.i, vr.i);
    store (g, vl.g, vr.g);
    store (scale, vl.scale, vr.scale);
    store (m, vl.m, vr.m);
    store (next, vl.l, vr.l);
    leftDone = std::abs (vl.m) < k.tolerance;
    rightDone = std::abs (vr.m) < k.tolerance;
    return true;
}

// finishSample for both channels side by side when both results are finite;
// false, touching nothing, otherwise.
[[gnu::always_inline]] inline bool finishPair (const TransformerConstants& k, TransformerChannel& left, TransformerChannel& right,
                                               const Solve& vl, const Solve& vr, double& leftSample, double& rightSample) noexcept
{
    auto store = [] (__m128d lanesValue, double& leftValue, double& rightValue) {
        double lanes[2];
        _mm_storeu_pd (lanes, lanesValue);
        leftValue = lanes[0];
        rightValue = lanes[1];
    };
    const __m128d g = _mm_set_pd (vr.g, vl.g);
    const __m128d l = _mm_set_pd (vr.l, vl.l);
    const __m128d magnetising = _mm_sub_pd (_mm_set_pd (vr.i, vl.i), _mm_mul_pd (_mm_set_pd (vr.m, vl.m), g));
    const __m128d outputField = _mm_mul_pd (
        _mm_sub_pd (_mm_set_pd (vr.h, vl.h), _mm_mul_pd (_mm_set1_pd (kSourceResistance), magnetising)), _mm_set1_pd (kDivider));
    double fieldLeft, fieldRight;
    store (outputField, fieldLeft, fieldRight);
    if (! (std::isfinite (fieldLeft) && std::isfinite (vl.l) && std::isfinite (fieldRight) && std::isfinite (vr.l)))
        return false;

    left.flux = left.lastFlux = vl.l;
    right.flux = right.lastFlux = vr.l;
    store (magnetising, left.lastMagnetising, right.lastMagnetising);
    left.lastDerivative = vl.g;
    right.lastDerivative = vr.g;
    left.startScale = vl.scale;
    right.startScale = vr.scale;
    left.lastOutputField = fieldLeft;
    right.lastOutputField = fieldRight;
    const __m128d b = _mm_mul_pd (l, _mm_set_pd (right.inverseFlux, left.inverseFlux));
    for (int j = 0; j < 4; ++j)
    {
        // std::clamp (play, b - w, b + w), lane by lane.
        const __m128d w = _mm_set1_pd (kPlayWidth[j]);
        const __m128d p = _mm_set_pd (right.play[j], left.play[j]);
        store (_mm_min_pd (_mm_add_pd (b, w), _mm_max_pd (_mm_sub_pd (b, w), p)), left.play[j], right.play[j]);
    }

    const __m128d out = _mm_mul_pd (outputField, _mm_set1_pd (kOutputScale));
    const __m128d gated = _mm_cmplt_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), out), _mm_set1_pd (k.outputGate));
    store (_mm_andnot_pd (gated, out), leftSample, rightSample);
    return true;
}
#endif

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
    processChannel ({ halfStep, inputWeight, sourceTerm, tolerance, outputGate }, left, sample);
}

void TransformerModel::processRight (double& sample) noexcept
{
    processChannel ({ halfStep, inputWeight, sourceTerm, tolerance, outputGate }, right, sample);
}

void TransformerModel::processPair (double& leftSample, double& rightSample) noexcept
{
    // Both channels' steps side by side while neither has converged (one
    // step is the usual case), then the other channel's further steps alone.
    const TransformerConstants k { halfStep, inputWeight, sourceTerm, tolerance, outputGate };
    Solve l, r;
    beginSample (k, left, leftSample, l);
    beginSample (k, right, rightSample, r);
    bool leftDone = false, rightDone = false;
    int steps = 0;
#if defined(__SSE2__)
    // Steps side by side while both channels go on (each lane takes the
    // steps its channel would take alone).
    while (steps < kNewtonSteps && ! leftDone && ! rightDone && newtonStepPair (k, left, right, l, r, leftDone, rightDone))
        ++steps;
#endif
    for (int step = steps; ! leftDone && step < kNewtonSteps; ++step)
        leftDone = newtonStep (k, left, l);
    for (int step = steps; ! rightDone && step < kNewtonSteps; ++step)
        rightDone = newtonStep (k, right, r);
#if defined(__SSE2__)
    if (finishPair (k, left, right, l, r, leftSample, rightSample))
        return;
#endif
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
constexpr LanePair kSignBit = pairOf (-0.0), kZero = pairOf (0.0), kOne = pairOf (1.0), kThree = pairOf (3.0);
constexpr LanePair kLargest = pairOf (std::numeric_limits<double>::max());
constexpr LanePair kInputScaleLanes = pairOf (kInputScale), kSourceResistanceLanes = pairOf (kSourceResistance);
constexpr LanePair kDividerLanes = pairOf (kDivider), kOutputScaleLanes = pairOf (kOutputScale);
constexpr LanePair kPlayWidthLanes[4] { pairOf (kPlayWidth[0]), pairOf (kPlayWidth[1]), pairOf (kPlayWidth[2]), pairOf (kPlayWidth[3]) };
constexpr LanePair kInversePlayWidthLanes[4] { pairOf (kInversePlayWidth[0]), pairOf (kInversePlayWidth[1]),
                                               pairOf (kInversePlayWidth[2]), pairOf (kInversePlayWidth[3]) };
constexpr LanePair kPlayWeightLanes[4] { pairOf (kPlayWeight[0]), pairOf (kPlayWeight[1]), pairOf (kPlayWeight[2]), pairOf (kPlayWeight[3]) };
constexpr LanePair kSlopeWeightLanes[4] { pairOf (kSlopeWeight[0]), pairOf (kSlopeWeight[1]), pairOf (kSlopeWeight[2]),
                                          pairOf (kSlopeWeight[3]) };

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
// The cubic's 3 c3 and 2 c2 are the products curvePair forms, made once.
template <int N>
struct alignas (16) SegmentLanes
{
    double below[2 * N], top[2 * N], knot[2 * N], inverseWidth[2 * N];
    double c0[2 * N], c1[2 * N], c2[2 * N], c3[2 * N], c3x3[2 * N], c2x2[2 * N];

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
            c3x3[j] = 3.0 * ch.segments[i][3];
            c2x2[j] = 2.0 * ch.segments[i][2];
        }
        return usual;
    }
};

template <int N>
[[gnu::always_inline]] inline Lanes<N> loadLanes (const double* values) noexcept
{
    return perModel<N> ([=] (int q) { return _mm_load_pd (values + 2 * q); });
}

// One play operator's share of the field and of its slope (addPlayTerms).
template <int N>
[[gnu::always_inline]] inline void addPlayTerm (int j, Lanes<N> b, Lanes<N> play, Lanes<N>& field, Lanes<N>& slope) noexcept
{
    const Lanes<N> w = lanesOf<N> (kPlayWidthLanes[j]);
    const Lanes<N> lo = b - w, hi = b + w;
    const Lanes<N> u = (b - clampLanes (play, lo, hi)) * lanesOf<N> (kInversePlayWidthLanes[j]);
    const Lanes<N> uu = u * u;
    field = field + lanesOf<N> (kPlayWeightLanes[j]) * u * (lanesOf<N> (kThree) - uu);
    slope = slope + (((play > lo) & (play < hi)) & (lanesOf<N> (kSlopeWeightLanes[j]) * (lanesOf<N> (kOne) - uu)));
}

// The usual samples (one Newton step, below the last knot, finite) of N
// models from sample k on, with the state held in registers; returns the
// first sample that is not a usual one for every model (nothing of it
// done), or n.
template <int N>
[[gnu::always_inline]] inline int usualSamples (TransformerModel* const (&models)[N], double* const (&leftSamples)[N],
                                                double* const (&rightSamples)[N], int k, int n) noexcept
{
    using L = Lanes<N>;
    // Each model's shared constants in both lanes of its register.
    auto constant = [&] (double TransformerModel::*member) {
        return perModel<N> ([&] (int q) { return _mm_set1_pd (models[q]->*member); });
    };
    const L source = constant (&TransformerModel::sourceTerm), one = lanesOf<N> (kOne);
    const L halfStep = constant (&TransformerModel::halfStep), inputWeight = constant (&TransformerModel::inputWeight);
    const L tolerance = constant (&TransformerModel::tolerance), outputGate = constant (&TransformerModel::outputGate);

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
    const L inverseFlux = gather (models, [] (const TransformerChannel& c) { return c.inverseFlux; });
    const L inverseField = gather (models, [] (const TransformerChannel& c) { return c.inverseField; });
    const L inverseFluxField = gather (models, [] (const TransformerChannel& c) { return c.inverseFluxField; });

    SegmentLanes<N> segment;
    segment.select (models, absLanes (flux * inverseFlux));

    // The start of sample k (beginSample) from the state, worked out at the
    // end of the sample before it, so that the values the next sample takes
    // from this one stay in registers.
    L h, target, l;
    auto begin = [&]() __attribute__ ((always_inline))
    {
        const L x = perModel<N> ([&] (int q) { return _mm_set_pd (rightSamples[q][k], leftSamples[q][k]); });
        h = lanesOf<N> (kInputScaleLanes) * x;
        target = halfStep * lastField + flux + inputWeight * h;
        l = (target - (lastMagnetising - flux * lastDerivative) * source) * startScale;
    };
    if (k < n)
        begin();
    while (k < n)
    {
        const L b = l * inverseFlux;
        const L a = absLanes (b);
        if (! allLanes ((a > loadLanes<N> (segment.below)) & (a <= loadLanes<N> (segment.top)))) [[unlikely]]
            if (! segment.select (models, a))
                break;

        // The curve (curvePair) on the segment.
        const L inverseWidth = loadLanes<N> (segment.inverseWidth);
        const L t = (a - loadLanes<N> (segment.knot)) * inverseWidth;
        const L c1 = loadLanes<N> (segment.c1);
        const L value = ((loadLanes<N> (segment.c3) * t + loadLanes<N> (segment.c2)) * t + c1) * t + loadLanes<N> (segment.c0);
        const L derivative = (loadLanes<N> (segment.c3x3) * t + loadLanes<N> (segment.c2x2)) * t + c1;
        L slope = derivative * inverseWidth;
        L field = value ^ ((b < lanesOf<N> (kZero)) & lanesOf<N> (kSignBit));

        // The play operators.
        addPlayTerm (0, b, play[0], field, slope);
        addPlayTerm (1, b, play[1], field, slope);
        addPlayTerm (2, b, play[2], field, slope);
        addPlayTerm (3, b, play[3], field, slope);

        const L i = field * inverseField;
        const L g = slope * inverseFluxField;
        const L scale = one / (source * g + one);
        const L m = (source * i + l - target) * scale;
        const L next = l - m;
        const L magnetising = i - m * g;
        const L outputField = (h - lanesOf<N> (kSourceResistanceLanes) * magnetising) * lanesOf<N> (kDividerLanes);

        // Every lane converged in this one step and finite (|x| <= the
        // largest double is false for infinities and NaNs).
        const L largest = lanesOf<N> (kLargest);
        if (! allLanes ((absLanes (m) < tolerance) & (absLanes (outputField) <= largest) & (absLanes (next) <= largest)))
            break;

        flux = next;
        lastMagnetising = magnetising;
        lastDerivative = g;
        startScale = scale;
        lastField = outputField;
        const L bn = next * inverseFlux;
        for (int j = 0; j < 4; ++j)
        {
            const L w = lanesOf<N> (kPlayWidthLanes[j]);
            play[j] = clampLanes (play[j], bn - w, bn + w);
        }
        const L out = outputField * lanesOf<N> (kOutputScaleLanes);
        const L result = clearLanes (absLanes (out) < outputGate, out);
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

void TransformerModel::processBlock (double* leftSamples, double* rightSamples, int n) noexcept
{
    int k = 0;
    while (k < n)
    {
#if defined(__SSE2__)
        TransformerModel* const models[1] { this };
        double* const lefts[1] { leftSamples };
        double* const rights[1] { rightSamples };
        k = usualSamples<1> (models, lefts, rights, k, n);
        if (k == n)
            break;
#endif
        // A sample off the usual path: the whole of processPair for it.
        processPair (leftSamples[k], rightSamples[k]);
        ++k;
    }
}

void TransformerModel::processTogether (TransformerModel& first, double* firstLeft, double* firstRight, int firstCount,
                                        TransformerModel& second, double* secondLeft, double* secondRight, int secondCount) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    const int both = std::min (firstCount, secondCount);
    while (k < both)
    {
        TransformerModel* const models[2] { &first, &second };
        double* const lefts[2] { firstLeft, secondLeft };
        double* const rights[2] { firstRight, secondRight };
        k = usualSamples<2> (models, lefts, rights, k, both);
        if (k == both)
            break;
        // A sample off the usual path of either model: that sample of each
        // on its own.
        first.processBlock (firstLeft + k, firstRight + k, 1);
        second.processBlock (secondLeft + k, secondRight + k, 1);
        ++k;
    }
#endif
    first.processBlock (firstLeft + k, firstRight + k, firstCount - k);
    second.processBlock (secondLeft + k, secondRight + k, secondCount - k);
}

// The output transformer's usual samples in vector lanes. Included twice by
// OutputModels.cpp, each time inside a namespace of its own (so there is no
// include guard): once as the SSE2 form and once compiled for AVX, with
//   Q57_LANES_WIDE   1: the lanes are 256-bit registers, 0: 128-bit ones;
//   Q57_LANE_TARGET  the target attribute of every function here (empty for
//                    the SSE2 form), so that everything the AVX form inlines
//                    is compiled for it too.
// The constants (lanes() and kBelowSaturation), the curve's knots, segmentOf
// and the models come from the including file.
//
// The usual sample of N models (one or two) side by side: each model's pair
// sits in two lanes (left low, right high), so that two models run as two
// independent chains whose latencies overlap. Every operator is one IEEE
// operation per lane, written in the order of beginSample, newtonStepPair
// and finishPair, so that each lane's result is the scalar one, whichever
// form runs. The registers are named members (not an array), so that the
// compiler keeps them in registers.
//
// In 256-bit registers two models fill a register. One model's pair sits in
// both halves, and the play operators go two to a register (operators 0 and
// 2 in one, 1 and 3 in the other): each half does its operator's share, and
// the shares' sums take the halves together.

#define Q57_LANE_FUNCTION [[gnu::always_inline]] inline Q57_LANE_TARGET

#if Q57_LANES_WIDE
template <int N>
struct Lanes
{
    __m256d r;
};
// The alignment of N models' lanes in memory, and how many doubles they take
// there (one model's pair twice).
constexpr int kLaneAlignment[3] { 32, 32, 32 };
constexpr int kSlots[3] { 4, 4, 4 };
// The play operators two to a register.
constexpr bool kPairedPlay[3] { true, true, false };
#else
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
constexpr int kLaneAlignment[3] { 16, 16, 16 };
constexpr int kSlots[3] { 2, 2, 4 };
constexpr bool kPairedPlay[3] { false, false, false };
#endif

// A lane-wise operation: one instruction per register.
#if Q57_LANES_WIDE
// The comparisons of the SSE2 forms (ordered; the signalling of a NaN is
// not observed).
Q57_LANE_FUNCTION __m256d lessWide (__m256d x, __m256d y) noexcept { return _mm256_cmp_pd (x, y, _CMP_LT_OS); }
Q57_LANE_FUNCTION __m256d lessOrEqualWide (__m256d x, __m256d y) noexcept { return _mm256_cmp_pd (x, y, _CMP_LE_OS); }
Q57_LANE_FUNCTION __m256d greaterWide (__m256d x, __m256d y) noexcept { return _mm256_cmp_pd (x, y, _CMP_GT_OS); }
Q57_LANE_FUNCTION __m256d equalWide (__m256d x, __m256d y) noexcept { return _mm256_cmp_pd (x, y, _CMP_EQ_OQ); }
#  define Q57_LANE_OPERATION(name, intrinsic, wideIntrinsic) \
    template <int N> \
    Q57_LANE_FUNCTION Lanes<N> name (Lanes<N> x, Lanes<N> y) noexcept \
    { \
      return { wideIntrinsic (x.r, y.r) }; \
    }
#else
#  define Q57_LANE_OPERATION(name, intrinsic, wideIntrinsic) \
    template <int N> \
    Q57_LANE_FUNCTION Lanes<N> name (Lanes<N> x, Lanes<N> y) noexcept \
    { \
      if constexpr (N == 1) \
        return { intrinsic (x.r0, y.r0) }; \
      else \
        return { intrinsic (x.r0, y.r0), intrinsic (x.r1, y.r1) }; \
    }
#endif
Q57_LANE_OPERATION (operator+, _mm_add_pd, _mm256_add_pd)
Q57_LANE_OPERATION (operator-, _mm_sub_pd, _mm256_sub_pd)
Q57_LANE_OPERATION (operator*, _mm_mul_pd, _mm256_mul_pd)
Q57_LANE_OPERATION (operator/, _mm_div_pd, _mm256_div_pd)
Q57_LANE_OPERATION (operator&, _mm_and_pd, _mm256_and_pd)
Q57_LANE_OPERATION (operator^, _mm_xor_pd, _mm256_xor_pd)
Q57_LANE_OPERATION (operator<, _mm_cmplt_pd, lessWide)
Q57_LANE_OPERATION (operator<=, _mm_cmple_pd, lessOrEqualWide)
Q57_LANE_OPERATION (operator>, _mm_cmpgt_pd, greaterWide)
Q57_LANE_OPERATION (operator==, _mm_cmpeq_pd, equalWide)
Q57_LANE_OPERATION (minLanes, _mm_min_pd, _mm256_min_pd)
Q57_LANE_OPERATION (maxLanes, _mm_max_pd, _mm256_max_pd)
// y with the bits of the mask x cleared.
Q57_LANE_OPERATION (clearLanes, _mm_andnot_pd, _mm256_andnot_pd)
#undef Q57_LANE_OPERATION

// min (hi, max (lo, p)): std::clamp (p, lo, hi) lane by lane.
template <int N>
Q57_LANE_FUNCTION Lanes<N> clampLanes (Lanes<N> p, Lanes<N> lo, Lanes<N> hi) noexcept
{
    return minLanes (hi, maxLanes (lo, p));
}
// The same for a p that is not a NaN, with limits that are not zeros:
// max (lo, p) and max (p, lo) then agree (they differ only for a NaN or for
// zeros of either sign), and so do the minima. The limits come last, where
// an instruction takes its operand from memory.
template <int N>
Q57_LANE_FUNCTION Lanes<N> clampNumberLanes (Lanes<N> p, Lanes<N> lo, Lanes<N> hi) noexcept
{
    return minLanes (maxLanes (p, lo), hi);
}

// The lanes from a pair (left, right) per model, made by a function of the
// model's index, and each model's pair of the lanes.
template <int N, typename Make>
Q57_LANE_FUNCTION Lanes<N> perModel (Make make) noexcept
{
#if Q57_LANES_WIDE
    const __m128d first = make (0);
    return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (first), N == 1 ? first : make (N - 1), 1) };
#else
    if constexpr (N == 1)
        return { make (0) };
    else
        return { make (0), make (1) };
#endif
}
template <int N, typename Use>
Q57_LANE_FUNCTION void forEachModel (Lanes<N> x, Use use) noexcept
{
#if Q57_LANES_WIDE
    use (0, _mm256_castpd256_pd128 (x.r));
    if constexpr (N == 2)
        use (1, _mm256_extractf128_pd (x.r, 1));
#else
    use (0, x.r0);
    if constexpr (N == 2)
        use (1, x.r1);
#endif
}

// N models' lanes from memory (kSlots[N] doubles aligned to kLaneAlignment[N]).
template <int N>
Q57_LANE_FUNCTION Lanes<N> loadLanes (const double* values) noexcept
{
#if Q57_LANES_WIDE
    return { _mm256_load_pd (values) };
#else
    return perModel<N> ([=] (int q) { return _mm_load_pd (values + 2 * q); });
#endif
}
// A constant in every lane (one load or operand, where a broadcast of a
// double costs two).
template <int N>
Q57_LANE_FUNCTION Lanes<N> lanesOf (const LaneConstant& constant) noexcept
{
#if Q57_LANES_WIDE
    return { _mm256_load_pd (constant.v) };
#else
    return perModel<N> ([&] (int) { return _mm_load_pd (constant.v); });
#endif
}

template <int N>
Q57_LANE_FUNCTION Lanes<N> absLanes (Lanes<N> x) noexcept
{
    return clearLanes (lanesOf<N> (lanes().signBit), x);
}
// True when the comparison holds in every lane.
template <int N>
Q57_LANE_FUNCTION bool allLanes (Lanes<N> mask) noexcept
{
#if Q57_LANES_WIDE
    return _mm256_movemask_pd (mask.r) == 15;
#else
    if constexpr (N == 1)
        return _mm_movemask_pd (mask.r0) == 3;
    else
        return _mm_movemask_pd (_mm_and_pd (mask.r0, mask.r1)) == 3;
#endif
}

// A value of each model's two channels.
template <int N, typename Value>
Q57_LANE_FUNCTION Lanes<N> gather (TransformerModel* const (&models)[N], Value value) noexcept
{
    return perModel<N> ([&] (int q) { return _mm_set_pd (value (models[q]->right), value (models[q]->left)); });
}
template <int N, typename Place>
Q57_LANE_FUNCTION void scatter (TransformerModel* const (&models)[N], Lanes<N> lanes, Place place) noexcept
{
    forEachModel (lanes, [&] (int q, __m128d x) {
        _mm_storel_pd (&place (models[q]->left), x);
        _mm_storeh_pd (&place (models[q]->right), x);
    });
}

// The play operators' states: a register per operator, or with the
// operators paired operators j and j + 2 in register j's halves.
template <int N, int R>
Q57_LANE_FUNCTION void gatherPlay (TransformerModel* const (&models)[N], Lanes<N> (&play)[R]) noexcept
{
    for (int j = 0; j < R; ++j)
    {
        play[j] = gather (models, [j] (const TransformerChannel& c) { return c.play[j]; });
#if Q57_LANES_WIDE
        if constexpr (R == 2)
            play[j].r = _mm256_insertf128_pd (play[j].r, _mm_set_pd (models[0]->right.play[j + 2], models[0]->left.play[j + 2]), 1);
#endif
    }
}
template <int N, int R>
Q57_LANE_FUNCTION void scatterPlay (TransformerModel* const (&models)[N], const Lanes<N> (&play)[R]) noexcept
{
    for (int j = 0; j < R; ++j)
    {
        scatter (models, play[j], [j] (TransformerChannel& c) -> double& { return c.play[j]; });
#if Q57_LANES_WIDE
        if constexpr (R == 2)
        {
            const __m128d upper = _mm256_extractf128_pd (play[j].r, 1);
            _mm_storel_pd (&models[0]->left.play[j + 2], upper);
            _mm_storeh_pd (&models[0]->right.play[j + 2], upper);
        }
#endif
    }
}
#if Q57_LANES_WIDE
// The register with its halves swapped.
template <int N>
Q57_LANE_FUNCTION Lanes<N> swapHalves (Lanes<N> x) noexcept
{
    return { _mm256_permute2f128_pd (x.r, x.r, 1) };
}
#else
template <int N>
Q57_LANE_FUNCTION Lanes<N> swapHalves (Lanes<N> x) noexcept
{
    return x; // never used: the operators are never paired in 128-bit registers
}
#endif

// The curve segment each lane's flux density lay on at the last sample,
// taken for this one and checked: a lane is on segment i exactly when
// below < |B| <= top (segmentOf's count of the knots below |B|), so that
// the coefficients are at hand a sample ahead instead of after the lookup.
// The coefficients times the source factor s / e and the slope's
// coefficients c1 / w, 2 c2 / w and 3 c3 / w times s / (a e) are the
// products newtonStep forms, made once.
template <int N>
struct alignas (kLaneAlignment[N]) SegmentLanes
{
    double below[kSlots[N]], top[kSlots[N]], knot[kSlots[N]], inverseWidth[kSlots[N]];
    double c0[kSlots[N]], c1[kSlots[N]], c2[kSlots[N]], c3[kSlots[N]], slope1[kSlots[N]], slope2[kSlots[N]], slope3[kSlots[N]];

    // Each lane's segment for the magnitudes a; false when a lane is on the
    // saturated line or not a number (the sample is then not a usual one).
    Q57_LANE_TARGET bool select (TransformerModel* const (&models)[N], Lanes<N> a) noexcept
    {
        double magnitudes[2 * N];
        forEachModel (a, [&] (int q, __m128d x) { _mm_storeu_pd (magnitudes + 2 * q, x); });
        bool usual = true;
        for (int j = 0; j < 2 * N; ++j)
        {
            const TransformerModel& model = *models[j / 2];
            const TransformerChannel& ch = (j & 1) == 0 ? model.left : model.right;
            const double fieldFactor = model.sourceTerm * ch.inverseField, slopeFactor = model.sourceTerm * ch.inverseFluxField;
            const double m = magnitudes[j];
            usual = usual && m < kKnotB[7];
            const int i = segmentOf (m);
            // Channel j's value in each of its slots.
            for (int slot = j; slot < kSlots[N]; slot += 2 * N)
            {
                below[slot] = i == 0 ? -1.0 : kKnotB[i];
                top[slot] = i == 6 ? kBelowSaturation : kKnotB[i + 1];
                knot[slot] = kKnotB[i];
                inverseWidth[slot] = kInverseKnotWidth[i];
                c0[slot] = ch.segments[i][0] * fieldFactor;
                c1[slot] = ch.segments[i][1] * fieldFactor;
                c2[slot] = ch.segments[i][2] * fieldFactor;
                c3[slot] = ch.segments[i][3] * fieldFactor;
                slope1[slot] = (ch.segments[i][1] * kInverseKnotWidth[i]) * slopeFactor;
                slope2[slot] = ((2.0 * ch.segments[i][2]) * kInverseKnotWidth[i]) * slopeFactor;
                slope3[slot] = ((3.0 * ch.segments[i][3]) * kInverseKnotWidth[i]) * slopeFactor;
            }
        }
        return usual;
    }
};

// One play operator's share of the field and of its slope (playTerm). For
// one model both factors of each product are negated: (-W u) (u^2 - 3) is
// W u (3 - u^2) and (-S) (u^2 - 1) is S (1 - u^2) to the bit (a difference
// negated is the reversed difference, a product of negated factors the
// product), and the constants then serve as operands in memory (fewer
// instructions; with two models in two SSE2 registers each it costs more,
// in one 256-bit register it costs less).
//
// j is the operator, or with the operators paired the register (operators
// j and j + 2). The weights times the source factors (fieldWeight,
// slopeWeight, negated for the negated form) come from the caller.
template <int N>
constexpr bool kNegatedShares = N == 1 || Q57_LANES_WIDE;
template <int N>
Q57_LANE_FUNCTION void playTermLanes (int j, Lanes<N> b, Lanes<N> play, Lanes<N> fieldWeight, Lanes<N> slopeWeight, Lanes<N>& pf,
                                      Lanes<N>& ps) noexcept
{
    const auto& k = kPairedPlay[N] ? lanes().pairedPlay : lanes().play;
    // b is finite and the play not a NaN (usualSamples), so b - play is no NaN.
    const Lanes<N> u = clampNumberLanes (b - play, lanesOf<N> (k.negativeWidth[j]), lanesOf<N> (k.width[j])) * lanesOf<N> (k.inverseWidth[j]);
    const Lanes<N> uu = u * u;
    if constexpr (kNegatedShares<N>)
    {
        pf = (fieldWeight * u) * (uu - lanesOf<N> (lanes().three));
        ps = slopeWeight * (uu - lanesOf<N> (lanes().one));
    }
    else
    {
        pf = fieldWeight * u * (lanesOf<N> (lanes().three) - uu);
        ps = slopeWeight * (lanesOf<N> (lanes().one) - uu);
    }
}

// The usual samples (one Newton step, below the last knot, finite) of N
// models from sample k on, with the state held in registers; returns the
// first sample that is not a usual one for every model (nothing of it
// done), or n.
template <int N>
Q57_LANE_FUNCTION int usualSamples (TransformerModel* const (&models)[N], double* const (&leftSamples)[N],
                                    double* const (&rightSamples)[N], int k, int n, double limit) noexcept
{
    using L = Lanes<N>;
    // The loop's constants, each model's in both lanes of its pair, laid out
    // in memory once: an operand wherever the registers run short (a value
    // made in a register would be made again, in two instructions, at each
    // use).
    enum
    {
        kHalfStep,
        kInputWeight,
        kTolerance,
        kOutputGate,
        kStartInput,
        kStartMagnetising,
        kUpper,
        kLower,
        kInverseFlux,
        kInverseSource,
        kFieldWeights,
        kSlopeWeights = kFieldWeights + 4,
        kInvariants = kSlopeWeights + 4
    };
    constexpr bool paired = kPairedPlay[N];
    constexpr int playRegisters = paired ? 2 : 4;
    alignas (kLaneAlignment[N]) double invariants[kInvariants][kSlots[N]];
    for (int q = 0; q < N; ++q)
    {
        const TransformerModel& model = *models[q];
        auto both = [&] (int which, double leftValue, double rightValue) {
            for (int slot = 2 * q; slot < kSlots[N]; slot += 2 * N)
            {
                invariants[which][slot] = leftValue;
                invariants[which][slot + 1] = rightValue;
            }
        };
        both (kHalfStep, model.halfStep, model.halfStep);
        both (kInputWeight, model.inputWeight, model.inputWeight);
        both (kTolerance, model.tolerance, model.tolerance);
        both (kOutputGate, model.outputGate, model.outputGate);
        both (kStartInput, model.startInput, model.startInput);
        both (kStartMagnetising, model.startMagnetising, model.startMagnetising);
        both (kUpper, limit, limit);
        both (kLower, -limit, -limit);
        both (kInverseFlux, model.left.inverseFlux, model.right.inverseFlux);
        both (kInverseSource, model.inverseSourceTerm, model.inverseSourceTerm);
        // The play operators' weights times the source factors, per register
        // (operators j and j + 2 in its halves where they are paired).
        const double sign = kNegatedShares<N> ? -1.0 : 1.0;
        for (int j = 0; j < playRegisters; ++j)
            for (int slot = 2 * q, half = 0; slot < kSlots[N]; slot += 2 * N, ++half)
                for (int c = 0; c < 2; ++c)
                {
                    const int op = paired ? j + 2 * half : j;
                    const TransformerChannel& ch = c == 0 ? model.left : model.right;
                    invariants[kFieldWeights + j][slot + c] = sign * (kPlayWeight[op] * (model.sourceTerm * ch.inverseField));
                    invariants[kSlopeWeights + j][slot + c] = sign * (kSlopeWeight[op] * (model.sourceTerm * ch.inverseFluxField));
                }
    }
    auto invariant = [&](int which) __attribute__ ((always_inline)) Q57_LANE_TARGET { return loadLanes<N> (invariants[which]); };
    const L one = lanesOf<N> (lanes().one);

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
    L play[playRegisters];
    gatherPlay (models, play);
    // No play is a NaN, and none becomes one below: each is limited to
    // b - w to b + w with b finite. (A NaN play would make the sample's step
    // a NaN; processPair takes such a sample, as it takes any sample whose
    // step is a NaN.)
    for (int j = 0; j < playRegisters; ++j)
        if (! allLanes (play[j] == play[j]))
            return k;

    SegmentLanes<N> segment;
    segment.select (models, absLanes (flux * invariant (kInverseFlux)));

    // The start of sample k (beginSample) from the state, worked out at the
    // end of the sample before it, so that the values the next sample takes
    // from this one stay in registers.
    L lastInput = gather (models, [] (const TransformerChannel& c) { return c.lastInput; });
    L h, target, l;
    auto begin = [&]() __attribute__ ((always_inline)) Q57_LANE_TARGET
    {
        const L x = perModel<N> ([&] (int q) { return _mm_set_pd (rightSamples[q][k], leftSamples[q][k]); });
        h = lanesOf<N> (lanes().inputScale) * x;
        const L input = invariant (kInputWeight) * h;
        target = invariant (kHalfStep) * lastField + flux + input;
        l = (flux + startScale * (invariant (kStartInput) * lastInput + input)) - (invariant (kStartMagnetising) * startScale) * lastMagnetising;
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
        L pf[playRegisters], ps[playRegisters];
        for (int j = 0; j < playRegisters; ++j)
            playTermLanes (j, b, play[j], invariant (kFieldWeights + j), invariant (kSlopeWeights + j), pf[j], ps[j]);
        const L signedValue = value ^ ((b < lanesOf<N> (lanes().zero)) & lanesOf<N> (lanes().signBit));
        L fieldShares, slopeShares;
        if constexpr (paired)
        {
            // (pf0 + pf1) + (pf2 + pf3) in both halves: the halves' sums
            // added each way round give the same bits (an IEEE sum does not
            // depend on the order of its two terms).
            const L fieldPairs = pf[0] + pf[1], slopePairs = ps[0] + ps[1];
            fieldShares = fieldPairs + swapHalves (fieldPairs);
            slopeShares = slopePairs + swapHalves (slopePairs);
        }
        else
        {
            fieldShares = (pf[0] + pf[1]) + (pf[2] + pf[3]);
            slopeShares = (ps[0] + ps[1]) + (ps[2] + ps[3]);
        }

        const L lt = l - target;
        const L i = (signedValue + fieldShares) * invariant (kInverseSource);
        const L g = (curveSlope + slopeShares) * invariant (kInverseSource);
        const L denominator = (curveSlope + one) + slopeShares;
        const L scale = one / denominator;
        const L m = ((signedValue + lt) + fieldShares) / denominator;
        const L next = l - m;
        const L magnetising = i - m * g;
        // (h - R M) D as (R M - h) (-D): the same bits, h left in its register.
        const L outputField = (lanesOf<N> (lanes().sourceResistance) * magnetising - h) * lanesOf<N> (lanes().negativeDivider);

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
        for (int j = 0; j < playRegisters; ++j)
        {
            const L w = lanesOf<N> ((paired ? lanes().pairedPlay : lanes().play).width[j]);
            play[j] = clampLanes (play[j], bn - w, bn + w);
        }
        const L out = outputField * lanesOf<N> (lanes().outputScale);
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
    scatterPlay (models, play);
    return k;
}

// processBlock's loop: the usual samples in lanes, any other sample through
// processPair.
Q57_LANE_FUNCTION void block (TransformerModel& model, double* leftSamples, double* rightSamples, int n, double limit) noexcept
{
    int k = 0;
    while (k < n)
    {
        TransformerModel* const models[1] { &model };
        double* const lefts[1] { leftSamples };
        double* const rights[1] { rightSamples };
        k = usualSamples<1> (models, lefts, rights, k, n, limit);
        if (k == n)
            break;
        // A sample off the usual path: the whole of processPair for it.
        model.processPair (leftSamples[k], rightSamples[k]);
        leftSamples[k] = std::clamp (leftSamples[k], -limit, limit);
        rightSamples[k] = std::clamp (rightSamples[k], -limit, limit);
        ++k;
    }
}

// processTogether's loop over the samples both models have; returns how
// many it did (all of them).
Q57_LANE_FUNCTION int together (TransformerModel& first, double* firstLeft, double* firstRight, TransformerModel& second,
                                double* secondLeft, double* secondRight, int both, double limit) noexcept
{
    int k = 0;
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
    return k;
}

#undef Q57_LANE_FUNCTION

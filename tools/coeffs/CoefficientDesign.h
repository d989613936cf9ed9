#pragma once

// Design of the engine's filter coefficient block: the low-pass sections of
// the delay memories' write (anti-alias) and read (anti-imaging) chains, all
// at the 32000 Hz internal rate.
//
// The block holds 108 doubles, in sections of six {b0, b1, b2, a0, a1, a2}
// (a0 = 1, every section normalised to unity gain at DC):
//
//   0..71    set k (k = 0..3) for Delay Multiply m = 2^k: three sections
//   72..77   section X, the fixed last-but-one section of the write chain
//   78..83   section Y, the fixed first section of every read chain
//   84..107  one further write section per multiply (m = 1, 2, 4, 8)
//
// The chains built from it:
//   write chain of multiply m:  set m, then X, then the multiply's section
//   read chain of multiply m:   Y, then set m
//
// Design (memory clocked every m-th internal sample, so its Nyquist frequency
// is fN = 16 kHz / m):
//
// * Set m: sixth-order elliptic (Cauer) low-pass, bilinear transform with the
//   passband and stopband edges prewarped. Passband ripple 0.1 dB (the gain
//   stays between 0 and +0.1 dB up to the passband edge, since every section is
//   normalised to 0 dB at DC), passband edge fp = 0.8 fN, stopband edge
//   fs = 1.2 fN = 2 fN - fp, so nothing that the memory clock folds back lands
//   below fp. For m = 1 the memory runs at the stream rate and 1.2 fN lies above
//   the stream's Nyquist frequency; its stopband edge is 15.2 kHz instead.
//   The stopband floor is what the order allows for the given edges (the
//   degree equation solved for the attenuation):
//
//     m   fp (Hz)  fs (Hz)  -3 dB (Hz)  stopband floor (dB)
//     1   12800    15200    13053       116.9
//     2    6400     9600     6769        73.0
//     4    3200     4800     3407        60.8
//     8    1600     2400     1706        58.4
//
//   (measured with the single-precision coefficients; the generator prints
//   these figures each time it runs.)
//
// * Section X and section Y: second-order Butterworth low-pass at 15 kHz,
//   double zero at 16 kHz. They stand for the converters' fixed analogue
//   filters; below 12.8 kHz they take off less than 0.04 dB, and they deepen
//   the 1X set's stopband near the top of the band.
//
// * Per-multiply section (write chain only): for m = 2, 4, 8 a notch at the
//   memory clock rate fm = 32 kHz / m (16, 8, 4 kHz), zeros on the unit
//   circle, poles at the same angle with radius exp(-pi x 0.1 fN / 16000)
//   (a -3 dB notch width of a tenth of fN; at most 0.03 dB off the passband).
//   Content near the clock rate would fold down to near DC, so the write chain
//   removes it most deeply. For m = 1 the memory is clocked at the stream rate
//   and nothing folds back: the section is the identity.
//
// Whole chains (single-precision coefficients): passband between -0.04 and
// +0.1 dB up to fp, -3 dB points within 3 Hz of the set's; the stopband floors
// above hold for both chains.
//
// The engine rounds every coefficient to single precision when it loads a
// section; the tests measure the responses with the rounded values.

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace coeffdesign
{
using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kStreamRate = 32000.0;
constexpr int kBlockSize = 108;

struct Section
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
};

//==============================================================================
// Jacobi elliptic functions through descending Landen transformations
// (normalised arguments: u in units of the quarter period K).

inline std::vector<double> landen (double k, int steps = 8)
{
    std::vector<double> v;
    for (int n = 0; n < steps; ++n)
    {
        k = std::pow (k / (1.0 + std::sqrt (1.0 - k * k)), 2.0);
        v.push_back (k);
    }
    return v;
}

inline double ellipticK (double k)
{
    double K = kPi / 2.0;
    for (double vn : landen (k, 10))
        K *= 1.0 + vn;
    return K;
}

// cd (u K, k)
inline Complex cde (Complex u, double k)
{
    const auto v = landen (k);
    Complex w = std::cos (u * (kPi / 2.0));
    for (int n = (int) v.size() - 1; n >= 0; --n)
        w = (1.0 + v[(size_t) n]) * w / (1.0 + v[(size_t) n] * w * w);
    return w;
}

// sn (u K, k)
inline Complex sne (Complex u, double k)
{
    const auto v = landen (k);
    Complex w = std::sin (u * (kPi / 2.0));
    for (int n = (int) v.size() - 1; n >= 0; --n)
        w = (1.0 + v[(size_t) n]) * w / (1.0 + v[(size_t) n] * w * w);
    return w;
}

inline double symmetricRemainder (double x, double y)
{
    return x - y * std::round (x / y);
}

// Inverse of cde: u with cd (u K, k) = w.
inline Complex acde (Complex w, double k)
{
    const auto v = landen (k);
    for (size_t n = 0; n < v.size(); ++n)
    {
        const double previous = n == 0 ? k : v[n - 1];
        w = w / (1.0 + std::sqrt (1.0 - w * w * previous * previous)) * (2.0 / (1.0 + v[n]));
    }
    Complex u = (2.0 / kPi) * std::acos (w);
    const double K = ellipticK (k);
    const double Kprime = ellipticK (std::sqrt (1.0 - k * k));
    const double R = Kprime / K;
    return { symmetricRemainder (u.real(), 4.0), symmetricRemainder (u.imag(), 2.0 * R) };
}

inline Complex asne (Complex w, double k)
{
    return 1.0 - acde (w, k);
}

//==============================================================================
// Analogue elliptic prototype, passband edge 1 rad/s.

struct AnaloguePrototype
{
    std::vector<Complex> zeros; // one of each conjugate pair
    std::vector<Complex> poles; // one of each conjugate pair (upper half plane)
    double stopbandDb = 0.0;
};

// Even order only. k = passband edge / stopband edge (prewarped).
inline AnaloguePrototype ellipticPrototype (int order, double rippleDb, double k)
{
    AnaloguePrototype p;
    const int L = order / 2;
    const double ep = std::sqrt (std::pow (10.0, rippleDb / 10.0) - 1.0);

    // Degree equation: k1 = k^N prod sn^4 (u_i K, k).
    double k1 = std::pow (k, order);
    for (int i = 1; i <= L; ++i)
    {
        const double ui = (2.0 * i - 1.0) / order;
        k1 *= std::pow (sne (ui, k).real(), 4.0);
    }
    const double es = ep / k1;
    p.stopbandDb = 10.0 * std::log10 (1.0 + es * es);

    const Complex j (0.0, 1.0);
    const Complex v0 = -j * asne (j / ep, k1) / (double) order;

    for (int i = 1; i <= L; ++i)
    {
        const double ui = (2.0 * i - 1.0) / order;
        p.zeros.push_back (j / (k * cde (ui, k)));
        Complex pole = j * cde (ui - j * v0, k);
        if (pole.imag() < 0.0)
            pole = std::conj (pole);
        p.poles.push_back (pole);
    }
    return p;
}

//==============================================================================
// Bilinear transform s = (1 - 1/z) / (1 + 1/z) with analogue frequency
// tan (omega / 2); a root r of the prototype is scaled by the prewarped edge.

inline Complex toDigital (Complex s)
{
    return (1.0 + s) / (1.0 - s);
}

inline Section sectionFromRoots (Complex zero, bool zeroAtInfinity, Complex pole)
{
    Section s;
    const Complex pd = toDigital (pole);
    s.a1 = -2.0 * pd.real();
    s.a2 = std::norm (pd);

    if (zeroAtInfinity)
    {
        s.b0 = 1.0;
        s.b1 = 2.0;
        s.b2 = 1.0; // double zero at z = -1
    }
    else
    {
        const Complex zd = toDigital (zero);
        s.b0 = 1.0;
        s.b1 = -2.0 * zd.real();
        s.b2 = std::norm (zd);
    }

    const double dcGain = (s.b0 + s.b1 + s.b2) / (1.0 + s.a1 + s.a2);
    s.b0 /= dcGain;
    s.b1 /= dcGain;
    s.b2 /= dcGain;
    return s;
}

struct EllipticSet
{
    std::array<Section, 3> sections;
    double passbandEdgeHz = 0.0, stopbandEdgeHz = 0.0, stopbandDb = 0.0;
};

inline EllipticSet designSet (int multiply)
{
    const double nyquist = 16000.0 / multiply;
    EllipticSet set;
    set.passbandEdgeHz = 0.8 * nyquist;
    set.stopbandEdgeHz = multiply == 1 ? 15200.0 : 1.2 * nyquist;

    const double wp = std::tan (kPi * set.passbandEdgeHz / kStreamRate);
    const double ws = std::tan (kPi * set.stopbandEdgeHz / kStreamRate);
    const auto proto = ellipticPrototype (6, 0.1, wp / ws);
    set.stopbandDb = proto.stopbandDb;

    // Pair each pole with the zero nearest to it (the zeros come in rising
    // order, the poles with rising Q); order the sections by rising Q.
    for (size_t i = 0; i < 3; ++i)
        set.sections[i] = sectionFromRoots (proto.zeros[i] * wp, false, proto.poles[i] * wp);

    std::array<double, 3> q {};
    for (size_t i = 0; i < 3; ++i)
    {
        const Complex p = proto.poles[i];
        q[i] = std::abs (p) / (-2.0 * p.real());
    }
    for (size_t a = 0; a < 3; ++a)
        for (size_t b = a + 1; b < 3; ++b)
            if (q[b] < q[a])
            {
                std::swap (q[a], q[b]);
                std::swap (set.sections[a], set.sections[b]);
            }
    return set;
}

// Second-order Butterworth low-pass (double zero at z = -1).
inline Section butterworthLowPass (double cornerHz)
{
    const double w = std::tan (kPi * cornerHz / kStreamRate);
    const double r = 1.0 / std::sqrt (2.0);
    const Complex pole = w * Complex (-r, r);
    return sectionFromRoots ({}, true, pole);
}

// Notch at the memory clock rate for multiply m (identity for m = 1).
inline Section clockNotch (int multiply)
{
    Section s;
    if (multiply <= 1)
        return s;
    const double nyquist = 16000.0 / multiply;
    const double omega = 2.0 * kPi * (kStreamRate / multiply) / kStreamRate;
    const double radius = std::exp (-kPi * 0.1 * nyquist / (kStreamRate / 2.0));
    const double cosine = std::cos (omega);
    const double c = std::abs (cosine) < 1e-12 ? 0.0 : cosine; // exact zero at a quarter of the rate
    s.b0 = 1.0;
    s.b1 = 0.0 - 2.0 * c;
    s.b2 = 1.0;
    s.a1 = 0.0 - 2.0 * radius * c;
    s.a2 = radius * radius;
    const double dcGain = (s.b0 + s.b1 + s.b2) / (1.0 + s.a1 + s.a2);
    s.b0 /= dcGain;
    s.b1 /= dcGain;
    s.b2 /= dcGain;
    return s;
}

inline void put (std::array<double, kBlockSize>& block, int index, const Section& s)
{
    const double v[6] { s.b0, s.b1, s.b2, s.a0, s.a1, s.a2 };
    for (int i = 0; i < 6; ++i)
        block[(size_t) (index + i)] = v[i];
}

inline std::array<double, kBlockSize> designBlock()
{
    std::array<double, kBlockSize> block {};
    for (int k = 0; k < 4; ++k)
    {
        const auto set = designSet (1 << k);
        for (int i = 0; i < 3; ++i)
            put (block, 18 * k + 6 * i, set.sections[(size_t) i]);
    }
    put (block, 72, butterworthLowPass (15000.0)); // X
    put (block, 78, butterworthLowPass (15000.0)); // Y
    for (int k = 0; k < 4; ++k)
        put (block, 84 + 6 * k, clockNotch (1 << k));
    return block;
}

//==============================================================================
// Magnitude of a cascade of sections at a frequency (Hz, at 32000 Hz), with
// every coefficient rounded to single precision as the engine loads it.

inline double magnitude (const Section* sections, int count, double hz, bool singlePrecision = true)
{
    const double w = 2.0 * kPi * hz / kStreamRate;
    const Complex z1 = std::polar (1.0, -w);
    const Complex z2 = z1 * z1;
    Complex h = 1.0;
    for (int i = 0; i < count; ++i)
    {
        auto r = [singlePrecision] (double x) { return singlePrecision ? (double) (float) x : x; };
        const auto& s = sections[i];
        h *= (r (s.b0) + r (s.b1) * z1 + r (s.b2) * z2) / (1.0 + r (s.a1) * z1 + r (s.a2) * z2);
    }
    return std::abs (h);
}

inline Section sectionAt (const double* block, int index)
{
    Section s;
    s.b0 = block[index];
    s.b1 = block[index + 1];
    s.b2 = block[index + 2];
    s.a0 = block[index + 3];
    s.a1 = block[index + 4];
    s.a2 = block[index + 5];
    return s;
}
} // namespace coeffdesign

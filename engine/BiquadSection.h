#pragma once

// One second-order section in transposed direct form II:
//   y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y.
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    // Takes a section of the coefficient block, {b0, b1, b2, a0, a1, a2}
    // (a0 unused, the sections are normalised), every value rounded to single
    // precision. The state is kept.
    void load (const double* six) noexcept
    {
        b0 = (double) (float) six[0];
        b1 = (double) (float) six[1];
        b2 = (double) (float) six[2];
        a1 = (double) (float) six[4];
        a2 = (double) (float) six[5];
    }

    void clearState() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
    }

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

/*
 * Writes doubles as text through std::to_chars and then trims the result to the wanted shape.
 * fixedNumberText keeps the decimals it was asked for. xmlDoubleText picks scientific or fixed
 * notation by magnitude, asks for about 16 significant digits and lets shortenFloatText cut the
 * zeros.
 */
#include "core/bank/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace q57::PresetStore
{
namespace
{
std::string toChars (double value, std::chars_format format, int precision)
{
    // Room for the longest fixed text: a sign, 309 digits, the point and 20 decimals. A failed
    // conversion gives an empty text.
    char buffer[512];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, format, precision);
    if (result.ec != std::errc())
        return {};
    return std::string (buffer, result.ptr);
}

// Trailing zeros of the fraction go (one digit stays after the point); an
// exponent loses its "+" and its leading zeros, and goes when it is zero.
std::string shortenFloatText (const std::string& text)
{
    const auto e = text.find_first_of ("eE");
    auto mantissa = text.substr (0, e);
    std::string exponent;

    if (e != std::string::npos)
    {
        auto digits = text.substr (e + 1);
        std::string sign;
        if (! digits.empty() && digits[0] == '-')
            sign = "-", digits.erase (0, 1);
        else if (! digits.empty() && digits[0] == '+')
            digits.erase (0, 1);

        const auto firstNonZero = digits.find_first_not_of ('0');
        if (firstNonZero != std::string::npos)
            exponent = text.substr (e, 1) + sign + digits.substr (firstNonZero);
    }

    // "1.000000000000000e-06" ends as "1.0" + "e-6". A text without a point, such as "inf", passes
    // unchanged.
    if (const auto dot = mantissa.find ('.'); dot != std::string::npos && dot > 0)
    {
        auto last = mantissa.find_last_not_of ('0');
        if (last == dot && dot + 1 < mantissa.size())
            last = dot + 1; // "60.000" keeps "60.0"
        mantissa.resize (last + 1);
    }

    return mantissa + exponent;
}
} // namespace

juce::String fixedNumberText (double value, int places)
{
    return juce::String (toChars (value, std::chars_format::fixed, juce::jlimit (0, 20, places)));
}

juce::String xmlDoubleText (double input)
{
    const auto absInput = std::abs (input);

    // Zero comes this way too: its exponent is all zeros and is dropped, leaving "0.0".
    if (absInput >= 1.0e6 || absInput <= 1.0e-5)
        return juce::String (shortenFloatText (toChars (input, std::chars_format::scientific, 15)));

    // The magnitude is below a million here, so a finite value fits an int. 15000 gives "15000.0".
    if ((double) (int) input == input)
        return juce::String (toChars (input, std::chars_format::fixed, 1));

    // The places shrink as the whole part grows, which holds the total at 16 significant digits:
    // 0.75 gets 16 places, 7.5 gets 15, 12345.6 gets 11.
    const int places = [absInput] {
        if (absInput < 1.0)
        {
            if (absInput >= 1.0e-3)
            {
                if (absInput >= 1.0e-1)
                    return 16;
                if (absInput >= 1.0e-2)
                    return 17;
                return 18;
            }
            if (absInput >= 1.0e-4)
                return 19;
            return 20;
        }
        if (absInput < 1.0e3)
        {
            if (absInput < 1.0e1)
                return 15;
            if (absInput < 1.0e2)
                return 14;
            return 13;
        }
        if (absInput < 1.0e4)
            return 12;
        if (absInput < 1.0e5)
            return 11;
        return 10;
    }();

    return juce::String (shortenFloatText (toChars (input, std::chars_format::fixed, places)));
}
} // namespace q57::PresetStore

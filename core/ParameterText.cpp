/*
 * Turns parameter values into the texts shown for them and typed texts back into values. Most
 * controls have a pair of functions that undo each other, through an algebraic inverse or, for the
 * fader laws, by bisection. Typed text is first stripped of spaces and case, then matched against
 * known words or choices, and read as a number last. The delay and LFO rate pairs also read the
 * sync and RAM mirrors through the context they are given, so the same value can show a different
 * text once those switches change. Nothing here writes shared state.
 */
#include "core/ParameterText.h"

#include "core/Vocabulary.h"

#include <charconv>
#include <cmath>

namespace q57
{
namespace
{
const char* const kSignedNumberChars = "0123456789.+-";
// Without the signs, a minus in typed text is dropped: percentValueFromText reads "-20" as 20 %.
const char* const kUnsignedNumberChars = "0123456789.";

constexpr double kFaderPotOhms = 25000.0;
// The level of inputMasterGain at track fraction 0: 680 / 4300 = 0.158, which is -16.02 dB. Keep
// it in step with that formula.
constexpr double kInputMasterFloorDb = -16.019190857467006;

//==============================================================================
// Case mapping and white space that never consult the process locale: JUCE's
// own versions go through towlower/towupper/iswspace, which change with the
// host's LC_CTYPE (a Turkish locale lower-cases "I" to a dotless i). Every
// text these parsers compare against is ASCII.
juce::juce_wchar asciiLower (juce::juce_wchar c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

juce::juce_wchar asciiUpper (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// Space plus the control characters 9 to 13: tab, line feed, vertical tab, form feed and carriage
// return.
bool isSpaceChar (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

juce::String mapCharacters (const juce::String& text, juce::juce_wchar (*mapping) (juce::juce_wchar) noexcept)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result += juce::String::charToString (mapping (p.getAndAdvance()));

    return result;
}

juce::String lowerCase (const juce::String& text) { return mapCharacters (text, asciiLower); }
juce::String upperCase (const juce::String& text) { return mapCharacters (text, asciiUpper); }

// Walks both strings in step. The zero terminator takes part in the comparison, so a shorter
// string differs at its end and neither pointer is read past its terminator.
bool equalsIgnoringCase (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();

    for (;;)
    {
        const auto c = asciiLower (p.getAndAdvance());
        const auto d = asciiLower (q.getAndAdvance());

        if (c != d)
            return false;

        if (c == 0)
            return true;
    }
}

juce::String trimmed (const juce::String& text)
{
    // Copied to an array first because a UTF-8 string has no constant-time access by index, which
    // the scan from the end needs.
    juce::Array<juce::juce_wchar> chars;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.add (p.getAndAdvance());

    int start = 0, end = chars.size();

    while (start < end && isSpaceChar (chars[start]))
        ++start;

    while (end > start && isSpaceChar (chars[end - 1]))
        --end;

    // Nothing to strip, so the original string is handed back without being rebuilt.
    if (start == 0 && end == chars.size())
        return text;

    juce::String result;

    for (int i = start; i < end; ++i)
        result += juce::String::charToString (chars[i]);

    return result;
}

bool isUnitLetter (juce::juce_wchar c) noexcept
{
    // ASCII letters as the "C" locale counts them, plus the micro sign and
    // the Greek mu, so that "500 µs" reads as microseconds.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == 0x00b5 || c == 0x03bc;
}

bool containsADigit (const juce::String& text)
{
    return text.containsAnyOf ("0123456789");
}

// Checks the characters, not the grammar: "-", "1-2" and the empty string pass too, so callers
// test for a digit or for empty text themselves.
bool isSignedNumberText (const juce::String& text)
{
    return text.containsOnly (kSignedNumberChars);
}

// The initial run of signed-number characters.
juce::String leadingNumberRun (const juce::String& text)
{
    return text.initialSectionContainingOnly (kSignedNumberChars);
}

float roundHalfAwayFromZero (float v) noexcept { return std::round (v); }

// std::to_chars ignores the locale, so the decimal separator is a point on every host. The buffer
// holds the longest case: 309 integer digits, a sign, a point and the 64 decimals fixedText
// allows.
juce::String formatDouble (double value, std::chars_format format, int precision)
{
    char buffer[512];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, format, precision);

    if (result.ec != std::errc())
        return {};

    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

//==============================================================================
int delayStepFromValue (float value) noexcept
{
    const auto r = std::round ((double) value);
    return r >= 67.0 ? 67 : (r >= 1.0 ? (int) r : 1);
}

// Spreads the 67 steps over the 19 divisions in reverse order: step 1 gives index 18, step 34
// gives 9 and step 67 gives 0. Several neighbouring steps share a division; steps 3 to 6 all give
// 17.
int syncedDivisionIndexOfStep (int step) noexcept
{
    const auto b = step - 1;
    const auto d = (int) std::round ((double) b * 18.0 / 66.0);
    return juce::jlimit (0, 18, 18 - d);
}

// The table is indexed from 0 and steps from 1. A step outside the table gives 0 ms, and the large
// RAM setting makes each time eight times as long.
int delayStepMs (int step, bool ramLarge) noexcept
{
    const auto b = step - 1;

    if (b < 0 || b >= kDelayStepsMs.size())
        return 0;

    return kDelayStepsMs[b] * (ramLarge ? 8 : 1);
}

// Maps a rate of 0.1..256 Hz to a division index 0..18 along a fourth root, which gives slow rates
// more of the indices. For 16.09 Hz, p is 0.0625, its fourth root 0.5, and the index 9.
// lfoRateValueFromText inverts this curve, so change both together.
int lfoSyncIndexOfRate (float value) noexcept
{
    auto p = (value - 0.1f) / 255.9f;
    p = p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f; // NaN gives 0 too

    const auto index = roundHalfAwayFromZero (std::pow (p, 0.25f) * 18.0f);
    return index >= 18.0f ? 18 : (index >= 0.0f ? (int) index : 0);
}

bool isOn (const juce::Atomic<float>& mirror) noexcept
{
    return mirror.get() > 0.5f;
}

double clampUnit (double x) noexcept
{
    return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; // NaN gives 0
}

float clampUnit (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

double levelToDecibels (double gain)
{
    // A gain of zero or below has no logarithm, so it takes the -100 dB floor, as does NaN.
    auto db = gain > 0.0 ? 20.0 * std::log10 (gain) : -100.0;

    if (db < -100.0)
        db = -100.0;

    // Levels that would round to zero at one decimal become exactly 0, so the text can't read
    // "-0.0".
    if (std::abs (db) < 0.05)
        db = 0.0;

    return db;
}

// Gain of the input master for a track fraction already put through the taper: 0.158 at 0 and
// 25680 / 4300 = 5.97, about +15.5 dB, at 1.
double inputMasterGain (double trackFraction)
{
    return (kFaderPotOhms * trackFraction + 680.0) / 4300.0;
}

// Finds the position in 0..1 where a curve reaches the target. The curve must not fall anywhere in
// that range, or the halving can discard the half with the answer. A target above the curve's top
// ends at 1, one below its bottom within 1e-12 of 0.
template <typename Curve>
float bisectFaderPosition (double target, Curve curve)
{
    double lo = 0.0, hi = 1.0;

    // Forty halvings leave an interval of about 1e-12, finer than the result needs as a float.
    for (int i = 0; i < 40; ++i)
    {
        const auto mid = (lo + hi) / 2.0;

        if (target > curve (mid))
            lo = mid;
        else
            hi = mid;
    }

    return (float) ((lo + hi) / 2.0);
}

// Keeps the digits, point and signs wherever they stand, so "-6 dB" and "- 6dB" both read as -6.
double decibelsFromText (const juce::String& text)
{
    return text.retainCharacters (kSignedNumberChars).getDoubleValue();
}

juce::String frequencyText (float value)
{
    if (value < 1000.0f)
    {
        // Whole hertz by truncation: 999.9 shows "999 Hz". The lower bound keeps the cast within
        // int; NaN fails the test above and takes the kHz branch.
        const auto hz = value > -2.0e9f ? (int) value : -2000000000;
        return juce::String (hz) + " Hz";
    }

    return trimmedDecimalText ((double) value / 1000.0, 2) + " kHz";
}
} // namespace

//==============================================================================
juce::String normalisedText (const juce::String& text)
{
    return lowerCase (text.removeCharacters (" "));
}

juce::String plainTextFromValue (float value, int)
{
    // JUCE's default float text: six significant digits, shortest form.
    return formatDouble ((double) value, std::chars_format::general, 6);
}

float plainValueFromText (const juce::String& text)
{
    return text.getFloatValue();
}

juce::String fixedText (double value, int decimals)
{
    // Zero decimals means the six-digit general form, not rounding to an integer: 3.7 stays "3.7".
    if (decimals <= 0)
        return formatDouble (value, std::chars_format::general, 6);

    return formatDouble (value, std::chars_format::fixed, juce::jmin (decimals, 64));
}

juce::String trimmedDecimalText (double value, int decimals)
{
    auto t = fixedText (value, decimals);

    // Zeros are stripped only after a decimal point, so "2.50" becomes "2.5" and "3.00" becomes
    // "3", while "100" keeps its zeros.
    if (t.containsChar ('.'))
    {
        while (t.endsWithChar ('0'))
            t = t.dropLastCharacters (1);

        if (t.endsWithChar ('.'))
            t = t.dropLastCharacters (1);
    }

    // A small negative such as -0.001 at two decimals arrives here as "-0".
    if (t == "-0")
        t = "0";

    return t;
}

// The fader's track law: four straight segments, one per quarter of travel, which add 0.05, 0.10,
// 0.30 and 0.55 and meet at 0.05, 0.15, 0.45 and 1. Position 0.6 gives 0.15 + 1.2 * 0.1 = 0.27. It
// rises throughout, as bisectFaderPosition requires.
double faderTaper (double x)
{
    if (x < 0.0)
        return 0.0;

    if (x > 1.0)
        x = 1.0;

    if (x <= 0.25)
        return 4.0 * 0.05 * x;

    if (x <= 0.5)
        return 0.05 + 4.0 * 0.1 * (x - 0.25);

    if (x <= 0.75)
        return 0.15 + 4.0 * 0.3 * (x - 0.5);

    return 0.45 + 4.0 * 0.55 * (x - 0.75);
}

// Voltage divider whose lower leg is in parallel with the load. At fraction 0.5 with a 12500 ohm
// load, the lower leg falls from 12500 to 6250 ohms and the gain is 6250 / 18750 = 0.333, not 0.5.
// The load must be above zero, or fraction 0 divides zero by zero.
double loadedPotGain (double trackFraction, double loadResistor)
{
    const auto lower = kFaderPotOhms * trackFraction;
    const auto loaded = lower * loadResistor / (lower + loadResistor);
    return loaded / ((1.0 - trackFraction) * kFaderPotOhms + loaded);
}

// Matches a typed shorthand to an entry. Returns its index, -1 when the text says nothing about
// these entries, or -2 when it is a number and the entries carry numbers but none equals it.
// Callers treat -2 differently: the grid and choice parsers take index 0, the LFO rate takes 18.
int findChoiceByText (const juce::String& text, const juce::StringArray& entries)
{
    const auto t = text.removeCharacters (" ");

    if (t.isEmpty())
        return -1;

    const auto numeric = isSignedNumberText (t);

    // Letters without a slash are taken as a fraction missing its "1/": "8t" finds an entry
    // "1/8T".
    if (! t.containsChar ('/') && ! numeric)
    {
        const auto wanted = "1/" + t;

        for (int i = 0; i < entries.size(); ++i)
        {
            const auto entry = entries[i].removeCharacters (" ");

            if (entry.startsWith ("1/") && equalsIgnoringCase (entry, wanted))
                return i;
        }

        return -1;
    }

    // Text with a slash ends here with -1, so callers compare full forms such as "1/8" themselves.
    if (! numeric || ! containsADigit (t))
        return -1;

    const auto a = t.getDoubleValue();
    bool anyNumbered = false;
    int best = -1;
    int bestLength = 0;

    for (int i = 0; i < entries.size(); ++i)
    {
        const auto entry = entries[i].removeCharacters (" ");
        auto e = entry.startsWith ("1/") ? entry.substring (2) : entry;
        const auto run = leadingNumberRun (e);

        if (! containsADigit (run))
            continue;

        anyNumbered = true;

        if (std::abs (run.getDoubleValue() - a) < 1e-9)
        {
            const auto length = entry.length();

            // Among entries with the same number the shortest wins, so with both "1/8T" and "1/8"
            // present, "8" picks "1/8". Equal lengths keep the earlier one.
            if (best < 0 || length < bestLength)
            {
                best = i;
                bestLength = length;
            }
        }
    }

    if (best >= 0)
        return best;

    // With no numbers in the entries, a typed number may still be an index, so -1 leaves that
    // reading to the caller.
    if (! anyNumbered)
        return -1;

    // A pair of numbered entries also accepts 0 and 1 as positions, once neither entry's own
    // number has matched.
    if (entries.size() == 2)
    {
        if (std::abs (a) < 1e-9)
            return 0;

        if (std::abs (a - 1.0) < 1e-9)
            return 1;
    }

    return -2;
}

//==============================================================================
ValueToText makeTwoStateText (const juce::String& offText, const juce::String& onText)
{
    return [offText, onText] (float value, int) { return value > 0.5f ? onText : offText; };
}

ValueToText makeChoiceText (const juce::StringArray& choices)
{
    return [choices] (float value, int) {
        const auto n = choices.size();
        const auto t = std::trunc (value);
        // The value is truncated, so 1.9 shows entry 1. Clamping as a float comes before the cast,
        // and NaN gives entry 0.
        const auto index = t >= (float) (n - 1) ? n - 1 : (t >= 0.0f ? (int) t : 0);
        return choices[index];
    };
}

float triggerValueFromText (const juce::String& text)
{
    const auto t = upperCase (trimmed (text));

    // The words are tested first; other text counts as fired when its number is above 0.5, so
    // "OFF" reads as 0.
    if (t == "TRIG" || t == "FIRE" || t == "ON")
        return 1.0f;

    return t.getFloatValue() > 0.5f ? 1.0f : 0.0f;
}

float gridSubdivisionValueFromText (const juce::String& text)
{
    const auto t = normalisedText (text);

    // Full names are matched before shorthand, because findChoiceByText rejects text with a slash.
    for (int i = 0; i < kGridSubdivisionChoices.size(); ++i)
        if (normalisedText (kGridSubdivisionChoices[i]) == t)
            return (float) i;

    const auto r = findChoiceByText (text, kGridSubdivisionChoices);

    if (r != -1)
        return r < 0 ? 0.0f : (float) r;

    if (t.isNotEmpty() && isSignedNumberText (t))
        return (float) juce::jlimit (0, 18, juce::roundToInt (t.getFloatValue()));

    return 0.0f;
}

float GuardedValueFromText::operator() (const juce::String& text) const
{
    // An empty parser falls back to plain number reading. An infinite or NaN result is replaced by
    // the default, which keeps such values out of the parameter.
    const auto x = parser ? parser (text) : plainValueFromText (text);
    return std::isfinite (x) ? x : defaultValue;
}

int ChoiceIndexFromText::operator() (const juce::String& text) const
{
    const auto n = valueTexts.size();
    const auto t = normalisedText (text);

    // The typed text is normalised but the stored texts are compared as they stand, so they must
    // already be lower case and without spaces to match here. The lowest matching index wins, and
    // choiceTexts may be shorter than valueTexts.
    for (int i = 0; i < n; ++i)
        if (t == valueTexts[i] || (i < choiceTexts.size() && t == choiceTexts[i]))
            return i;

    const auto r = findChoiceByText (text, valueTexts);

    if (r != -1)
        return r < 0 ? 0 : r;

    // Reached when the entries carry no numbers: the typed number is then the index itself, held
    // to the list.
    if (n > 0 && t.isNotEmpty() && isSignedNumberText (t))
    {
        const auto k = juce::roundToInt (t.getFloatValue());
        return k < 0 ? 0 : juce::jmin (k, n - 1);
    }

    return 0;
}

bool SwitchStateFromText::operator() (const juce::String& text) const
{
    const auto t = normalisedText (text);

    // Identical texts can't tell the states apart, so the number decides instead.
    if (onText != offText)
    {
        if (t == onText)
            return true;

        if (t == offText)
            return false;
    }

    const auto x = parser ? parser (text) : plainValueFromText (text);
    // Any nonzero number is on, 0.3 included, unlike the 0.5 threshold used for mirrors.
    return x != 0.0f || std::isnan (x);
}

//==============================================================================
float lfoDepthFrom0To1 (float, float, float proportion)
{
    const auto c = clampUnit (proportion);
    return (std::pow (81.0f, c) - 1.0f) / 80.0f;
}

float lfoDepthTo0To1 (float, float, float value)
{
    const auto c = clampUnit (value);
    // The divisor is the natural logarithm of 81, which makes this the inverse of
    // lfoDepthFrom0To1: depth 0.1 gives ln 9 / ln 81 = 0.5.
    return std::log (1.0f + 80.0f * c) / 4.394449f;
}

float lfoDepthSnap (float, float, float value)
{
    // Written as a negated test so that NaN gives 0 along with negative values. The rest is capped
    // at 1 and rounded to steps of 0.0001.
    if (! (value >= 0.0f))
        return 0.0f;

    return std::round (juce::jmin (value, 1.0f) * 10000.0f) / 10000.0f;
}

//==============================================================================
double decibelsToScaledGain (double decibels)
{
    return std::pow (10.0, decibels / 20.0) * 1.9642857142857142;
}

// 20 to 2000 Hz with exponent 10/3, so low frequencies get most of the travel: 0.125 gives 20 +
// 1980 / 1024 = 21.9 Hz. lowCutLog2To0To1 uses the reciprocal, 0.3.
double lowCutFrom0To1 (double proportion)
{
    return 20.0 + 1980.0 * std::pow (clampUnit (proportion), 3.3333333333333335);
}

// 800 to 15000 Hz with exponent 2.5: 0.25 gives 800 + 14200 / 32 = 1243.75 Hz. The inverse uses
// exponent 0.4.
double rolloffFrom0To1 (double proportion)
{
    return 800.0 + 14200.0 * std::pow (clampUnit (proportion), 2.5);
}

double hertzFromLog2 (double log2Hertz)
{
    return std::exp2 (log2Hertz);
}

double lowCutLog2To0To1 (double log2Hertz)
{
    // Clamping before the power matters: below 20 Hz the base would be negative, and a fractional
    // power of it NaN.
    return std::pow (clampUnit ((std::exp2 (log2Hertz) - 20.0) / 1980.0), 0.3);
}

double rolloffLog2To0To1 (double log2Hertz)
{
    return std::pow (clampUnit ((std::exp2 (log2Hertz) - 800.0) / 14200.0), 0.4);
}

double lowCutFrom0To1Log2 (double proportion)
{
    return std::log2 (lowCutFrom0To1 (proportion));
}

double rolloffFrom0To1Log2 (double proportion)
{
    return std::log2 (rolloffFrom0To1 (proportion));
}

//==============================================================================
juce::String delayTextFromValue (const ParameterTextContext& context, float value)
{
    const auto step = delayStepFromValue (value);

    if (isOn (context.delaySync))
        return kGridSubdivisionChoices[syncedDivisionIndexOfStep (step)];

    return juce::String (delayStepMs (step, isOn (context.ram))) + " ms";
}

// Reads a typed time or division and returns the delay step, 1 to 67, that shows it. The sync
// mirror decides which: a division when on, otherwise the step whose time is nearest.
float delayValueFromText (const ParameterTextContext& context, const juce::String& typed)
{
    auto text = trimmed (typed);
    const auto t = lowerCase (text);

    // The unit is the run of letters at the end; the number is what precedes it.
    double ms = 0.0;
    {
        juce::Array<juce::juce_wchar> chars;

        for (auto p = t.getCharPointer(); ! p.isEmpty();)
            chars.add (p.getAndAdvance());

        int last = chars.size() - 1;

        while (last >= 0 && isSpaceChar (chars[last]))
            --last;

        if (last >= 0)
        {
            int unitStart = last + 1;

            while (unitStart > 0 && isUnitLetter (chars[unitStart - 1]))
                --unitStart;

            int numberEnd = unitStart;

            while (numberEnd > 0 && isSpaceChar (chars[numberEnd - 1]))
                --numberEnd;

            juce::String unit, number;

            for (int i = unitStart; i <= last; ++i)
                unit += juce::String::charToString (chars[i]);

            for (int i = 0; i < numberEnd; ++i)
                number += juce::String::charToString (chars[i]);

            double factor = -1.0;

            // A bare number counts as milliseconds, "1.5 s" gives 1500 and "500 us" gives 0.5. An
            // unknown unit leaves the time at 0, which selects the step with the shortest time.
            if (unit.isEmpty() || unit == "ms")
                factor = 1.0;
            else if (unit == "s" || unit == "sec")
                factor = 1000.0;
            else if (unit == "us"
                     || unit == juce::String (juce::CharPointer_UTF8 ("\xc2\xb5s"))
                     || unit == juce::String (juce::CharPointer_UTF8 ("\xce\xbcs")))
                factor = 0.001;

            if (factor > 0.0 && number.isNotEmpty())
                ms = number.getDoubleValue() * factor;
        }
    }

    if (isOn (context.delaySync))
    {
        const auto r = findChoiceByText (text, kGridSubdivisionChoices);

        // Shorthand is replaced by the full choice name; without a match the text stays as typed,
        // so a full name such as "1/8" is still found below.
        if (r >= 0)
            text = kGridSubdivisionChoices[r];

        const auto wanted = text.removeCharacters (" ");

        // Several steps share a division and the lowest is returned: index 17 gives step 3.
        // Unmatched text gives step 1.
        for (int s = 1; s <= 67; ++s)
            if (equalsIgnoringCase (kGridSubdivisionChoices[syncedDivisionIndexOfStep (s)].removeCharacters (" "), wanted))
                return (float) s;

        return 1.0f;
    }

    const auto ramLarge = isOn (context.ram);
    const auto target = (float) ms;
    auto bestDistance = 1.0e9f;
    int bestStep = 0;

    for (int s = 1; s <= 67; ++s)
    {
        const auto distance = std::abs ((float) delayStepMs (s, ramLarge) - target);

        // The strict comparison keeps the lower step when two are equally near.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestStep = s;
        }
    }

    // A time so far beyond the table that no step came within the starting
    // distance is nearest to the longest step.
    if (bestStep == 0)
        bestStep = target > 0.0f ? 67 : 1;

    return (float) bestStep;
}

juce::String adjustTextFromValue (float value, int)
{
    // The factor falls as the value rises: -50 shows "1.50X", 0 shows "1.00X" and 50 shows
    // "0.50X".
    const auto number = value < -50.0f ? 1.5f : 1.0f - juce::jmin (value, 50.0f) / 100.0f;
    return fixedText ((double) number, 2) + "X";
}

float adjustValueFromText (const juce::String& text)
{
    const auto v = text.retainCharacters (kUnsignedNumberChars).getFloatValue();
    // "1.25X" gives (1 - 1.25) * 100 = -25. Text without a number reads as 0 and ends at 50.
    return juce::jlimit (-50.0f, 50.0f, (1.0f - v) * 100.0f);
}

juce::String percentTextFromValue (float value, int decimals)
{
    return trimmedDecimalText ((double) (100.0f * value), decimals) + " %";
}

float percentValueFromText (const juce::String& text)
{
    const auto v = text.retainCharacters (kUnsignedNumberChars).getFloatValue();
    return juce::jlimit (0.0f, 1.0f, v / 100.0f);
}

juce::String mixTextFromValue (float value, double loadResistor, double makeUp)
{
    // Bisection for a very low level stops just above 0, so this threshold, not zero, marks the
    // silent end.
    if (value <= 0.0001f)
        return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"));

    const auto g = loadedPotGain (faderTaper ((double) value), loadResistor) * makeUp;
    return fixedText (levelToDecibels (g), 1) + " dB";
}

// Inverse of mixTextFromValue. The offset must be that function's make-up gain in dB, or typed and
// shown levels differ: a make-up of 2 needs 6.02.
float mixValueFromText (const juce::String& text, double loadResistor, double offsetDb)
{
    const auto t = trimmed (text);

    if (t.contains (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"))) || lowerCase (t).contains ("inf"))
        return 0.0f;

    const auto target = std::pow (10.0, (decibelsFromText (t) - offsetDb) / 20.0);
    return bisectFaderPosition (target, [loadResistor] (double mid) { return loadedPotGain (faderTaper (mid), loadResistor); });
}

juce::String inputMasterTextFromValue (float value, int)
{
    const auto db = value < 0.0f ? kInputMasterFloorDb
                                 : levelToDecibels (inputMasterGain (faderTaper ((double) value)));
    return fixedText (db, 1) + " dB";
}

float inputMasterValueFromText (const juce::String& text)
{
    const auto target = std::pow (10.0, decibelsFromText (trimmed (text)) / 20.0);
    // "0 dB" needs a gain of 1, so a track fraction of 3620 / 25000 = 0.145, which the taper
    // reaches at about 0.487.
    return bisectFaderPosition (target, [] (double mid) { return inputMasterGain (faderTaper (mid)); });
}

juce::String panTextFromValue (float value, int)
{
    const auto n = roundHalfAwayFromZero (std::abs (value) * 100.0f);

    if (! (n > 0.0f)) // NaN shows the centre too
        return "C";

    // Position in whole percent with a side letter: -0.25 shows "L25". The cap keeps the cast
    // within int.
    return (value < 0.0f ? "L" : "R") + juce::String ((int) juce::jmin (n, 1.0e9f));
}

float panValueFromText (const juce::String& text)
{
    const auto t = upperCase (trimmed (text));
    const auto v = t.retainCharacters (kUnsignedNumberChars).getFloatValue();

    if (t.startsWithChar ('C'))
        return 0.0f;

    // "L25" and "-25" both give -0.25. The sign comes from the first character, since the number
    // was read without it; anything else means right.
    return (t.startsWithChar ('L') || t.startsWithChar ('-')) ? -v / 100.0f : v / 100.0f;
}

juce::String rolloffTextFromValue (float value, int)
{
    return frequencyText (value);
}

float rolloffValueFromText (const juce::String& text)
{
    const auto t = lowerCase (trimmed (text));
    const auto v = t.retainCharacters (kUnsignedNumberChars).getFloatValue();
    // A number below 100 is taken as kilohertz even without a "k", so "5" and "5k" both give 5000,
    // while "800" stays in hertz.
    return (t.containsChar ('k') || v < 100.0f) ? v * 1000.0f : v;
}

juce::String lowCutTextFromValue (float value, int)
{
    return value < 24.0f ? juce::String ("OFF") : frequencyText (value);
}

float lowCutValueFromText (const juce::String& text)
{
    const auto t = lowerCase (trimmed (text));
    const auto v = t.retainCharacters (kUnsignedNumberChars).getFloatValue();

    // "Off", zero and text without a number give 20 Hz, which lowCutTextFromValue shows as "OFF".
    if (t.startsWith ("off") || v <= 0.0f)
        return 20.0f;

    return t.containsChar ('k') ? v * 1000.0f : v;
}

juce::String lfoRateTextFromValue (const ParameterTextContext& context, float value)
{
    if (isOn (context.lfoSync))
        return kGridSubdivisionChoices[lfoSyncIndexOfRate (value)];

    return fixedText ((double) value, 2) + " Hz";
}

// With sync off the text is a rate in hertz. With sync on it names a division, and the result is a
// rate that lfoSyncIndexOfRate maps back to it.
float lfoRateValueFromText (const ParameterTextContext& context, const juce::String& text)
{
    if (! isOn (context.lfoSync))
        return text.getFloatValue();

    auto t = normalisedText (text);
    auto r = findChoiceByText (text, kGridSubdivisionChoices);

    if (r == -2)
        r = 18;

    if (r >= 0)
        t = normalisedText (kGridSubdivisionChoices[r]);

    for (int i = 0; i < kGridSubdivisionChoices.size(); ++i)
    {
        if (normalisedText (kGridSubdivisionChoices[i]) != t)
            continue;

        // Inverts the fourth root, then rounds to steps of 0.01 Hz above 0.1: index 9 gives 15.99
        // + 0.1 = 16.09 Hz.
        const auto curve = 255.9f * std::pow ((float) i / 18.0f, 4.0f);
        auto rate = 0.1f + 0.01f * roundHalfAwayFromZero (curve / 0.01f);

        // Rounding can land on a neighbouring division, so the rate moves by 0.01 until it shows
        // the wanted one. Index 1 starts at 0.1 Hz, which shows index 0, and one move to 0.11
        // corrects it. The cap guarantees that the loop ends.
        for (int move = 0; move < 1000; ++move)
        {
            const auto shown = lfoSyncIndexOfRate (rate);

            if (shown == i)
                break;

            rate += shown < i ? 0.01f : -0.01f;
        }

        return rate;
    }

    return text.getFloatValue();
}

juce::String pitchTextFromValue (float value, int)
{
    auto v = (double) value;

    // Values this close to zero, negative zero included, become plain 0 so that they don't show as
    // "-0.00".
    if (v > -0.00001 && v < 0.000001)
        v = 0.0;

    return fixedText (v, 2) + " st";
}

juce::String tuneTextFromValue (float value, int)
{
    auto v = (double) value;

    if (v > -0.00001 && v < 0.000001)
        v = 0.0;

    return fixedText (v, 1) + " ct";
}

juce::String triggerGainTextFromValue (float value, int)
{
    // Only positive gains need a sign added: negative numbers bring their own and zero shows none.
    return juce::String (value > 0.0f ? "+" : "") + fixedText ((double) value, 1) + " dB";
}
} // namespace q57

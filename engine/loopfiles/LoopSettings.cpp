#include "engine/loopfiles/LoopSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace loopfiles
{
juce::String fixedText (double value, int places)
{
    if (! std::isfinite (value))
        value = 0.0;

    char text[400];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed,
                                       std::clamp (places, 0, 20));
    if (result.ec != std::errc())
        return "0";
    return juce::String (text, (size_t) (result.ptr - text));
}
} // namespace loopfiles

namespace
{
const juce::String kTagPrefix { "Q57SK;" };

juce::String integerText (int32_t value)
{
    return juce::String (value);
}

int32_t truncatedInt (double value)
{
    // Truncation toward zero, kept inside the int range (NaN gives 0).
    if (! (value == value))
        return 0;
    return (int32_t) std::clamp (std::trunc (value), -2147483648.0, 2147483647.0);
}
} // namespace

juce::String buildLoopSettingsTag (const LoopSettings& s)
{
    using loopfiles::fixedText;
    juce::String tag ("Q57SK;v=1");
    tag << ";mult=" << integerText (s.mult)
        << ";ram=" << integerText (s.ram)
        << ";algo=" << integerText (s.algo)
        << ";recA=" << fixedText (s.recA, 4)
        << ";recB=" << fixedText (s.recB, 4)
        << ";rolA=" << fixedText (s.rolA, 1)
        << ";rolB=" << fixedText (s.rolB, 1)
        << ";lcA=" << fixedText (s.lcA, 1)
        << ";lcB=" << fixedText (s.lcB, 1)
        << ";dep=" << fixedText (s.dep, 4)
        << ";rate=" << fixedText (s.rate, 3)
        << ";shape=" << integerText (s.shape)
        << ";adj=" << fixedText (s.adj, 2)
        << ";lsync=" << (s.lsync ? "1" : "0")
        << ";ts=" << fixedText (s.ts, 9)
        << ";te=" << fixedText (s.te, 9);
    return tag;
}

bool isLoopSettingsTag (const juce::String& text)
{
    return text.startsWith (kTagPrefix);
}

double loopTagValue (const juce::String& tag, const juce::String& key, double defaultValue)
{
    const juce::String search = ";" + key + "=";
    const int at = tag.indexOf (search);
    if (at < 0)
        return defaultValue;

    const int start = at + search.length();
    const int end = tag.indexOfChar (start, ';');
    const auto text = end < 0 ? tag.substring (start) : tag.substring (start, end);
    // JUCE's own parser: blanks skipped, the longest leading number, else 0;
    // no locale is involved.
    return text.getDoubleValue();
}

LoopSettings readLoopSettingsTag (const juce::String& tag)
{
    LoopSettings s;
    // A value that is not a finite number (an overflowing exponent, say)
    // counts as absent: nothing non-finite reaches a parameter.
    auto value = [&tag] (const char* key, double def) {
        const double v = loopTagValue (tag, key, def);
        return std::isfinite (v) ? v : def;
    };
    auto asFloat = [] (double v) { return (float) std::clamp (v, -3.0e38, 3.0e38); };

    s.mult = std::clamp (truncatedInt (value ("mult", 1.0)), 1, 8);
    s.ram = std::clamp (truncatedInt (value ("ram", 1.0)), 0, 1);
    s.algo = std::clamp (truncatedInt (value ("algo", 0.0)), 0, 5);
    s.recA = asFloat (value ("recA", 0.0));
    s.recB = asFloat (value ("recB", 0.0));
    s.rolA = asFloat (value ("rolA", 15000.0));
    s.rolB = asFloat (value ("rolB", 15000.0));
    s.lcA = asFloat (value ("lcA", 20.0));
    s.lcB = asFloat (value ("lcB", 20.0));
    s.dep = asFloat (value ("dep", 0.0));
    s.rate = asFloat (value ("rate", 1.0));
    s.shape = std::clamp (truncatedInt (value ("shape", 1.0)), 0, 3);
    s.adj = asFloat (value ("adj", 0.0));
    s.lsync = value ("lsync", 0.0) > 0.5;
    s.ts = std::clamp (asFloat (value ("ts", 0.0)), 0.0f, 1.0f);
    const float te = asFloat (value ("te", 1.0));
    s.te = te < s.ts ? s.ts : std::min (te, 1.0f);
    s.valid = true;
    return s;
}

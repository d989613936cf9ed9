// The 59 parameters: one table holds every fact of each parameter (ID, name,
// kind, range, default, mirror, text functions); the layout, the mirror
// defaults and the ID lookup are all read from it.

#include "core/PluginProcessor.h"

namespace
{
using namespace q57;

enum class Kind { floating, ranged, choice, toggle };

using TextFactory   = ValueToText (*) (const ParameterTextContext&);
using ParserFactory = TextToValue (*) (const ParameterTextContext&);

struct ParameterSpec
{
    const juce::String& id;
    const char* name;
    Kind kind;
    float min, max, interval, skew;
    const juce::StringArray* choices;
    float defaultValue;
    ParameterMirror PluginProcessor::* mirror;
    TextFactory text;      // null: the kind's default
    ParserFactory parser;  // null: the kind's default
};

// Text-function factories, one per family of value text.
ValueToText delayText (const ParameterTextContext& c)  { return [&c] (float v, int) { return delayTextFromValue (c, v); }; }
TextToValue delayParser (const ParameterTextContext& c) { return [&c] (const juce::String& t) { return delayValueFromText (c, t); }; }
ValueToText lfoRateText (const ParameterTextContext& c)  { return [&c] (float v, int) { return lfoRateTextFromValue (c, v); }; }
TextToValue lfoRateParser (const ParameterTextContext& c) { return [&c] (const juce::String& t) { return lfoRateValueFromText (c, t); }; }

template <juce::String (*Fn) (float, int)>
ValueToText textOf (const ParameterTextContext&) { return Fn; }
template <float (*Fn) (const juce::String&)>
TextToValue parserOf (const ParameterTextContext&) { return Fn; }

template <int Decimals>
ValueToText percentText (const ParameterTextContext&) { return [] (float v, int) { return percentTextFromValue (v, Decimals); }; }

struct MixFader { double loadResistor, makeUp, offsetDb; };
constexpr MixFader inputMixFader   { 4300.0, 1.0, 0.0 };
constexpr MixFader outputInFader   { 11000.0, 5.4945054945054945, 14.798572240298505 };
constexpr MixFader outputTapFader  { 56000.0, 1.0792778649921506, 0.6626654033389958 };
constexpr MixFader outputMaster    { 20000.0, 1.0, 0.0 };

template <const MixFader& F>
ValueToText mixText (const ParameterTextContext&) { return [] (float v, int) { return mixTextFromValue (v, F.loadResistor, F.makeUp); }; }
template <const MixFader& F>
TextToValue mixParser (const ParameterTextContext&) { return [] (const juce::String& t) { return mixValueFromText (t, F.loadResistor, F.offsetDb); }; }

template <const juce::String* Off, const juce::String* On>
ValueToText twoState (const ParameterTextContext&) { return makeTwoStateText (*Off, *On); }

// The two-state words of the switch parameters.
const juce::String sStep { "STEP" }, sSync { "SYNC" }, sNorm { "NORM" }, sInv { "INV" },
    sFree { "FREE" }, sContinuous { "CONTINUOUS" }, sSemitone { "SEMITONE" },
    sForward { "FORWARD" }, sReverse { "REVERSE" }, sEmpty {}, sTrig { "TRIG" },
    sOff { "OFF" }, sFx { "FX" }, sLive { "LIVE" }, sFrozen { "FROZEN" }, sOn { "ON" },
    sPlayOut { "PLAY OUT" }, sCut { "CUT" }, sBypassed { "BYPASSED" },
    sZeroDb { "0 dB" }, sPlus20Db { "+20 dB" }, sSpace { " " };

template <const juce::StringArray* List>
ValueToText choiceText (const ParameterTextContext&) { return makeChoiceText (*List); }

TextToValue gridParser (const ParameterTextContext&) { return gridSubdivisionValueFromText; }
TextToValue triggerParser (const ParameterTextContext&) { return triggerValueFromText; }

using P = PluginProcessor;
constexpr auto F = Kind::floating;
constexpr auto R = Kind::ranged;
constexpr auto C = Kind::choice;
constexpr auto B = Kind::toggle;

const std::vector<ParameterSpec>& parameterTable()
{
    static const std::vector<ParameterSpec> table {
        { ids::delayA,       "Delay A",             F, 1.0f, 67.0f, 1.0f, 1.0f, nullptr, 60.0f, &P::delayA, delayText, delayParser },
        { ids::delayB,       "Delay B",             F, 1.0f, 67.0f, 1.0f, 1.0f, nullptr, 67.0f, &P::delayB, delayText, delayParser },
        { ids::delaySync,    "Delay Sync",          B, 0, 0, 0, 0, nullptr, 0.0f, &P::delaySync, twoState<&sStep, &sSync>, nullptr },
        { ids::adjust,       "Adjust",              F, -50.0f, 50.0f, 0.1f, 1.0f, nullptr, 0.0f, &P::adjust, textOf<adjustTextFromValue>, parserOf<adjustValueFromText> },
        { ids::multiply,     "Delay Multiply",      C, 0, 0, 0, 0, &kMultiplyChoices, 0.0f, &P::multiply, choiceText<&kMultiplyChoices>, nullptr },
        { ids::ram,          "RAM",                 C, 0, 0, 0, 0, &kRamChoices, 0.0f, &P::ram, choiceText<&kRamChoices>, nullptr },
        { ids::algo,         "Algorithm",           C, 0, 0, 0, 0, &kAlgorithmChoices, 0.0f, &P::algo, choiceText<&kAlgorithmChoices>, nullptr },
        { ids::inMixIn,      "Input Mix In",        F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.75f, &P::inMixIn, mixText<inputMixFader>, mixParser<inputMixFader> },
        { ids::inMixAux,     "Input Mix Aux",       F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.0f, &P::inMixAux, mixText<inputMixFader>, mixParser<inputMixFader> },
        { ids::recircA,      "Recirculate A",       F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.0f, &P::recircA, percentText<1>, parserOf<percentValueFromText> },
        { ids::recircB,      "Recirculate B",       F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.0f, &P::recircB, percentText<1>, parserOf<percentValueFromText> },
        { ids::inMixMaster,  "Input Mix Master",    F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.75f, &P::inMixMaster, textOf<inputMasterTextFromValue>, parserOf<inputMasterValueFromText> },
        { ids::outMixIn,     "Output Mix In",       F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.593f, &P::outMixIn, mixText<outputInFader>, mixParser<outputInFader> },
        { ids::outMixAux,    "Output Mix Aux",      F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.593f, &P::outMixAux, mixText<outputInFader>, mixParser<outputInFader> },
        { ids::outMixA,      "Output Mix A",        F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.8f, &P::outMixA, mixText<outputTapFader>, mixParser<outputTapFader> },
        { ids::outMixB,      "Output Mix B",        F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.6f, &P::outMixB, mixText<outputTapFader>, mixParser<outputTapFader> },
        { ids::outMixMaster, "Output Mix Master",   F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 1.0f, &P::outMixMaster, mixText<outputMaster>, mixParser<outputMaster> },
        { ids::panA,         "Pan A",               F, -1.0f, 1.0f, 0.001f, 1.0f, nullptr, -1.0f, &P::panA, textOf<panTextFromValue>, parserOf<panValueFromText> },
        { ids::panB,         "Pan B",               F, -1.0f, 1.0f, 0.001f, 1.0f, nullptr, 1.0f, &P::panB, textOf<panTextFromValue>, parserOf<panValueFromText> },
        { ids::rolloffA,     "Rolloff A",           F, 800.0f, 15000.0f, 1.0f, 0.4f, nullptr, 15000.0f, &P::rolloffA, textOf<rolloffTextFromValue>, parserOf<rolloffValueFromText> },
        { ids::rolloffB,     "Rolloff B",           F, 800.0f, 15000.0f, 1.0f, 0.4f, nullptr, 15000.0f, &P::rolloffB, textOf<rolloffTextFromValue>, parserOf<rolloffValueFromText> },
        { ids::phaseIn,      "Phase Invert In",     B, 0, 0, 0, 0, nullptr, 0.0f, &P::phaseIn, twoState<&sNorm, &sInv>, nullptr },
        { ids::phaseA,       "Phase Invert A",      B, 0, 0, 0, 0, nullptr, 0.0f, &P::phaseA, twoState<&sNorm, &sInv>, nullptr },
        { ids::phaseB,       "Phase Invert B",      B, 0, 0, 0, 0, nullptr, 0.0f, &P::phaseB, twoState<&sNorm, &sInv>, nullptr },
        { ids::lfoDepth,     "LFO Depth",           R, 0.0f, 1.0f, 0.0f, 1.0f, nullptr, 0.0f, &P::lfoDepth, percentText<2>, parserOf<percentValueFromText> },
        { ids::lfoRate,      "LFO Rate",            F, 0.1f, 256.0f, 0.01f, 0.25f, nullptr, 1.0f, &P::lfoRate, lfoRateText, lfoRateParser },
        { ids::lfoShape,     "LFO Shape",           C, 0, 0, 0, 0, &kLfoShapeChoices, 1.0f, &P::lfoShape, choiceText<&kLfoShapeChoices>, nullptr },
        { ids::lfoSync,      "LFO Sync",            B, 0, 0, 0, 0, nullptr, 0.0f, &P::lfoSync, twoState<&sFree, &sSync>, nullptr },
        { ids::pitch,        "Pitch Slider",        F, -12.0f, 12.0f, 0.01f, 1.0f, nullptr, 0.0f, &P::pitch, textOf<pitchTextFromValue>, nullptr },
        { ids::tune,         "Tune",                F, -100.0f, 100.0f, 0.1f, 1.0f, nullptr, 0.0f, &P::tune, textOf<tuneTextFromValue>, nullptr },
        { ids::snapMode,     "Snap Mode",           B, 0, 0, 0, 0, nullptr, 0.0f, &P::snapMode, twoState<&sContinuous, &sSemitone>, nullptr },
        { ids::reverse,      "Reverse",             B, 0, 0, 0, 0, nullptr, 0.0f, &P::reverse, twoState<&sForward, &sReverse>, nullptr },
        { ids::triggerFire,  "Trigger",             B, 0, 0, 0, 0, nullptr, 0.0f, &P::triggerFire, twoState<&sEmpty, &sTrig>, triggerParser },
        { ids::triggerMode,  "Trigger Mode",        C, 0, 0, 0, 0, &kTriggerModeChoices, 0.0f, &P::triggerMode, choiceText<&kTriggerModeChoices>, nullptr },
        { ids::trigGain,     "Trigger Gain",        F, -12.0f, 12.0f, 0.1f, 1.0f, nullptr, 0.0f, &P::trigGain, textOf<triggerGainTextFromValue>, nullptr },
        { ids::trigSend,     "Trigger FX",          B, 0, 0, 0, 0, nullptr, 0.0f, &P::trigSend, twoState<&sOff, &sFx>, nullptr },
        { ids::hold,         "Repeat Hold",         B, 0, 0, 0, 0, nullptr, 0.0f, &P::hold, twoState<&sLive, &sFrozen>, nullptr },
        { ids::mute,         "Mute",                B, 0, 0, 0, 0, nullptr, 0.0f, &P::mute, twoState<&sOff, &sOn>, nullptr },
        { ids::holdCut,      "Hold Cut on Release", B, 0, 0, 0, 0, nullptr, 0.0f, &P::holdCut, twoState<&sPlayOut, &sCut>, nullptr },
        { ids::muteOutA,     "Mute Output A",       B, 0, 0, 0, 0, nullptr, 0.0f, &P::muteOutA, twoState<&sOff, &sOn>, nullptr },
        { ids::muteOutB,     "Mute Output B",       B, 0, 0, 0, 0, nullptr, 0.0f, &P::muteOutB, twoState<&sOff, &sOn>, nullptr },
        { ids::delayBypass,  "Delay Bypass",        B, 0, 0, 0, 0, nullptr, 0.0f, &P::delayBypass, twoState<&sOn, &sBypassed>, nullptr },
        { ids::sidechain,    "Sidechain Enable",    B, 0, 0, 0, 0, nullptr, 0.0f, &P::sidechain, twoState<&sOff, &sOn>, nullptr },
        { ids::bypass,       "Bypass",              B, 0, 0, 0, 0, nullptr, 0.0f, &P::bypass, twoState<&sOn, &sBypassed>, nullptr },
        { ids::infoDump,     "Dump Info",           B, 0, 0, 0, 0, nullptr, 0.0f, &P::infoDump, twoState<&sSpace, &sSpace>, nullptr },
        { ids::trimStart,    "Trim Start",          F, 0.0f, 1.0f, 0.0f, 1.0f, nullptr, 0.0f, &P::trimStart, nullptr, nullptr },
        { ids::trimEnd,      "Trim End",            F, 0.0f, 1.0f, 0.0f, 1.0f, nullptr, 1.0f, &P::trimEnd, nullptr, nullptr },
        { ids::glHold,       "Grid Lock Hold",      B, 0, 0, 0, 0, nullptr, 0.0f, &P::glHold, twoState<&sOff, &sOn>, nullptr },
        { ids::glMute,       "Grid Lock Mute",      B, 0, 0, 0, 0, nullptr, 0.0f, &P::glMute, twoState<&sOff, &sOn>, nullptr },
        { ids::glTrimStart,  "Grid Lock Trim Start",B, 0, 0, 0, 0, nullptr, 0.0f, &P::glTrimStart, twoState<&sOff, &sOn>, nullptr },
        { ids::glTrimEnd,    "Grid Lock Trim End",  B, 0, 0, 0, 0, nullptr, 0.0f, &P::glTrimEnd, twoState<&sOff, &sOn>, nullptr },
        { ids::glTrigger,    "Grid Lock Trigger",   B, 0, 0, 0, 0, nullptr, 0.0f, &P::glTrigger, twoState<&sOff, &sOn>, nullptr },
        { ids::gridSubdiv,   "Grid Subdivision",    C, 0, 0, 0, 0, &kGridSubdivisionChoices, 13.0f, &P::gridSubdiv, choiceText<&kGridSubdivisionChoices>, gridParser },
        { ids::emulation,    "Emulation",           C, 0, 0, 0, 0, &kEmulationChoices, 0.0f, &P::emulation, choiceText<&kEmulationChoices>, nullptr },
        { ids::lowCutA,      "Low Cut A",           F, 20.0f, 2000.0f, 1.0f, 0.3f, nullptr, 20.0f, &P::lowCutA, textOf<lowCutTextFromValue>, parserOf<lowCutValueFromText> },
        { ids::lowCutB,      "Low Cut B",           F, 20.0f, 2000.0f, 1.0f, 0.3f, nullptr, 20.0f, &P::lowCutB, textOf<lowCutTextFromValue>, parserOf<lowCutValueFromText> },
        { ids::inGain,       "Gain 20dB In",        B, 0, 0, 0, 0, nullptr, 0.0f, &P::inGain, twoState<&sZeroDb, &sPlus20Db>, nullptr },
        { ids::auxGain,      "Gain 20dB Aux",       B, 0, 0, 0, 0, nullptr, 0.0f, &P::auxGain, twoState<&sZeroDb, &sPlus20Db>, nullptr },
        { ids::outputs,      "Outputs",             C, 0, 0, 0, 0, &kOutputsChoices, 0.0f, &P::outputs, choiceText<&kOutputsChoices>, nullptr },
    };
    return table;
}

// Built once while the module loads, so the audio thread never initialises it.
[[maybe_unused]] const auto& tableAtLoad = parameterTable();
} // namespace

//==============================================================================
int PluginProcessor::parameterIndexOf (const juce::String& parameterID) noexcept
{
    const auto& table = parameterTable();
    for (int i = 0; i < (int) table.size(); ++i)
        if (table[(size_t) i].id == parameterID)
            return i;
    return -1;
}

ParameterMirror& PluginProcessor::mirrorAt (int index) noexcept
{
    return this->*(parameterTable()[(size_t) index].mirror);
}

const ParameterMirror& PluginProcessor::mirrorAt (int index) const noexcept
{
    return this->*(parameterTable()[(size_t) index].mirror);
}

void PluginProcessor::setMirrorsToDefaults()
{
    for (auto& spec : parameterTable())
        (this->*spec.mirror).set (spec.defaultValue);
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    setMirrorsToDefaults();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (auto& spec : parameterTable())
    {
        auto& mirror = this->*spec.mirror;
        auto text = spec.text != nullptr ? spec.text (textContext) : ValueToText {};
        auto parser = spec.parser != nullptr ? spec.parser (textContext) : TextToValue {};

        switch (spec.kind)
        {
            case Kind::floating:
                addToTree (layout, spec.id, spec.name, mirror, spec.min, spec.max, spec.interval,
                           spec.skew, false, std::move (text), std::move (parser));
                break;
            case Kind::ranged:
                addToTree (layout, spec.id, spec.name, mirror,
                           juce::NormalisableRange<float> (0.0f, 1.0f, lfoDepthFrom0To1,
                                                           lfoDepthTo0To1, lfoDepthSnap),
                           std::move (text), std::move (parser));
                break;
            case Kind::choice:
                addToTree (layout, spec.id, spec.name, mirror, *spec.choices,
                           std::move (text), std::move (parser));
                break;
            case Kind::toggle:
                addToTree (layout, spec.id, spec.name, mirror, std::move (text), std::move (parser));
                break;
        }
    }

    return layout;
}

//==============================================================================
void PluginProcessor::addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                 const juce::String& id, juce::String name, ParameterMirror& mirror,
                                 float min, float max, float interval, float skew, bool symmetricSkew,
                                 ValueToText valueToText, TextToValue textToValue)
{
    if (! valueToText)
        valueToText = plainTextFromValue;

    addToTree (layout, id, std::move (name), mirror,
               juce::NormalisableRange<float> (min, max, interval, skew, symmetricSkew),
               std::move (valueToText), std::move (textToValue));
}

void PluginProcessor::addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                 const juce::String& id, juce::String name, ParameterMirror& mirror,
                                 juce::NormalisableRange<float> range,
                                 ValueToText valueToText, TextToValue textToValue)
{
    parameterIds.add (id);
    const float defaultValue = mirror.get();

    GuardedValueFromText guarded { std::move (textToValue), defaultValue };
    auto stringFromValue = [fn = std::move (valueToText)] (float v, int maximumLength)
    {
        return fn ? fn (v, maximumLength) : plainTextFromValue (v, maximumLength);
    };

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (std::move (stringFromValue))
            .withValueFromStringFunction ([guarded] (const juce::String& t) { return guarded (t); })));
}

void PluginProcessor::addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                 const juce::String& id, juce::String name, ParameterMirror& mirror,
                                 const juce::StringArray& choices,
                                 ValueToText valueToText, TextToValue textToValue)
{
    parameterIds.add (id);
    const int defaultIndex = (int) mirror.get();

    auto stringFromIndex = [fn = valueToText] (int index, int maximumLength)
    {
        return fn ((float) index, maximumLength);
    };

    std::function<int (const juce::String&)> indexFromString;
    if (textToValue)
    {
        indexFromString = [fn = std::move (textToValue)] (const juce::String& t) { return (int) fn (t); };
    }
    else
    {
        ChoiceIndexFromText matcher;
        for (int i = 0; i < choices.size(); ++i)
        {
            matcher.valueTexts.add (normalisedText (valueToText ((float) i, 0)));
            matcher.choiceTexts.add (normalisedText (choices[i]));
        }
        indexFromString = [matcher] (const juce::String& t) { return matcher (t); };
    }

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { id, 1 }, name, choices, defaultIndex,
        juce::AudioParameterChoiceAttributes()
            .withStringFromValueFunction (std::move (stringFromIndex))
            .withValueFromStringFunction (std::move (indexFromString))));
}

void PluginProcessor::addToTree (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                 const juce::String& id, juce::String name, ParameterMirror& mirror,
                                 ValueToText valueToText, TextToValue textToValue)
{
    parameterIds.add (id);
    const bool defaultOn = mirror.get() != 0.0f;

    SwitchStateFromText matcher { std::move (textToValue),
                                  normalisedText (valueToText (1.0f, 0)),
                                  normalisedText (valueToText (0.0f, 0)) };

    auto stringFromState = [fn = std::move (valueToText)] (bool on, int maximumLength)
    {
        return fn (on ? 1.0f : 0.0f, maximumLength);
    };

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id, 1 }, name, defaultOn,
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction (std::move (stringFromState))
            .withValueFromStringFunction ([matcher] (const juce::String& t) { return matcher (t); })));
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (! std::isfinite (newValue))
    {
        nonFiniteFlag.store (true);
        return;
    }

    const int index = parameterIndexOf (parameterID);
    if (index < 0)
        return;

    auto& mirror = mirrorAt (index);

    if (&mirror == &delayBypass)
    {
        const bool wasOn = delayBypass.get() > 0.5f;
        const bool isOn = newValue > 0.5f;
        if (! isOn)
            delayBypassClearRequest.exchange (0.0f);
        else if (! wasOn)
            delayBypassClearRequest.exchange (bypassKeepRunning.get() > 0.5f ? 0.0f : 1.0f);
    }

    mirror.exchange (newValue);

    if (&mirror == &triggerFire && newValue > 0.5f)
    {
        const double gap = juce::jmax (3.0 * (double) preparedBlockSize,
                                       0.06 * juce::jmax (preparedSampleRate, 1.0));
        const auto minimumGap = (juce::int64) gap;
        const auto now = sampleCounter.load();
        const auto elapsed = now - lastTriggerSample.load();

        if (minimumGap <= elapsed)
        {
            triggerOneShot.exchange (1.0f);
            lastTriggerSample.store (now);
        }
    }
}

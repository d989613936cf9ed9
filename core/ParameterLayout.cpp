// The 59 parameters: one table holds every fact of each parameter (ID, name,
// kind, range, default, neutral override, mirror, text functions); the
// layout, the mirror defaults, the neutral values and the ID lookup are all
// read from it.

#include "core/ParameterTable.h"

#include "core/Vocabulary.h"

#include <vector>

// clang-format off: the tables below are aligned by hand.

namespace
{
using namespace q57;

// The kind decides which builder a row goes to and which of its columns are read. Both floating
// and ranged become float parameters and differ only in rangeOf. A choice reads its list, and a
// toggle uses neither range nor list.
enum class Kind
{
    floating,
    ranged,
    choice,
    toggle
};

using TextFactory = ValueToText (*) (const ParameterTextContext&);
using ParserFactory = TextToValue (*) (const ParameterTextContext&);

// A control the panel can hold at a neutral value while it is dragged:
// the bit of the neutral-override mask and the value the engine then gets.
struct NeutralOverride
{
    // Position of the bit, not the mask itself. It is shifted into a 32-bit word, so it must stay
    // below 32 and be used by one row only. The table now takes 0 to 20, each once.
    int bit = -1; // -1: none
    float value = 0.0f;
};

// One row of the table. The row holds no strings or lists of its own, only a reference and
// pointers to objects defined elsewhere, which must therefore live as long as the program uses the
// table.
struct ParameterSpec
{
    const juce::String& id;
    const char* name;
    Kind kind;
    // Read for Kind::floating only: rangeOf ignores these columns for a ranged row, and choices
    // and toggles leave them at zero.
    float min, max, interval, skew;
    // Must be set for every choice row, since addChoice and defaultNormalisedValue dereference it
    // without a check; null for the other kinds.
    const juce::StringArray* choices;
    // In natural units, not normalised: the value itself for a float, the index from zero for a
    // choice, 0 or 1 for a toggle.
    float defaultValue;
    // Says which member of ParameterMirrors belongs to this parameter, not which object. The same
    // row therefore serves any instance's mirrors, and maskedValue uses it as the key to find a
    // neutral entry.
    ParameterMirror ParameterMirrors::*mirror;
    // Only float rows may leave this null. addChoice and addToggle call the function while they
    // build their matchers, and an empty std::function throws when called.
    TextFactory text;     // null: the kind's default
    ParserFactory parser; // null: the kind's default
    NeutralOverride neutral {};
};

// Text-function factories, one per family of value text.
ValueToText delayText (const ParameterTextContext& c)
{
    // The context is captured by reference, and the function lives on inside the parameter. The
    // context handed to createParameterLayout must therefore outlive the parameters made from it.
    // The same holds for the three factories below.
    return [&c] (float v, int) { return delayTextFromValue (c, v); };
}
TextToValue delayParser (const ParameterTextContext& c)
{
    return [&c] (const juce::String& t) { return delayValueFromText (c, t); };
}
ValueToText lfoRateText (const ParameterTextContext& c)
{
    return [&c] (float v, int) { return lfoRateTextFromValue (c, v); };
}
TextToValue lfoRateParser (const ParameterTextContext& c)
{
    return [&c] (const juce::String& t) { return lfoRateValueFromText (c, t); };
}

// Wraps a function that needs no context in the signature of TextFactory. The function is a
// template argument, so each use in the table is a plain function pointer and the row stores no
// state.
template <juce::String (*Fn) (float, int)>
ValueToText textOf (const ParameterTextContext&)
{
    return Fn;
}
template <float (*Fn) (const juce::String&)>
TextToValue parserOf (const ParameterTextContext&)
{
    return Fn;
}

// The number of decimals is part of the type, so the lambda captures nothing: percentText<1> and
// percentText<2> are two separate factories.
template <int Decimals>
ValueToText percentText (const ParameterTextContext&)
{
    return [] (float v, int) { return percentTextFromValue (v, Decimals); };
}

// The electrical figures behind the text of one group of mix faders. makeUp and offsetDb are the
// same gain written twice, as a factor and in decibels: 20 * log10 (5.4945) = 14.7986. mixText
// uses the factor and mixParser the decibels, so both must change together, or a text typed back
// in gives a different fader position.
struct MixFader
{
    double loadResistor, makeUp, offsetDb;
};
constexpr MixFader inputMixFader { 4300.0, 1.0, 0.0 };
constexpr MixFader outputInFader { 11000.0, 5.4945054945054945, 14.798572240298505 };
constexpr MixFader outputTapFader { 56000.0, 1.0792778649921506, 0.6626654033389958 };
constexpr MixFader outputMaster { 20000.0, 1.0, 0.0 };

// The fader is passed by reference as a template argument, which needs an object of static storage
// such as the constants above. Within this template F means that fader, not the table's letter for
// Kind::floating.
template <const MixFader& F>
ValueToText mixText (const ParameterTextContext&)
{
    return [] (float v, int) { return mixTextFromValue (v, F.loadResistor, F.makeUp); };
}
template <const MixFader& F>
TextToValue mixParser (const ParameterTextContext&)
{
    return [] (const juce::String& t) { return mixValueFromText (t, F.loadResistor, F.offsetDb); };
}

// Takes the off word first, then the on word. The pointers are followed only when the factory is
// called, so naming a string in a row does not read it.
template <const juce::String* Off, const juce::String* On>
ValueToText twoState (const ParameterTextContext&)
{
    return makeTwoStateText (*Off, *On);
}

// The two-state words of the switch parameters.
const juce::String sStep { "STEP" }, sSync { "SYNC" }, sNorm { "NORM" }, sInv { "INV" },
    sFree { "FREE" }, sContinuous { "CONTINUOUS" }, sSemitone { "SEMITONE" },
    sForward { "FORWARD" }, sReverse { "REVERSE" }, sEmpty {}, sTrig { "TRIG" },
    sOff { "OFF" }, sFx { "FX" }, sLive { "LIVE" }, sFrozen { "FROZEN" }, sOn { "ON" },
    sPlayOut { "PLAY OUT" }, sCut { "CUT" }, sBypassed { "BYPASSED" },
    sZeroDb { "0 dB" }, sPlus20Db { "+20 dB" }, sSpace { " " };

// Hands the list to makeChoiceText. A row names its list twice, once in the choices column and
// once here, and the two must agree, or the displayed words no longer belong to the parameter's
// entries.
template <const juce::StringArray* List>
ValueToText choiceText (const ParameterTextContext&)
{
    return makeChoiceText (*List);
}

TextToValue gridParser (const ParameterTextContext&) { return gridSubdivisionValueFromText; }
TextToValue triggerParser (const ParameterTextContext&) { return triggerValueFromText; }

using M = ParameterMirrors;
// The letters of the table's kind column. Rows marked F and R both go through addFloat.
constexpr auto F = Kind::floating;
constexpr auto R = Kind::ranged;
constexpr auto C = Kind::choice;
constexpr auto B = Kind::toggle;

// The order of the rows is a contract: the layout adds parameters in this order,
// parameterIdsInHostOrder lists them in it, and parameterIndexOf and mirrorAt count by it. A row
// inserted in the middle moves the index of every later parameter.
const std::vector<ParameterSpec>& parameterTable()
{
    // Built on the first call and constant from then on, so references and pointers into it stay
    // valid. A row without a last column gets bit -1 and no neutral value. That value is in
    // natural units and need not be the default: Input Mix Master starts at 0.75 but is held at
    // 0.487. Grid Subdivision's default of 13 picks the fourteenth entry of its list.
    static const std::vector<ParameterSpec> table {
        { ids::delayA, "Delay A", F, 1.0f, 67.0f, 1.0f, 1.0f, nullptr, 60.0f, &M::delayA, delayText, delayParser },
        { ids::delayB, "Delay B", F, 1.0f, 67.0f, 1.0f, 1.0f, nullptr, 67.0f, &M::delayB, delayText, delayParser },
        { ids::delaySync, "Delay Sync", B, 0, 0, 0, 0, nullptr, 0.0f, &M::delaySync, twoState<&sStep, &sSync>, nullptr },
        { ids::adjust, "Adjust", F, -50.0f, 50.0f, 0.1f, 1.0f, nullptr, 0.0f, &M::adjust, textOf<adjustTextFromValue>, parserOf<adjustValueFromText>, { 12, 0.0f } },
        { ids::multiply, "Delay Multiply", C, 0, 0, 0, 0, &kMultiplyChoices, 0.0f, &M::multiply, choiceText<&kMultiplyChoices>, nullptr },
        { ids::ram, "RAM", C, 0, 0, 0, 0, &kRamChoices, 0.0f, &M::ram, choiceText<&kRamChoices>, nullptr },
        { ids::algo, "Algorithm", C, 0, 0, 0, 0, &kAlgorithmChoices, 0.0f, &M::algo, choiceText<&kAlgorithmChoices>, nullptr },
        { ids::inMixIn, "Input Mix In", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.75f, &M::inMixIn, mixText<inputMixFader>, mixParser<inputMixFader>, { 0, 0.0f } },
        { ids::inMixAux, "Input Mix Aux", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.0f, &M::inMixAux, mixText<inputMixFader>, mixParser<inputMixFader>, { 1, 0.0f } },
        { ids::recircA, "Recirculate A", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.0f, &M::recircA, percentText<1>, parserOf<percentValueFromText>, { 19, 0.0f } },
        { ids::recircB, "Recirculate B", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.0f, &M::recircB, percentText<1>, parserOf<percentValueFromText>, { 20, 0.0f } },
        { ids::inMixMaster, "Input Mix Master", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.75f, &M::inMixMaster, textOf<inputMasterTextFromValue>, parserOf<inputMasterValueFromText>, { 2, 0.487f } },
        { ids::outMixIn, "Output Mix In", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.593f, &M::outMixIn, mixText<outputInFader>, mixParser<outputInFader>, { 3, 0.0f } },
        { ids::outMixAux, "Output Mix Aux", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.593f, &M::outMixAux, mixText<outputInFader>, mixParser<outputInFader>, { 4, 0.0f } },
        { ids::outMixA, "Output Mix A", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.8f, &M::outMixA, mixText<outputTapFader>, mixParser<outputTapFader>, { 5, 0.0f } },
        { ids::outMixB, "Output Mix B", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 0.6f, &M::outMixB, mixText<outputTapFader>, mixParser<outputTapFader>, { 6, 0.0f } },
        { ids::outMixMaster, "Output Mix Master", F, 0.0f, 1.0f, 0.001f, 1.0f, nullptr, 1.0f, &M::outMixMaster, mixText<outputMaster>, mixParser<outputMaster>, { 7, 1.0f } },
        { ids::panA, "Pan A", F, -1.0f, 1.0f, 0.001f, 1.0f, nullptr, -1.0f, &M::panA, textOf<panTextFromValue>, parserOf<panValueFromText>, { 8, 0.0f } },
        { ids::panB, "Pan B", F, -1.0f, 1.0f, 0.001f, 1.0f, nullptr, 1.0f, &M::panB, textOf<panTextFromValue>, parserOf<panValueFromText>, { 9, 0.0f } },
        { ids::rolloffA, "Rolloff A", F, 800.0f, 15000.0f, 1.0f, 0.4f, nullptr, 15000.0f, &M::rolloffA, textOf<rolloffTextFromValue>, parserOf<rolloffValueFromText>, { 15, 15000.0f } },
        { ids::rolloffB, "Rolloff B", F, 800.0f, 15000.0f, 1.0f, 0.4f, nullptr, 15000.0f, &M::rolloffB, textOf<rolloffTextFromValue>, parserOf<rolloffValueFromText>, { 16, 15000.0f } },
        { ids::phaseIn, "Phase Invert In", B, 0, 0, 0, 0, nullptr, 0.0f, &M::phaseIn, twoState<&sNorm, &sInv>, nullptr },
        { ids::phaseA, "Phase Invert A", B, 0, 0, 0, 0, nullptr, 0.0f, &M::phaseA, twoState<&sNorm, &sInv>, nullptr },
        { ids::phaseB, "Phase Invert B", B, 0, 0, 0, 0, nullptr, 0.0f, &M::phaseB, twoState<&sNorm, &sInv>, nullptr },
        { ids::lfoDepth, "LFO Depth", R, 0.0f, 1.0f, 0.0f, 1.0f, nullptr, 0.0f, &M::lfoDepth, percentText<2>, parserOf<percentValueFromText>, { 14, 0.0f } },
        { ids::lfoRate, "LFO Rate", F, 0.1f, 256.0f, 0.01f, 0.25f, nullptr, 1.0f, &M::lfoRate, lfoRateText, lfoRateParser, { 13, 0.1f } },
        { ids::lfoShape, "LFO Shape", C, 0, 0, 0, 0, &kLfoShapeChoices, 1.0f, &M::lfoShape, choiceText<&kLfoShapeChoices>, nullptr },
        { ids::lfoSync, "LFO Sync", B, 0, 0, 0, 0, nullptr, 0.0f, &M::lfoSync, twoState<&sFree, &sSync>, nullptr },
        { ids::pitch, "Pitch Slider", F, -12.0f, 12.0f, 0.01f, 1.0f, nullptr, 0.0f, &M::pitch, textOf<pitchTextFromValue>, nullptr, { 11, 0.0f } },
        { ids::tune, "Tune", F, -100.0f, 100.0f, 0.1f, 1.0f, nullptr, 0.0f, &M::tune, textOf<tuneTextFromValue>, nullptr, { 10, 0.0f } },
        { ids::snapMode, "Snap Mode", B, 0, 0, 0, 0, nullptr, 0.0f, &M::snapMode, twoState<&sContinuous, &sSemitone>, nullptr },
        { ids::reverse, "Reverse", B, 0, 0, 0, 0, nullptr, 0.0f, &M::reverse, twoState<&sForward, &sReverse>, nullptr },
        { ids::triggerFire, "Trigger", B, 0, 0, 0, 0, nullptr, 0.0f, &M::triggerFire, twoState<&sEmpty, &sTrig>, triggerParser },
        { ids::triggerMode, "Trigger Mode", C, 0, 0, 0, 0, &kTriggerModeChoices, 0.0f, &M::triggerMode, choiceText<&kTriggerModeChoices>, nullptr },
        { ids::trigGain, "Trigger Gain", F, -12.0f, 12.0f, 0.1f, 1.0f, nullptr, 0.0f, &M::trigGain, textOf<triggerGainTextFromValue>, nullptr },
        { ids::trigSend, "Trigger FX", B, 0, 0, 0, 0, nullptr, 0.0f, &M::trigSend, twoState<&sOff, &sFx>, nullptr },
        { ids::hold, "Repeat Hold", B, 0, 0, 0, 0, nullptr, 0.0f, &M::hold, twoState<&sLive, &sFrozen>, nullptr },
        { ids::mute, "Mute", B, 0, 0, 0, 0, nullptr, 0.0f, &M::mute, twoState<&sOff, &sOn>, nullptr },
        { ids::holdCut, "Hold Cut on Release", B, 0, 0, 0, 0, nullptr, 0.0f, &M::holdCut, twoState<&sPlayOut, &sCut>, nullptr },
        { ids::muteOutA, "Mute Output A", B, 0, 0, 0, 0, nullptr, 0.0f, &M::muteOutA, twoState<&sOff, &sOn>, nullptr },
        { ids::muteOutB, "Mute Output B", B, 0, 0, 0, 0, nullptr, 0.0f, &M::muteOutB, twoState<&sOff, &sOn>, nullptr },
        { ids::delayBypass, "Delay Bypass", B, 0, 0, 0, 0, nullptr, 0.0f, &M::delayBypass, twoState<&sOn, &sBypassed>, nullptr },
        { ids::sidechain, "Sidechain Enable", B, 0, 0, 0, 0, nullptr, 0.0f, &M::sidechain, twoState<&sOff, &sOn>, nullptr },
        { ids::bypass, "Bypass", B, 0, 0, 0, 0, nullptr, 0.0f, &M::bypass, twoState<&sOn, &sBypassed>, nullptr },
        { ids::infoDump, "Dump Info", B, 0, 0, 0, 0, nullptr, 0.0f, &M::infoDump, twoState<&sSpace, &sSpace>, nullptr },
        { ids::trimStart, "Trim Start", F, 0.0f, 1.0f, 0.0f, 1.0f, nullptr, 0.0f, &M::trimStart, nullptr, nullptr },
        { ids::trimEnd, "Trim End", F, 0.0f, 1.0f, 0.0f, 1.0f, nullptr, 1.0f, &M::trimEnd, nullptr, nullptr },
        { ids::glHold, "Grid Lock Hold", B, 0, 0, 0, 0, nullptr, 0.0f, &M::glHold, twoState<&sOff, &sOn>, nullptr },
        { ids::glMute, "Grid Lock Mute", B, 0, 0, 0, 0, nullptr, 0.0f, &M::glMute, twoState<&sOff, &sOn>, nullptr },
        { ids::glTrimStart, "Grid Lock Trim Start", B, 0, 0, 0, 0, nullptr, 0.0f, &M::glTrimStart, twoState<&sOff, &sOn>, nullptr },
        { ids::glTrimEnd, "Grid Lock Trim End", B, 0, 0, 0, 0, nullptr, 0.0f, &M::glTrimEnd, twoState<&sOff, &sOn>, nullptr },
        { ids::glTrigger, "Grid Lock Trigger", B, 0, 0, 0, 0, nullptr, 0.0f, &M::glTrigger, twoState<&sOff, &sOn>, nullptr },
        { ids::gridSubdiv, "Grid Subdivision", C, 0, 0, 0, 0, &kGridSubdivisionChoices, 13.0f, &M::gridSubdiv, choiceText<&kGridSubdivisionChoices>, gridParser },
        { ids::emulation, "Emulation", C, 0, 0, 0, 0, &kEmulationChoices, 0.0f, &M::emulation, choiceText<&kEmulationChoices>, nullptr },
        { ids::lowCutA, "Low Cut A", F, 20.0f, 2000.0f, 1.0f, 0.3f, nullptr, 20.0f, &M::lowCutA, textOf<lowCutTextFromValue>, parserOf<lowCutValueFromText>, { 17, 20.0f } },
        { ids::lowCutB, "Low Cut B", F, 20.0f, 2000.0f, 1.0f, 0.3f, nullptr, 20.0f, &M::lowCutB, textOf<lowCutTextFromValue>, parserOf<lowCutValueFromText>, { 18, 20.0f } },
        { ids::inGain, "Gain 20dB In", B, 0, 0, 0, 0, nullptr, 0.0f, &M::inGain, twoState<&sZeroDb, &sPlus20Db>, nullptr },
        { ids::auxGain, "Gain 20dB Aux", B, 0, 0, 0, 0, nullptr, 0.0f, &M::auxGain, twoState<&sZeroDb, &sPlus20Db>, nullptr },
        { ids::outputs, "Outputs", C, 0, 0, 0, 0, &kOutputsChoices, 0.0f, &M::outputs, choiceText<&kOutputsChoices>, nullptr },
    };
    return table;
}

// The controls with a neutral override, gathered once from the table.
struct NeutralEntry
{
    ParameterMirror ParameterMirrors::*mirror;
    uint32_t bit;
    float value;
};

const std::vector<NeutralEntry>& neutralEntries()
{
    // The first call allocates and also builds the parameter table if nothing has yet; later calls
    // only return the finished list.
    static const std::vector<NeutralEntry> entries = [] {
        std::vector<NeutralEntry> list;
        // Rows with bit -1 must be left out, because shifting by a negative count is undefined.
        // Adjust has bit 12, so its entry carries the mask 1 << 12 = 4096.
        for (const auto& spec : parameterTable())
            if (spec.neutral.bit >= 0)
                list.push_back ({ spec.mirror, 1u << spec.neutral.bit, spec.neutral.value });
        return list;
    }();
    return entries;
}

// Walks the table from the top and compares whole IDs, case included. The pointer leads into the
// static table, so the caller does not own it; an unknown ID gives null.
const ParameterSpec* specFor (const juce::String& parameterID) noexcept
{
    for (const auto& spec : parameterTable())
        if (spec.id == parameterID)
            return &spec;
    return nullptr;
}

// The range of a float parameter; Kind::ranged is LFO Depth's own curve.
juce::NormalisableRange<float> rangeOf (const ParameterSpec& spec)
{
    // The curve comes from three functions: from normalised to natural, back again, and snapping
    // to a legal value. Their order matters, as the first two have the same signature.
    if (spec.kind == Kind::ranged)
        return { 0.0f, 1.0f, lfoDepthFrom0To1, lfoDepthTo0To1, lfoDepthSnap };
    // A skew below 1 gives the low end more of the travel. Rolloff with skew 0.4 stands at 800 +
    // 14200 * 0.5^(1 / 0.4), about 3310, at half travel, not at the midpoint 7900. The final false
    // keeps the skew measured from the minimum instead of symmetrically about the centre.
    return { spec.min, spec.max, spec.interval, spec.skew, false };
}

//==============================================================================
void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const ParameterSpec& spec,
               ValueToText valueToText, TextToValue textToValue)
{
    // The parser may be empty here, as it is for Pitch Slider, Tune and the trims; it is passed on
    // as it is, together with the default value.
    GuardedValueFromText guarded { std::move (textToValue), spec.defaultValue };
    auto stringFromValue = [fn = std::move (valueToText)] (float v, int maximumLength) {
        // Trim Start and Trim End bring no text function, so the empty case must be caught before
        // the call.
        return fn ? fn (v, maximumLength) : plainTextFromValue (v, maximumLength);
    };

    // The 1 beside the ID is JUCE's version hint for the parameter. The layout takes ownership of
    // the parameter, and the lambdas hold their own copies of the functions, so nothing refers to
    // this function's locals afterwards.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { spec.id, 1 }, spec.name, rangeOf (spec), spec.defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (std::move (stringFromValue))
            .withValueFromStringFunction ([guarded] (const juce::String& t) { return guarded (t); })));
}

void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const ParameterSpec& spec,
                ValueToText valueToText, TextToValue textToValue)
{
    const auto& choices = *spec.choices;
    // Copied, not moved: valueToText is called again below to fill the matcher.
    auto stringFromIndex = [fn = valueToText] (int index, int maximumLength) {
        return fn ((float) index, maximumLength);
    };

    std::function<int (const juce::String&)> indexFromString;
    // Grid Subdivision is the one choice with its own parser. Its float result is cut to an
    // integer, so the parser has to return an index, not a normalised value.
    if (textToValue)
    {
        indexFromString = [fn = std::move (textToValue)] (const juce::String& t) { return (int) fn (t); };
    }
    else
    {
        // Without a parser, text is matched against two lists: what the parameter displays and the
        // raw entries of its choice list. Both get one item per choice in the same order, so
        // position i in either means index i.
        ChoiceIndexFromText matcher;
        for (int i = 0; i < choices.size(); ++i)
        {
            matcher.valueTexts.add (normalisedText (valueToText ((float) i, 0)));
            matcher.choiceTexts.add (normalisedText (choices[i]));
        }
        // The matcher is captured by value, because it is a local and the parameter goes on using
        // it.
        indexFromString = [matcher] (const juce::String& t) { return matcher (t); };
    }

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { spec.id, 1 }, spec.name, choices, (int) spec.defaultValue,
        juce::AudioParameterChoiceAttributes()
            .withStringFromValueFunction (std::move (stringFromIndex))
            .withValueFromStringFunction (std::move (indexFromString))));
}

void addToggle (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const ParameterSpec& spec,
                ValueToText valueToText, TextToValue textToValue)
{
    // Must come before valueToText is moved into the lambda below, since it asks that function for
    // both words: first the text for on, then the text for off. Only Trigger passes a parser; for
    // the other switches it is empty.
    SwitchStateFromText matcher { std::move (textToValue),
                                  normalisedText (valueToText (1.0f, 0)),
                                  normalisedText (valueToText (0.0f, 0)) };

    auto stringFromState = [fn = std::move (valueToText)] (bool on, int maximumLength) {
        return fn (on ? 1.0f : 0.0f, maximumLength);
    };

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { spec.id, 1 }, spec.name, spec.defaultValue != 0.0f,
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction (std::move (stringFromState))
            .withValueFromStringFunction ([matcher] (const juce::String& t) { return matcher (t); })));
}
} // namespace

//==============================================================================
namespace q57
{
// Turns each row into a host parameter. The text context is kept by reference in the delay and LFO
// rate functions, so it has to outlive the returned layout and the parameters that come out of it.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const ParameterTextContext& textContext)
{
    // Gathered here, on the constructing thread, so that the audio thread
    // never builds it.
    neutralEntries();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterTable())
    {
        // An absent factory becomes an empty function, not a default one; the builders below
        // decide what empty means for their kind.
        auto text = spec.text != nullptr ? spec.text (textContext) : ValueToText {};
        auto parser = spec.parser != nullptr ? spec.parser (textContext) : TextToValue {};

        // Every kind needs a case here. A kind without one would still count in parameterIndexOf
        // but add nothing to the layout, and the indexes of all later rows would stop matching the
        // host's parameters.
        switch (spec.kind)
        {
            case Kind::floating:
            case Kind::ranged:
                addFloat (layout, spec, std::move (text), std::move (parser));
                break;
            case Kind::choice:
                addChoice (layout, spec, std::move (text), std::move (parser));
                break;
            case Kind::toggle:
                addToggle (layout, spec, std::move (text), std::move (parser));
                break;
        }
    }

    return layout;
}

juce::Array<juce::String> parameterIdsInHostOrder()
{
    juce::Array<juce::String> result;
    for (const auto& spec : parameterTable())
        result.add (spec.id);
    return result;
}

// A linear search that returns the row number, which is the index mirrorAt expects, or -1 for an
// unknown ID. Check for -1 before passing the result on.
int parameterIndexOf (const juce::String& parameterID) noexcept
{
    const auto& table = parameterTable();
    for (int i = 0; i < (int) table.size(); ++i)
        if (table[(size_t) i].id == parameterID)
            return i;
    return -1;
}

// Looks up the row's member pointer and applies it to the given object, so the result refers into
// mirrors and lives as long as it does. The index must be from 0 to the table size minus one; it
// is not checked.
ParameterMirror& mirrorAt (ParameterMirrors& mirrors, int index) noexcept
{
    return mirrors.*(parameterTable()[(size_t) index].mirror);
}

const ParameterMirror& mirrorAt (const ParameterMirrors& mirrors, int index) noexcept
{
    return mirrors.*(parameterTable()[(size_t) index].mirror);
}

// Stores natural values, as the table has them: Delay A becomes 60, not its normalised 0.894.
void setToDefaults (ParameterMirrors& mirrors) noexcept
{
    for (const auto& spec : parameterTable())
        (mirrors.*spec.mirror).set (spec.defaultValue);
}

// The default on the host's scale from 0 to 1. An unknown ID also gives 0, which cannot be told
// from a parameter whose default lies at the bottom of its range.
float defaultNormalisedValue (const juce::String& parameterID)
{
    const auto* spec = specFor (parameterID);
    if (spec == nullptr)
        return 0.0f;

    switch (spec->kind)
    {
        case Kind::floating:
        case Kind::ranged:
            // Goes through the same range as the parameter itself, so skew is included. Delay A
            // has skew 1 and gives (60 - 1) / (67 - 1), about 0.894.
            return rangeOf (*spec).convertTo0to1 (spec->defaultValue);
        case Kind::choice:
            // Index divided by the last index, so the first entry is 0 and the last is 1. The
            // lower limit of 1 avoids dividing by zero for a list with a single entry.
            return spec->defaultValue / (float) juce::jmax (1, spec->choices->size() - 1);
        case Kind::toggle:
            return spec->defaultValue != 0.0f ? 1.0f : 0.0f;
    }
    return 0.0f;
}

// Reads one control, or its neutral value while its bit is set in the mask. The mirror itself is
// never changed, so the real value is back as soon as the bit clears. With mask 4096 Adjust reads
// 0 whatever its mirror holds, while Pan A, whose bit is 8, still reads its mirror.
float maskedValue (const ParameterMirrors& mirrors, ParameterMirror ParameterMirrors::*mirror,
                   uint32_t neutralMask) noexcept
{
    // An empty mask skips the search. Otherwise the first entry with this member settles the
    // result, whether its bit is set or not.
    if (neutralMask != 0)
        for (const auto& entry : neutralEntries())
            if (entry.mirror == mirror)
                return (neutralMask & entry.bit) != 0 ? entry.value : (mirrors.*mirror).get();
    // Reached with an empty mask, and also for controls that have no neutral entry, such as Delay
    // A, whatever the mask holds.
    return (mirrors.*mirror).get();
}
} // namespace q57
// clang-format on

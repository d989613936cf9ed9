#pragma once

// Value texts and text parsers of the 59 parameters, the typed-text
// matchers, the LFO Depth range functions and the engine tapers.
// Every function is locale-independent: a host may leave a comma locale set.

#include <juce_core/juce_core.h>

#include <functional>

namespace q57
{
using ValueToText = std::function<juce::String (float, int)>;
using TextToValue = std::function<float (const juce::String&)>;

// The three mirrors that the Delay A/B and LFO Rate texts read each time
// they run (on = above 0.5).
struct ParameterTextContext
{
    const juce::Atomic<float>& delaySync;
    const juce::Atomic<float>& ram;
    const juce::Atomic<float>& lfoSync;
};

//==============================================================================
// Shared helpers
juce::String normalisedText (const juce::String& text); // spaces removed, lower case
juce::String plainTextFromValue (float value, int maximumLength);
float plainValueFromText (const juce::String& text);
juce::String trimmedDecimalText (double value, int decimals);
juce::String fixedText (double value, int decimals); // juce::String (v, n), C locale
double faderTaper (double position);
double loadedPotGain (double trackFraction, double loadResistor);

// -1 no match, -2 a number that matches no entry of a numbered list.
int findChoiceByText (const juce::String& text, const juce::StringArray& entries);

//==============================================================================
// Switch and choice texts
ValueToText makeTwoStateText (const juce::String& offText, const juce::String& onText);
ValueToText makeChoiceText (const juce::StringArray& choices);
float triggerValueFromText (const juce::String& text);
float gridSubdivisionValueFromText (const juce::String& text);

// Adapters wrapped around every parser.
struct GuardedValueFromText
{
    TextToValue parser; // empty: plainValueFromText
    float defaultValue = 0.0f;
    float operator() (const juce::String& text) const;
};

struct ChoiceIndexFromText
{
    juce::StringArray valueTexts;  // normalised value texts, index 0..n-1
    juce::StringArray choiceTexts; // normalised choice entries
    int operator() (const juce::String& text) const;
};

struct SwitchStateFromText
{
    TextToValue parser;           // empty: plainValueFromText
    juce::String onText, offText; // normalised
    bool operator() (const juce::String& text) const;
};

//==============================================================================
// LFO Depth range (JUCE range mapping shape; start and end are ignored)
float lfoDepthFrom0To1 (float rangeStart, float rangeEnd, float proportion);
float lfoDepthTo0To1 (float rangeStart, float rangeEnd, float value);
float lfoDepthSnap (float rangeStart, float rangeEnd, float value);

//==============================================================================
// Engine tapers
double decibelsToScaledGain (double decibels);
double lowCutFrom0To1 (double proportion);
double rolloffFrom0To1 (double proportion);
double hertzFromLog2 (double log2Hertz);
double lowCutLog2To0To1 (double log2Hertz);
double rolloffLog2To0To1 (double log2Hertz);
double lowCutFrom0To1Log2 (double proportion);
double rolloffFrom0To1Log2 (double proportion);

//==============================================================================
// Float parameter texts and parsers
juce::String delayTextFromValue (const ParameterTextContext&, float value);
float delayValueFromText (const ParameterTextContext&, const juce::String& text);
juce::String adjustTextFromValue (float value, int maximumLength);
float adjustValueFromText (const juce::String& text);
juce::String percentTextFromValue (float value, int decimals);
float percentValueFromText (const juce::String& text);
juce::String mixTextFromValue (float value, double loadResistor, double makeUp);
float mixValueFromText (const juce::String& text, double loadResistor, double offsetDb);
juce::String inputMasterTextFromValue (float value, int maximumLength);
float inputMasterValueFromText (const juce::String& text);
juce::String panTextFromValue (float value, int maximumLength);
float panValueFromText (const juce::String& text);
juce::String rolloffTextFromValue (float value, int maximumLength);
float rolloffValueFromText (const juce::String& text);
juce::String lowCutTextFromValue (float value, int maximumLength);
float lowCutValueFromText (const juce::String& text);
juce::String lfoRateTextFromValue (const ParameterTextContext&, float value);
float lfoRateValueFromText (const ParameterTextContext&, const juce::String& text);
juce::String pitchTextFromValue (float value, int maximumLength);
juce::String tuneTextFromValue (float value, int maximumLength);
juce::String triggerGainTextFromValue (float value, int maximumLength);
} // namespace q57

// The MIDI footswitch: its per-user settings file, the two-second detection
// of latching or momentary pedals, and the audio-thread handler that turns
// the pedal's controller into performance events.

#include "core/PluginProcessor.h"

#include "core/MidiMapFiles.h"
#include "core/UserFolders.h"
#include "core/bank/SafeFileOps.h"

#include <cmath>

namespace
{
// A stored float as an integer, truncated toward zero; fallback when the
// value is not finite or does not fit.
int truncatedOr (float value, int fallback) noexcept
{
    if (! std::isfinite (value) || value <= -2147483648.0f || value >= 2147483647.0f)
        return fallback;
    return (int) value;
}

bool isHigh (int controllerValue) noexcept { return controllerValue > 63; }

constexpr int kNoTarget = -1;
constexpr int kTriggerTarget = 3;
} // namespace

juce::File PluginProcessor::footswitchFile()
{
    return q57::childInside (q57::productConfigFolder(), "Footswitch.txt");
}

//==============================================================================
void PluginProcessor::loadFootswitchSettings()
{
    const auto file = footswitchFile();
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > q57::midimap::kMaxFileBytes)
        return;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    // Lines are taken in order, a later key winning; a value that is not a
    // whole number is dropped like a foreign line, and so are a controller
    // and a latching flag outside their ranges. A target is kept as written:
    // one that names no function drives nothing, and is saved back as it was.
    for (const auto& line : lines)
    {
        const auto valueText = line.fromFirstOccurrenceOf ("=", false, false);
        int value = 0;

        if (line.startsWith ("cc="))
        {
            if (q57::midimap::parseWholeNumber (valueText, value)
                && (value == -1 || MidiLearnManager::isLearnableCC (value, -1)))
                footswitchCc.set ((float) value);
        }
        else if (line.startsWith ("latching="))
        {
            if (q57::midimap::parseWholeNumber (valueText, value) && (value == 0 || value == 1))
                footswitchLatching.set ((float) value);
        }
        else if (line.startsWith ("target="))
        {
            if (q57::midimap::parseWholeNumber (valueText, value))
                footswitchTarget.set ((float) value);
        }
    }
}

void PluginProcessor::saveFootswitchSettings()
{
    const auto file = footswitchFile();
    if (file == juce::File())
        return;

    juce::String text;
    text << "cc=" << truncatedOr (footswitchCc.get(), -1) << "\r\n"
         << "latching=" << truncatedOr (footswitchLatching.get(), 0) << "\r\n"
         << "target=" << truncatedOr (footswitchTarget.get(), 0) << "\r\n";

    file.getParentDirectory().createDirectory();
    q57::safefile::writeAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
void PluginProcessor::beginFootswitchLearn()
{
    footswitchPresses.exchange (0.0f);
    footswitchDetectedCc.exchange (-1.0f);
    footswitchLastValue.exchange (0);
    footswitchLearnTime.exchange (2.0f);
}

juce::String PluginProcessor::finishFootswitchLearn()
{
    footswitchLearnTime.exchange (0.0f);
    footswitchLastValue.exchange (0);

    const juce::String failed ("No footswitch detected. Try again.");

    const int presses = truncatedOr (footswitchPresses.get(), 0);
    if (presses <= 0)
        return failed;

    const int cc = truncatedOr (footswitchDetectedCc.get(), -1);
    if (cc < 0)
        return failed;

    footswitchCc.exchange ((float) cc);
    juce::String suffix;
    if (presses == 1)
    {
        footswitchLatching.exchange (1.0f);
        suffix = " (latching)";
    }
    else
    {
        footswitchLatching.exchange (0.0f);
        suffix = " (momentary)";
    }

    saveFootswitchSettings();
    return "Footswitch detected: CC " + juce::String (cc) + suffix;
}

int PluginProcessor::footswitchCcForLearn() const
{
    return truncatedOr (footswitchCc.get(), -1);
}

//==============================================================================
void PluginProcessor::handleFootswitchMidi (const juce::MidiBuffer& midi, int n)
{
    const bool learning = footswitchLearnTime.get() > 0.0f;
    const int cc = truncatedOr (footswitchCc.get(), -1);
    const int channel = truncatedOr (midiChannel.get(), -1);
    const bool latching = footswitchLatching.get() > 0.5f;
    const int target = truncatedOr (footswitchTarget.get(), kNoTarget);
    const bool lastSubBlock = subBlockOffset + n >= hostBlockLength;

    for (const auto metadata : midi)
    {
        if (metadata.numBytes != 3 || (metadata.data[0] & 0xf0) != 0xb0)
            continue;

        if (channel != 0 && (metadata.data[0] & 0x0f) + 1 != channel)
            continue;

        const int rel = metadata.samplePosition - subBlockOffset;
        if (rel < 0 || (rel >= n && ! lastSubBlock))
            continue;

        const int number = metadata.data[1] & 0x7f;
        const int value = metadata.data[2] & 0x7f;
        const int last = footswitchLastValue.load();

        if (learning)
        {
            if (! MidiLearnManager::isLearnableCC (number, -1))
                continue;

            const int followed = truncatedOr (footswitchDetectedCc.get(), -1);
            if (followed < 0)
                footswitchDetectedCc.exchange ((float) number);
            else if (followed != number)
                continue;

            if (isHigh (value) && ! isHigh (last))
                footswitchPresses.exchange (footswitchPresses.get() + 1.0f);

            footswitchLastValue.exchange (value);
            continue;
        }

        if (number != cc)
            continue;

        const bool rising = isHigh (value) && ! isHigh (last);
        const bool falling = ! isHigh (value) && isHigh (last);
        footswitchLastValue.exchange (value);

        const int offset = juce::jmin (rel, juce::jmax (n - 1, 0));

        if (target == kTriggerTarget)
        {
            if ((rising || (latching && falling)) && performanceEventCount < 256)
                performanceEvents[performanceEventCount++] = { offset, 0, 0.0 };
            continue;
        }

        if (target < 0 || target > 2)
            continue;

        juce::AudioProcessorParameter* const targets[] = { holdParameter, muteParameter, delayBypassParameter };
        if (targets[target] == nullptr)
            continue;

        const int kind = target + 2;
        if (latching)
        {
            if (rising || falling)
                pushPerformanceEvent (kind, rising, offset);
        }
        else if (rising)
        {
            pushPerformanceEvent (kind, ! momentaryStates[target], offset);
        }
    }

    if (learning)
    {
        const double rate = getSampleRate();
        if (rate > 0.0)
            footswitchLearnTime.exchange (juce::jmax (0.0f, footswitchLearnTime.get() - (float) n / (float) rate));
    }
}

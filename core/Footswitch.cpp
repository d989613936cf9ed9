#include "core/Footswitch.h"

#include "core/MidiLearn.h"
#include "core/MidiMapFiles.h"
#include "core/UserFolders.h"
#include "core/bank/SafeFileOps.h"
#include "engine/loopfiles/RegularFile.h"

namespace
{
bool isHigh (int controllerValue) noexcept { return controllerValue > 63; }

// The targets 0 to 2 switch these toggles; 3 fires the trigger pad.
constexpr EventKind kToggleTargets[] { EventKind::hold, EventKind::mute, EventKind::delayBypass };
constexpr int kTriggerTarget = 3;

constexpr float kLearnWindowSeconds = 2.0f;
} // namespace

Footswitch::Footswitch (std::atomic<int32_t>& targetToDrive) noexcept
    : target (targetToDrive)
{}

juce::File Footswitch::settingsFile()
{
    return q57::childInside (q57::productConfigFolder(), "Footswitch.txt");
}

//==============================================================================
void Footswitch::load()
{
    // Anything but a regular file in its place reads as no file: a FIFO
    // would hold the host while it loads the module.
    juce::String text;
    if (! regularfile::readText (settingsFile(), text, q57::midimap::kMaxFileBytes))
        return;

    juce::StringArray lines;
    lines.addLines (text);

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
                controllerNumber.store (value);
        }
        else if (line.startsWith ("latching="))
        {
            if (q57::midimap::parseWholeNumber (valueText, value) && (value == 0 || value == 1))
                latching.store (value == 1);
        }
        else if (line.startsWith ("target="))
        {
            if (q57::midimap::parseWholeNumber (valueText, value))
                target.store (value);
        }
    }
}

void Footswitch::save() const
{
    const auto file = settingsFile();
    if (file == juce::File())
        return;

    juce::String text;
    text << "cc=" << controllerNumber.load() << "\r\n"
         << "latching=" << (latching.load() ? 1 : 0) << "\r\n"
         << "target=" << target.load() << "\r\n";

    file.getParentDirectory().createDirectory();
    q57::safefile::writeAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
void Footswitch::beginLearn() noexcept
{
    presses.exchange (0);
    followedController.exchange (-1);
    lastValue.exchange (0);
    learnTimeLeft.exchange (kLearnWindowSeconds);
}

juce::String Footswitch::finishLearn()
{
    learnTimeLeft.exchange (0.0f);
    lastValue.exchange (0);

    const juce::String failed ("No footswitch detected. Try again.");

    const int pressesSeen = presses.load();
    if (pressesSeen <= 0)
        return failed;

    const int detected = followedController.load();
    if (detected < 0)
        return failed;

    // One rising edge: a latching pedal (one high value per press) or a
    // momentary one pressed once; either way the target follows the pedal.
    // More edges can only come from a momentary pedal, which then toggles.
    controllerNumber.exchange (detected);
    latching.exchange (pressesSeen == 1);
    save();
    return "Footswitch detected: CC " + juce::String (detected)
           + (pressesSeen == 1 ? " (latching)" : " (momentary)");
}

//==============================================================================
void Footswitch::handleMidi (const juce::MidiBuffer& midi, SubBlock subBlock, int midiChannel,
                             double sampleRate, PerformanceEvents& events) noexcept
{
    const bool learning = learnTimeLeft.load() > 0.0f;
    const int operatedController = controllerNumber.load();
    const bool latchingPedal = latching.load();
    const int targetNumber = target.load();
    const int numSamples = subBlock.length;
    const bool lastSubBlock = subBlock.offset + numSamples >= subBlock.hostBlockLength;

    for (const auto metadata : midi)
    {
        if (metadata.numBytes != 3 || (metadata.data[0] & 0xf0) != 0xb0)
            continue;

        if (midiChannel != 0 && (metadata.data[0] & 0x0f) + 1 != midiChannel)
            continue;

        const int rel = metadata.samplePosition - subBlock.offset;
        if (rel < 0 || (rel >= numSamples && ! lastSubBlock))
            continue;

        const int number = metadata.data[1] & 0x7f;
        const int value = metadata.data[2] & 0x7f;
        const int previous = lastValue.load();

        if (learning)
        {
            if (! MidiLearnManager::isLearnableCC (number, -1))
                continue;

            const int followed = followedController.load();
            if (followed < 0)
                followedController.exchange (number);
            else if (followed != number)
                continue;

            if (isHigh (value) && ! isHigh (previous))
                presses.fetch_add (1);

            lastValue.exchange (value);
            continue;
        }

        if (number != operatedController)
            continue;

        const bool rising = isHigh (value) && ! isHigh (previous);
        const bool falling = ! isHigh (value) && isHigh (previous);
        lastValue.exchange (value);

        const int offset = juce::jmin (rel, juce::jmax (numSamples - 1, 0));

        if (targetNumber == kTriggerTarget)
        {
            if (rising || (latchingPedal && falling))
                events.append ({ offset, EventKind::trigger, 0.0 }); // lost when the list is full
            continue;
        }

        if (targetNumber < 0 || targetNumber >= (int) std::size (kToggleTargets))
            continue;

        const auto kind = kToggleTargets[targetNumber];
        if (latchingPedal)
        {
            if (rising || falling)
                events.setToggle (kind, rising, offset);
        }
        else if (rising)
        {
            events.setToggle (kind, ! events.toggleState (kind), offset);
        }
    }

    // The window is measured in processed audio.
    if (learning && sampleRate > 0.0)
        learnTimeLeft.exchange (juce::jmax (0.0f, learnTimeLeft.load() - (float) numSamples / (float) sampleRate));
}

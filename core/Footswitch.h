#pragma once

// The MIDI footswitch: its per-user settings file, the two-second detection
// of a latching or momentary pedal, and the audio thread's handler that
// turns the pedal's controller into performance events.

#include "core/PerformanceEvents.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

class Footswitch
{
public:
    // Where a sub-block lies in its host block: events are placed inside it,
    // and the host block's last sub-block takes the late ones too.
    struct SubBlock
    {
        int offset = 0;
        int length = 0;
        int hostBlockLength = 0;
    };

    // The target is the processor's published field, which the editor sets.
    explicit Footswitch (std::atomic<int32_t>& target) noexcept;

    // "Footswitch.txt" in the per-user product folder.
    static juce::File settingsFile();
    // Reads the file; without one the settings stay as they are.
    void load();
    // Writes the three settings as lines ended by CR LF; failures are not reported.
    void save() const;

    // Message thread: starts a detection, and ends it with the message for the user.
    void beginLearn() noexcept;
    juce::String finishLearn();

    // The footswitch's controller number, -1 for none.
    int controller() const noexcept { return controllerNumber.load(); }
    bool isLatching() const noexcept { return latching.load(); }
    // Forgets the controller's previous value (a new MIDI channel starts afresh).
    void resetLastValue() noexcept { lastValue.exchange (0); }
    // Seconds of the detection window left; 0 when not detecting.
    float learnSecondsLeft() const noexcept { return learnTimeLeft.load(); }

    // Audio thread, once per sub-block with the host block's whole MIDI
    // buffer: detection, or the target's events and live states.
    void handleMidi (const juce::MidiBuffer& midi, SubBlock subBlock, int midiChannel,
                     double sampleRate, PerformanceEvents& events) noexcept;

private:
    std::atomic<int32_t>& target;
    std::atomic<int32_t> controllerNumber { -1 };
    std::atomic<bool> latching { false };

    // Detection: seconds left, rising edges counted, the controller followed
    // (-1 until one arrives). The last value of the followed or operated
    // controller is the edge memory of both detection and operation.
    std::atomic<float> learnTimeLeft { 0.0f };
    std::atomic<int32_t> presses { 0 };
    std::atomic<int32_t> followedController { -1 };
    std::atomic<int32_t> lastValue { 0 };

    JUCE_DECLARE_NON_COPYABLE (Footswitch)
};

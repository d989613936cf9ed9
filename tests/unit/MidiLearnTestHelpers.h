#pragma once

// Shared pieces of the MIDI learn, map file and footswitch tests: a fixture
// that starts and ends every test without map files or footswitch file, and
// hooks that record what the manager hands to the processor.

#include "core/MidiLearn.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace midilearntest
{
inline void removeMidiFiles()
{
    MidiLearnManager::mapFolder().deleteRecursively();
    Footswitch::settingsFile().deleteFile();
}

inline void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

inline juce::String readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}

// The footswitch settings as a detection or the editor leaves them: written
// to the settings file and read back.
inline void useFootswitch (PluginProcessor& processor, int controller, bool latching, int target)
{
    writeText (Footswitch::settingsFile(), "cc=" + juce::String (controller) + "\nlatching=" + juce::String (latching ? 1 : 0)
                                               + "\ntarget=" + juce::String (target) + "\n");
    processor.loadFootswitchSettings();
}

struct Call
{
    juce::String id;
    int value = 0;
    int offset = 0;
};

// Replaces the processor's hooks with recorders.
struct Recorder
{
    std::vector<Call> events;
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> sets;
    bool acceptEvents = true;

    void install (MidiLearnManager& m, bool withEventHook = true)
    {
        m.setParameterValue = [this] (juce::AudioProcessorParameter* p, float v) { sets.emplace_back (p, v); };
        if (withEventHook)
            m.sendPerformanceEvent = [this] (const juce::String& id, int value, int offset) {
                events.push_back ({ id, value, offset });
                return acceptEvents;
            };
        else
            m.sendPerformanceEvent = nullptr;
    }

    void clear()
    {
        events.clear();
        sets.clear();
    }
};

class MidiFiles : public ::testing::Test
{
protected:
    void SetUp() override { removeMidiFiles(); }
    void TearDown() override { removeMidiFiles(); }

    static std::unique_ptr<PluginProcessor> makeProcessor() { return std::make_unique<PluginProcessor>(); }
};

inline int indexOf (PluginProcessor& p, const juce::String& id) { return p.midiLearn.indexOf (id); }
} // namespace midilearntest

// MIDI learn and the footswitch as a host drives them: map files and
// "Footswitch.txt" written before the instance is created, MIDI sent in the
// host's blocks. Controllers reach a VST3 plug-in through JUCE's emulated
// "MIDI CC" parameters (the host turns each CC into a change of such a
// parameter, the wrapper turns it back into a MIDI message); notes travel as
// VST3 note events. Performance toggles change the instance's live state,
// which the host sees in the saved state.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

namespace
{
juce::File configHome()
{
    return juce::File (juce::String (std::getenv ("XDG_CONFIG_HOME")));
}

juce::File mapFolder() { return configHome().getChildFile ("Veltrane MIDI").getChildFile ("Q57 Skelmar"); }
juce::File currentMap() { return mapFolder().getChildFile ("Current.q57midi"); }
juce::File footswitchFile() { return configHome().getChildFile ("Veltrane").getChildFile ("Q57 Skelmar").getChildFile ("Footswitch.txt"); }

void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

juce::String readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}

// Everything the host hears from the hosted parameters: values and gestures.
class ParameterLog final : public juce::AudioProcessorParameter::Listener
{
public:
    struct Entry
    {
        int index;
        enum Kind
        {
            value,
            begin,
            end
        } kind;
        float newValue;
    };

    void parameterValueChanged (int index, float newValue) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.push_back ({ index, Entry::value, newValue });
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.push_back ({ index, starting ? Entry::begin : Entry::end, 0.0f });
    }

    std::vector<Entry> of (int index) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<Entry> result;
        for (const auto& e : entries)
            if (e.index == index)
                result.push_back (e);
        return result;
    }

    // True when the index saw a gesture around a change to exactly value.
    bool sawGestureTo (int index, float wanted) const
    {
        const auto list = of (index);
        for (size_t i = 0; i + 2 < list.size(); ++i)
            if (list[i].kind == Entry::begin && list[i + 1].kind == Entry::value
                && list[i + 1].newValue == wanted && list[i + 2].kind == Entry::end)
                return true;
        return false;
    }

private:
    mutable std::mutex mutex;
    std::vector<Entry> entries;
};

class HostMidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        removeFiles();
    }

    void TearDown() override
    {
        plugin.reset();
        removeFiles();
    }

    static void removeFiles()
    {
        mapFolder().deleteRecursively();
        footswitchFile().deleteFile();
    }

    void load()
    {
        plugin = q57hosttest::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->prepare (48000.0, 512));

        for (int i = 0; i < plugin->numParameters(); ++i)
            plugin->parameter (i)->addListener (&log);
    }

    int indexOf (const juce::String& name) const
    {
        const int i = plugin->indexOfName (name);
        EXPECT_GE (i, 0) << name;
        return i;
    }

    // One host block of silence carrying the given messages.
    void processWith (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& m : messages)
            midi.addEvent (m, position += 16);

        juce::AudioBuffer<float> buffer (juce::jmax (1, plugin->processChannels()), 512);
        buffer.clear();
        plugin->process (buffer, midi);
    }

    static juce::MidiMessage cc (int number, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent (channel, number, value);
    }

    // Waits up to three seconds for the condition (the instance tells the host
    // from its 5 ms timer).
    static bool eventually (const std::function<bool()>& condition)
    {
        for (int waited = 0; waited < 3000; waited += 5)
        {
            if (condition())
                return true;
            juce::Thread::sleep (5);
        }
        return condition();
    }

    // The value the instance saves for a parameter ID; for the performance
    // toggles that is their live state, the host's only view of it. NaN when
    // the state has no such entry.
    float savedValue (const juce::String& id)
    {
        const auto outer = plugin->state();
        const auto wrapper = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize());
        if (wrapper == nullptr)
            return std::nanf ("");
        const auto* component = wrapper->getChildByName ("IComponent");
        juce::MemoryBlock inner;
        if (component == nullptr || ! inner.fromBase64Encoding (component->getAllSubText()))
            return std::nanf ("");
        const auto xml = juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
        if (xml == nullptr)
            return std::nanf ("");
        for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
            if (p->getStringAttribute ("id") == id)
                return (float) p->getDoubleAttribute ("value");
        return std::nanf ("");
    }

    ParameterLog log; // outlives the instance whose parameters call it
    std::unique_ptr<q57host::HostedPlugin> plugin;
};

const juce::String header { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" };
} // namespace

TEST_F (HostMidi, TheHostSeesEmulatedControllerParameters)
{
    load();
    ASSERT_GT (plugin->numParameters(), 59) << "controllers need the wrapper's MIDI CC parameters";
    EXPECT_TRUE (plugin->parameterInfo (59).name.startsWith ("MIDI CC")) << plugin->parameterInfo (59).name;
    EXPECT_TRUE (plugin->acceptsMidi());
}

TEST_F (HostMidi, MappedControllerReachesTheHostWithAGesture)
{
    writeText (currentMap(), header + "<Q57MIDIMAP>\n"
                                      "  <map cc=\"7\" param=\"vl_q57_delaya_s\"/>\n"
                                      "  <map cc=\"1\" param=\"vl_q57_delayb_s\"/>\n"
                                      "  <map cc=\"120\" param=\"vl_q57_mute_b\"/>\n"
                                      "</Q57MIDIMAP>\n");
    load();
    const int delayA = indexOf ("Delay A"), delayB = indexOf ("Delay B"), mute = indexOf ("Mute");
    const float delayBBefore = plugin->value (delayB), muteBefore = plugin->value (mute);
    ASSERT_NE (plugin->value (delayA), 1.0f);

    processWith ({ cc (7, 127) });
    EXPECT_TRUE (eventually ([&] { return log.sawGestureTo (delayA, 1.0f); }))
        << "Delay A did not move to 1.0 inside a gesture";
    EXPECT_EQ (plugin->value (delayA), 1.0f);
    EXPECT_EQ (plugin->currentText (delayA), "256 ms");

    // The mod wheel and the channel mode controllers never take a mapping.
    processWith ({ cc (1, 127), cc (120, 127) });
    processWith ({ cc (7, 0) }); // in order behind them
    ASSERT_TRUE (eventually ([&] { return log.sawGestureTo (delayA, 0.0f); }));
    EXPECT_TRUE (log.of (delayB).empty());
    EXPECT_TRUE (log.of (mute).empty());
    EXPECT_EQ (plugin->value (delayB), delayBBefore);
    EXPECT_EQ (plugin->value (mute), muteBefore);
}

TEST_F (HostMidi, NoteMappedToRepeatHoldFlipsItOnEveryNoteOn)
{
    writeText (currentMap(), header + "<Q57MIDIMAP>\n  <note n=\"60\" param=\"vl_q57_hold_b\"/>\n</Q57MIDIMAP>\n");
    load();
    ASSERT_EQ (savedValue ("vl_q57_hold_b"), 0.0f);

    processWith ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    EXPECT_EQ (savedValue ("vl_q57_hold_b"), 1.0f) << "the saved state carries the live Repeat Hold";
    processWith ({ juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100) });
    EXPECT_EQ (savedValue ("vl_q57_hold_b"), 1.0f) << "note-offs and other notes do nothing";
    processWith ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1) });
    EXPECT_EQ (savedValue ("vl_q57_hold_b"), 0.0f);
    processWith ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOff (1, 60),
                   juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    EXPECT_EQ (savedValue ("vl_q57_hold_b"), 0.0f) << "two note-ons in one block flip it twice";

    EXPECT_TRUE (log.of (indexOf ("Repeat Hold")).empty()) << "a performance toggle does not move the parameter";
}

TEST_F (HostMidi, LatchingFootswitchMakesDelayBypassFollowThePedal)
{
    writeText (footswitchFile(), "cc=64\r\nlatching=1\r\ntarget=2\r\n");
    load();
    ASSERT_EQ (savedValue ("vl_q57_delaybypass_b"), 0.0f);

    struct Step
    {
        int value;
        float expected;
    };
    for (const auto& step : { Step { 127, 1.0f }, Step { 100, 1.0f }, Step { 0, 0.0f }, Step { 127, 1.0f }, Step { 10, 0.0f } })
    {
        processWith ({ cc (64, step.value) });
        EXPECT_EQ (savedValue ("vl_q57_delaybypass_b"), step.expected) << "after CC 64 = " << step.value;
    }
}

TEST_F (HostMidi, MomentaryFootswitchTogglesDelayBypassOnEachPress)
{
    writeText (footswitchFile(), "cc=64\r\nlatching=0\r\ntarget=2\r\n");
    load();

    struct Step
    {
        int value;
        float expected;
    };
    for (const auto& step : { Step { 127, 1.0f }, Step { 0, 1.0f }, Step { 127, 0.0f }, Step { 0, 0.0f }, Step { 127, 1.0f } })
    {
        processWith ({ cc (64, step.value) });
        EXPECT_EQ (savedValue ("vl_q57_delaybypass_b"), step.expected) << "after CC 64 = " << step.value;
    }

    // Another channel's or controller's messages do nothing.
    processWith ({ cc (65, 0) });
    processWith ({ cc (65, 127) });
    EXPECT_EQ (savedValue ("vl_q57_delaybypass_b"), 1.0f);
}

TEST_F (HostMidi, DestroyingAnUnchangedInstanceLeavesTheMapFileAlone)
{
    // Written by hand: a rewrite would change the bytes and drop the CC 1 entry.
    const juce::String handWritten = header + "<Q57MIDIMAP><!-- kept as written -->\n"
                                              "  <map cc=\"7\" param=\"vl_q57_delaya_s\"/>\n"
                                              "  <map cc=\"1\" param=\"vl_q57_delayb_s\"/>\n"
                                              "</Q57MIDIMAP>\n";
    writeText (currentMap(), handWritten);
    const auto modified = currentMap().getLastModificationTime();

    load();
    processWith ({ cc (7, 64), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    ASSERT_TRUE (eventually ([&] { return ! log.of (indexOf ("Delay A")).empty(); }));
    plugin.reset();

    EXPECT_EQ (readBytes (currentMap()), handWritten);
    EXPECT_EQ (currentMap().getLastModificationTime(), modified);
    EXPECT_EQ (mapFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// The idle benchmark's floor: a JUCE VST3 effect that does nothing of its
// own. Stereo in, stereo out, input copied through; no timers, no threads;
// the editor is one flat panel, resizable between the real editor's sizes
// (1142 x 372 to 2284 x 744, same aspect), painted only when the framework
// asks.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int smallWidth = 1142, smallHeight = 372;

class FlatEditor final : public juce::AudioProcessorEditor
{
public:
    explicit FlatEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        setResizable (true, false);
        setResizeLimits (smallWidth / 2, smallHeight / 2, smallWidth * 2, smallHeight * 2);
        if (auto* c = getConstrainer())
            c->setFixedAspectRatio ((double) smallWidth / (double) smallHeight);
        setSize (smallWidth, smallHeight);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202124)); }
};

class PassThrough final : public juce::AudioProcessor
{
public:
    PassThrough()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {}

    const juce::String getName() const override { return "Q57 Idle Floor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new FlatEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PassThrough(); }

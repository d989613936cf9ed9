#pragma once

// A small VST3 host for the project's own checks: it loads a BUILT bundle the
// way a DAW does (AudioPluginFormatManager + VST3PluginFormat) and lets the
// caller inspect the hosted instance: class records, buses and layouts,
// parameters with their texts, audio in float and double precision with MIDI
// and a settable play head, state, and the editor in a window of its own.
//
// Threading. The caller is expected to run on a thread of its own while a
// JUCE message loop runs on the main thread, the way a DAW calls a plug-in
// from its worker threads (the test runner and q57host both work like this).
// Every call that JUCE or the VST3 rules want on the message thread (creation,
// destruction, prepare/release, layouts, parameter changes, state, editor) is
// handed over to it here; processing runs on the calling thread, like a
// host's audio thread. Called on the message thread itself, everything runs
// directly (then captureEditor cannot wait for the editor to paint).

#include "tools/host/ModuleInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace q57host
{
// Runs fn on the JUCE message thread and waits for it; runs it directly when
// called there or when no message manager exists.
void callOnMessageThread (const std::function<void()>& fn);

// True when an X display is named (DISPLAY set and not empty) and its
// server answers.
bool haveDisplay();

//==============================================================================
// A play head whose answer the caller sets; advance() moves it on by one
// block while it plays.
class SettablePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    void setPosition (const PositionInfo& position);
    void clearPosition(); // the host then reports no position
    // Sets a plain transport: tempo, 4/4, position in quarter notes, playing.
    void setTransport (double bpm, double ppqPosition, bool playing, double sampleRate);
    void advance (int numSamples, double sampleRate);

private:
    mutable juce::SpinLock lock;
    bool hasPosition = false;
    PositionInfo info;
};

//==============================================================================
struct ParameterInfo
{
    int index = -1;
    juce::String id;          // the VST3 ParamID as JUCE reports it (decimal)
    juce::uint32 paramId = 0; // the same as a number
    juce::String name;
    juce::String label;
    float defaultValue = 0.0f; // normalised
    juce::String defaultText;  // the text of the default value
    int numSteps = 0;
    bool discrete = false;
    bool boolean = false;
    bool automatable = false;
};

// A layout of the four buses in declaration order: main input, sidechain
// input; main output, echo output. Disabled buses are empty channel sets.
juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& mainIn,
                                              const juce::AudioChannelSet& mainOut,
                                              const juce::AudioChannelSet& echoOut,
                                              const juce::AudioChannelSet& sidechainIn);
juce::String describeLayout (const juce::AudioProcessor::BusesLayout& layout);

//==============================================================================
class HostedPlugin
{
public:
    // Loads the bundle folder (or a module binary inside one) and creates the
    // first plug-in it holds. On failure returns nullptr and sets error.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundleOrBinary, juce::String& error,
                                               double initialSampleRate = 48000.0, int initialBlockSize = 512);
    ~HostedPlugin();

    juce::AudioPluginInstance& instance() noexcept { return *plugin; }
    const juce::PluginDescription& description() const noexcept { return desc; }
    const ModuleInfo& moduleInfo() const noexcept { return module; }
    juce::File bundle() const { return bundleFolder; }

    // Fixed answers. The tail is only known once prepared (VST3 reports it
    // in samples).
    bool acceptsMidi() const;
    bool producesMidi() const;
    int latencySamples() const;
    double tailSeconds() const;
    bool supportsDoublePrecision() const;

    //==========================================================================
    // Buses. Checking or setting a layout releases the processor first when
    // it is prepared (a host may only change layouts while inactive).
    juce::AudioProcessor::BusesLayout layout() const;
    juce::StringArray busNames (bool isInput) const;
    bool isBusEnabled (bool isInput, int bus) const;
    bool checkLayout (const juce::AudioProcessor::BusesLayout& layout);
    bool setLayout (const juce::AudioProcessor::BusesLayout& layout);

    //==========================================================================
    // Parameters, in host order. Values are normalised (0..1).
    int numParameters() const;
    juce::AudioProcessorParameter* parameter (int index) const;
    ParameterInfo parameterInfo (int index) const;
    int indexOfName (const juce::String& name) const; // -1 when none
    juce::String text (int index, float normalised) const;
    float valueForText (int index, const juce::String& text) const;
    float value (int index) const;
    juce::String currentText (int index) const;
    // Sets a value the way a host's own control does (on the message thread).
    void setValue (int index, float normalised);
    // The same, returning only once the module's parameter holds the value
    // (JUCE's host otherwise delivers it from a timer or with the next block).
    void setValueNow (int index, float normalised);

    //==========================================================================
    // Audio. prepare() selects the precision; blocks must then be of that type.
    // A VST3 host promises never to pass more samples than the maximum it
    // announced; process() passes longer blocks on all the same, so tests can
    // play a host that breaks that promise. prepare() refuses a maximum below 1.
    bool prepare (double sampleRate, int maximumBlockSize, bool doublePrecision = false);
    void release();
    bool isPrepared() const noexcept { return prepared; }
    double preparedSampleRate() const noexcept { return sampleRate; }

    // Channels a process buffer needs: the larger of all input and all output
    // channels of the enabled buses.
    int processChannels() const;
    // Index of a bus's first channel inside the process buffer, -1 if absent.
    int firstChannelOf (bool isInput, int bus) const;

    // False, leaving the buffer alone, when not prepared for this precision or
    // when the buffer has too few channels.
    bool process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    bool process (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    int preparedBlockSize() const noexcept { return blockSize; }

    SettablePlayHead& playHead() noexcept { return head; }

    // Runs a whole main-input signal through the prepared processor in blocks
    // of blockSize (at most the prepared maximum), advancing the play head,
    // and returns the main output. Needs a prepare for single precision
    // (else returns an empty buffer).
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& mainInput, int blockSize);

    //==========================================================================
    juce::MemoryBlock state();
    void setState (const juce::MemoryBlock& data);

    //==========================================================================
    // Editor: created and shown in a top-level window of its own. Needs an X
    // display: without one openEditor fails and says so.
    bool openEditor (juce::String& error);
    void closeEditor();
    bool isEditorOpen() const noexcept { return window != nullptr; }
    juce::Rectangle<int> editorBounds() const;
    // Asks for a new editor size as a user dragging the host's window would;
    // the plug-in's view constrains it. Returns the editor's bounds after.
    juce::Rectangle<int> resizeEditor (int width, int height);
    unsigned long editorWindowId() const; // the X window, 0 when closed
    // Waits settleMs (when not on the message thread) and captures the
    // window, with the plug-in's embedded window, to a PNG file through
    // ImageMagick's import.
    bool captureEditor (const juce::File& png, juce::String& error, int settleMs = 1000);

private:
    explicit HostedPlugin (const juce::File& bundle);
    bool canProcess (int numChannels, int numSamples, bool isDouble) const;
    // Off the message thread: waits for a few rounds of the message loop.
    void letPendingEventsRun();

    class EditorWindow;

    juce::File bundleFolder;
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription desc;
    ModuleInfo module;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    SettablePlayHead head;
    std::unique_ptr<EditorWindow> window;

    bool prepared = false;
    double sampleRate = 0.0;
    int blockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (HostedPlugin)
};
} // namespace q57host

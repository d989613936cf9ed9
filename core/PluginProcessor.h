#pragma once

#include "core/AbSlots.h"
#include "core/AudioCore.h"
#include "core/Footswitch.h"
#include "core/HostStateCodec.h"
#include "core/MidiLearn.h"
#include "core/ModuleTicker.h"
#include "core/ParameterExchange.h"
#include "core/ParameterMirrors.h"
#include "core/ParameterText.h"
#include "core/PerformanceEvents.h"
#include "core/PresetSnapshot.h"
#include "core/ProcessorSharedState.h"
#include "core/Vocabulary.h"
#include "engine/DelayEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>

// The processor the host creates for every instance. It owns the parameter
// tree with its mirrors, the engine and the units that work around it: the
// audio core, the performance events, the footswitch, the parameter
// exchange and the host-state codec, each with its own state. Other parts
// of the plug-in reach it through the calls below and the shared atomics of
// ProcessorSharedState.
class PluginProcessor : public juce::AudioProcessor
    , public juce::AudioProcessorValueTreeState::Listener
    , public q57::TickerMultiTimer
    , public ProcessorSharedState
{
    // Message-manager lock held from the destructor's handshake to the end of
    // destruction; declared first so that it is released last.
    juce::MessageManager::Lock messageManagerLock;

public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==========================================================================
    const juce::String getName() const override { return q57::kProductName; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    // The editor is bound where the module is assembled: the core knows no
    // GUI code. Without a factory (unit tests, benchmarks) there is no editor.
    using EditorFactory = juce::AudioProcessorEditor* (*) (PluginProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Every parameter change lands here and in the parameter's mirror.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Timer 2 drains the parameter queue, timer 100 repairs non-finite values.
    // Both are beats of the module's one ticker: a beat wakes nobody on the
    // message thread unless something was queued or a non-finite value seen
    // since the last run, and while no audio can run (not prepared) they rest
    // until such a write wakes them.
    static constexpr int kQueueDrainTimer = 2;
    static constexpr int kRepairTimer = 100;
    void timerCallback (int timerID) override;
    bool timerHasWork (int timerID) const override;

    //==========================================================================
    bool isWindowWidthUnset() const;
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    // The mirrors, and the one of a parameter at a host-order index (0..58).
    const ParameterMirrors& getMirrors() const noexcept { return mirrors; }
    const ParameterMirror& mirrorAt (int index) const noexcept;

    static void migrateSettingsFilesOnce();
    static void readGlobalSettingsOnce();

    //==========================================================================
    // Snapshots, the Default preset and the A/B slots
    static bool isExcludedFromSnapshots (const juce::String& parameterID);
    q57::PresetSnapshot captureSnapshot (const juce::String& name, const juce::String& note);
    q57::PresetSnapshot captureSnapshotForSlot();
    void applySnapshotParameters (const q57::PresetSnapshot& snapshot);
    void releaseHoldAndMute();
    std::map<juce::String, float> buildBaseline();
    void selectSlotBaseline();
    void loadSnapshot (const q57::PresetSnapshot& snapshot, const juce::String& name);
    void captureRescueSnapshot();
    bool revertToPreviousSnapshot();
    void seedSessionFromDefault();

    //==========================================================================
    // Performance events and momentary controls
    // MIDI learn's hook for the performance controls (audio thread): true
    // when the action was taken here, false to leave the parameter to MIDI learn.
    bool recordPerformanceEvent (const juce::String& parameterID, int value, int sampleOffset);
    // The live state of a performance toggle (any thread); false for other IDs.
    bool getMomentaryState (const juce::String& parameterID) const;
    // The mirror that state is read from (above 0.5: on), for a reader that
    // asks often; null for other IDs.
    const ParameterMirror* getMomentaryMirror (const juce::String& parameterID) const;
    // The panel's performance buttons (message thread).
    void setParameterFromUI (const juce::String& parameterID, bool state);

    //==========================================================================
    // Message and audio exchange
    void setParameterOrQueue (juce::RangedAudioParameter* parameter, float normalisedValue);
    void applyLearnedValue (juce::AudioProcessorParameter* parameter, float normalisedValue);
    void drainParameterFifo();
    void repairNonFiniteParameters();
    void beginStateBusy();
    void endStateBusy();
    int getStateBusyCount() const noexcept { return exchange.busyCount(); }
    int getStateGeneration() const noexcept { return exchange.generation(); }

    // Call on the message thread: lets the audio side tell it apart without a lock.
    static void rememberMessageThread() noexcept { ParameterExchange::rememberMessageThread(); }

    //==========================================================================
    // Loop actions (message thread): save the held loop, load a loop or audio
    // file into the engine, export the trimmed loop for a drag. Each returns
    // the message for the user (empty: silent success).
    juce::String saveLoop (const juce::File& file);
    juce::String loadLoop (const juce::File& file, int fitChoice);
    juce::String exportLoopForDrag (const juce::File& folder, juce::File& writtenFile);

    //==========================================================================
    // Footswitch (its target is the shared footswitchTarget)
    void loadFootswitchSettings() { footswitch.load(); }
    void saveFootswitchSettings() { footswitch.save(); }
    void beginFootswitchLearn() { footswitch.beginLearn(); }
    juce::String finishFootswitchLearn() { return footswitch.finishLearn(); }
    // MIDI learn never maps this controller; -1 for none.
    int footswitchCcForLearn() const noexcept { return footswitch.controller(); }
    bool footswitchIsLatching() const noexcept { return footswitch.isLatching(); }
    // The MIDI channel changed: the pedal's previous value no longer counts.
    void resetFootswitchLastValue() noexcept { footswitch.resetLastValue(); }

    //==========================================================================
    // The audio core and the event list as they stand, for the tests.
    const AudioCore& getAudioCore() const noexcept { return audioCore; }
    const PerformanceEvents& getPerformanceEvents() const noexcept { return performanceEvents; }

    //==========================================================================
    // Guards the loaded preset's identity, the deleted record, the rescue
    // snapshot, the baselines, the pending seed data and pendingStatusText.
    juce::CriticalSection presetMutex;

    juce::File loadedPresetFile;
    juce::int64 loadedPresetModTime = 0;
    juce::String loadedPresetName;
    std::atomic<int32_t> stateRestoreCount { 0 };
    juce::File deletedPresetFile;
    juce::String deletedPresetName;

    // The browser's access to the loaded-preset record. The file's
    // modification time is taken before the lock: no file work happens while
    // presetMutex is held. Setting clears the deleted record and tells the
    // host (hostStateDirty).
    void setLoadedPresetFile (const juce::File& file, const juce::String& name);
    juce::File getLoadedPresetFile() const;
    juce::String getLoadedPresetName() const;
    // The A/B slots' preset files follow a preset or folder moved from -> to
    // (the loaded preset itself is the caller's to set first).
    void followPresetMove (const juce::File& from, const juce::File& to);

    // Whether the last browser of this instance showed its Favorites view;
    // message thread only, never saved with the state.
    bool browserInFavourites = false;

    // The sound before the last preset load from the browser.
    struct RescueSnapshot
    {
        bool valid = false;
        q57::PresetSnapshot snapshot;
        juce::String name;
        juce::File file;
        juce::int64 modificationTime = 0;
    };
    RescueSnapshot rescue;
    // A message the constructor leaves for the first editor.
    juce::String pendingStatusText;

    // The plug-in format this instance was created for ("VST3") and the
    // operating system's name, for the About card.
    const juce::String formatName { juce::AudioProcessor::getWrapperTypeDescription (wrapperType) };
    const juce::String systemName { juce::SystemStats::getOperatingSystemName() };

private:
    void writeDefaultPresetIfMissing();

    ParameterMirrors mirrors;
    const q57::ParameterTextContext textContext { mirrors.delaySync, mirrors.ram, mirrors.lfoSync };
    juce::Array<juce::String> parameterIds;
    bool sessionSeeded = false;

    juce::AudioProcessorValueTreeState parameters;

public:
    AbSlotStore abSlots { *this };
    // The baseline the editor's modified marker compares the sound with.
    std::map<juce::String, float> liveBaseline;

private:
    // What a host-state load off the message thread leaves for the A/B
    // seeding, which then runs on the message thread.
    juce::String pendingSeedName;
    std::map<juce::String, float> pendingSeedBaseline;

    class SlotSeeder final : public juce::AsyncUpdater
    {
    public:
        explicit SlotSeeder (PluginProcessor& p)
            : processor (&p)
        {}
        void handleAsyncUpdate() override;

    private:
        PluginProcessor* processor;
    };
    SlotSeeder slotSeeder { *this };

public:
    MidiLearnManager midiLearn;

private:
    juce::AudioProcessorParameter* const bypassParameter;
    juce::AudioProcessorParameter* const pitchParameter;

    // The drag-out export cache: the file last written and what it holds.
    juce::String lastExportKey;
    juce::File lastExportFile;

    ParameterExchange exchange;
    PerformanceEvents performanceEvents;
    Footswitch footswitch { footswitchTarget };
    HostStateCodec hostStateCodec { parameters, mirrors };
    AudioCore audioCore;

public:
    // Declared last, so that it is destroyed first.
    DelayEngine engine;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

// True when a call posted to the message thread ran within the timeout.
bool q57MessageThreadIsResponsive (int timeoutMs);

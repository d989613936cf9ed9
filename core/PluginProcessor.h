#pragma once

#include "core/AbSlots.h"
#include "core/MidiLearn.h"
#include "core/PresetSnapshot.h"
#include "core/ParameterText.h"
#include "core/Vocabulary.h"
#include "engine/DelayEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>

using ParameterMirror = juce::Atomic<float>;

// One performance event of a sub-block, at a sample offset.
struct PerformanceEvent
{
    int32_t sampleOffset = 0;
    int32_t kind = 0;          // 0 Trigger, 1 Pitch Slider, 2 Repeat Hold, 3 Mute,
                               // 4 Delay Bypass, 5 Sidechain Enable, 6 Reverse
    double value = 0.0;
};

class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer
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

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback (int timerID) override;

    //==========================================================================
    bool isWindowWidthUnset() const;
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    // Index of an ID in host order, -1 when it is not one of the 59.
    static int parameterIndexOf (const juce::String& parameterID) noexcept;
    // The mirror of the parameter at a host-order index (0..58).
    ParameterMirror& mirrorAt (int index) noexcept;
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
    bool recordPerformanceEvent (const juce::String& parameterID, int value, int sampleOffset);
    static int eventKindForId (const juce::String& parameterID) noexcept;
    void pushPerformanceEvent (int kind, bool state, int sampleOffset);
    bool getMomentaryState (const juce::String& parameterID) const;
    void setParameterFromUI (const juce::String& parameterID, bool state);

    //==========================================================================
    // Message and audio exchange
    void setParameterOrQueue (juce::RangedAudioParameter* parameter, float normalisedValue);
    void applyLearnedValue (juce::AudioProcessorParameter* parameter, float normalisedValue);
    void drainParameterFifo();
    void repairNonFiniteParameters();
    void beginStateBusy();
    void endStateBusy();

    static constexpr int kMaxQueuedParameterIndex = 255;
    // Call on the message thread: lets the audio side tell it apart without a lock.
    static void rememberMessageThread() noexcept;

    //==========================================================================
    // Loop actions (message thread): save the held loop, load a loop or audio
    // file into the engine, export the trimmed loop for a drag. Each returns
    // the message for the user (empty: silent success).
    juce::String saveLoop (const juce::File& file);
    juce::String loadLoop (const juce::File& file, int fitChoice);
    juce::String exportLoopForDrag (const juce::File& folder, juce::File& writtenFile);
    // The export cache: what lastExportFile holds.
    juce::String lastExportKey;
    juce::File lastExportFile;

    //==========================================================================
    // Footswitch (MIDI scan hook of the audio core)
    void handleFootswitchMidi (const juce::MidiBuffer& midi, int numSamples);
    int footswitchCcForLearn() const;

    //==========================================================================
    // MIDI learn, map files and footswitch
    // "Footswitch.txt" in the per-user product folder.
    static juce::File footswitchFile();
    void loadFootswitchSettings();
    void saveFootswitchSettings();
    void beginFootswitchLearn();
    juce::String finishFootswitchLearn();
    // Detection state: seconds left (above 0 while detecting), rising edges
    // counted, the controller followed (-1 until one arrives); the last value
    // of the footswitch controller for edge detection.
    ParameterMirror footswitchLearnTime { 0.0f }, footswitchPresses { 0.0f }, footswitchDetectedCc { -1.0f };
    std::atomic<int32_t> footswitchLastValue { 0 };

    //==========================================================================
    // Parameter mirrors, in host order: natural units, always finite.
    ParameterMirror delayA, delayB, delaySync, adjust, multiply, ram, algo,
        inMixIn, inMixAux, recircA, recircB, inMixMaster,
        outMixIn, outMixAux, outMixA, outMixB, outMixMaster, panA, panB,
        rolloffA, rolloffB, phaseIn, phaseA, phaseB,
        lfoDepth, lfoRate, lfoShape, lfoSync, pitch, tune, snapMode, reverse,
        triggerFire, triggerMode, trigGain, trigSend, hold, mute, holdCut,
        muteOutA, muteOutB, delayBypass, sidechain, bypass, infoDump,
        trimStart, trimEnd, glHold, glMute, glTrimStart, glTrimEnd, glTrigger,
        gridSubdiv, emulation, lowCutA, lowCutB, inGain, auxGain, outputs;

    // Guards the loaded preset's identity, the deleted record, the rescue
    // snapshot, the baselines, the pending seed data and pendingStatusText.
    juce::CriticalSection presetMutex;

    juce::File loadedPresetFile;
    juce::int64 loadedPresetModTime = 0;
    juce::String loadedPresetName;
    std::atomic<int32_t> stateRestoreCount { 0 };
    juce::File deletedPresetFile;
    juce::String deletedPresetName;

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
    bool sessionSeeded = false;
    juce::String pendingStatusText;

    double preparedSampleRate = 0.0;
    int32_t preparedBlockSize = 0;

    std::atomic<int32_t> echoBusActive { 0 };

    PerformanceEvent performanceEvents[256] {};
    int32_t performanceEventCount = 0;
    bool momentaryStates[5] {};
    bool momentaryStatesChanged = false;
    ParameterMirror triggerOneShot;
    std::atomic<juce::int64> sampleCounter { 0 };
    std::atomic<juce::int64> lastTriggerSample { -1099511627776LL };

    ParameterMirror bypassKeepRunning, delayBypassClearRequest;
    std::atomic<uint32_t> NeutralOverrideMask { 0 };
    std::atomic<int32_t> stateBusy { 0 }, stateGeneration { 0 };
    int32_t lastSeenGeneration = 0;
    juce::int64 settleCountdown = 0;
    uint32_t lastMask = 0;
    std::atomic<uint32_t> lastBlockMs { 0 };
    std::atomic<int32_t> blockDurationMs { 0 };

    ParameterMirror footswitchCc, footswitchLatching, footswitchTarget;
    ParameterMirror midiChannel;
    ParameterMirror glideTimeMs;

    juce::Array<juce::String> parameterIds;

    // Set when performance states change behind the parameter tree or an
    // option changes; the editor's timer exchanges it with 0.
    std::atomic<int32_t> hostStateDirty { 0 };
    std::atomic<bool> nonFiniteFlag { false };

private:
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void addToTree (juce::AudioProcessorValueTreeState::ParameterLayout&, const juce::String& id,
                    juce::String name, ParameterMirror& mirror,
                    float min, float max, float interval, float skew, bool symmetricSkew,
                    q57::ValueToText valueToText, q57::TextToValue textToValue);
    void addToTree (juce::AudioProcessorValueTreeState::ParameterLayout&, const juce::String& id,
                    juce::String name, ParameterMirror& mirror,
                    juce::NormalisableRange<float> range,
                    q57::ValueToText valueToText, q57::TextToValue textToValue);
    void addToTree (juce::AudioProcessorValueTreeState::ParameterLayout&, const juce::String& id,
                    juce::String name, ParameterMirror& mirror,
                    const juce::StringArray& choices,
                    q57::ValueToText valueToText, q57::TextToValue textToValue);
    void addToTree (juce::AudioProcessorValueTreeState::ParameterLayout&, const juce::String& id,
                    juce::String name, ParameterMirror& mirror,
                    q57::ValueToText valueToText, q57::TextToValue textToValue);

    // Times a host block and starts its sub-block walk; the sub-block
    // capacity, 0 when there is nothing to process (no prepare yet).
    int beginHostBlock (int numSamples);
    void processSubBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    void followTransport (int numSamples, double beatOffset);
    void scanMidi (const juce::MidiBuffer& midi, int numSamples);
    EngineParams buildEngineParams (double beatOffset, bool echoActive, int echoFirst, int echoCount);
    void applySettleRules (EngineParams& block, int numSamples);
    void runEngineSegments (juce::AudioBuffer<double>& buffer, const double* sidechainLeft,
                            const double* sidechainRight, int numSamples, int mainIn);
    void hardResetEngine (bool transportForm);
    void writeBackMomentaryStates();

    void setMirrorsToDefaults();
    void writeDefaultPresetIfMissing();

public:
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    const q57::ParameterTextContext textContext { delaySync, ram, lfoSync };

    juce::AudioProcessorValueTreeState parameters;

    AbSlotStore abSlots { *this };
    juce::String pendingSeedName;
    std::map<juce::String, float> pendingSeedBaseline, liveBaseline;

    // Seeds the A/B slots on the message thread after a host-state load that
    // arrived on another thread.
    class SlotSeeder final : public juce::AsyncUpdater
    {
    public:
        explicit SlotSeeder (PluginProcessor& p) : processor (&p) {}
        void handleAsyncUpdate() override;
    private:
        PluginProcessor* processor;
    };
    SlotSeeder slotSeeder { *this };

    MidiLearnManager midiLearn;

    // Parameter changes made off the message thread, drained to the host every 5 ms.
    struct PendingParameterChange
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        float value = 0.0f;
    };
    juce::AbstractFifo changeFifo { 64 };
    PendingParameterChange changeEntries[64] {};
    std::atomic<juce::AudioProcessorParameter*> latestChangeParameter[kMaxQueuedParameterIndex + 1] {};
    std::atomic<float> latestChangeValue[kMaxQueuedParameterIndex + 1] {};
    std::atomic<bool> changeOverflowed[kMaxQueuedParameterIndex + 1] {};

    // Audio core working state (audio thread, and prepare/release under the callback lock).
    juce::AudioBuffer<double> workBuffer;
    juce::AudioBuffer<double> dryBuffer;
    double bypassMix = 0.0;
    double bypassMixStep = 1.0;
    EngineParams lastEngineParams;
    bool lastEngineParamsValid = false;
    bool bypassResetDone = false;
    bool offlineStarted = false;
    bool offlinePositionKnown = false;
    double expectedPpq = 0.0;
    bool hostWasPlaying = false;
    int subBlockOffset = 0;
    int hostBlockLength = 0;

    DelayEngine engine;

    juce::AudioProcessorParameter* lfoRateParameter = nullptr;
    juce::AudioProcessorParameter* holdParameter = nullptr;
    juce::AudioProcessorParameter* muteParameter = nullptr;
    juce::AudioProcessorParameter* delayBypassParameter = nullptr;
    juce::AudioProcessorParameter* pitchParameter = nullptr;

private:
    bool messageLockEntered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

// True when a call posted to the message thread ran within the timeout.
bool q57MessageThreadIsResponsive (int timeoutMs);

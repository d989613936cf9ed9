#include "core/PluginProcessor.h"

#include "core/GlobalSettings.h"
#include "core/ParameterTable.h"

#include <cmath>

namespace
{
constexpr int kQueueDrainPeriodMs = 5;
constexpr int kRepairPeriodMs = 30;
constexpr int kDestructionHandshakeMs = 500;
} // namespace

//==============================================================================
bool q57MessageThreadIsResponsive (int timeoutMs)
{
    auto event = std::make_shared<juce::WaitableEvent>();
    const bool posted = juce::MessageManager::callAsync ([event] { event->signal(); });
    if (! posted)
        return false;
    return event->wait (timeoutMs);
}

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Echo", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameterIds (q57::parameterIdsInHostOrder()),
      parameters (*this, nullptr, q57::keys::root, q57::createParameterLayout (textContext)),
      midiLearn (parameters),
      bypassParameter (parameters.getParameter (q57::ids::bypass)),
      pitchParameter (parameters.getParameter (q57::ids::pitch)),
      audioCore (*this, engine, mirrors, performanceEvents, footswitch, midiLearn, exchange, *this,
                 parameters.getParameter (q57::ids::lfoRate))
{
    q57::setToDefaults (mirrors);

    // JUCE 7 creates the tree's entries in ID order; a new instance's state
    // lists its parameters in host order.
    for (int i = 0; i < parameterIds.size(); ++i)
    {
        auto& state = parameters.state;
        for (int c = i; c < state.getNumChildren(); ++c)
            if (state.getChild (c).getProperty ("id").toString() == parameterIds[i])
            {
                state.moveChild (c, i, nullptr);
                break;
            }
    }

    // The engine starts from the block of the parameters' defaults.
    engine.params = q57::defaultEngineParams();

    if (juce::MessageManager::existsAndIsCurrentThread())
        rememberMessageThread();

    migrateSettingsFilesOnce();
    readGlobalSettingsOnce();

    bypassKeepRunning.set (q57::readGlobalSetting (q57::settingsKeys::bypassKeepRunning, 0) == 1 ? 1.0f : 0.0f);

    for (auto& id : parameterIds)
        parameters.addParameterListener (id, this);

    footswitch.load();

    // MIDI learn moves parameters only through these hooks; the registry and
    // the shared map file come after them.
    midiLearn.getFootswitchCc = [this] { return footswitchCcForLearn(); };
    midiLearn.setParameterValue = [this] (juce::AudioProcessorParameter* p, float v) { applyLearnedValue (p, v); };
    midiLearn.sendPerformanceEvent = [this] (const juce::String& id, int value, int offset) {
        return recordPerformanceEvent (id, value, offset);
    };
    midiLearn.buildRegistry();

    // Until the host prepares the processor no audio thread can queue
    // anything: the timers rest, and a write from any other thread wakes them.
    exchange.wakeDrain = [this] { wakeTimer (kQueueDrainTimer); };
    exchange.wakeRepair = [this] { wakeTimer (kRepairTimer); };
    setTimerResting (kQueueDrainTimer, true);
    setTimerResting (kRepairTimer, true);
    startTimer (kQueueDrainTimer, kQueueDrainPeriodMs);

    // The Default preset: written when missing, then the starting sound of
    // this instance and of both A/B slots.
    writeDefaultPresetIfMissing();
    seedSessionFromDefault();

    startTimer (kRepairTimer, kRepairPeriodMs);

    setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    setLatencySamples (0);
}

PluginProcessor::~PluginProcessor()
{
    // Destroyed off the message thread: keep that thread still until the end,
    // unless it does not answer in time.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (! mm->isThisTheMessageThread() && ! mm->currentThreadHasLockedMessageManager()
            && ! mm->hasStopMessageBeenSent() && q57MessageThreadIsResponsive (kDestructionHandshakeMs))
            messageManagerLock.enter();

    stopTimer (kQueueDrainTimer);
    stopTimer (kRepairTimer);
    slotSeeder.cancelPendingUpdate();

    // Unsaved mapping changes reach the shared map file; nothing else is
    // written at destruction.
    midiLearn.syncIfDirty();

    for (auto& id : parameterIds)
        parameters.removeParameterListener (id, this);
}

namespace
{
std::atomic<PluginProcessor::EditorFactory> editorFactory { nullptr };
} // namespace

void PluginProcessor::setEditorFactory (EditorFactory factory) noexcept { editorFactory.store (factory); }

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool PluginProcessor::hasEditor() const { return editorFactory.load() != nullptr; }

void PluginProcessor::migrateSettingsFilesOnce() { q57::migrateSettingsFilesOnce(); }
void PluginProcessor::readGlobalSettingsOnce() { q57::readGlobalSettingsOnce(); }

bool PluginProcessor::isWindowWidthUnset() const
{
    return ! parameters.state.hasProperty (q57::keys::windowWidth);
}

const ParameterMirror& PluginProcessor::mirrorAt (int index) const noexcept
{
    return q57::mirrorAt (mirrors, index);
}

//==============================================================================
bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();

    if (mainIn.isDisabled() || mainOut.isDisabled() || mainIn != mainOut)
        return false;

    if (mainIn != juce::AudioChannelSet::mono() && mainIn != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.outputBuses.size() > 1)
    {
        const auto echo = layouts.outputBuses[1];
        const bool ok = echo.isDisabled() || echo == mainOut
                        || (mainOut == juce::AudioChannelSet::mono() && echo == juce::AudioChannelSet::stereo());
        if (! ok)
            return false;
    }

    if (layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.inputBuses[1];
        return side.isDisabled() || side == juce::AudioChannelSet::mono()
               || side == juce::AudioChannelSet::stereo();
    }

    return true;
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock lock (getCallbackLock());

    // The mirrors follow the tree again, whatever reached it while unprepared.
    for (auto& id : parameterIds)
        if (auto* p = parameters.getParameter (id))
            parameterChanged (id, p->convertFrom0to1 (p->getValue()));

    audioCore.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    setLatencySamples (0);

    // From here the host may call the audio callback: the drain and the
    // repair beat every 5 and 30 ms.
    exchange.setAudioMayRun (true);
    setTimerResting (kQueueDrainTimer, false);
    setTimerResting (kRepairTimer, false);
}

void PluginProcessor::releaseResources()
{
    audioCore.release();

    // No more audio: the timers rest, after one more beat for whatever the
    // last blocks left.
    exchange.setAudioMayRun (false);
    setTimerResting (kQueueDrainTimer, true);
    setTimerResting (kRepairTimer, true);
    wakeTimer (kQueueDrainTimer);
    wakeTimer (kRepairTimer);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    audioCore.process (buffer, midi);
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    audioCore.process (buffer, midi);
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (! std::isfinite (newValue))
    {
        exchange.noteNonFiniteValue();
        return;
    }

    const int index = q57::parameterIndexOf (parameterID);
    if (index < 0)
        return;

    auto& mirror = q57::mirrorAt (mirrors, index);

    // Delay Bypass engaging in the clear-buffer mode latches the request to
    // clear; disengaging drops it.
    if (&mirror == &mirrors.delayBypass)
    {
        const bool wasOn = mirrors.delayBypass.get() > 0.5f;
        const bool isOn = newValue > 0.5f;
        if (! isOn)
            delayBypassClearRequest.exchange (0.0f);
        else if (! wasOn)
            delayBypassClearRequest.exchange (bypassKeepRunning.get() > 0.5f ? 0.0f : 1.0f);
    }

    mirror.exchange (newValue);

    if (&mirror == &mirrors.triggerFire && newValue > 0.5f)
        audioCore.pressTrigger();
}

//==============================================================================
void PluginProcessor::setParameterOrQueue (juce::RangedAudioParameter* parameter, float value)
{
    // No audio thread writes while none can run: the caller may be the
    // message thread since the timers last saw it, and may ask the framework.
    if (! exchange.mayAudioRun() && juce::MessageManager::existsAndIsCurrentThread())
        rememberMessageThread();
    exchange.setOrQueue (parameter, value);
}

void PluginProcessor::applyLearnedValue (juce::AudioProcessorParameter* parameter, float value)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    if (ranged == nullptr)
        return;

    // Off the message thread the mirror changes within the same audio block;
    // the host hears of it through the queue.
    if (! ParameterExchange::isMessageThread())
        parameterChanged (ranged->getParameterID(), ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value)));

    exchange.setOrQueue (ranged, value);
}

void PluginProcessor::drainParameterFifo()
{
    exchange.drain();
}

void PluginProcessor::repairNonFiniteParameters()
{
    exchange.repairNonFiniteParameters (getParameters());
}

void PluginProcessor::beginStateBusy()
{
    exchange.beginStateBusy();
}

void PluginProcessor::endStateBusy()
{
    exchange.endStateBusy();
}

void PluginProcessor::timerCallback (int timerID)
{
    // Timers run on the message thread; a direct call from elsewhere must not
    // make that thread pass for it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        rememberMessageThread();

    if (timerID == kQueueDrainTimer)
        drainParameterFifo();
    else if (timerID == kRepairTimer)
        repairNonFiniteParameters();
}

bool PluginProcessor::timerHasWork (int timerID) const
{
    // The ticker's thread, on every beat: one atomic read each.
    if (timerID == kQueueDrainTimer)
        return exchange.hasUndrainedChanges();
    if (timerID == kRepairTimer)
        return exchange.hasNonFiniteValue();
    return false;
}

//==============================================================================
bool PluginProcessor::recordPerformanceEvent (const juce::String& id, int value, int sampleOffset)
{
    const bool isTrigger = id == q57::ids::triggerFire;

    // A full list still takes a trigger, at the start of the next block built.
    if (performanceEvents.isFull())
    {
        if (isTrigger)
            audioCore.requestTrigger();
        return isTrigger;
    }

    if (isTrigger)
        return performanceEvents.append ({ sampleOffset, EventKind::trigger, 0.0 });

    // Every call flips: MIDI learn sends one per press.
    if (const auto* toggle = momentaryToggleFor (id))
    {
        performanceEvents.setToggle (toggle->kind, ! performanceEvents.toggleState (toggle->kind), sampleOffset);
        return true;
    }

    // The note plays at its offset; the parameter follows on the message
    // thread, so that the host and the panel see it.
    if (id == q57::ids::pitch)
    {
        performanceEvents.append ({ sampleOffset, EventKind::pitch, (double) value });
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (pitchParameter))
            exchange.setOrQueue (ranged, ranged->convertTo0to1 ((float) value));
        return true;
    }

    return false;
}

bool PluginProcessor::getMomentaryState (const juce::String& id) const
{
    const auto* mirror = getMomentaryMirror (id);
    return mirror != nullptr && mirror->get() > 0.5f;
}

const ParameterMirror* PluginProcessor::getMomentaryMirror (const juce::String& id) const
{
    const auto* toggle = momentaryToggleFor (id);
    return toggle != nullptr ? &(mirrors.*toggle->mirror) : nullptr;
}

void PluginProcessor::setParameterFromUI (const juce::String& id, bool state)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    // A parameter already in that state may still differ from its mirror
    // (MIDI or the footswitch flipped it): the mirror is set without telling the host.
    const float v = state ? 1.0f : 0.0f;
    if ((parameter->getValue() > 0.5f) != state)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (v);
        parameter->endChangeGesture();
    }
    else
    {
        parameterChanged (id, v);
    }
}

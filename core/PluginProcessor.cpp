#include "core/PluginProcessor.h"

#include "core/GlobalSettings.h"

#include <cmath>

namespace
{
constexpr int kQueueDrainTimer = 2;
constexpr int kRepairTimer = 100;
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
      parameters (*this, nullptr, q57::keys::root, createParameterLayout()),
      midiLearn (parameters)
{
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

    // The remaining members hold their initial values from their declarations.
    bypassKeepRunning.set (0.0f);
    footswitchCc.set (-1.0f);
    midiChannel.set (0.0f);
    glideTimeMs.set (150.0f);

    if (juce::MessageManager::existsAndIsCurrentThread())
        rememberMessageThread();

    migrateSettingsFilesOnce();
    readGlobalSettingsOnce();

    bypassKeepRunning.set (q57::readGlobalSetting (q57::settingsKeys::bypassKeepRunning, 0) == 1 ? 1.0f : 0.0f);

    bypassParameter = parameters.getParameter (q57::ids::bypass);

    for (auto& id : parameterIds)
        parameters.addParameterListener (id, this);

    lfoRateParameter     = parameters.getParameter (q57::ids::lfoRate);
    holdParameter        = parameters.getParameter (q57::ids::hold);
    muteParameter        = parameters.getParameter (q57::ids::mute);
    delayBypassParameter = parameters.getParameter (q57::ids::delayBypass);

    loadFootswitchSettings();

    pitchParameter       = parameters.getParameter (q57::ids::pitch);

    // MIDI learn moves parameters only through these hooks; the registry and
    // the shared map file come after them.
    midiLearn.getFootswitchCc = [this] { return footswitchCcForLearn(); };
    midiLearn.setParameterValue = [this] (juce::AudioProcessorParameter* p, float v) { applyLearnedValue (p, v); };
    midiLearn.sendPerformanceEvent = [this] (const juce::String& id, int value, int offset)
    {
        return recordPerformanceEvent (id, value, offset);
    };
    midiLearn.buildRegistry();

    startTimer (kQueueDrainTimer, 5);

    // The Default preset: written when missing, then the starting sound of
    // this instance and of both A/B slots.
    writeDefaultPresetIfMissing();
    seedSessionFromDefault();

    startTimer (kRepairTimer, 30);

    setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    setLatencySamples (0);
}

PluginProcessor::~PluginProcessor()
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
    {
        if (! mm->isThisTheMessageThread() && ! mm->currentThreadHasLockedMessageManager()
            && ! mm->hasStopMessageBeenSent())
        {
            if (q57MessageThreadIsResponsive (500))
            {
                messageManagerLock.enter();
                messageLockEntered = true;
            }
        }
    }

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
void PluginProcessor::readGlobalSettingsOnce()   { q57::readGlobalSettingsOnce(); }

bool PluginProcessor::isWindowWidthUnset() const
{
    return ! parameters.state.hasProperty (q57::keys::windowWidth);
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



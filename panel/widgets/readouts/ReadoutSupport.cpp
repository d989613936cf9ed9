/*
 * Shared services for the readouts: tests for an idle or paused panel, the handover from a
 * widget's own timer to the panel's tick, image loading and parameter access by id. Missing things
 * are reported quietly, through an invalid image, a skipped write or a value of -1, so callers
 * need no error handling beyond checking for those.
 */
#include "panel/widgets/readouts/ReadoutSupport.h"

#include "core/PluginProcessor.h"
#include "panel/Q57Panel.h"
#include "panel/looks/LookArtwork.h"
#include "resources/Assets.h"

#include <typeinfo>

namespace q57panel
{
MillisClock systemMillis()
{
    return [] { return juce::Time::getMillisecondCounter(); };
}

bool panelIsIdle (const PluginProcessor& processor, uint32_t nowMs)
{
    // The host's bypass is POWER's own parameter, so it shows in the mirror.
    const bool hostBypass = false;
    // The audio side may stamp a block just after nowMs was read; millisSince turns that into 0,
    // so it counts as fresh rather than as a huge gap.
    const uint32_t elapsed = millisSince (processor.lastBlockMs.load(), nowMs);
    // Long blocks stretch the limit so normal gaps between them do not look like silence: 100 ms
    // blocks give 300 ms.
    const uint32_t quiet = (uint32_t) juce::jmax (250, 3 * processor.blockDurationMs.load());
    return processor.getMirrors().bypass.get() > 0.5f || hostBypass || elapsed >= quiet;
}

bool widgetsArePaused (const juce::Component& c)
{
    // The readouts sit on the panel itself, and ask on every beat: its flag
    // is one parent up, found without a dynamic cast (a failed one walks the
    // readout's whole class tree).
    if (auto* parent = c.getParentComponent(); parent != nullptr && typeid (*parent) == typeid (Q57Panel))
        return static_cast<const Q57Panel*> (parent)->widgetsPaused;
    // Covers c being the panel itself, since the parent search below starts one level up.
    if (auto* panel = dynamic_cast<const Q57Panel*> (&c))
        return panel->widgetsPaused;
    auto* panel = c.findParentComponentOfClass<Q57Panel>();
    return panel != nullptr && panel->widgetsPaused;
}

bool joinPanelTick (juce::Component& readout, juce::Timer& ownTimer)
{
    // Without a panel the timer is left as it is. This function stops timers but never starts one.
    if (readout.findParentComponentOfClass<Q57Panel>() == nullptr)
        return false;
    ownTimer.stopTimer();
    return true;
}

juce::Image embeddedImageNamed (const char* identifier)
{
    int size = 0;
    const char* data = EmbeddedAssets::lookup (identifier, size);
    // The image cache hands repeated requests the same decoded image, so callers must copy it
    // before changing pixels.
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

std::pair<juce::Image, juce::Image> embeddedImageHalves (const char* identifier)
{
    const auto halves = LAFs::cutStrip (embeddedImageNamed (identifier), 2);
    // Without exactly two pieces both images come back invalid, which the painters test for before
    // drawing.
    if (halves.size() != 2)
        return {};
    return { halves[0], halves[1] };
}

void setNormalisedWithGesture (PluginProcessor& processor, const juce::String& id, float normalised)
{
    if (auto* parameter = processor.getParameterTree().getParameter (id))
    {
        // The host needs the value change between begin and end to record it as one complete edit.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

void setPlainWithGesture (PluginProcessor& processor, const juce::String& id, float plain)
{
    if (auto* parameter = processor.getParameterTree().getParameter (id))
        setNormalisedWithGesture (processor, id, parameter->convertTo0to1 (plain));
}

float normalisedValueOf (PluginProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    // Normalised values lie in 0..1, so -1 cannot be mistaken for a real one.
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}
} // namespace q57panel

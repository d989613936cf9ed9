// The A/B compare buttons, the modified marker and its baseline, and the
// duties of the housekeeping and MIDI learn timers.

#include "editor/PluginEditor.h"

#include "core/Vocabulary.h"

namespace
{
juce::String slotLetter (int slot) { return slot == 1 ? "B" : "A"; }
} // namespace

int PluginEditor::currentSlot() const
{
    return juce::jlimit (0, 1, (int) processor.abSlots.currentSlot);
}

void PluginEditor::setShownPresetName (const juce::String& name)
{
    shownPresetName = name;
    if (bankBar != nullptr)
        bankBar->setPresetName (name);
    if (bankBrowser != nullptr)
        bankBrowser->setLoadedName (name);
}

void PluginEditor::setPresetModified (bool modified)
{
    presetModified = modified;
    if (bankBar != nullptr)
        bankBar->setModified (modified);
}

//==============================================================================
void PluginEditor::takeProcessorBaseline()
{
    const juce::ScopedLock lock (processor.presetMutex);
    baseline = processor.liveBaseline;
    if (baseline.empty())
        baseline = processor.abSlots.baselines[currentSlot()];
}

void PluginEditor::writeLiveBaselineIfUnchanged()
{
    // A restore since the editor last looked brings its own baseline, which
    // the next housekeeping tick takes; it is not overwritten here.
    const juce::ScopedLock lock (processor.presetMutex);
    if (processor.stateRestoreCount.load() == lastStateLoadCount && processor.liveBaseline != baseline)
        processor.liveBaseline = baseline;
}

void PluginEditor::captureBaseline()
{
    baseline.clear();
    auto& tree = processor.getParameterTree();
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->paramID != q57::ids::infoDump)
                if (auto* raw = tree.getRawParameterValue (withId->paramID))
                    baseline[withId->paramID] = raw->load();

    if (! baseline.empty())
        writeLiveBaselineIfUnchanged();
}

void PluginEditor::updateModifiedMarker()
{
    if (baseline.empty())
        return;
    writeLiveBaselineIfUnchanged();

    // The parameters to compare, looked up once per baseline (by name, each
    // lookup is a walk of the tree's table).
    if (baseline != comparedBaseline)
    {
        comparedBaseline = baseline;
        compared.clear();
        auto& tree = processor.getParameterTree();
        for (const auto& [id, value] : baseline)
            if (! PluginProcessor::isExcludedFromSnapshots (id))
                if (auto* raw = tree.getRawParameterValue (id))
                    compared.push_back ({ raw, value });
    }

    bool modified = false;
    for (const auto& [raw, value] : compared)
    {
        // Not "!=": a NaN on either side counts as a change.
        if (! (raw->load() == value))
        {
            modified = true;
            break;
        }
    }
    setPresetModified (modified);
}

void PluginEditor::adoptLoadedPreset (const juce::String& name)
{
    setShownPresetName (name);
    captureBaseline();
    {
        const juce::ScopedLock lock (processor.presetMutex);
        processor.abSlots.baselines[currentSlot()] = baseline;
    }
    setPresetModified (false);
}

//==============================================================================
void PluginEditor::buttonClicked (juce::Button* button)
{
    if (button == &abButton)
        switchSlot (abButton.getToggleState() ? 1 : 0);
    else if (button == &abCopyButton)
        copyToOtherSlot();
}

void PluginEditor::switchSlot (int target)
{
    const int current = currentSlot();
    if (target == current)
    {
        showSlotOnButtons (current);
        return;
    }

    {
        const juce::ScopedLock lock (processor.presetMutex);
        processor.abSlots.slotNames[current] = shownPresetName;
        processor.abSlots.baselines[current] = baseline;
    }

    if (bankBrowser != nullptr)
        bankBrowser->closeSavePanel();
    const int result = processor.abSlots.switchTo (target);
    juce::String message;
    if (result == 2)
    {
        const int now = currentSlot();
        juce::String name;
        {
            const juce::ScopedLock lock (processor.presetMutex);
            name = processor.abSlots.slotNames[now];
            baseline = processor.abSlots.baselines[now];
        }
        setShownPresetName (name);

        // Bypass is not part of a slot: after a switch only a new move of it
        // counts as a change.
        if (auto entry = baseline.find (q57::ids::bypass); entry != baseline.end())
        {
            auto* raw = processor.getParameterTree().getRawParameterValue (q57::ids::bypass);
            entry->second = raw != nullptr ? raw->load() : 0.0f;
        }
        message = "Now on " + slotLetter (target) + ": " + name + ".";
    }
    else
    {
        message = slotLetter (target) + " started from " + slotLetter (1 - target) + "; change something, then compare.";
    }

    showStatus (message, 4000);
    showSlotOnButtons (currentSlot());
    updateModifiedMarker();
}

void PluginEditor::copyToOtherSlot()
{
    const int current = currentSlot();
    {
        const juce::ScopedLock lock (processor.presetMutex);
        processor.abSlots.slotNames[current] = shownPresetName;
        processor.abSlots.baselines[current] = baseline;
    }
    processor.abSlots.copyCurrentToOther();
    showStatus ("Copied " + slotLetter (current) + " over " + slotLetter (1 - current) + "; both slots now match.", 4000);
}

//==============================================================================
void PluginEditor::housekeepingTick()
{
    // A host state restore (or the slots' seeding): take its baseline and
    // name, and write the window's real width back into the state.
    const int restores = processor.stateRestoreCount.load();
    if (restores != lastStateLoadCount)
    {
        lastStateLoadCount = restores;
        takeProcessorBaseline();

        juce::String name;
        {
            const juce::ScopedLock lock (processor.presetMutex);
            name = processor.loadedPresetName;
        }
        if (bankBrowser != nullptr)
            bankBrowser->closeSavePanel();
        setShownPresetName (name.isNotEmpty() ? name : juce::String ("INIT"));

        const juce::ScopedLock lock (processor.presetMutex);
        processor.getParameterTree().state.setProperty (q57::keys::windowWidth, getContentBounds().getWidth(), nullptr);
    }

    updateModifiedMarker();

    if (statusUntilMs != 0 && ! isStatusHeld())
    {
        statusUntilMs = 0;
        helpStrip.setText ({}, false);
    }

    if (! isAnyOverlayShowing() && ! panel.isVisible())
    {
        restoreHiddenChildren();
        repaint();
    }

    // Changes the host state holds outside the parameters: flipping the
    // hidden Dump Info parameter makes the host notice and save them.
    if (processor.hostStateDirty.exchange (0) == 1)
        panel.infoDump.triggerClick();

    applyLabelsMode();
}

void PluginEditor::learnTick()
{
    processor.midiLearn.syncIfDirty();
    if (const auto conflict = processor.midiLearn.conflictText(); conflict.isNotEmpty())
        panel.toast.show (conflict, panel);

    if (processor.midiLearn.learnModeOn.load())
        panel.repaint();
    else
        stopTimer (learnTimer);
}

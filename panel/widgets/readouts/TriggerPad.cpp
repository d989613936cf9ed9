/*
 * Turns mouse presses on the pad into a timed on/off gesture on one parameter and paints the pad
 * from flags polled from the engine. mouseDown opens the gesture and writes 1; release() writes 0
 * and closes it, reached from mouseUp, from tick when the button came up too early, from the next
 * press or from the destructor. mouseFired means a gesture is open, mouseReleased that the button
 * is already up. tick also turns the engine's flags into lit, waiting and loopPresent, which paint
 * reads.
 */
#include "panel/widgets/readouts/TriggerPad.h"

#include "core/PluginProcessor.h"
#include "panel/PanelHost.h"
#include "panel/menu/PanelMenus.h"

#include <cmath>

namespace q57panel
{
namespace
{
const juce::String fireId ("vl_q57_triggerfire_b");
const juce::String modeId ("vl_q57_triggermode_s");
const juce::String gridLockParameterId ("vl_q57_gltrigger_b");
const juce::String subdivisionId ("vl_q57_gridsubdiv_s");
} // namespace

TriggerPad::TriggerPad (PluginProcessor& p)
    : processor (p)
{
    std::tie (padImage, padLitImage) = embeddedImageHalves ("Q57_button_TRIG_png");
    // If the tree has no such parameter, attachment stays null and mouseDown fires nothing.
    if (auto* parameter = processor.getParameterTree().getParameter (fireId))
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float) { repaints.note (*this); }, nullptr);
    startTimerHz (30);
}

TriggerPad::~TriggerPad()
{
    stopTimer();
    // An open gesture must be closed while attachment still exists, or the host would keep the
    // parameter at 1 and a begin without an end.
    if (mouseFired)
        release();
}

bool TriggerPad::hitTest (int x, int y)
{
    // The active square is 108 by 108 pixels: x 50 to 157 inclusive, y 4 to 111.
    return x >= 50 && x <= 157 && y >= 4 && y < 112;
}

void TriggerPad::release()
{
    if (attachment != nullptr)
    {
        attachment->setValueAsPartOfGesture (0.0f);
        attachment->endGesture();
    }
    mouseFired = false;
    mouseReleased = false;
}

void TriggerPad::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        showMenu (e.getPosition());
        return;
    }
    repaints.note (*this);
    if (isLearnMode != nullptr && isLearnMode())
    {
        if (onLearnClick != nullptr)
            onLearnClick();
        return;
    }
    if (attachment == nullptr)
        return;
    // A second press can arrive while a short click is still being held out to 30 ms. Closing the
    // old gesture first keeps begin and end paired and gives the new press its own step from 0 to
    // 1.
    if (mouseFired)
        release();
    attachment->beginGesture();
    attachment->setValueAsPartOfGesture (1.0f);
    mouseFired = true;
    mouseReleased = false;
    pressMillis = clock();
    if (processor.engine.loopHandOver.loopPresent.load())
    {
        flashStartMs = pressMillis;
        flashing = true;
        repaints.note (*this);
    }
}

void TriggerPad::mouseUp (const juce::MouseEvent&)
{
    repaints.note (*this);
    mouseReleased = true;
    // A click let go after 10 ms stays at 1 here; tick writes the 0 once 30 ms have passed.
    if (mouseFired && attachment != nullptr && millisSince (pressMillis, clock()) >= minimumHoldMs)
        release();
}

void TriggerPad::tick (uint32_t now)
{
    // Stands before the pause check so that a paused panel still lets go of the parameter. On
    // whole milliseconds, > 29 is the same limit as the >= 30 in mouseUp.
    if (mouseFired && attachment != nullptr && mouseReleased && millisSince (pressMillis, now) > minimumHoldMs - 1)
        release();
    if (widgetsArePaused (*this))
        return;

    const bool present = processor.engine.loopHandOver.loopPresent.load();
    const auto& pad = processor.engine.padFlags();
    bool newLit = false, newWaiting = false;
    if (flashing && millisSince (flashStartMs, now) >= flashMs)
        flashing = false;
    // An idle panel leaves both new flags false, so the pad goes dark. While a trigger waits, the
    // flash is left out and armed alone decides lit.
    if (! panelIsIdle (processor, now))
    {
        if (pad.triggerWaiting.load())
        {
            newLit = pad.armed.load();
            newWaiting = true;
        }
        else
        {
            newLit = pad.armed.load() || flashing;
        }
    }
    if (present != loopPresent || newLit != lit || newWaiting != waiting)
    {
        loopPresent = present;
        lit = newLit;
        waiting = newWaiting;
        repaints.note (*this);
    }
}

void TriggerPad::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (lit || isMouseButtonDown())
    {
        if (padLitImage.isValid())
            g.drawImageAt (padLitImage, 0, 0);
        return;
    }
    if (padImage.isValid())
        g.drawImageAt (padImage, 0, 0);
    if (waiting || loopPresent)
    {
        // Waiting takes the stronger tint even when a loop is present too. The lit branch above
        // has already returned, so the tint is not drawn over the lit image.
        g.setColour (juce::Colour (0xff3a8fd8).withAlpha (waiting ? 0.3f : 0.15f));
        g.fillRoundedRectangle (66.0f, 20.0f, 75.0f, 75.0f, 4.0f);
    }
}

std::vector<InlineMenu::Page> TriggerPad::buildMenuPages() const
{
    const auto& m = processor.getMirrors();
    const int mode = (int) std::lround (m.triggerMode.get());
    const bool gridLock = m.glTrigger.get() > 0.5f;

    InlineMenu::Page page;
    page.push_back (InlineMenu::Item (juce::String ("Mode")));
    page.push_back (menuRow (layerId, "Layer", true, mode == 0, "pad_layer"));
    page.push_back (menuRow (soloId, "Solo", true, mode == 1, "pad_solo"));
    page.push_back (InlineMenu::Item());
    page.push_back (menuRow (gridLockId, "Grid Lock", true, gridLock, gridLockParameterId));
    page.push_back (menuRow (InlineMenu::firstPageLinkId - 1, "Grid Subdivision", true, false, "grid_subdivision"));
    if (midiMappingText != nullptr)
        if (const auto t = midiMappingText(); t.isNotEmpty())
        {
            page.push_back (InlineMenu::Item());
            page.push_back (menuRow (midiForgetId, "MIDI Forget (" + t + ")", true, false, "midi_forget"));
        }
    std::vector<InlineMenu::Page> pages;
    pages.push_back (std::move (page));
    buildGridSubdivisionPage (pages, currentGridSubdivision (processor));
    return pages;
}

void TriggerPad::showMenu (juce::Point<int> at)
{
    auto* host = PanelHost::of (this);
    if (host == nullptr)
        return;
    juce::Component::SafePointer<TriggerPad> self (this);
    host->openInlineMenu (this, at, buildMenuPages(), [self] (int id) {
        if (self != nullptr)
            self->menuChoice (id);
    });
}

void TriggerPad::menuChoice (int id)
{
    if (id == layerId || id == soloId)
    {
        // Ids 1 and 2 become values 0 and 1, the numbers buildMenuPages compares mode with.
        setPlainWithGesture (processor, modeId, (float) (id - 1));
    }
    else if (id == gridLockId)
    {
        if (normalisedValueOf (processor, gridLockParameterId) >= 0.0f)
            setNormalisedWithGesture (processor, gridLockParameterId,
                                      processor.getMirrors().glTrigger.get() > 0.5f ? 0.0f : 1.0f);
    }
    else if (id == midiForgetId)
    {
        if (onMidiForget != nullptr)
            onMidiForget();
        repaints.note (*this);
    }
    else if (id >= firstSubdivisionId && id < firstSubdivisionId + subdivisionCount)
    {
        setPlainWithGesture (processor, subdivisionId, (float) (id - firstSubdivisionId));
    }
}
} // namespace q57panel

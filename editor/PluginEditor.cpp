/*
 * Builds the plug-in's editor window, keeps its size within the display and the host's scale, and
 * switches between the panel, the preset browser and the overlay cards. A change of size runs
 * resized(), which lays out the children and writes the content width into the processor's state.
 * Preset names, slots and that width belong to the processor and are touched here under
 * presetMutex. Timer ticks follow display changes, window visibility and the host's late resizes.
 * Cards open through showCard(), which takes a picture of the window before hiding the children,
 * and closing the last card brings them back.
 */
#include "editor/PluginEditor.h"

#include "core/GlobalSettings.h"
#include "core/Vocabulary.h"
#include "core/bank/PresetBank.h"
#include "core/bank/PresetFile.h"
#include "editor/overlay/EditorOverlays.h"
#include "panel/HelpTexts.h"
#include "platform/X11Viewability.h"

#include <cmath>

namespace geometry = q57::editorGeometry;

namespace
{
// Component::isShowing without asking the window system: visible up to the
// component on the desktop, and that one has its window. (isShowing also asks
// that window whether it is minimised, a property read from the X server on
// every call; a window embedded in a host's never is, and a minimised
// top-level window is unmapped, which the viewability watch sees.)
bool isShownInItsWindow (const juce::Component& c)
{
    // For a button inside the panel, top moves from the button to the panel, to the editor and on
    // to whatever holds the editor. One hidden parent on the way settles the answer, and only the
    // last component reached is asked for its window.
    const juce::Component* top = &c;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (! p->isVisible())
            return false;
        top = p;
    }
    return top->getPeer() != nullptr;
}
} // namespace

// Covers the buttons at every depth below parent, but only those that exist at the time of the
// call, so openMidiPanel() calls it again for its own panel. A JUCE button that has the keyboard
// focus takes Return as a click.
void disableButtonKeyboardFocus (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setWantsKeyboardFocus (false);
        disableButtonKeyboardFocus (*child);
    }
}

// The children are made and placed first, then the size is settled, then the preset's name and
// baseline are taken over. The host window, display and housekeeping timers start only after that,
// so their ticks find these in place.
PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      fontLookAndFeel (Q57FontLookAndFeel::getSharedInstance()),
      panel (p)
{
    // The width the host stored with its state, read before the first layout
    // (every layout writes it).
    int widthFromHost = 0;
    {
        const juce::ScopedLock lock (processor.presetMutex);
        widthFromHost = (int) processor.getParameterTree().state.getProperty (q57::keys::windowWidth, 0);
    }

    // The shared font look is the process default while any editor holds it;
    // text measured with another default face is measured again.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != fontLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (fontLookAndFeel.get());
    juce::Typeface::clearTypefaceCache();

    setLookAndFeel (&editorLookAndFeel);

    addAndMakeVisible (panel);
    panel.addMouseListener (this, false);
    panel.onMenuButton = [this] { showMainMenu(); };

    abButton.setClickingTogglesState (true);
    abButton.setLookAndFeel (&abButtonLook);
    abButton.addListener (this);
    addAndMakeVisible (abButton);
    abCopyButton.setClickingTogglesState (false);
    abCopyButton.setLookAndFeel (&abCopyButtonLook);
    abCopyButton.addListener (this);
    addAndMakeVisible (abCopyButton);
    abButton.setTitle ("A/B compare");
    abCopyButton.setTitle ("Copy to the other slot");
    showSlotOnButtons (currentSlot());

    addTooltipProvider (panel, &abButton, [] { return juce::String ("A/B slots. Click to switch. Not saved in presets."); });
    addTooltipProvider (panel, &abCopyButton, [this] {
        return juce::String (currentSlot() == 1 ? "Copies this setting into A." : "Copies this setting into B.");
    });

    panel.onHelpText = [this] (const juce::String& text) { showHoverHelp (text); };
    panel.onMidiLearnToggled = [this] (bool on) {
        if (on)
            startTimer (learnTimer, 100);
    };
    // Learn mode lives in the processor and can already be on when an editor opens. No toggle is
    // reported then, so the timer has to be started here.
    if (processor.midiLearn.learnModeOn.load())
        startTimer (learnTimer, 100);

    addAndMakeVisible (helpStrip);

    addChildComponent (aboutCard);
    addChildComponent (modKeysCard.getBackdrop());
    addChildComponent (modKeysCard);
    modKeysCard.setContent (buildModKeysContent());
    toggleHelpLinesAction = [this] { toggleHelpLines(); };
    loadMidiMappingsAction = [this] { loadMidiMappingsDialog(); };
    saveMidiMappingsAction = [this] { saveMidiMappingsDialog(); };
    // These hooks look at bankBrowser on each call instead of capturing the browser, which is made
    // further down and is null until then.
    browser.isVisible = [this] { return bankBrowser != nullptr && bankBrowser->isVisible(); };
    browser.isSubPanelOpen = [this] { return bankBrowser != nullptr && bankBrowser->isSubPanelOpen(); };
    browser.refresh = [this] {
        if (bankBrowser != nullptr)
            bankBrowser->refresh();
    };

    helpLinesQuery() = [] { return q57::helpLinesEnabled.load() != 0; };

    bankBrowser = std::make_unique<VLBankBrowser> (processor);
    addChildComponent (*bankBrowser);
    bankBar = std::make_unique<VLBankBar> (processor);
    addAndMakeVisible (*bankBar);

    addChildComponent (inlineMenu.getBackdrop());
    addChildComponent (inlineMenu);
    inlineMenu.onHighlight = [this] (const juce::String& help) { showHelpLine (help); };

    addTooltipProvider (panel, bankBar.get(),
                        [] { return juce::String ("Click to browse presets. Arrows step through them."); });
    connectBrowser (*bankBrowser, *bankBar, *this);
    quietTextBoxes.refresh();

    resized();
    aboutCard.addComponentListener (this);
    modKeysCard.addComponentListener (this);

    // Taken from the value read at the top, since the resized() call above has already overwritten
    // the property in the state.
    storedWidth = widthFromHost;
    setResizable (true, true);
    updateSizeLimits();
    if (auto* aspect = getConstrainer())
        aspect->setFixedAspectRatio (geometry::contentAspect);
    applyInitialSize();

    // The loaded preset's name and baseline as the processor keeps them.
    lastStateLoadCount = processor.stateRestoreCount.load();
    // The name to show: the current slot's, else the loaded preset's; with
    // neither, the bar keeps its own text.
    {
        juce::String name;
        {
            const juce::ScopedLock lock (processor.presetMutex);
            // slotNames is indexed with 0 for A and 1 for B. The destructor writes the shown name
            // back there, so a reopened editor finds the name it last showed.
            name = processor.abSlots.slotNames[currentSlot()];
            if (name.isEmpty())
                name = processor.loadedPresetName;
        }
        if (name.isNotEmpty())
            setShownPresetName (name);
    }
    takeProcessorBaseline();
    if (baseline.empty())
        captureBaseline();
    updateModifiedMarker();

    locateUserGuides();
    q57::userGuides::editorOpened();
    applyLabelsMode();

    startTimer (hostWindowTimer, 33);
    startTimer (displayTimer, 500);
    startTimer (housekeepingTimer, 500);
    refreshBeats = juce::VBlankAttachment (this, [this] {
        panel.beatTimerIfDue();
        beatTimerIfDue (hostWindowTimer);
    });

    // Fetched and cleared under one lock, so a waiting message is shown by one editor only and
    // once. The lock is released before the text is put on the strip.
    juce::String message;
    {
        const juce::ScopedLock lock (processor.presetMutex);
        message = processor.pendingStatusText;
        processor.pendingStatusText.clear();
    }
    if (message.isNotEmpty())
        showStatus (message, 8000);

    disableButtonKeyboardFocus (*this);
}

PluginEditor::~PluginEditor()
{
    // Hidden first, so that nothing taken down below asks the window system
    // whether it is showing (every such question is a request to the X server,
    // and the host may already have destroyed the window): the look changes,
    // child removals and resizes of the teardown stay inside the process.
    setVisible (false);
    // Ends the callbacks at each vertical blank, which capture this editor and reach into the
    // panel and the timers.
    refreshBeats = {};

    inlineMenu.dismiss();
    mapQuestion.reset();
    mapFileChooser.reset();
    {
        const juce::ScopedLock lock (processor.presetMutex);
        // Hands the shown name to the current slot, where the constructor of the next editor looks
        // first.
        processor.abSlots.slotNames[currentSlot()] = shownPresetName;
    }
    q57::userGuides::editorClosed();
    aboutCard.removeComponentListener (this);
    modKeysCard.removeComponentListener (this);
    stopTimer (housekeepingTimer);
    stopTimer (hostWindowTimer);
    // The looks are detached while they still exist, as a component must not be left pointing at a
    // look that is destroyed before it.
    abButton.setLookAndFeel (nullptr);
    abCopyButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    panel.removeMouseListener (this);

    // The last editor to go hands the process back the framework's own
    // default look before the shared one is destroyed.
    if (fontLookAndFeel.use_count() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == fontLookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

// The editor listens to both buttons, so their state is set without a notification; with one,
// merely showing the slot would count as a click. Slot 1 is B and shows as pressed.
void PluginEditor::showSlotOnButtons (int slot)
{
    abButton.setToggleState (slot == 1, juce::dontSendNotification);
    abCopyButton.setToggleState (slot == 1, juce::dontSendNotification);
    abCopyButton.repaint();
}

//==============================================================================
void PluginEditor::applyInitialSize()
{
    // The stored default is read only when the host's state brought no width. A storedWidth of
    // 900, for instance, passes 0 as fromDefault.
    const int fromDefault = storedWidth > 0 ? 0 : q57::PresetStore::readDefaultWindowWidth();
    juce::Rectangle<int> area;
    if (auto* display = getEditorDisplay())
        area = display->userArea;
    else
        area = juce::Desktop::getInstance().getDisplays().getRectangleList (true).getBounds();

    const auto size = geometry::initialSize (storedWidth, fromDefault, area);
    // setSize does nothing when the size stays the same, so a detour of one pixel follows. For 900
    // x 400 the calls are 900 x 400, 901 x 401 and 900 x 400, which gives at least two real
    // changes whatever the size was before.
    setSize (size.x, size.y);
    setSize (size.x + 1, size.y + 1);
    setSize (size.x, size.y);

    // The editor came out wider than the stored width. The width it has now is remembered, and
    // hostWindowTick() goes back to the stored one once the window has rested at this width.
    if (isHostReaper() && storedWidth > 0 && storedWidth < getWidth() - 1)
    {
        reaperTargetWidth = getWidth();
        reaperCountdown = reaperReapplyTicks;
    }
}

juce::Rectangle<int> PluginEditor::getContentBounds() const
{
    return geometry::contentBounds (getLocalBounds());
}

// Maps the overlay design space, overlayWidth units wide, onto the content area. Content twice as
// wide as overlayWidth gives a scale of 2, and the shift skips the margins around the content.
juce::AffineTransform PluginEditor::getOverlayTransform() const
{
    const auto content = getContentBounds();
    const float s = (float) content.getWidth() / (float) overlayWidth;
    return juce::AffineTransform::scale (s).translated ((float) content.getX(), (float) content.getY());
}

// The panel's design space has twice the resolution of the overlay's, hence the extra half. Where
// the overlays are drawn at 2, the panel is drawn at 1.
juce::AffineTransform PluginEditor::getPanelTransform() const
{
    const auto content = getContentBounds();
    const float s = (float) content.getWidth() / (float) overlayWidth;
    return juce::AffineTransform::scale (s * 0.5f).translated ((float) content.getX(), (float) content.getY());
}

// Prefers the display the editor is on, then the one under the mouse, then the primary one. The
// first step needs a real window, as screen bounds mean nothing before the editor is attached. The
// result can be null, and callers have to test it.
const juce::Displays::Display* PluginEditor::getEditorDisplay() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (isShownInItsWindow (*this))
    {
        const auto screen = getScreenBounds();
        if (screen.getWidth() > 0 && screen.getHeight() > 0)
            if (auto* display = displays.getDisplayForRect (screen))
                return display;
    }
    if (auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition()))
        return display;
    return displays.getPrimaryDisplay();
}

float PluginEditor::getTransformScale() const
{
    return geometry::transformScale (getTransform());
}

// Counts only in Reaper and never falls below 1: a transform of 1.5 gives 1.5, one of 0.8 gives 1.
// Other hosts get 1 whatever the transform.
double PluginEditor::getHostScale() const
{
    if (! isHostReaper())
        return 1.0;
    const double t = getTransformScale();
    return t > 1.0 ? t : 1.0;
}

namespace
{
juce::Rectangle<int> userAreaOf (const juce::Displays::Display* display)
{
    if (display != nullptr)
        return display->userArea;
    return juce::Desktop::getInstance().getDisplays().getRectangleList (true).getBounds();
}
} // namespace

int PluginEditor::getMaxFittingWidth() const
{
    return geometry::maxFittingWidth (userAreaOf (getEditorDisplay()), getTransformScale());
}

// Has to run again whenever the display or the scale changes, as both enter the limits. The user
// area used is kept in lastUserArea, so later checks can tell whether the editor has reached
// another display.
void PluginEditor::updateSizeLimits()
{
    const auto minimum = isHostReaper() ? geometry::minimumFor (getHostScale())
                                        : juce::Point<float> ((float) geometry::minimumWidth, (float) geometry::minimumHeight);
    lastUserArea = userAreaOf (getEditorDisplay());
    const auto limits = geometry::sizeLimits (minimum, lastUserArea, getTransformScale());

    setResizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    // Comes after setResizeLimits, which makes the editor resizable by the host again whenever
    // minimum and maximum differ. The corner grip stays.
    if (isHostArdourOrMixbus())
        setResizable (false, true);

    const auto size = geometry::sizeWithinLimits ({ getWidth(), getHeight() }, limits);
    if (size != juce::Point<int> (getWidth(), getHeight()))
        setSize (size.x, size.y);
}

void PluginEditor::setWidthKeepingAspect (int w)
{
    setSize (w, geometry::heightForWidth (w));
}

juce::Rectangle<int> PluginEditor::getMidiPanelBounds() const
{
    return geometry::midiPanelBounds (getContentBounds());
}

// Tells openInlineMenu() how far down a menu may reach. A strip top 697 pixels below the content's
// top at a scale of 2 is 348.5 units and becomes 348. The result is at least 1, so the menu's area
// is never empty, and a scale not yet set counts as 1 to avoid dividing by zero.
int PluginEditor::helpStripTopInOverlay() const
{
    const float scale = overlayScale > 0.0f ? overlayScale : 1.0f;
    const auto top = (float) (getHelpStripBounds().getY() - getContentBounds().getY()) / scale;
    return juce::jlimit (1, overlayHeight, (int) std::floor (top));
}

// Bounds are given before the transform is applied, so the editor's area is taken back through the
// inverse. Rounding outwards keeps the edges covered, including the margins beside the content.
void PluginEditor::layoutMenuBackdrop()
{
    auto& backdrop = inlineMenu.getBackdrop();
    const auto inverse = backdrop.getTransform().inverted();
    backdrop.setBounds (getLocalBounds().toFloat().transformedBy (inverse).getSmallestIntegerContainer());
}

void PluginEditor::placeAbButton (int x, int y, int w, int h, juce::Button& button, LAFs::ButtonLAF& look)
{
    button.setBounds (x, y, w, h);
    button.setTransform (getPanelTransform());
    look.setGeometry ((float) w, (float) h);
}

void PluginEditor::resized()
{
    // Under a host scale the window can be wider than the display has room for. The setSize in
    // setWidthKeepingAspect() calls resized() again, and with the guard set that inner call skips
    // this test and does the whole layout, so the outer one just returns. The 1.01 lets rounding
    // in the scale pass as 1.
    if (! inShrinkResize && getTransformScale() > 1.01f)
    {
        const int widest = getMaxFittingWidth();
        if (widest < getWidth())
        {
            const juce::ScopedValueSetter<bool> guard (inShrinkResize, true);
            setWidthKeepingAspect (widest);
            return;
        }
    }

    const auto content = getContentBounds();
    overlayScale = (float) content.getWidth() / (float) overlayWidth;

    const auto panelTransform = getPanelTransform();
    panel.setBounds (0, 0, geometry::panelWidth, geometry::panelHeight);
    panel.setTransform (panelTransform);
    helpStrip.setBounds (109, 697, 2057, 42);
    helpStrip.setTransform (panelTransform);
    placeAbButton (606, 11, 124, 46, abButton, abButtonLook);
    placeAbButton (747, 11, 83, 46, abCopyButton, abCopyButtonLook);

    if (midiPanel != nullptr && midiPanel->isVisible())
        midiPanel->setBounds (getMidiPanelBounds());
    const auto overlayTransform = getOverlayTransform();
    aboutCard.setBounds (264, 26, 614, 320);
    aboutCard.setTransform (overlayTransform);
    modKeysCard.fitInto ({ 0, 0, overlayWidth, overlayHeight });
    // The card is first shrunk within the overlay's units and then carried to the window with
    // them. The other order would apply the shrink to window pixels.
    modKeysCard.setTransform (q57::overlays::shrinkToFit (modKeysCard.getBounds(), { 0, 0, overlayWidth, overlayHeight },
                                                          ModKeysCard::fitMargin)
                                  .followedBy (overlayTransform));
    modKeysCard.getBackdrop().setTransform (overlayTransform);
    if (bankBar != nullptr)
    {
        bankBar->setBounds (7, 6, VLBankBar::nominalWidth, VLBankBar::nominalHeight);
        bankBar->setTransform (overlayTransform);
    }
    if (bankBrowser != nullptr)
    {
        bankBrowser->setBounds (120, 30, 720, 338);
        bankBrowser->setTransform (overlayTransform);
    }

    // A closed menu needs nothing here, as openInlineMenu() sets both transforms each time it
    // opens one.
    if (inlineMenu.isVisible())
    {
        inlineMenu.setTransform (getOverlayTransform());
        inlineMenu.getBackdrop().setTransform (getOverlayTransform());
    }

    // Stores the width of the content, not of the window, so margins never enter the saved size.
    // The null undo manager keeps resizing out of any undo history.
    const juce::ScopedLock lock (processor.presetMutex);
    processor.getParameterTree().state.setProperty (q57::keys::windowWidth, content.getWidth(), nullptr);
}

void PluginEditor::moved()
{
    updateLimitsWhenTheDisplayChanged();
}

void PluginEditor::updateLimitsWhenTheDisplayChanged()
{
    if (auto* display = getEditorDisplay())
        if (display->userArea != lastUserArea)
            updateSizeLimits();
}

// Limits and width are corrected at once, while the follow-up waits for the message loop so that
// it runs after the host's own call has returned. By then the editor may be gone, which the weak
// reference shows.
void PluginEditor::setScaleFactor (float newScale)
{
    const float scaleBefore = getTransformScale();
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    updateSizeLimits();
    if (getMaxFittingWidth() < getWidth())
        setWidthKeepingAspect (getMaxFittingWidth());

    // A call that leaves the scale as it was (the wrapper makes one as it
    // creates the view) gives host and layout nothing to catch up with: no
    // nudge, and no resize of a window that has only just been shown.
    if (getTransformScale() == scaleBefore)
        return;

    juce::WeakReference<PluginEditor> weak (this);
    juce::MessageManager::callAsync ([weak] {
        auto* editor = weak.get();
        if (editor == nullptr)
            return;
        // The message can arrive on a thread other than the one the host uses for this editor. The
        // flag leaves the work to hostWindowTick(), which only runs once the thread is right.
        if (! editor->uiThread.isCurrent())
        {
            editor->scaleFollowUpPending = true;
            return;
        }
        editor->scaleFollowUp();
    });
}

void PluginEditor::scaleFollowUp()
{
    const int widest = getMaxFittingWidth();
    if (widest < getWidth())
        setWidthKeepingAspect (widest);
    else if (getWidth() > 1)
    {
        // The width already fits, so it goes one pixel down and back, for example 900, 899, 900,
        // to make the new scale felt through two real resizes. The test for more than 1 keeps the
        // narrower width above zero.
        const int w = getWidth(), h = getHeight();
        setSize (w - 1, h);
        setSize (w, h);
    }
}

// Watches the editor's native window and drops the watch with a 0 while there is none to see. The
// peer needs no test of its own here, since isShownInItsWindow() has already found one.
bool PluginEditor::x11IsViewable()
{
    if (! isShownInItsWindow (*this))
    {
        viewability.watch (0);
        return false;
    }
    auto* peer = getPeer();
    viewability.watch ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    return viewability.isViewable();
}

// Does three jobs in turn: a scale follow-up left over from another thread, pausing the panel's
// widgets while the window cannot be seen, and the return to the stored width in Reaper. The early
// returns further down belong to the last job, so anything added after them would often be
// skipped.
void PluginEditor::hostWindowTick()
{
    if (scaleFollowUpPending.exchange (false))
        scaleFollowUp();

    const bool viewable = x11IsViewable();
    // Acts only when visibility changes, not on each tick. The repaint on return catches up with
    // what the widgets skipped while paused.
    if (viewable && panelPaused)
    {
        panelPaused = false;
        panel.widgetsPaused = false;
        panel.repaint();
    }
    else if (! viewable && ! panelPaused)
    {
        panelPaused = true;
        panel.widgetsPaused = true;
    }

    if (reaperCountdown <= 0)
        return;
    // The attempt ends when the countdown runs out or after three corrections, so the editor
    // cannot wrestle with the host over its size for ever.
    if (--reaperCountdown == 0 || reaperReapplyCount > 2)
    {
        reaperCountdown = 0;
        return;
    }
    // Waits until the window rests at the width it opened with and no mouse button is down. After
    // a correction the width no longer matches reaperTargetWidth, so nothing more happens unless
    // the host sets the old width again.
    if (! isHostReaper() || getTransformScale() <= 1.0f || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        || std::abs (getWidth() - reaperTargetWidth) > 1)
    {
        reaperStableTicks = 0;
        return;
    }
    // The third quiet tick in a row is the first to go on, about 100 ms at the timer's 33 ms.
    if (++reaperStableTicks <= 2)
        return;

    reaperStableTicks = 0;
    const int widest = getMaxFittingWidth();
    // The minimum is divided by the host's scale but never exceeds what fits the display. The
    // stored width is then held between lower and widest, and a difference of one pixel is left as
    // rounding.
    const int lower = juce::jmin (geometry::nearest (geometry::minimumWidth / getHostScale()), widest);
    const int w = storedWidth < lower ? lower : juce::jmin (storedWidth, widest);
    if (std::abs (w - getWidth()) <= 1)
        return;
    ++reaperReapplyCount;
    setWidthKeepingAspect (w);
}

//==============================================================================
void PluginEditor::timerCallback (int timerID)
{
    // Ticks delivered before the host attached the view, on the framework's
    // own thread, are skipped: they would resize the host's window from a
    // thread the host does not expect.
    if (! uiThread.isCurrent())
        return;

    switch (timerID)
    {
        case hostWindowTimer:
            hostWindowTick();
            break;
        case displayTimer:
            // moved() runs only when the editor's position within its parent changes, which
            // dragging the host's window need not cause, so the display is also checked by timer.
            updateLimitsWhenTheDisplayChanged();
            break;
        case learnTimer:
            learnTick();
            break;
        case housekeepingTimer:
            housekeepingTick();
            break;
        default:
            break;
    }
}

void PluginEditor::paint (juce::Graphics& g)
{
    const auto content = getContentBounds();
    // With a card open the children are hidden, and the blurred picture of them under a veil takes
    // their place. Without a valid picture the plain base colour is drawn.
    if (isModalOverlayOpen() && backdropImage.isValid())
    {
        g.drawImage (backdropImage, content.toFloat(), juce::RectanglePlacement::stretchToFit, false);
        g.fillAll (q57::overlays::veilColour());
    }
    else
    {
        g.fillAll (theme.getBaseColour());
    }
    if (content != getLocalBounds())
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (content);
        g.fillAll (juce::Colours::black);
    }
}

//==============================================================================
bool PluginEditor::isStatusHeldAt (juce::uint32 until, juce::uint32 now) noexcept
{
    // The signed difference survives the wrap of the millisecond counter: an end at 5 seen from
    // 4294967291 gives 10, so the text is still held. An end of 0 means nothing is held.
    return until != 0 && (juce::int32) (until - now) > 0;
}

bool PluginEditor::isStatusHeld() const
{
    return isStatusHeldAt (statusUntilMs, juce::Time::getMillisecondCounter());
}

// Puts the text up at once and keeps hover help off the strip until the time is over. A negative
// time counts as 0, and an end that lands on 0 is moved to 1, because 0 stands for no hold.
void PluginEditor::showStatus (const juce::String& text, int holdMs)
{
    statusUntilMs = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, holdMs);
    if (statusUntilMs == 0)
        statusUntilMs = 1;
    helpStrip.setText (text, false);
}

// Used for the menu's help, which the help lines setting switches off. showHoverHelp() does not
// test that setting itself and gives way only to a held status.
void PluginEditor::showHelpLine (const juce::String& text)
{
    if (q57::helpLinesEnabled.load() == 0)
        return;
    showHoverHelp (text);
}

void PluginEditor::showHoverHelp (const juce::String& text)
{
    if (isStatusHeld())
        return;
    helpStrip.setText (text, panel.lastHelpSameProvider);
}

bool PluginEditor::helpStripFits (const juce::String& text) const
{
    return helpStrip.fits (text);
}

void PluginEditor::addTooltipProvider (FrontPanel& target, juce::Component* component, std::function<juce::String()> provider)
{
    target.addHelpLine (component, std::move (provider));
}

//==============================================================================
void PluginEditor::openInlineMenu (juce::Component* anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                                   std::function<void (int)> onResult)
{
    const auto transform = getOverlayTransform();
    const auto toOverlay = transform.inverted();

    // The point is in the anchor's coordinates, or in the editor's when the anchor is null. It is
    // brought into the editor first and then into overlay units, the space in which the menu and
    // its area are laid out.
    auto inEditor = point.toFloat();
    if (anchor != nullptr && anchor != this)
        inEditor = getLocalPoint (anchor, inEditor);

    // The menu's area ends where the help strip begins, so the strip stays
    // readable and outside the backdrop.
    const int areaHeight = helpStripTopInOverlay();
    auto at = inEditor.transformedBy (toOverlay).roundToInt();
    at.y = juce::jmin (at.y, areaHeight);

    inlineMenu.setTransform (transform);
    inlineMenu.getBackdrop().setTransform (transform);
    inlineMenu.show (this, at, { 0, 0, overlayWidth, areaHeight }, std::move (pages), std::move (onResult));
}

void PluginEditor::openSimpleInlineMenu (juce::Component* anchor, juce::Point<int> point, InlineMenu::Page page,
                                         std::function<void (int)> onResult)
{
    std::vector<InlineMenu::Page> pages;
    pages.push_back (std::move (page));
    openInlineMenu (anchor, point, std::move (pages), std::move (onResult));
}

//==============================================================================
void PluginEditor::browserPresetLoaded (const juce::String& name)
{
    adoptLoadedPreset (name);
}

void PluginEditor::browserPresetRenamed (const juce::String& name)
{
    setShownPresetName (name);
}

void PluginEditor::browserNotice (const juce::String& text)
{
    showStatus (text, 4000);
}

bool PluginEditor::areHelpLinesEnabled() const
{
    return q57::helpLinesEnabled.load() != 0;
}

void PluginEditor::openBrowserMenu (juce::Component* anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                                    std::function<void (int)> onResult)
{
    openInlineMenu (anchor, point, std::move (pages), std::move (onResult));
}

bool PluginEditor::canShowHoverHelp() const
{
    if (isModalOverlayOpen() || isBrowserVisible())
        return false;
    return ! inlineMenu.isVisible() && ! processor.midiLearn.learnModeOn.load();
}

//==============================================================================
bool PluginEditor::isBrowserVisible() const
{
    return browser.isVisible != nullptr && browser.isVisible();
}

bool PluginEditor::isModalOverlayOpen() const
{
    // The card's own flag is asked here, not its visibility, so the flag has to be set before the
    // card is shown.
    return aboutCard.isOpen != 0 || modKeysCard.isVisible() || (midiPanel != nullptr && midiPanel->isVisible());
}

bool PluginEditor::isOverlayOpen() const
{
    return isModalOverlayOpen() || isBrowserVisible();
}

void PluginEditor::hideOtherChildren()
{
    // Still null until openMidiPanel() has made the panel.
    const juce::Component* keep = midiPanel.get();
    q57::overlays::hideChildrenExcept (*this, { &aboutCard, &modKeysCard, &modKeysCard.getBackdrop(), keep },
                                       hiddenChildren);
}

void PluginEditor::restoreHiddenChildren()
{
    // Closing one card while another is still up must not bring the panel back beneath it.
    if (isModalOverlayOpen())
        return;
    q57::overlays::showHiddenChildren (hiddenChildren);
}

void PluginEditor::takeBackdropSnapshot()
{
    // The strip goes to its resting text in one step, so the picture does not catch a passing help
    // line or a text in transition. A held status stays and is pictured as it is.
    if (! isStatusHeld())
    {
        const juce::String atRest = q57::helpLinesEnabled.load() != 0 ? q57::kHelpStripDefaultText
                                                                      : juce::String();
        if (atRest != helpStrip.getTargetText())
            helpStrip.showAtOnce (atRest);
    }

    const auto content = getContentBounds();
    if (content.isEmpty())
    {
        backdropImage = {};
        return;
    }
    const auto snapshot = createComponentSnapshot (content, true, 1.0f);
    backdropImage = q57::overlays::blurredCopy (snapshot);
}

// The order is fixed: the picture needs the children still visible, and the card's own step comes
// after they are hidden. A filled hiddenChildren means another card has hidden them already, so
// the list is kept for the way back.
void PluginEditor::showCard (const std::function<void()>& ownStep)
{
    takeBackdropSnapshot();
    inlineMenu.dismiss();
    if (hiddenChildren.isEmpty())
        hideOtherChildren();
    ownStep();
    repaint();
}

void PluginEditor::openAboutCard()
{
    showCard ([this] {
        // Set before setVisible, which calls componentVisibilityChanged() at once. The panel is
        // hidden by then, and with the flag still 0 that call would find no card open and bring
        // the children back.
        aboutCard.isOpen = 1;
        aboutCard.setVisible (true);
        aboutCard.toFront (true);
    });
}

void PluginEditor::openModifierKeysCard()
{
    showCard ([this] { modKeysCard.show(); });
}

void PluginEditor::openMidiPanel()
{
    // Made at the first opening and kept afterwards. The editor does not listen to this panel's
    // visibility, so onClose has to restore the children itself.
    if (midiPanel == nullptr)
    {
        midiPanel = std::make_unique<MidiMapManagePanel> (processor.midiLearn);
        midiPanel->onLoad = [this] {
            if (loadMidiMappingsAction)
                loadMidiMappingsAction();
        };
        midiPanel->onSave = [this] {
            if (saveMidiMappingsAction)
                saveMidiMappingsAction();
        };
        midiPanel->onClose = [this] {
            midiPanel->setVisible (false);
            restoreHiddenChildren();
            repaint();
        };
        addChildComponent (*midiPanel);
        quietTextBoxes.refresh();
    }
    showCard ([this] {
        // resized() places the panel only while it is visible, so a resize made while it was
        // closed is caught up with here.
        midiPanel->setBounds (getMidiPanelBounds());
        midiPanel->refresh();
        disableButtonKeyboardFocus (*midiPanel);
        midiPanel->setVisible (true);
        midiPanel->toFront (true);
    });
}

void PluginEditor::componentVisibilityChanged (juce::Component& component)
{
    if (&component != &aboutCard && &component != &modKeysCard)
        return;
    // A hidden panel is the sign that a card had hidden the children. Both cards report here when
    // they are shown as well, and the first test lets those calls pass without effect.
    if (! isModalOverlayOpen() && ! panel.isVisible())
    {
        restoreHiddenChildren();
        repaint();
    }
}

void PluginEditor::mouseDown (const juce::MouseEvent& e)
{
    handleHelpStripClick (e, juce::Time::getMillisecondCounter());
}

// Takes the time as an argument so that one reading serves both the test for a repeated click and
// the record of the last toggle. Only clicks on the panel itself count, and their position is
// converted to the editor's space before it is compared with the strip.
void PluginEditor::handleHelpStripClick (const juce::MouseEvent& e, juce::uint32 nowMs)
{
    if (e.mods.isRightButtonDown() || e.eventComponent != &panel)
        return;
    if (isOverlayOpen() || inlineMenu.isVisible() || processor.midiLearn.learnModeOn.load())
        return;
    if (! q57::overlays::helpToggleIsDue (nowMs, lastHelpToggleMs))
        return;
    if (! getHelpStripBounds().toFloat().contains (e.getEventRelativeTo (this).position))
        return;
    lastHelpToggleMs = nowMs;
    if (toggleHelpLinesAction)
        toggleHelpLinesAction();
}

// Writes the width to this instance's state and to the stored default, which new editors use when
// the host has no width for them.
void PluginEditor::setDefaultSize (float contentWidth)
{
    const int width = q57::overlays::widthToStore (contentWidth);
    {
        const juce::ScopedLock lock (processor.presetMutex);
        processor.getParameterTree().state.setProperty (q57::keys::windowWidth, width, nullptr);
    }

    if (q57::PresetStore::storeDefaultWindowWidth (width))
    {
        // The Default's new modification time is recorded, so the browser
        // does not take the rewrite for an outside edit.
        juce::File loaded;
        juce::String name;
        {
            const juce::ScopedLock lock (processor.presetMutex);
            loaded = processor.loadedPresetFile;
            name = processor.loadedPresetName;
        }
        if (loaded != juce::File() && loaded == q57::PresetStore::defaultPresetFile())
            processor.setLoadedPresetFile (loaded, name);
        // An open sub-panel holds the refresh back, so the list is not rebuilt underneath it.
        if (isBrowserVisible() && ! (browser.isSubPanelOpen != nullptr && browser.isSubPanelOpen())
            && browser.refresh != nullptr)
            browser.refresh();
    }

    // Sent even when the default could not be stored, since the width in this instance's state has
    // been set either way and the host should know that there is something to save.
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

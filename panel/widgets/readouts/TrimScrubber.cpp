/*
 * Draws a loop overview with two draggable trim handles and runs the menus that save and load
 * loops. timerCallback polls the engine and the parameter mirrors four times a second, rebuilds
 * the overview when its source changes and notes a repaint when the watched state changes. A
 * handle drag runs through mouseDown, mouseDrag and mouseUp as one parameter gesture, with
 * dragHandle naming the handle held: 0 none, 1 start, 2 end. Trim values are proportions of the
 * memory window, read back from the mirrors. Loading goes through beginLoad, and result texts meet
 * in message().
 */
#include "panel/widgets/readouts/TrimScrubber.h"

#include "core/LoopActions.h"
#include "core/PluginProcessor.h"
#include "panel/DesktopFileChooser.h"
#include "panel/DesktopQuestion.h"
#include "panel/MenuHelpTexts.h"
#include "panel/PanelHost.h"
#include "panel/looks/PanelFont.h"
#include "panel/menu/PanelMenus.h"

#include <cmath>

namespace q57panel
{
namespace
{
const juce::String trimStartId ("vl_q57_trimstart_s");
const juce::String trimEndId ("vl_q57_trimend_s");
const juce::String lockStartId ("vl_q57_gltrimstart_b");
const juce::String lockEndId ("vl_q57_gltrimend_b");
const juce::Colour ink (255, 69, 0);
// Recent loops take ids from 100 up, clear of the fixed ids 1 and 2, so 102 is the third entry.
constexpr int recentBaseId = 100;

float yOf (float v)
{
    // The centre line is y 29: 1 maps to 17, -1 to 41, and values beyond them are held there.
    return 29.0f - juce::jlimit (-1.0f, 1.0f, v) * 12.0f;
}
} // namespace

TrimScrubber::TrimScrubber (PluginProcessor& p)
    : processor (p)
{
    startExternalDrag = [] (const juce::StringArray& files, juce::Component* source) {
        // The false tells JUCE that the target may not move the files, so the exported file stays
        // where it was written.
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, source);
    };
    auto& tree = processor.getParameterTree();
    const auto repaintOnChange = [this] (float) { repaints.note (*this); };
    if (auto* start = tree.getParameter (trimStartId))
        startAttachment = std::make_unique<juce::ParameterAttachment> (*start, repaintOnChange, nullptr);
    if (auto* end = tree.getParameter (trimEndId))
        endAttachment = std::make_unique<juce::ParameterAttachment> (*end, repaintOnChange, nullptr);
    // clear() in refreshOverview keeps this storage, so later copies up to this size have room
    // without growing it.
    overviewRaw.reserve ((size_t) PublishedLoop::kCapacity);
    overviewMin.assign ((size_t) columns, 0.0f);
    overviewMax.assign ((size_t) columns, 0.0f);
    startTimerHz (4);
}

TrimScrubber::~TrimScrubber()
{
    stopTimer();
    question.reset();
    fileChooser.reset();
    // A drag still in progress holds an open gesture, which has to end before its attachment is
    // destroyed below.
    if (dragHandle != 0)
        if (auto* a = dragHandle == 1 ? startAttachment.get() : endAttachment.get())
            a->endGesture();
    startAttachment.reset();
    endAttachment.reset();
}

void TrimScrubber::message (const juce::String& text)
{
    // Callers hand over result texts unchecked; an empty one is dropped here.
    if (text.isNotEmpty() && onMessage != nullptr)
        onMessage (text);
}

float TrimScrubber::trimStart() const
{
    return processor.getMirrors().trimStart.get();
}

float TrimScrubber::trimEnd() const
{
    return processor.getMirrors().trimEnd.get();
}

int TrimScrubber::windowMs() const
{
    const auto& m = processor.getMirrors();
    const int multiply = juce::jlimit (0, 3, (int) std::lround (m.multiply.get()));
    // Each multiply step doubles the window: 256, 512, 1024 and 2048 ms, or 2048 up to 16384 ms
    // with ram on.
    return (m.ram.get() > 0.5f ? 2048 : 256) << multiply;
}

bool TrimScrubber::showsPadSample() const
{
    // Hold takes precedence: while it is on, the held loop is the source even if loopPresent is
    // set.
    return processor.getMirrors().hold.get() <= 0.5f && processor.engine.loopHandOver.loopPresent.load();
}

bool TrimScrubber::loopPresentForDisplay() const
{
    return processor.getMirrors().hold.get() > 0.5f || processor.engine.loopHandOver.loopPresent.load();
}

bool TrimScrubber::isHandleGridLocked (int handle) const
{
    const auto& m = processor.getMirrors();
    if (handle == 1)
        return m.glTrimStart.get() > 0.5f;
    if (handle == 2)
        return m.glTrimEnd.get() > 0.5f;
    return false;
}

double TrimScrubber::subdivisionBeats (int index)
{
    static const double beats[subdivisionCount] = { 6.0, 4.0, 3.0, 8.0 / 3.0, 2.0, 1.5, 4.0 / 3.0,
                                                    1.0, 0.75, 2.0 / 3.0, 0.5, 0.375, 1.0 / 3.0, 0.25,
                                                    0.1875, 1.0 / 6.0, 0.125, 1.0 / 12.0, 0.0625 };
    // The clamp keeps an index outside the table from reading past it. Index 0 is six beats, index
    // 7 one beat.
    return beats[juce::jlimit (0, subdivisionCount - 1, index)];
}

float TrimScrubber::snapToGrid (float x) const
{
    const double beats = subdivisionBeats (currentGridSubdivision (processor));
    // The floor of 1 keeps a tempo of 0 from dividing by zero in the next step.
    const double tempo = juce::jmax (processor.engine.modulation().tempo.load(), 1.0);
    // One grid step as a share of the window. At 120 BPM, one beat and 2048 ms this is 500 / 2048
    // = 0.244, so 0.3 becomes 0.244 and 0.6 becomes 0.488. With a 256 ms window the step is 1.95,
    // wider than the window, and x is returned as it came.
    const double step = 60000.0 * beats / tempo / (double) windowMs();
    if (step <= 1e-6 || step >= 1.0)
        return x;
    return (float) juce::jlimit (0.0, 1.0, std::round ((double) x / step) * step);
}

float TrimScrubber::snapToZeroCrossing (float x) const
{
    const int n = overviewCount;
    if (n <= 2)
        return x;
    const int b = (int) std::lround ((double) x * n);
    const auto crosses = [this, n] (int j) {
        if (j <= 0 || j >= n)
            return false;
        const float first = overviewRaw[(size_t) j - 1], second = overviewRaw[(size_t) j];
        // The crossing lies between samples j - 1 and j. Leaving zero counts as one, while a run
        // of zeros does not, nor does a NaN, whose comparisons are false.
        return (first <= 0.0f && second > 0.0f) || (first >= 0.0f && second < 0.0f);
    };
    // Searches outwards up to 50 samples each way, trying the earlier index first. With n = 1000
    // and x = 0.5, crossings at 497 and 503 give 0.497; with none in reach, x stays as it is.
    for (int k = 0; k <= 50; ++k)
    {
        if (crosses (b - k))
            return (float) (b - k) / (float) n;
        if (crosses (b + k))
            return (float) (b + k) / (float) n;
    }
    return x;
}

//==============================================================================
void TrimScrubber::refreshOverview (bool usePad)
{
    const auto& source = usePad ? processor.engine.loopHandOver.padSample : processor.engine.loopHandOver.heldLoop;
    uint32_t seen = 0;
    overviewRaw.clear();
    // A failed copy counts as an empty loop: the columns stay at zero and paint draws the plain
    // line.
    overviewCount = source.copyOut (overviewRaw, seen) ? (int) overviewRaw.size() : 0;
    std::fill (overviewMin.begin(), overviewMin.end(), 0.0f);
    std::fill (overviewMax.begin(), overviewMax.end(), 0.0f);
    const int n = overviewCount;
    if (n < 2)
        return;
    // The small floor keeps a silent loop from dividing by zero. Scaling by 0.9 / peak then brings
    // the loudest sample to 0.9, so the drawing shows the loop's shape and not its level.
    float peak = 1e-6f;
    for (int i = 0; i < n; ++i)
        if (std::isfinite (overviewRaw[(size_t) i]))
            peak = juce::jmax (peak, std::abs (overviewRaw[(size_t) i]));
    const float scale = 0.9f / peak;
    for (int i = 0; i < columns; ++i)
    {
        const int from = (int) ((double) i / columns * n);
        // A column covers at least one sample, so loops shorter than 911 samples repeat them: with
        // 100 samples, columns 0 to 9 all show sample 0.
        const int to = juce::jmin (n, juce::jmax ((int) ((double) (i + 1) / columns * n), from + 1));
        float lo = 0.0f, hi = 0.0f;
        bool any = false;
        for (int j = from; j < to; ++j)
        {
            const float v = std::isfinite (overviewRaw[(size_t) j]) ? overviewRaw[(size_t) j] : 0.0f;
            // The first sample sets both limits. Starting from 0 instead would stretch a column
            // lying wholly above or below the centre line until it touched that line.
            lo = any ? juce::jmin (lo, v) : v;
            hi = any ? juce::jmax (hi, v) : v;
            any = true;
        }
        overviewMin[(size_t) i] = lo * scale;
        overviewMax[(size_t) i] = hi * scale;
    }
}

void TrimScrubber::timerCallback()
{
    if (widgetsArePaused (*this))
        return;
    const auto& handOver = processor.engine.loopHandOver;
    const bool usePad = showsPadSample();
    // The lowest bit marks the source: odd for the pad sample, even for the held loop. Sequence 6
    // gives 7 for the pad and 6 for the held loop, so a change of source changes the token even
    // when both sequences are equal. Sequences 6 and 7 share one token within a source.
    const int64_t token = usePad ? (int64_t) (handOver.padSample.sequence.load() | 1u)
                                 : (int64_t) (handOver.heldLoop.sequence.load() / 2u * 2u);
    bool changed = false;
    if (token != overviewToken)
    {
        overviewToken = token;
        refreshOverview ((token & 1) != 0);
        changed = true;
    }
    // The key is polled because Shift can change while the mouse rests still. A handle drag in
    // progress suppresses the box.
    shiftHover = isMouseOver (false) && dragHandle == 0
                 && juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();

    const auto& m = processor.getMirrors();
    // Folds the watched state into one number, so changes that do not come through the trim
    // attachments, such as hold or multiply, also lead to a repaint. Trims count in steps of
    // 0.00001. A new sample can leave this number the same, hence the separate changed flag.
    const int64_t hash = (int64_t) std::lround (m.trimStart.get() * 100000.0)
                         + (int64_t) std::lround (m.trimEnd.get() * 100000.0) * 1000003
                         + 7 * (m.hold.get() > 0.5f ? 1 : 0) + 131 * (int64_t) std::lround (m.multiply.get())
                         + 1031 * (int64_t) std::lround (m.ram.get()) + 17 * (m.glTrimStart.get() > 0.5f ? 1 : 0)
                         + 19 * (m.glTrimEnd.get() > 0.5f ? 1 : 0) + 23 * dragHandle + (shiftHover ? 29 : 0);
    if (changed || hash != stateHash)
    {
        stateHash = hash;
        repaints.note (*this);
    }
}

//==============================================================================
void TrimScrubber::paint (juce::Graphics& g)
{
    const float xs = proportionToX (trimStart()), xe = proportionToX (trimEnd());
    const float width = (float) getWidth();

    if (! loopPresentForDisplay() || overviewCount <= 1 || overviewMin.empty())
    {
        g.setColour (ink.withAlpha (0.15f));
        g.drawLine (12.0f, 29.0f, width - 12.0f, 29.0f, 1.6f);
    }
    else
    {
        for (int i = 0; i < columns; ++i)
        {
            // Uses the same 3.5 offset as proportionToX, so the columns line up with the handles
            // and the stronger colour ends at the trim lines.
            const float x = (float) i + 3.5f;
            const float top = yOf (overviewMax[(size_t) i]);
            // The minimum height of 1.4 pixels keeps a silent column visible.
            const float bottom = juce::jmax (top + 1.4f, yOf (overviewMin[(size_t) i]));
            g.setColour (ink.withAlpha (x >= xs && x <= xe ? 0.95f : 0.42f));
            g.drawLine (x, top, x, bottom, 1.4f);
        }
    }

    if (shiftHover)
    {
        const juce::Rectangle<float> carried (xs, 15.0f, xe - xs, 28.0f);
        g.setColour (ink.withAlpha (0.16f));
        g.fillRect (carried);
        g.setColour (ink.withAlpha (0.85f));
        g.drawRect (carried, 2.0f);
    }

    const int window = windowMs();
    g.setColour (ink);
    g.setFont (panelFont (11.0f));
    g.fillRect (xs - 1.5f, 0.0f, 3.0f, (float) getHeight());
    juce::Path startFlag;
    startFlag.addTriangle (xs, 0.0f, xs + 14.0f, 7.5f, xs, 15.0f);
    g.fillPath (startFlag);
    // The label is the trim as time from the window's start: 0.25 of 2048 ms reads 512 ms.
    g.drawText (juce::String (std::lround ((float) window * trimStart())) + " ms",
                juce::Rectangle<int> ((int) std::round (xs) + 19, 2, 120, 16), juce::Justification::centredLeft, true);

    g.fillRect (xe - 1.5f, 0.0f, 3.0f, (float) getHeight());
    juce::Path endFlag;
    endFlag.addTriangle (xe, 0.0f, xe - 14.0f, 7.5f, xe, 15.0f);
    g.fillPath (endFlag);
    // The text box ends 18 pixels left of the end line, which clears the 14 pixel flag.
    g.drawText (juce::String (std::lround ((float) window * trimEnd())) + " ms",
                juce::Rectangle<int> ((int) std::round (xe) - 138, 2, 120, 16), juce::Justification::centredRight,
                true);

    g.drawText ("0 ms", juce::Rectangle<int> (11, 40, 100, 16), juce::Justification::centredLeft, true);
    g.drawText (juce::String (window) + " ms", juce::Rectangle<int> (getWidth() - 108, 40, 100, 16),
                juce::Justification::centredRight, true);

    g.setColour (ink.withAlpha (0.75f));
    // Keep the dots inside menuDotsBounds(), x 820 to 856 and y 40 to 56, because mouseDown tests
    // that rectangle.
    for (const float x : { 824.0f, 834.0f, 844.0f })
        g.fillEllipse (x - 2.4f, 45.6f - 2.4f, 4.8f, 4.8f);
}

//==============================================================================
void TrimScrubber::setHandle (int handle, float p)
{
    // A handle stops short of the other instead of crossing it: with the end at 0.6, a start
    // dragged to 0.7 is written as 0.595.
    if (handle == 1 && startAttachment != nullptr)
        startAttachment->setValueAsPartOfGesture (juce::jmin (trimEnd() - minimumGap, p));
    else if (handle == 2 && endAttachment != nullptr)
        endAttachment->setValueAsPartOfGesture (juce::jmax (trimStart() + minimumGap, p));
}

void TrimScrubber::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    pressPosition = pos;
    const float x = (float) pos.x;
    const float xs = proportionToX (trimStart()), xe = proportionToX (trimEnd());
    if (e.mods.isRightButtonDown())
    {
        // When both handles are within reach, the start handle gets the menu because it is tested
        // first.
        if (std::abs (x - xs) <= (float) handleReach)
            showHandleMenu (1);
        else if (std::abs (x - xe) <= (float) handleReach)
            showHandleMenu (2);
        else
            showLoopMenu (pos);
        return;
    }
    // The dots must be tested before the handles, since a plain left press beyond this point grabs
    // the nearer handle however far away it is.
    if (menuDotsBounds().contains (pos))
    {
        showLoopMenu ({ 820, 56 });
        return;
    }
    // Shift arms the drag-out and returns before a trim gesture opens, so a Shift-click without
    // movement changes nothing.
    dragOutArmed = e.mods.isShiftDown();
    if (dragOutArmed)
        return;
    const int handle = std::abs (x - xs) <= std::abs (x - xe) ? 1 : 2;
    auto* attachment = handle == 1 ? startAttachment.get() : endAttachment.get();
    if (attachment == nullptr)
        return;
    dragHandle = handle;
    attachment->beginGesture();
    // Running the drag step at once moves the handle to the press position, even for a click
    // without movement.
    mouseDrag (e);
}

void TrimScrubber::mouseDrag (const juce::MouseEvent& e)
{
    if (dragOutArmed)
    {
        if (e.getPosition().getDistanceFrom (pressPosition) > 4)
        {
            // Disarmed before the drag starts, so further mouse moves in the same press do not
            // export the loop again.
            dragOutArmed = false;
            startLoopDrag();
        }
        return;
    }
    if (dragHandle == 0)
        return;
    float p = xToProportion ((float) e.getPosition().x);
    if (isHandleGridLocked (dragHandle))
        p = snapToGrid (p);
    setHandle (dragHandle, p);
}

void TrimScrubber::mouseUp (const juce::MouseEvent&)
{
    if (dragHandle != 0)
    {
        // The snap comes before endGesture so that the host sees it as part of the same gesture.
        // Locked handles skip it, as a zero crossing would pull them off the grid.
        if (! isHandleGridLocked (dragHandle))
            setHandle (dragHandle, snapToZeroCrossing (dragHandle == 1 ? trimStart() : trimEnd()));
        if (auto* a = dragHandle == 1 ? startAttachment.get() : endAttachment.get())
            a->endGesture();
    }
    dragHandle = 0;
    dragOutArmed = false;
    shiftHover = false;
}

//==============================================================================
void TrimScrubber::showHandleMenu (int handle)
{
    juce::Component::SafePointer<TrimScrubber> self (this);
    showGridMenuFor (
        processor, this, handle == 1 ? lockStartId : lockEndId,
        [self, handle] {
            if (self == nullptr)
                return;
            auto* a = handle == 1 ? self->startAttachment.get() : self->endAttachment.get();
            if (a == nullptr)
                return;
            const float current = handle == 1 ? self->trimStart() : self->trimEnd();
            // This snap runs from the menu and not from a mouse drag, so it needs a gesture of its
            // own around setHandle.
            a->beginGesture();
            self->setHandle (handle, self->snapToGrid (current));
            a->endGesture();
        },
        -1);
}

std::vector<InlineMenu::Page> TrimScrubber::buildLoopMenuPages (const juce::StringArray& recent) const
{
    InlineMenu::Page main;
    main.push_back (menuRow (1, "Save Loop...", processor.engine.loopHandOver.loopPresent.load(), false, "loop_save"));
    main.push_back (menuRow (2, "Load Loop...", true, false, "loop_load"));
    main.push_back (menuRow (InlineMenu::firstPageLinkId - 1, "Recent Loops", ! recent.isEmpty(), false, "loop_recent"));

    InlineMenu::Page list;
    list.push_back (InlineMenu::Item (InlineMenu::firstPageLinkId, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xb9  Back")),
                                      true, false, {}));
    list.push_back (InlineMenu::Item (juce::String ("Recent Loops")));
    for (int i = 0; i < recent.size(); ++i)
    {
        const juce::File f (recent[i]);
        // A recent file that no longer exists stays listed but is disabled, which keeps row i
        // matched to recent[i].
        list.push_back (menuRow (recentBaseId + i, f.getFileName(), f.existsAsFile(), false, "loop_recent"));
    }
    std::vector<InlineMenu::Page> pages;
    pages.push_back (std::move (main));
    pages.push_back (std::move (list));
    return pages;
}

void TrimScrubber::showLoopMenu (juce::Point<int> anchor)
{
    auto* host = PanelHost::of (this);
    if (host == nullptr)
        return;
    // The list is kept as shown because the chosen id is an index into it; reading it again at
    // choice time could pick a different file.
    recentAtMenu = readRecentLoops();
    menuAnchor = anchor;
    juce::Component::SafePointer<TrimScrubber> self (this);
    host->openInlineMenu (this, anchor, buildLoopMenuPages (recentAtMenu), [self] (int id) {
        if (self != nullptr)
            self->loopMenuChoice (id);
    });
}

void TrimScrubber::loopMenuChoice (int id)
{
    const auto loops = loopFolder();
    juce::Component::SafePointer<TrimScrubber> self (this);
    if (id == 1)
    {
        // Drops an earlier replace question before a new save begins.
        question.reset();
        fileChooser = std::make_unique<DesktopFileChooser> (loops.getChildFile ("Q57 Loop.wav"), "Save Loop", "*.wav", true,
                                                            [self] (const juce::File& f) {
                                                                if (self != nullptr && f != juce::File())
                                                                    self->saveChosenFile (f);
                                                            });
        fileChooser->launch();
    }
    else if (id == 2)
    {
        fileChooser = std::make_unique<DesktopFileChooser> (loops, "Load Loop", "*.wav", false, [self] (const juce::File& f) {
            if (self != nullptr && f != juce::File())
                self->beginLoad (f);
        });
        fileChooser->launch();
    }
    else if (id >= recentBaseId && id - recentBaseId < recentAtMenu.size())
    {
        beginLoad (juce::File (recentAtMenu[id - recentBaseId]));
    }
}

void TrimScrubber::save (const juce::File& file)
{
    message (processor.saveLoop (file));
}

void TrimScrubber::saveChosenFile (const juce::File& chosen)
{
    // The dialogs ask before replacing the file they return. The name with
    // ".wav" added is a different file nobody asked about: ask here before
    // it is replaced, whichever dialog it came from.
    const auto f = chosen.withFileExtension (".wav");
    // "take.wav" is saved at once. "take" or "take.aif" becomes "take.wav", and the question comes
    // up if that file exists.
    if (f == chosen || ! f.exists())
    {
        save (f);
        return;
    }
    juce::Component::SafePointer<TrimScrubber> self (this);
    question = std::make_unique<DesktopQuestion> (
        "Save Loop", "\"" + f.getFileName() + "\" already exists. Replace it?",
        [self, f] (bool yes) {
            if (self != nullptr && yes)
                self->save (f);
        },
        this);
    question->launch();
}

//==============================================================================
InlineMenu::Page TrimScrubber::buildFitPage (double lengthMs, int windowPerOneX)
{
    const double k1 = (double) windowPerOneX;
    // The smallest factor that fits wins, with half a millisecond of tolerance. At 256 ms per 1X,
    // a 600 ms file gets 4 (1024 ms); a 3000 ms file fits none, stays at 8 and is offered as cut
    // to 2048 ms.
    int automatic = 8;
    for (const int k : { 1, 2, 4, 8 })
        if (lengthMs <= k * k1 + 0.5)
        {
            automatic = k;
            break;
        }
    InlineMenu::Page page;
    page.push_back (InlineMenu::Item ("Your file: " + juce::String (std::lround (lengthMs)) + " ms"));
    page.push_back (InlineMenu::Item ("Memory window: " + juce::String (windowPerOneX) + " ms per 1X"));
    page.push_back (InlineMenu::Item());
    for (const int k : { 1, 2, 4, 8 })
    {
        juce::String text (juce::String (k) + "X - ");
        if (lengthMs <= k * k1 + 0.5)
            text << "fits" << (k == 1 ? juce::String (", full bandwidth") : ", darker (bandwidth /" + juce::String (k) + ")");
        else
            text << "keeps first " << k * windowPerOneX << " ms (truncated)";
        if (k == automatic)
            text << "   [auto]";
        // The item's id is the factor itself, which beginLoad's callback passes to loadWithFit.
        InlineMenu::Item item (k, text, true, k == automatic, q57::menuHelpText ("loop_fit"));
        page.push_back (std::move (item));
    }
    return page;
}

void TrimScrubber::beginLoad (const juce::File& file)
{
    const auto info = parseLoopSettingsTag (file);
    if (! info.ok)
    {
        message (info.message);
        return;
    }
    // A tagged file loads directly with choice 0. An untagged one waits for a factor from the fit
    // menu, and closing that menu without a choice loads nothing.
    if (info.tagged)
    {
        message (processor.loadLoop (file, 0));
        return;
    }
    auto* host = PanelHost::of (this);
    if (host == nullptr)
        return;
    // This is the window at 1X, without the current multiply, because the factor is what the menu
    // asks for; windowMs() would count it twice.
    const int window = processor.getMirrors().ram.get() > 0.5f ? 2048 : 256;
    juce::Component::SafePointer<TrimScrubber> self (this);
    host->openSimpleInlineMenu (this, menuAnchor, buildFitPage (info.lengthMs, window), [self, file] (int k) {
        if (self != nullptr)
            self->loadWithFit (k, file);
    });
}

void TrimScrubber::loadWithFit (int choice, const juce::File& file)
{
    if (choice > 0)
        message (processor.loadLoop (file, choice));
}

void TrimScrubber::startLoopDrag()
{
    juce::File written;
    auto text = processor.exportLoopForDrag (loopFolder(), written);
    // The drag hands over a path, so the file has to exist first. An export text is passed on as
    // it is and no drag is tried; if the drag starts, text stays empty and message() says nothing.
    if (text.isEmpty() && written.existsAsFile())
        if (startExternalDrag == nullptr || ! startExternalDrag (juce::StringArray (written.getFullPathName()), this))
            text = "Could not start the drag.";
    message (text);
}
} // namespace q57panel

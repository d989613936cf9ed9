/*
 * Draws the preset name between two arrows and turns presses into the step and name callbacks. The
 * editor pushes in the name and the modified state, while a timer polls the processor's loaded
 * file and sets the deleted state. These three values decide the text, its style and the dot, and
 * a change in one of them triggers a repaint. The layout scales with the component's height, and
 * the boxes set in resized serve both drawing and hit testing.
 */
#include "browser/VLBankBar.h"

#include "core/PluginProcessor.h"
#include "core/bank/SafeFileOps.h"
#include "panel/FontHelper.h"
#include "panel/SharedPalette.h"
#include "panel/TextMeasure.h"

// The bar refuses keyboard focus, so a click on it does not take the focus from another field. The
// first check runs at once instead of waiting a second for the timer.
VLBankBar::VLBankBar (PluginProcessor& p)
    : processor (p)
{
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
    startTimer (1000);
    checkLoadedFile();
}

VLBankBar::~VLBankBar() = default;

void VLBankBar::setPresetName (const juce::String& name)
{
    if (name == presetName)
        return;
    presetName = name;
    repaint();
}

void VLBankBar::setModified (bool isModified)
{
    if (isModified == modified)
        return;
    modified = isModified;
    repaint();
}

// With no loaded file, the record of a deleted preset is used instead, provided its name is the
// loaded name. The mark goes away again if the file comes back. The disk is tested after
// presetMutex is released, so a slow drive does not hold up other users of the lock.
void VLBankBar::checkLoadedFile()
{
    juce::File loaded, deletedRecord;
    {
        const juce::ScopedLock lock (processor.presetMutex);
        loaded = processor.loadedPresetFile;
    }
    {
        const juce::ScopedLock lock (processor.presetMutex);
        if (processor.loadedPresetName == processor.deletedPresetName)
            deletedRecord = processor.deletedPresetFile;
    }

    bool gone = false;
    if (loaded != juce::File())
        gone = ! q57::safefile::isRegularFile (loaded);
    else if (deletedRecord != juce::File())
        gone = ! q57::safefile::isRegularFile (deletedRecord);

    if (gone != deleted)
    {
        deleted = gone;
        repaint();
    }
}

void VLBankBar::timerCallback()
{
    checkLoadedFile();
}

// At a height of 42 the unit is 2, so the arrows are 40 wide and the gaps 4; a width of 552 leaves
// 464 for the name. When space is short the previous arrow is served first: at 30 by 21 the arrows
// get 20 and 10, and the name gets 0.
void VLBankBar::resized()
{
    const auto s = unit();
    const int w = getWidth(), h = getHeight();
    const int a = juce::roundToInt (20.0f * s);
    const int g = juce::roundToInt (2.0f * s);
    const int pw = juce::jmin (a, w);
    const int nw = juce::jmin (a, w - pw);
    prevBounds = { 0, 0, pw, h };
    nextBounds = { w - nw, 0, nw, h };
    nameBounds = { pw + g, 0, juce::jmax (0, w - pw - nw - 2 * g), h };
}

void VLBankBar::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A right press on the name does not count as a name click. The arrows make no such
    // distinction.
    if (e.mods.isRightButtonDown() && nameBounds.contains (p))
        return;
    if (prevBounds.contains (p))
    {
        if (onStep)
            onStep (-1);
    }
    else if (nextBounds.contains (p))
    {
        if (onStep)
            onStep (1);
    }
    else if (nameBounds.contains (p))
    {
        if (onNameClicked)
            onNameClicked();
    }
}

juce::Rectangle<int> VLBankBar::getTextBounds() const
{
    const int p = juce::roundToInt (0.76f * (float) getHeight());
    return { nameBounds.getX() + p, nameBounds.getY(), juce::jmax (0, nameBounds.getWidth() - 2 * p),
             nameBounds.getHeight() };
}

juce::Font VLBankBar::getTextFont() const
{
    auto font = q57::fontWithHeight (0.68f * (float) getHeight());
    return font.withStyle (deleted ? juce::Font::bold | juce::Font::italic : juce::Font::bold);
}

juce::String VLBankBar::getShownText() const
{
    return deleted ? presetName + " (deleted)" : presetName;
}

// The dot sits 11 units left of the centred text but stays 6 units inside the name box. At the
// nominal size the text box starts at 38 and is centred on 138: text 100 wide puts the dot at 77,
// while text that fills the box would give 27 and is held at 28. The dot then ends at 34, clear of
// the text.
juce::Rectangle<float> VLBankBar::getModifiedDotBounds() const
{
    const auto s = unit();
    const auto box = getTextBounds();
    const auto tw = juce::jmin ((float) box.getWidth(), q57::text::stringWidth (getTextFont(), getShownText()));
    const auto cx = (float) (box.getX() + box.getWidth() / 2);
    const auto left = juce::jmax (cx - tw / 2.0f - 11.0f * s, (float) nameBounds.getX() + 6.0f * s);
    const auto top = (float) nameBounds.getY() + (float) nameBounds.getHeight() / 2.0f - 3.0f * s;
    return { left, top, 6.0f * s, 6.0f * s };
}

void VLBankBar::paint (juce::Graphics& g)
{
    const auto& palette = SharedPalette::get();
    const auto s = unit();

    const auto drawArrow = [&] (juce::Rectangle<int> box, bool pointsLeft) {
        if (box.getWidth() < 1 || box.getHeight() < 1)
            return;
        auto r = box.toFloat().reduced (s);
        r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
        g.setColour (palette.barFill);
        g.fillRoundedRectangle (r, 3.0f * s);
        g.setColour (palette.barOutline);
        g.drawRoundedRectangle (r, 3.0f * s, s);
        const auto c = box.toFloat().getCentre();
        // The sign mirrors one triangle for both arrows: its base lies 3 units behind the centre
        // and its tip 3 units ahead.
        const float d = pointsLeft ? 1.0f : -1.0f;
        juce::Path triangle;
        triangle.addTriangle (c.x + d * 3.0f * s, c.y - 4.5f * s, c.x + d * 3.0f * s, c.y + 4.5f * s,
                              c.x - d * 3.0f * s, c.y);
        g.setColour (palette.barText);
        g.fillPath (triangle);
    };
    drawArrow (prevBounds, true);
    drawArrow (nextBounds, false);

    g.setColour (palette.well);
    g.fillRoundedRectangle (nameBounds.toFloat(), 3.0f * s);
    g.setColour (palette.barOutline);
    g.drawRoundedRectangle (nameBounds.toFloat(), 3.0f * s, s);

    g.setColour (deleted ? palette.accent.withAlpha ((juce::uint8) 0xc7) : palette.accent);
    g.setFont (getTextFont());
    g.drawText (getShownText(), getTextBounds(), juce::Justification::centred, true);

    if (modified)
    {
        g.setColour (palette.accentDark);
        g.fillEllipse (getModifiedDotBounds());
    }
}

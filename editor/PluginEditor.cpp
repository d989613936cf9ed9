#include "editor/PluginEditor.h"

#include "core/GlobalSettings.h"
#include "panel/Colours.h"
#include "panel/HelpTexts.h"

#include <cmath>

namespace
{
// The shared font look, made the process default look-and-feel.
std::shared_ptr<Q57FontLookAndFeel> installFontLook()
{
    auto look = Q57FontLookAndFeel::getSharedInstance();
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != look.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        juce::Typeface::clearTypefaceCache();
    }
    return look;
}
} // namespace

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      fontLookAndFeel (installFontLook()),
      processor (p),
      windowWidthWasUnset (p.isWindowWidthUnset()),
      controls (p)
{
    addAndMakeVisible (controls);

    helpStrip.setText (q57::kHelpStripDefaultText, juce::dontSendNotification);
    helpStrip.setColour (juce::Label::textColourId, q57::colours::kScaleGrey);
    helpStrip.setColour (juce::Label::backgroundColourId, q57::colours::kNearBlack);
    addAndMakeVisible (helpStrip);

    inlineMenu.onHighlight = [this] (const juce::String& help) {
        if (q57::helpLinesEnabled.load() != 0)
            showHelpLine (help);
    };

    setResizable (true, true);
    setResizeLimits (480, 320, 2400, 1600);
    setSize (720, 560);
    startTimerHz (30);

    juce::String status;
    {
        const juce::ScopedLock lock (processor.presetMutex);
        status = processor.pendingStatusText;
        processor.pendingStatusText.clear();
    }
    if (status.isNotEmpty())
        showStatus (status, 8000);
}

PluginEditor::~PluginEditor()
{
    stopTimer();
    inlineMenu.dismiss();

    // The last editor to go hands the process back the framework's own
    // default look before the shared one is destroyed.
    if (fontLookAndFeel.use_count() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == fontLookAndFeel.get())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (q57::colours::kNearBlack);
}

void PluginEditor::resized()
{
    auto area = getLocalBounds();
    helpStrip.setBounds (area.removeFromBottom (24));
    controls.setBounds (area);

    // An open menu keeps its place in the overlay space as the window scales.
    inlineMenu.setTransform (getOverlayTransform());
    inlineMenu.getBackdrop().setTransform (getOverlayTransform());
}

void PluginEditor::showStatus (const juce::String& text, int holdMs)
{
    helpStrip.setText (text, juce::dontSendNotification);
    statusUntilMs = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, holdMs);
}

void PluginEditor::showHelpLine (const juce::String& text)
{
    if (statusUntilMs != 0)
        return;
    helpStrip.setText (text.isEmpty() ? q57::kHelpStripDefaultText : text, juce::dontSendNotification);
}

void PluginEditor::timerCallback()
{
    if (processor.hostStateDirty.exchange (0) == 1)
        repaint();

    if (statusUntilMs != 0 && juce::Time::getMillisecondCounter() >= statusUntilMs)
    {
        statusUntilMs = 0;
        helpStrip.setText (q57::kHelpStripDefaultText, juce::dontSendNotification);
    }
}

//==============================================================================
float PluginEditor::getOverlayScale() const
{
    const float scale = juce::jmin ((float) getWidth() / (float) overlayWidth, (float) getHeight() / (float) overlayHeight);
    return scale > 0.0f ? scale : 1.0f;
}

juce::AffineTransform PluginEditor::getOverlayTransform() const
{
    const float scale = getOverlayScale();
    const float left = ((float) getWidth() - scale * (float) overlayWidth) * 0.5f;
    const float top = ((float) getHeight() - scale * (float) overlayHeight) * 0.5f;
    return juce::AffineTransform::scale (scale).translated (left, top);
}

void PluginEditor::openInlineMenu (juce::Component* anchor, juce::Point<int> point,
                                   std::vector<InlineMenu::Page> pages, std::function<void (int)> onResult)
{
    const auto transform = getOverlayTransform();
    const auto toOverlay = transform.inverted();

    auto inEditor = point.toFloat();
    if (anchor != nullptr && anchor != this)
        inEditor = getLocalPoint (anchor, inEditor);

    // The menu's area ends where the help strip begins, so the strip stays
    // readable and outside the backdrop.
    auto stripTop = juce::Point<float> (0.0f, (float) helpStrip.getY()).transformedBy (toOverlay);
    const int areaHeight = juce::jlimit (1, overlayHeight, (int) std::floor (stripTop.y));

    auto at = inEditor.transformedBy (toOverlay).roundToInt();
    at.y = juce::jmin (at.y, areaHeight);

    inlineMenu.setTransform (transform);
    inlineMenu.getBackdrop().setTransform (transform);
    inlineMenu.show (this, at, { 0, 0, overlayWidth, areaHeight }, std::move (pages), std::move (onResult));
}

void PluginEditor::openSimpleInlineMenu (juce::Component* anchor, juce::Point<int> point,
                                         InlineMenu::Page page, std::function<void (int)> onResult)
{
    std::vector<InlineMenu::Page> pages;
    pages.push_back (std::move (page));
    openInlineMenu (anchor, point, std::move (pages), std::move (onResult));
}

bool PluginEditor::canShowHoverHelp() const
{
    return ! isOverlayOpen() && ! inlineMenu.isVisible() && ! processor.midiLearn.learnModeOn.load();
}

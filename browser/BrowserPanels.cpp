/*
 * Lays out and paints the two panels and the dimmed backdrop. Each panel derives its positions
 * from its own width, so a change of size scales fonts, gaps and buttons together. In SavePanel,
 * resized() cuts rows from the top, the info line is measured from the bottom edge, and the notice
 * gets the space between the tags editor and that line. paint() asks the same two area methods, so
 * drawing follows the layout. Nothing here watches the editors: code that changes their text calls
 * the matching counter update itself.
 */
#include "browser/BrowserPanels.h"

#include "panel/FontHelper.h"
#include "panel/SharedPalette.h"
#include "panel/TextMeasure.h"
#include "core/bank/PresetNames.h"

namespace q57::browser
{
namespace
{
juce::Font fontOf (float height)
{
    return q57::fontWithHeight (height);
}

void setLabelFont (juce::Label& label, float height)
{
    label.setFont (fontOf (height));
}

// The rows of the panel are taken from the top of the inner area, each no
// taller than what is left.
struct RowCutter
{
    int x, y, width, left;

    // Moves y down and left down by the same amount, so y + left stays at the bottom of the inner
    // area. With 30 pixels left, take (22) gives 22, the next take (14) gives the remaining 8, and
    // later calls give rows of height 0 rather than running past the edge.
    juce::Rectangle<int> take (int nominal)
    {
        const int h = juce::jlimit (0, juce::jmax (0, left), nominal);
        juce::Rectangle<int> row (x, y, width, h);
        y += h;
        left -= h;
        return row;
    }
};
// OK at the right end of a bottom row of height b, CANCEL left of it after
// a gap; each takes what is left when the row is narrow.
void placeOkAndCancel (juce::Button& ok, juce::Button& cancel, int left, int width, int bottom, int b,
                       int buttonWidth, int gapWidth)
{
    // OK is served first and CANCEL gets the rest. With buttons of 90 and a gap of 8, a width of
    // 150 gives OK 90 and CANCEL 52; a width of 60 gives OK 60, no gap and a CANCEL of width 0.
    const int okWidth = juce::jmin (buttonWidth, width);
    const int right = left + width;
    ok.setBounds (right - okWidth, bottom - b, okWidth, b);
    int remaining = width - okWidth;
    const int gap = juce::jmin (gapWidth, remaining);
    remaining -= gap;
    const int cancelWidth = juce::jmin (buttonWidth, remaining);
    cancel.setBounds (right - okWidth - gap - cancelWidth, bottom - b, cancelWidth, b);
}
} // namespace

//==============================================================================
SavePanel::SavePanel()
{
    for (auto* label : { &nameLabel, &descriptionLabel, &tagsLabel })
        setLabelFont (*label, 10.0f);
    for (auto* counter : { &descriptionCounter, &tagsCounter })
    {
        setLabelFont (*counter, 10.0f);
        counter->setJustificationType (juce::Justification::centredRight);
        // The counters only display a value, so clicks pass through them.
        counter->setInterceptsMouseClicks (false, false);
    }

    // The button keeps only a pointer to the look, which remains a member of this panel; the
    // destructor takes it away again.
    okButton.setLookAndFeel (&primaryLook);
    cancelButton.setLookAndFeel (&secondaryLook);
    // Clicking a button leaves the keyboard focus where it was, for instance in the editor being
    // typed in.
    okButton.setMouseClickGrabsKeyboardFocus (false);
    cancelButton.setMouseClickGrabsKeyboardFocus (false);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &nameLabel, &descriptionLabel, &descriptionCounter, &tagsLabel, &tagsCounter, &nameEditor,
             &descriptionEditor, &tagsEditor, &okButton, &cancelButton })
        addAndMakeVisible (c);

    setVisible (false);
}

SavePanel::~SavePanel()
{
    // JUCE expects no component to be using a LookAndFeel any more when that object is destroyed.
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void SavePanel::visibilityChanged()
{
    // JUCE calls this when the visible flag really changes, so hiding a panel that is already
    // hidden reports nothing. The callback is optional.
    if (onVisibilityChanged)
        onVisibilityChanged (isVisible());
}

void SavePanel::broughtToFront()
{
    if (onBroughtToFront)
        onBroughtToFront();
}

// Shows the characters still free, counted without leading and trailing blanks. 150 characters
// show 50 and 210 show -10: the counter does not stop the typing, it goes negative.
void SavePanel::updateDescriptionCounter()
{
    const int n = descriptionEditor.getText().trim().length();
    descriptionCounter.setText (juce::String (descriptionLimit - n), juce::dontSendNotification);
    descriptionCounter.setColour (juce::Label::textColourId, SharedPalette::get().counterColour (n, descriptionLimit));
}

void SavePanel::updateTagsCounter()
{
    // Counts the tags as the store's own parser splits them, not the commas, so the number matches
    // the list that a commit would take from the same text.
    const int k = q57::PresetStore::tagsFromString (tagsEditor.getText()).size();
    tagsCounter.setText (juce::String (k) + " / " + juce::String (tagLimit), juce::dontSendNotification);
    tagsCounter.setColour (juce::Label::textColourId, SharedPalette::get().counterColour (k, tagLimit));
}

// The bottom edge is fixed and a long text grows upwards. At a width of 480 and a height of 320
// the line covers 268 to 284; a text too wide for 456 pixels starts at 253 instead.
juce::Rectangle<int> SavePanel::getInfoArea() const
{
    const int width = juce::jmax (0, getWidth() - 2 * m (12));
    juce::Rectangle<int> area (m (12), getHeight() - m (52), width, m (16));
    // Measured with the same font size that paint() uses; if the two differed, the choice between
    // one line and two would no longer fit the drawn text.
    if (infoText.isNotEmpty() && q57::text::stringWidth (fontOf (12.0f * unit()), infoText) > (float) width)
        area = juce::Rectangle<int> (area.getX(), area.getY() - m (15), width, m (16) + m (15));
    return area;
}

// Depends on the bounds of tagsEditor, so it is meaningful only after resized(). At 480 by 320
// with a one-line info text it runs from 242 to 266.
juce::Rectangle<int> SavePanel::getNoticeArea() const
{
    const int top = tagsEditor.getBottom() + m (4);
    const int bottom = getInfoArea().getY() - m (2);
    // Less than about one line of height counts as no room, and paint() then leaves the notice
    // out.
    if (bottom - top < m (10))
        return {};
    return { m (12), top, juce::jmax (0, getWidth() - 2 * m (12)), bottom - top };
}

void SavePanel::resized()
{
    const auto u = unit();
    for (auto* label : { &nameLabel, &descriptionLabel, &tagsLabel, &descriptionCounter, &tagsCounter })
        setLabelFont (*label, 10.0f * u);
    // setFont() on a JUCE TextEditor affects only text added later, so text already there has to
    // be restyled explicitly.
    for (auto* editor : { &nameEditor, &descriptionEditor, &tagsEditor })
        editor->applyFontToAllText (fontOf (14.0f * u));

    const int left = m (12);
    const int wi = juce::jmax (0, getWidth() - 2 * m (12));
    const int hi = juce::jmax (0, getHeight() - 2 * m (10));
    RowCutter rows { left, m (10), wi, hi };

    nameLabel.setBounds (rows.take (m (14)));
    {
        auto row = rows.take (m (22));
        // Capped at the inner width, so that the editor's width, wi - s, cannot become negative.
        const int s = juce::jmin (m (26), wi);
        nameEditor.setBounds (row.withWidth (wi - s));
        // The square is set aside whether or not the name is locked, so the editor keeps its width
        // when the lock appears.
        lockArea = row.withX (left + wi - s).withWidth (s);
    }
    rows.take (m (6));

    const int c = juce::jmin (m (56), wi);
    {
        auto row = rows.take (m (14));
        descriptionLabel.setBounds (row.withWidth (wi - c));
        descriptionCounter.setBounds (row.withX (left + wi - c).withWidth (c));
    }
    {
        const int top = rows.y;
        // The description takes all spare height: 30 units stay free above the info line for the
        // notice, and 42 cover the gap, label and editor of the tags still to come. At 480 by 320,
        // top is 66 and the info line is at 268, which gives 268 - 30 - 66 - 42 = 130. Below 52
        // units the minimum wins, and take() cuts it if even that does not fit.
        const int nominal = juce::jmax (m (52), getInfoArea().getY() - m (30) - top - m (42));
        descriptionEditor.setBounds (rows.take (nominal));
    }
    rows.take (m (6));
    {
        auto row = rows.take (m (14));
        tagsLabel.setBounds (row.withWidth (wi - c));
        tagsCounter.setBounds (row.withX (left + wi - c).withWidth (c));
    }
    tagsEditor.setBounds (rows.take (m (22)));

    // The buttons hang from the bottom edge, but are no taller than what the rows above left over,
    // so they shrink before they overlap them.
    const int b = juce::jmin (m (24), juce::jmax (0, rows.left));
    placeOkAndCancel (okButton, cancelButton, left, wi, m (10) + hi, b, m (90), m (8));
}

void SavePanel::paint (juce::Graphics& g)
{
    const auto& palette = SharedPalette::get();
    const auto u = unit();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (palette.panel);
    g.fillRoundedRectangle (bounds, 6.0f * u);

    // The stroke is centred on its path; moving the path inwards by half of the 2.5 stroke keeps
    // the whole line inside the component.
    auto outline = bounds.reduced (1.25f * u);
    outline.setSize (juce::jmax (0.0f, outline.getWidth()), juce::jmax (0.0f, outline.getHeight()));
    g.setColour (palette.text);
    g.drawRoundedRectangle (outline, 6.0f * u, 2.5f * u);

    const auto info = getInfoArea();
    g.setColour (palette.textDim);
    g.setFont (fontOf (12.0f * u));
    // A height above one line means that getInfoArea() chose the two-line form, so the text may
    // wrap; otherwise it is cut with an ellipsis.
    if (info.getHeight() > m (16))
        g.drawFittedText (infoText, info, juce::Justification::centredLeft, 2, 1.0f);
    else
        g.drawText (infoText, info, juce::Justification::centredLeft, true);

    const auto notice = getNoticeArea();
    if (noticeText.isNotEmpty() && ! notice.isEmpty())
    {
        g.setFont (fontOf (10.0f * u));
        // A height of 24 gives two lines, and one of 10 still gives one. The inner limit avoids a
        // division by zero when m (12) rounds to 0 in a very narrow panel.
        const int lines = juce::jmax (1, notice.getHeight() / juce::jmax (1, m (12)));
        g.drawFittedText (noticeText, notice, juce::Justification::topLeft, lines, 0.85f);
    }

    // The padlock is drawn by hand and follows the read-only state of the editor, so there is no
    // separate flag to keep in step.
    if (nameEditor.isReadOnly() && ! lockArea.isEmpty())
    {
        const auto cx = (float) lockArea.getCentreX();
        const auto bx = cx - 6.5f * u;
        const auto by = (float) lockArea.getCentreY() - 4.5f * u + 2.0f * u;
        juce::Path shackle;
        shackle.startNewSubPath (cx - 4.0f * u, by);
        shackle.lineTo (cx - 4.0f * u, by - 4.0f * u);
        // JUCE measures arc angles clockwise from the top, so minus to plus a quarter turn is the
        // upper half circle that joins the two legs.
        shackle.addCentredArc (cx, by - 4.0f * u, 4.0f * u, 4.0f * u, 0.0f, -juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi);
        shackle.lineTo (cx + 4.0f * u, by);
        g.setColour (juce::Colour (0xe5888888));
        g.strokePath (shackle, juce::PathStrokeType (1.6f * u));
        g.fillRoundedRectangle (bx, by, 13.0f * u, 9.0f * u, 1.5f * u);
    }
}

//==============================================================================
WarningInlinePanel::WarningInlinePanel()
{
    okButton.setLookAndFeel (&primaryLook);
    cancelButton.setLookAndFeel (&secondaryLook);
    okButton.setMouseClickGrabsKeyboardFocus (false);
    cancelButton.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    // The handler is copied before the call, so it may replace or clear onOk while it runs without
    // destroying the function being executed.
    okButton.onClick = [this] {
        if (auto handler = onOk)
            handler();
    };
    // Without a handler CANCEL still closes the panel; with one, closing is left to the handler.
    cancelButton.onClick = [this] {
        if (auto handler = onCancel)
            handler();
        else
            setVisible (false);
    };
    setVisible (false);
}

WarningInlinePanel::~WarningInlinePanel()
{
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void WarningInlinePanel::visibilityChanged()
{
    if (onVisibilityChanged)
        onVisibilityChanged (isVisible());
}

void WarningInlinePanel::broughtToFront()
{
    if (onBroughtToFront)
        onBroughtToFront();
}

void WarningInlinePanel::resized()
{
    const int wi = juce::jmax (0, getWidth() - 2 * n (16));
    const int hi = juce::jmax (0, getHeight() - 2 * n (12));
    // The row sits on the lower margin and is never taller than the inner height.
    placeOkAndCancel (okButton, cancelButton, n (16), wi, n (12) + hi, juce::jmin (n (24), hi), n (90), n (8));
}

void WarningInlinePanel::paint (juce::Graphics& g)
{
    const auto& palette = SharedPalette::get();
    const auto v = (float) getWidth() / 576.0f;
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.panel);
    g.fillRoundedRectangle (bounds, 6.0f * v);
    g.setColour (palette.outline);
    g.drawRoundedRectangle (bounds, 6.0f * v, 1.4f * v);

    g.setColour (palette.text);
    g.setFont (fontOf (12.0f * v));
    // The 32 units taken off the bottom are the 24 of the button row and 8 of space, so the
    // question cannot run into the buttons.
    const juce::Rectangle<int> area (n (16), n (12), juce::jmax (0, getWidth() - 2 * n (16)),
                                     juce::jmax (0, getHeight() - 2 * n (12) - n (32)));
    g.drawFittedText (message, area, juce::Justification::centredTop, 4);
}

//==============================================================================
SaveScrim::SaveScrim()
{
    // The scrim takes clicks itself and offers none to child components.
    setInterceptsMouseClicks (true, false);
    setVisible (false);
}

void SaveScrim::paint (juce::Graphics& g)
{
    if (image.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (image, getLocalBounds().toFloat());
    }
    // The tint covers the picture, and also stands alone when no valid image is set. The shadow
    // has to come after it, or it would be dimmed as well.
    g.fillAll (juce::Colour (0x73000000));
    if (panelBounds.getWidth() >= 1 && panelBounds.getHeight() >= 1)
    {
        // The blur grows with the panel: 480 pixels give 16, while 150 would give 5 and is raised
        // to 6. The empty offset spreads it evenly on all sides.
        const juce::DropShadow shadow (juce::Colour (0xd9000000), juce::jmax (6, panelBounds.getWidth() / 30), {});
        shadow.drawForRectangle (g, panelBounds);
    }
}
} // namespace q57::browser

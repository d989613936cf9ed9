/*
 * Shows the MIDI learn assignments as a searchable, sortable table and removes one or all of them
 * after a confirmation. The manager holds the assignments; rebuildRows copies its controller and
 * note pairs into rows, which the table callbacks then read. A timer compares a checksum of the
 * pairs with the one stored at the last rebuild, so changes made elsewhere show up too. Both kinds
 * of removal pass through askConfirm, which stores the action in the single overlay until the user
 * answers. Loading, saving and closing are left to callbacks set from outside.
 */
#include "editor/cards/MidiMappingPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
juce::Colour colour (juce::uint32 argb)
{
    return juce::Colour (argb);
}

int roundNearest (double x)
{
    return juce::roundToInt (x);
}

// The constructor uses the same index for these texts and for the click handlers, so the order
// here has to match the handlers, with one text for each element of buttons.
const char* const buttonTexts[] = { "Clear All", "Load...", "Save...", "Set As Default", "Close" };
} // namespace

//==============================================================================
juce::Font MidiMapManagePanel::PanelLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (0.42f * (float) buttonHeight);
}

void MidiMapManagePanel::SearchField::setHint (const juce::String& text, juce::Colour colour)
{
    // The colour is kept here as well because paintOverChildren needs it to draw the hint itself.
    hintColour = colour;
    setTextToShowWhenEmpty (text, colour);
}

void MidiMapManagePanel::SearchField::paintOverChildren (juce::Graphics& g)
{
    // Unfocused, the editor draws the hint itself.
    const auto hint = getTextToShowWhenEmpty();
    // The text editor leaves the hint out while it has the focus, so an empty field would go blank
    // on a click. This condition covers just that case, so the hint is not painted twice.
    if (hasKeyboardFocus (false) && hint.isNotEmpty() && getTotalNumChars() == 0)
    {
        const auto text = juce::Rectangle<int> (getLeftIndent(), getTopIndent(),
                                                getWidth() - getBorder().getLeftAndRight() - getLeftIndent(),
                                                getHeight() - getTopIndent());
        if (! text.isEmpty())
        {
            g.setColour (hintColour);
            g.setFont (getFont());
            g.drawText (hint, text, getJustificationType(), true);
        }
    }
    juce::TextEditor::paintOverChildren (g);
}

MidiMapManagePanel::ConfirmOverlay::ConfirmOverlay()
{
    // The overlay covers the whole panel; taking the clicks that miss its buttons keeps the table
    // and the search box underneath from reacting.
    setInterceptsMouseClicks (true, true);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (deleteButton);
    // onConfirm is looked up at the moment of the click, so askConfirm can swap the action for
    // each question without touching the button.
    deleteButton.onClick = [this] {
        if (onConfirm)
            onConfirm();
    };
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
    };
}

juce::Rectangle<int> MidiMapManagePanel::ConfirmOverlay::cardBounds() const
{
    const int w = getWidth(), h = getHeight();
    // The minimum sizes hold from a height of 300 upwards and shrink in proportion below it: at
    // 150 the scale is 0.5 and the smallest card 130 x 70.
    const double s = juce::jmin ((double) h / 300.0, 1.0);
    const int m = roundNearest (24 * s);
    const int minW = roundNearest (260 * s), minH = roundNearest (140 * s);
    // The inner jmax keeps the upper limit from falling below the lower one, which jlimit
    // requires. A 600 x 400 overlay gives 372 x 180, placed at (114, 110).
    const int width = juce::jlimit (minW, juce::jmax (minW, w - m), roundNearest (0.62 * w));
    const int height = juce::jlimit (minH, juce::jmax (minH, h - m), roundNearest (0.45 * h));
    return { (w - width) / 2, (h - height) / 2, width, height };
}

void MidiMapManagePanel::ConfirmOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    const auto card = cardBounds();
    const float s = juce::jmin ((float) getHeight() / 300.0f, 1.0f);
    g.setColour (colour (panelBackground));
    g.fillRoundedRectangle (card.toFloat(), 8.0f);
    g.setColour (colour (panelAccent));
    g.drawRoundedRectangle (card.toFloat(), 8.0f, 1.5f);

    const float w = (float) card.getWidth(), h = (float) card.getHeight();
    // The height left after a margin of 5% of the card width above and below. For a 372 x 180 card
    // it is 142.8; the text then gives up 34% of the card height, 61.2, to the buttons and keeps
    // about 82, ending near 100 while the buttons start at 132.
    const float t = juce::jmax (0.0f, h - 0.1f * w);
    g.setColour (colour (panelText));
    g.setFont (juce::Font (juce::jmax (0.11f * h, 14.0f * s)));
    g.drawFittedText (message, juce::roundToInt ((float) card.getX() + 0.05f * w),
                      juce::roundToInt ((float) card.getY() + 0.05f * w), juce::roundToInt (juce::jmax (0.0f, w - 0.1f * w)),
                      juce::roundToInt (t - juce::jmin (t, 0.34f * h)), juce::Justification::centred, 4);
}

void MidiMapManagePanel::ConfirmOverlay::resized()
{
    // Uses the same cardBounds as paint, so the buttons stay on the drawn card.
    const auto card = cardBounds();
    const int w = card.getWidth(), h = card.getHeight();
    const double s = juce::jmin ((double) getHeight() / 300.0, 1.0);
    const int pad = roundNearest (0.05 * w);
    // The buttons take the bottom 30% of the card. With a 372 x 180 card the band is 54 and the
    // inset 6, so the row is 334 wide and 42 high.
    const int band = juce::jmin (roundNearest (0.3 * h), h);
    const int inset = roundNearest (0.05 * (h - band));
    juce::Rectangle<int> row (card.getX() + pad, card.getY() + h - band + inset, juce::jmax (0, w - 2 * pad),
                              juce::jmax (0, band - 2 * inset));
    const int r = row.getWidth();
    const int bgap = juce::jmax (roundNearest (6 * s), roundNearest (0.03 * w));
    // Halves the row after taking out the gap: (334 - 11) / 2 = 161. The delete button gets what
    // remains, 162, so the odd pixel of the division is not lost.
    const int bw = juce::jmin ((r - bgap) / 2, r);
    cancelButton.setBounds (row.removeFromLeft (bw));
    row.removeFromLeft (juce::jmin (bgap, r - bw));
    deleteButton.setBounds (row);
}

//==============================================================================
MidiMapManagePanel::MidiMapManagePanel (MidiLearnManager& learn)
    : manager (learn)
{
    title.setText ("MIDI Mappings", juce::dontSendNotification);
    title.setColour (juce::Label::textColourId, colour (panelText));
    title.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (title);

    searchBox.setHint ("Search parameter, tag or CC...", colour (panelMutedText));
    searchBox.setColour (juce::TextEditor::backgroundColourId, colour (panelSurface));
    searchBox.setColour (juce::TextEditor::textColourId, colour (panelText));
    searchBox.setColour (juce::TextEditor::outlineColourId, colour (panelSurface));
    // Filtering happens on every change of the text, through the same rebuild as sorting and the
    // timer.
    searchBox.onTextChange = [this] { rebuildRows(); };
    addAndMakeVisible (searchBox);

    // The table keeps a plain pointer to this panel, which the destructor has to clear.
    table.setModel (this);
    table.setColour (juce::ListBox::backgroundColourId, colour (panelBackground));
    table.setColour (juce::ListBox::outlineColourId, colour (panelSurface));
    table.setOutlineThickness (1);
    table.setHeaderHeight (26);
    table.setRowHeight (26);
    // The columns go in before the first rebuildRows and layoutColumns, which both rely on them or
    // on the minimum width recorded with them.
    setupColumns (1.0f);
    auto& header = table.getHeader();
    header.setColour (juce::TableHeaderComponent::backgroundColourId, colour (panelSurface));
    header.setColour (juce::TableHeaderComponent::textColourId, colour (panelText));
    header.setColour (juce::TableHeaderComponent::outlineColourId, colour (panelBackground));
    header.setColour (juce::TableHeaderComponent::highlightColourId, colour (panelAccent).withAlpha (0.25f));
    addAndMakeVisible (table);

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = buttons[i];
        button.setButtonText (buttonTexts[i]);
        // Buttons do not own their look-and-feel; each one set here and on the overlay below is
        // reset in the destructor.
        button.setLookAndFeel (&look);
        button.setColour (juce::TextButton::buttonColourId, colour (panelSurface));
        button.setColour (juce::TextButton::buttonOnColourId, colour (panelSurface));
        button.setColour (juce::TextButton::textColourOffId, colour (panelText));
        button.setColour (juce::TextButton::textColourOnId, colour (panelText));
        addAndMakeVisible (button);
    }
    buttons[0].onClick = [this] { askClearAll(); };
    buttons[1].onClick = [this] {
        if (onLoad)
            onLoad();
    };
    buttons[2].onClick = [this] {
        if (onSave)
            onSave();
    };
    // Goes straight to the manager, without a question or a callback.
    buttons[3].onClick = [this] { manager.saveAsDefault(); };
    buttons[4].onClick = [this] {
        if (onClose)
            onClose();
    };

    confirm.deleteButton.setLookAndFeel (&look);
    confirm.cancelButton.setLookAndFeel (&look);
    confirm.deleteButton.setColour (juce::TextButton::buttonColourId, colour (panelDanger));
    confirm.deleteButton.setColour (juce::TextButton::buttonOnColourId, colour (panelDanger));
    confirm.deleteButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    confirm.deleteButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    confirm.cancelButton.setColour (juce::TextButton::buttonColourId, colour (panelSurface));
    confirm.cancelButton.setColour (juce::TextButton::textColourOffId, colour (panelText));
    confirm.cancelButton.setColour (juce::TextButton::textColourOnId, colour (panelText));
    // Cancelling only hides the overlay. The stored action stays in onConfirm, unused, until the
    // next question replaces it.
    confirm.onCancel = [this] { confirm.setVisible (false); };
    // Added without being made visible; askConfirm shows it when there is something to ask.
    addChildComponent (confirm);
    confirm.setAlwaysOnTop (true);

    // This also stores the first checksum, so the first timer tick does not rebuild without a
    // change.
    rebuildRows();
    startTimer (500);
}

MidiMapManagePanel::~MidiMapManagePanel()
{
    // The timer goes first so that no tick can rebuild the rows while the panel is being taken
    // apart.
    stopTimer();
    // The table is a member and still exists after this body, so it must not keep a model that is
    // going away.
    table.setModel (nullptr);
    // JUCE expects no component to refer to a look-and-feel any more when that object is
    // destroyed.
    for (auto& button : buttons)
        button.setLookAndFeel (nullptr);
    confirm.deleteButton.setLookAndFeel (nullptr);
    confirm.cancelButton.setLookAndFeel (nullptr);
}

// Shows a change at once instead of up to 500 ms later, when the timer would notice it.
void MidiMapManagePanel::refresh()
{
    rebuildRows();
}

juce::int64 MidiMapManagePanel::checksumOf (const std::vector<MidiLearnManager::Pair>& controllers,
                                            const std::vector<MidiLearnManager::Pair>& notes) noexcept
{
    // Unsigned arithmetic wraps by definition; the result is read back as
    // the signed value of the same bits.
    uint64_t h = 1;
    // The pair (7, 3) contributes 7 * 1000 + 3 + 1 = 7004, so on its own it gives 131 + 7004 =
    // 7135. The multiplication at each step makes the order of the pairs count. The casts
    // sign-extend the 32-bit value before it is added.
    for (const auto& [controller, index] : controllers)
        h = h * 131u + (uint64_t) (int64_t) (int32_t) ((uint32_t) controller * 1000u + (uint32_t) index + 1u);
    // Another factor and offset keep notes apart from controllers: the pair (7, 3) as a note gives
    // 137 + 7010 = 7147.
    for (const auto& [note, index] : notes)
        h = h * 137u + (uint64_t) (int64_t) (int32_t) ((uint32_t) note * 1000u + (uint32_t) index + 7u);
    return (juce::int64) h;
}

juce::int64 MidiMapManagePanel::computeChecksum() const
{
    return checksumOf (manager.ccPairs(), manager.notePairs());
}

void MidiMapManagePanel::timerCallback()
{
    // Rebuilding only on a difference spares the table a refresh twice a second while nothing
    // changes.
    if (computeChecksum() != lastChecksum)
        rebuildRows();
}

void MidiMapManagePanel::rebuildRows()
{
    // Taken before the pairs are read: if they change in between, the next tick still sees a
    // difference and rebuilds.
    lastChecksum = computeChecksum();
    rows.clear();
    // The query and the haystacks are both lower case, so the search ignores case. A query of
    // blanks only trims to nothing and matches every row.
    const auto query = searchBox.getText().trim().toLowerCase();

    for (const auto& [controller, index] : manager.ccPairs())
    {
        // For a controller the key is its number, and a note of -1 marks the row as not being a
        // note; cellText and cellClicked rely on that.
        MappingRow row { controller, -1, index, manager.paramName (index), manager.paramId (index) };
        const auto number = juce::String (controller);
        // Both spellings are included so that "cc7" and "cc#7" find controller 7. It is a
        // substring search, so "cc7" finds controller 74 as well.
        const auto haystack = (row.paramName + " " + row.paramId + " cc" + number + " cc#" + number).toLowerCase();
        if (query.isEmpty() || haystack.contains (query))
            rows.push_back (std::move (row));
    }
    for (const auto& [note, index] : manager.notePairs())
    {
        // The offset sorts notes behind the controllers: note 60 gets key 1060, above any
        // controller number below 1000.
        MappingRow row { note + 1000, note, index, manager.paramName (index), manager.paramId (index) };
        const auto haystack =
            (row.paramName + " " + row.paramId + " note " + MidiLearnManager::noteName (note)).toLowerCase();
        if (query.isEmpty() || haystack.contains (query))
            rows.push_back (std::move (row));
    }

    const int column = sortColumnId;
    const bool forwards = sortForwards;
    std::sort (rows.begin(), rows.end(), [column, forwards] (const MappingRow& a, const MappingRow& b) {
        // Natural comparison reads digits as numbers, so "Osc 2" comes before "Osc 10". Equal
        // names fall back to the key. Equal elements compare false in both directions, as
        // std::sort demands.
        int d = column == parameterColumn ? a.paramName.compareNatural (b.paramName, false) : a.key - b.key;
        if (d == 0)
            d = a.key - b.key;
        return forwards ? d < 0 : d > 0;
    });

    // The table has to hear that the row count may have changed before it paints again; until then
    // it works with the old one.
    table.updateContent();
    repaint();
}

void MidiMapManagePanel::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // Only these two columns have an ordering in rebuildRows; any other id leaves the current
    // order alone.
    if (newSortColumnId != parameterColumn && newSortColumnId != controlColumn)
        return;
    sortColumnId = newSortColumnId;
    sortForwards = isForwards;
    rebuildRows();
}

void MidiMapManagePanel::setupColumns (float scale)
{
    auto& header = table.getHeader();
    // A column gets its minimum width when it is added, so a new scale means taking all columns
    // out and adding them again.
    header.removeAllColumns();
    const auto minimum = [scale] (int base) { return juce::jmax (1, roundNearest (base * scale)); };
    // The two sortable columns can neither be dragged nor hidden from the header menu; the other
    // three can, but do not sort.
    const int sortable = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::sortable;
    const int movable = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::draggable
                        | juce::TableHeaderComponent::appearsOnColumnMenu;
    // The widths are the default, the minimum and the maximum, where -1 means no maximum.
    header.addColumn ("Parameter", parameterColumn, 260, minimum (120), -1, sortable);
    header.addColumn ("MIDI CC", controlColumn, 80, minimum (60), -1, sortable);
    header.addColumn ("Channel", channelColumn, 70, minimum (60), -1, movable);
    header.addColumn ("Mode", modeColumn, 90, minimum (60), -1, movable);
    header.addColumn ({}, removeColumn, 70, minimum (60), -1, movable);
    // Removing the columns dropped the sort mark as well, so the header is told again which column
    // rows is sorted by.
    header.setSortColumnId (sortColumnId, sortForwards);
    // layoutColumns compares against this value to tell whether the columns were built for the
    // present scale.
    lastParameterMinimumWidth = minimum (120);
}

void MidiMapManagePanel::layoutColumns()
{
    // The scroll bar's width is set aside whether or not it is showing, so the columns do not
    // shift when it appears.
    const int inner = juce::jmax (0, table.getWidth() - 2 * table.getOutlineThickness()
                                         - table.getVerticalScrollBar().getWidth());
    // 570 is the sum of the default widths in setupColumns (260 + 80 + 70 + 90 + 70). Narrower
    // tables shrink the minimum widths in proportion: 285 pixels give 0.5 and a parameter minimum
    // of 60.
    const float c = juce::jmin ((float) inner / 570.0f, 1.0f);
    if (juce::jmax (1, roundNearest (120 * c)) != lastParameterMinimumWidth)
        setupColumns (c);

    auto& header = table.getHeader();
    const int narrow = (int) (0.14 * inner), mode = (int) (0.16 * inner);
    header.setColumnWidth (controlColumn, narrow);
    header.setColumnWidth (channelColumn, narrow);
    header.setColumnWidth (removeColumn, narrow);
    header.setColumnWidth (modeColumn, mode);
    // The parameter column takes the remainder, including what truncation cut off, so the widths
    // add up to inner. For 570 that is 570 - 91 - 3 * 79 = 242.
    header.setColumnWidth (parameterColumn, inner - mode - 3 * narrow);
}

int MidiMapManagePanel::getNumRows()
{
    return (int) rows.size();
}

void MidiMapManagePanel::paintRowBackground (juce::Graphics& g, int row, int, int, bool)
{
    if (row % 2 == 1)
        g.fillAll (colour (panelSurface).withAlpha (0.4f));
}

juce::String MidiMapManagePanel::cellText (int row, int column) const
{
    // The table may ask for a row that a rebuild has just dropped; such a row yields an empty
    // text.
    if (row < 0 || row >= (int) rows.size())
        return {};
    const auto& r = rows[(size_t) row];
    switch (column)
    {
        case parameterColumn: return r.paramName;
        case controlColumn:
            if (r.note < 0)
                return "CC " + juce::String (r.key);
            // A note mapped to a pitch parameter is shown with a range of 12 either way instead of
            // the "Note" prefix.
            if (manager.isPitchParam (r.paramIndex))
                return MidiLearnManager::noteName (r.note) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb1")) + "12";
            return "Note " + MidiLearnManager::noteName (r.note);
        // Channel and mode are fixed texts, the same for every mapping; nothing in the row feeds
        // them.
        case channelColumn: return "Any";
        case modeColumn: return "Absolute";
        case removeColumn: return "Clear";
        default: return {};
    }
}

void MidiMapManagePanel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    // Font sizes follow the row height that resized sets, so the text scales with the panel.
    const float h = (float) table.getRowHeight();
    juce::Colour textColour (panelText);
    juce::Font font (0.5f * h);
    switch (column)
    {
        case controlColumn:
            textColour = colour (panelAccent);
            font = juce::Font (0.5f * h, juce::Font::bold);
            break;
        case channelColumn:
        case modeColumn:
            textColour = colour (panelMutedText);
            font = juce::Font (0.46f * h);
            break;
        case removeColumn:
            textColour = colour (panelDanger);
            font = juce::Font (0.46f * h, juce::Font::bold);
            break;
        default: break;
    }
    g.setColour (textColour);
    g.setFont (font);
    // A margin of 6 pixels on either side takes 12 from the width. Only parameter names end in an
    // ellipsis when they do not fit.
    g.drawText (cellText (row, column), 6, 0, juce::jmax (0, width - 12), juce::jmax (0, height),
                juce::Justification::centredLeft, column == parameterColumn);
}

void MidiMapManagePanel::cellClicked (int row, int column, const juce::MouseEvent&)
{
    if (column != removeColumn || row < 0 || row >= (int) rows.size())
        return;
    const auto r = rows[(size_t) row];
    const auto label = r.note < 0 ? "CC " + juce::String (r.key) : "Note " + MidiLearnManager::noteName (r.note);
    // The action captures the parameter index, not the row number, because the timer can rebuild
    // and reorder rows while the question is open.
    const int index = r.paramIndex;
    askConfirm ("Remove this MIDI mapping?\n\n" + r.paramName + "      " + label, [this, index] {
        manager.forget (index);
        manager.syncIfDirty();
    });
}

void MidiMapManagePanel::askClearAll()
{
    // Counts the mappings in the manager, not the rows, so an active search does not narrow what
    // is counted or cleared. With none at all, no question is asked.
    const auto n = manager.ccPairs().size() + manager.notePairs().size();
    if (n == 0)
        return;
    askConfirm ("Remove ALL " + juce::String ((int) n) + " MIDI mappings?", [this] {
        manager.clearAll();
        manager.syncIfDirty();
    });
}

void MidiMapManagePanel::askConfirm (const juce::String& question, std::function<void()> action)
{
    confirm.message = question;
    // The action moves into the overlay and stays there until the next question. Confirming runs
    // it first, then hides the overlay and rebuilds, so the table shows the result without waiting
    // for the timer.
    confirm.onConfirm = [this, action = std::move (action)] {
        if (action)
            action();
        confirm.setVisible (false);
        rebuildRows();
    };
    confirm.setVisible (true);
    confirm.toFront (true);
    // Called by hand because showing the overlay does not change its size, and without a new size
    // JUCE would not lay out the buttons.
    confirm.resized();
    confirm.repaint();
}

juce::String MidiMapManagePanel::emptyMessage() const
{
    if (! rows.empty())
        return {};
    // Trimmed like the query in rebuildRows, so blanks alone do not count as a search.
    if (searchBox.getText().trim().isNotEmpty())
        return "No mappings match your search.";
    return "No MIDI mappings yet -- use the MIDI Learn button in the header.";
}

void MidiMapManagePanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (bounds, 10.0f);
    // Inset by one pixel, which leaves a thin rim of the dark backing around the panel.
    const auto inner = juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (0.0f, bounds.getWidth() - 2.0f),
                                               juce::jmax (0.0f, bounds.getHeight() - 2.0f));
    g.setColour (colour (panelBackground));
    g.fillRoundedRectangle (inner, 10.0f);
    g.setColour (colour (panelSurface));
    g.drawRoundedRectangle (inner, 10.0f, 1.5f);
}

// The message lies over the table, a child that would cover anything drawn in paint.
void MidiMapManagePanel::paintOverChildren (juce::Graphics& g)
{
    const auto message = emptyMessage();
    if (message.isEmpty())
        return;
    const float h = (float) getHeight();
    g.setColour (colour (panelMutedText));
    // 3.5% of the height, but at least 13 points, a floor that itself shrinks below a height of
    // 300: 400 gives 14, and 200 gives about 8.7.
    g.setFont (juce::Font (juce::jmax (0.035f * h, 13.0f * juce::jmin (h / 300.0f, 1.0f))));
    const auto area = table.getBounds().reduced (20);
    g.drawFittedText (message, area.getX(), area.getY(), juce::jmax (0, area.getWidth()),
                      juce::jmax (0, area.getHeight()), juce::Justification::centred, 2);
}

void MidiMapManagePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const double s = juce::jmin ((double) h / 300.0, 1.0);
    const int pad = roundNearest (0.022 * w);
    // Each height is a share of the panel with a scaled floor. A 600 x 400 panel gives a title of
    // 34, a search field of 28, buttons of 34, rows of 24 and gaps of 8.
    const int titleH = juce::jmax (roundNearest (0.085 * h), roundNearest (18 * s));
    const int searchH = juce::jmax (roundNearest (0.07 * h), roundNearest (18 * s));
    const int buttonH = juce::jmax (roundNearest (0.085 * h), roundNearest (20 * s));
    const int rowH = juce::jmax (roundNearest (0.06 * h), roundNearest (16 * s));
    const int gap = juce::jmax (roundNearest (0.02 * h), roundNearest (4 * s));

    auto area = getLocalBounds().reduced (pad);

    title.setBounds (area.removeFromTop (titleH));
    title.setFont (juce::Font (0.62f * (float) titleH, juce::Font::bold));
    area.removeFromTop (gap);

    searchBox.setBounds (area.removeFromTop (searchH));
    searchBox.applyFontToAllText (juce::Font (0.5f * (float) searchH), true);
    area.removeFromTop (gap);

    // The button row is cut from the bottom before the table gets its bounds, so the table takes
    // whatever height is left: 254 pixels at 600 x 400.
    auto buttonRow = area.removeFromBottom (buttonH);
    area.removeFromBottom (gap);
    table.setBounds (area);
    table.setRowHeight (juce::jmax (1, rowH));
    table.setHeaderHeight (rowH);
    // Has to follow setBounds, as it reads the table's new width.
    layoutColumns();

    const int r = buttonRow.getWidth();
    const int bgap = juce::jmax (roundNearest (0.008 * w), 3);
    // Four gaps separate five buttons. At 600 x 400 the row is 574 wide and the gap 5, so each
    // button gets (574 - 20) / 5 = 110.
    const int bw = (r - 4 * bgap) / 5;
    for (size_t i = 0; i + 1 < buttons.size(); ++i)
    {
        buttons[i].setBounds (buttonRow.removeFromLeft (juce::jmin (bw, buttonRow.getWidth())));
        buttonRow.removeFromLeft (juce::jmin (bgap, buttonRow.getWidth()));
    }
    // The last button takes the rest, 114 in that example, so the row ends flush with the table.
    buttons.back().setBounds (buttonRow);

    confirm.setBounds (getLocalBounds());
}

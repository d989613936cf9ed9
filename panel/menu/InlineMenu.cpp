/*
 * Runs a popup menu drawn as an ordinary child component over its parent, with a click-catching
 * backdrop behind it. Opening stores the pages, the result callback and the anchor, then lays out
 * page 0; mouse and keyboard handlers move a highlighted row and cell, and painting reads that
 * same state. A pick either switches page or ends in choose(), which closes the menu and then
 * hands the id to the callback. Closing empties the page list, so references into it must not be
 * used after a choice or a dismissal.
 */
#include "panel/menu/InlineMenu.h"

#include "panel/SharedPalette.h"

namespace
{
constexpr float cornerRadius = 6.0f;
constexpr float borderThickness = 1.4f;
constexpr float tickThickness = 1.8f;
constexpr float chevronThickness = 1.5f;
// Text starts 22 px in and is drawn w - 38 wide, so it stops 16 px short of the right edge. At a
// width of 200 it spans 22 to 184, and the chevron, from 186.5 to 191, stays clear of it.
constexpr int textLeft = 22;
constexpr int textRightAllowance = 38;

// Here t is the vertical middle of the mark, not its top: the stroke dips 3.5 px below it and
// rises 4 px above, over a width of 9 px.
void strokeTick (juce::Graphics& g, float x, float t)
{
    juce::Path tick;
    tick.startNewSubPath (x, t);
    tick.lineTo (x + 3.5f, t + 3.5f);
    tick.lineTo (x + 9.0f, t - 4.0f);
    g.strokePath (tick, juce::PathStrokeType (tickThickness));
}
} // namespace

InlineMenu::Backdrop::Backdrop()
{
    // The backdrop takes clicks itself; its children, if it had them, would get none.
    setInterceptsMouseClicks (true, false);
}

void InlineMenu::Backdrop::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

InlineMenu::InlineMenu()
{
    backdrop.onClick = [this] { dismiss(); };
    setWantsKeyboardFocus (true);
    setVisible (false);
}

InlineMenu::~InlineMenu() = default;

// Opens at a point given, like the allowed area, in the parent's coordinates. With no pages or no
// parent it returns before touching any state, so a menu already open stays as it was.
void InlineMenu::show (juce::Component* parent, juce::Point<int> at, juce::Rectangle<int> within,
                       std::vector<Page>&& newPages, std::function<void (int)>&& newOnResult)
{
    if (newPages.empty() || parent == nullptr)
        return;

    pages = std::move (newPages);
    onResult = std::move (newOnResult);
    anchor = at;
    area = within;

    // Added hidden, so nothing appears before the bounds are set. Reopening under the same parent
    // skips the re-adding.
    if (backdrop.getParentComponent() != parent)
        parent->addChildComponent (backdrop);
    if (getParentComponent() != parent)
        parent->addChildComponent (this);

    backdrop.setBounds (area);
    backdrop.setVisible (true);
    // The order matters: the menu is raised after the backdrop, otherwise the backdrop would cover
    // it and take its clicks.
    backdrop.toFront (false);
    toFront (true);

    currentPage = 0;
    highlightedRow = -1;
    highlightedSegment = -1;
    reportHighlight();
    layoutPage();
    repaint();

    setVisible (true);
    // Focus can be taken only by a component that is really on screen, so this comes after
    // setVisible and is skipped while a parent is hidden.
    if (isShowing())
        grabKeyboardFocus();
}

// Closes without calling the result callback, so a cancelled menu reports no choice. Both
// components stay children of the parent, ready for the next opening.
void InlineMenu::dismiss()
{
    setVisible (false);
    backdrop.setVisible (false);
    pages.clear();
    onResult = nullptr;
    currentPage = 0;
    highlightedRow = -1;
    highlightedSegment = -1;
}

// Sizes the component to the current page and places it from the stored anchor and area, so a page
// of another size is positioned afresh from the same point.
void InlineMenu::layoutPage()
{
    const auto* page = shownPage();
    if (page == nullptr)
        return;

    const int width = pageWidth (*page, area.getWidth(), &InlineMenu::measureText);
    setBounds (place (anchor, width, pageHeight (*page), area));
}

void InlineMenu::setHighlight (int row, int cell)
{
    highlightedRow = row;
    highlightedSegment = cell;
    reportHighlight();
    repaint();
}

// Sends the help text of the highlighted item. A row with cells uses the help of the highlighted
// cell, not its own; with no valid row or cell an empty string goes out, which lets the listener
// clear old help.
void InlineMenu::reportHighlight()
{
    if (! onHighlight)
        return;

    juce::String help;
    if (const auto* page = shownPage(); page != nullptr && highlightedRow >= 0 && highlightedRow < (int) page->size())
    {
        const auto& item = (*page)[(size_t) highlightedRow];
        if (item.segments.empty())
            help = item.help;
        else if (highlightedSegment >= 0 && highlightedSegment < (int) item.segments.size())
            help = item.segments[(size_t) highlightedSegment].help;
    }
    onHighlight (help);
}

void InlineMenu::choose (int id)
{
    // Copied first because dismiss() clears onResult. As the menu is fully closed before the call,
    // the callback may open it again without having its new pages wiped. The id is passed by
    // value, since the item it came from is gone by then.
    auto callback = onResult;
    dismiss();
    if (callback)
        callback (id);
}

// Stores the point in the parent's coordinates, so it keeps its meaning once the menu is hidden or
// moved. Call it before choose(), so that the callback already finds the new point.
void InlineMenu::recordChoicePoint (juce::Point<float> local)
{
    auto* parent = getParentComponent();
    lastChoicePoint = parent != nullptr ? parent->getLocalPoint (this, local) : local;
}

// Stands in for the pointer position when a choice is made by key: the text's left edge, at half
// the row's height. For row 2 it adds the heights of rows 0 and 1 to the page inset, then half of
// row 2. It reads the shown page, so it must run before the menu closes.
juce::Point<float> InlineMenu::rowChoicePoint (int row) const
{
    int top = pageInset;
    const auto& page = *shownPage();
    for (int i = 0; i < row && i < (int) page.size(); ++i)
        top += rowHeight (page[(size_t) i]);
    const int height = row < (int) page.size() ? rowHeight (page[(size_t) row]) : 0;
    return { (float) textLeft, (float) top + (float) height * 0.5f };
}

void InlineMenu::switchToPage (int page)
{
    if (page < 0 || page >= (int) pages.size())
        return;

    currentPage = page;
    highlightedRow = -1;
    highlightedSegment = -1;
    reportHighlight();
    layoutPage();
    repaint();
}

//==============================================================================
void InlineMenu::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int row = rowAt (p);
    int cell = -1;
    if (row >= 0)
        if (const auto& item = (*shownPage())[(size_t) row]; ! item.segments.empty())
            cell = cellAt (item, p.x);

    // Moving within the same cell is ignored, which avoids a repaint and a repeated help callback
    // for each pointer movement.
    if (row != highlightedRow || cell != highlightedSegment)
        setHighlight (row, cell);
}

void InlineMenu::mouseExit (const juce::MouseEvent&)
{
    if (highlightedRow < 0)
        return;

    highlightedRow = -1;
    highlightedSegment = -1;
    if (onHighlight)
        onHighlight (juce::String());
    repaint();
}

void InlineMenu::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int row = rowAt (p);
    if (row < 0)
        return;

    const auto& item = (*shownPage())[(size_t) row];
    if (item.segments.empty())
    {
        if (item.id <= firstPageLinkId)
        {
            // Page links carry their target in the id: firstPageLinkId leads to page 0, one below
            // it to page 1, and so on downwards.
            switchToPage (-item.id + firstPageLinkId);
        }
        else
        {
            recordChoicePoint (e.position);
            choose (item.id);
        }
        return;
    }

    const int cell = cellAt (item, p.x);
    if (cell >= 0)
    {
        recordChoicePoint (e.position);
        choose (item.segments[(size_t) cell].id);
    }
}

//==============================================================================
int InlineMenu::cellForRow (const Item& row) const
{
    if (row.segments.empty())
        return -1;
    // Keeps the column when moving between rows of cells: from cell 2, a row with a usable cell 2
    // lands there, while a row of two cells falls back to its first usable one. Crossing a plain
    // row sets the cell to -1, so the column is forgotten.
    if (highlightedSegment >= 0 && highlightedSegment < (int) row.segments.size()
        && row.segments[(size_t) highlightedSegment].id > 0)
        return highlightedSegment;
    return firstUsableCell (row);
}

// Scans from the given row inclusive. A start outside the page gives -1 at once, which is how Down
// on the last row ends without a move.
int InlineMenu::findUsableRow (int from, int step) const
{
    const auto* page = shownPage();
    if (page == nullptr)
        return -1;

    for (int i = from; i >= 0 && i < (int) page->size(); i += step)
        if (isUsable ((*page)[(size_t) i]))
            return i;
    return -1;
}

// Needs a valid highlighted row, which the callers check. Cells with an id of 0 or less are
// skipped; false means no usable cell remains in that direction and the highlight is unchanged.
bool InlineMenu::moveAcrossCells (int step)
{
    const auto& cells = (*shownPage())[(size_t) highlightedRow].segments;
    for (int j = highlightedSegment + step; j >= 0 && j < (int) cells.size(); j += step)
    {
        if (cells[(size_t) j].id > 0)
        {
            setHighlight (highlightedRow, j);
            return true;
        }
    }
    return false;
}

bool InlineMenu::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }

    const auto* page = shownPage();
    if (page == nullptr)
        return false;

    const Item* highlighted = highlightedRow >= 0 && highlightedRow < (int) page->size()
                                  ? &(*page)[(size_t) highlightedRow]
                                  : nullptr;
    // A row of -1 leaves the highlight where it is, so the arrows stop at the ends instead of
    // wrapping.
    const auto landOn = [this, page] (int row) {
        if (row >= 0)
            setHighlight (row, cellForRow ((*page)[(size_t) row]));
    };

    if (key == juce::KeyPress::downKey)
    {
        landOn (findUsableRow (highlightedRow + 1, 1));
        return true;
    }

    if (key == juce::KeyPress::upKey)
    {
        if (highlightedRow > 0)
            landOn (findUsableRow (highlightedRow - 1, -1));
        return true;
    }

    if (key == juce::KeyPress::homeKey)
    {
        // Clearing the cell first makes Home land on the row's first usable cell, whereas End
        // keeps the current column where it can.
        highlightedRow = -1;
        highlightedSegment = -1;
        landOn (findUsableRow (0, 1));
        return true;
    }

    if (key == juce::KeyPress::endKey)
    {
        landOn (findUsableRow ((int) page->size() - 1, -1));
        return true;
    }

    if (key == juce::KeyPress::rightKey)
    {
        if (highlighted == nullptr)
            return false;
        if (! highlighted->segments.empty())
            return moveAcrossCells (1);
        if (highlighted->id <= firstPageLinkId)
        {
            switchToPage (-highlighted->id + firstPageLinkId);
            return true;
        }
        return false;
    }

    if (key == juce::KeyPress::leftKey)
    {
        // Left first tries the cells of the row; when none is left it goes back to page 0, and on
        // page 0 the key is passed on as unhandled.
        if (highlighted != nullptr && ! highlighted->segments.empty() && highlightedSegment > 0 && moveAcrossCells (-1))
            return true;
        if (currentPage == 0)
            return false;
        switchToPage (0);
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        if (highlighted == nullptr)
            return false;
        if (! highlighted->segments.empty())
        {
            if (highlightedSegment < 0 || highlightedSegment >= (int) highlighted->segments.size())
                return false;
            recordChoicePoint (rowChoicePoint (highlightedRow));
            choose (highlighted->segments[(size_t) highlightedSegment].id);
            return true;
        }
        if (highlighted->id <= firstPageLinkId)
        {
            switchToPage (-highlighted->id + firstPageLinkId);
        }
        else
        {
            recordChoicePoint (rowChoicePoint (highlightedRow));
            choose (highlighted->id);
        }
        return true;
    }

    return false;
}

//==============================================================================
void InlineMenu::paint (juce::Graphics& g)
{
    const auto* page = shownPage();
    if (page == nullptr)
        return;

    const auto& palette = SharedPalette::get();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.menuBackground);
    g.fillRoundedRectangle (bounds, cornerRadius);

    // The stroke is centred on its path, so the outline is inset by half its thickness, 0.7 px, to
    // keep it from being cut off at the component's edge.
    const float inset = borderThickness * 0.5f;
    g.setColour (palette.outline);
    g.drawRoundedRectangle (inset, inset, juce::jmax (0.0f, bounds.getWidth() - borderThickness),
                            juce::jmax (0.0f, bounds.getHeight() - borderThickness), cornerRadius, borderThickness);

    int top = pageInset;
    for (int i = 0; i < (int) page->size(); ++i)
    {
        const auto& item = (*page)[(size_t) i];
        paintRow (g, item, i, top);
        top += rowHeight (item);
    }
}

void InlineMenu::paintRow (juce::Graphics& g, const Item& item, int rowIndex, int top) const
{
    const auto& palette = SharedPalette::get();
    const int w = getWidth();
    const int height = rowHeight (item);
    const float t = (float) top + 11.0f;

    if (item.isSeparator)
    {
        g.setColour (palette.separator);
        g.fillRect (10, top + 3, w - 20, 1);
        return;
    }

    if (item.isTitle)
    {
        g.setFont (titleFont());
        g.setColour (palette.textDim);
        if (item.segments.empty())
        {
            g.drawText (item.text, textLeft, top, w - textRightAllowance, height, juce::Justification::centredLeft, true);
            return;
        }

        const int n = (int) item.segments.size();
        const int cellWidth = (w - 4) / n;
        for (int j = 0; j < n; ++j)
        {
            // The 24 px offset matches the cell rows below, where a cell starts at 2 and its label
            // 22 further in, so headings line up with their columns.
            const int x = j * cellWidth + 24;
            const int labelWidth = j == n - 1 ? w - j * cellWidth - 4 - 24 : cellWidth - 24;
            g.drawText (item.segments[(size_t) j].label, x, top, labelWidth, height, juce::Justification::centredLeft, true);
        }
        return;
    }

    const auto textColour = item.enabled ? palette.text : palette.textDisabled;
    g.setFont (rowFont());

    if (item.segments.empty())
    {
        if (rowIndex == highlightedRow)
        {
            g.setColour (palette.menuHighlight);
            g.fillRect (2, top, w - 4, height);
        }
        g.setColour (textColour);
        g.drawText (item.text, textLeft, top, w - textRightAllowance, height, juce::Justification::centredLeft, true);

        if (item.ticked)
        {
            g.setColour (palette.accentDark);
            strokeTick (g, 7.0f, t);
        }

        // The chevron marks links to later pages; a link back to an earlier page gets none.
        if (item.id <= firstPageLinkId && -item.id + firstPageLinkId > currentPage)
        {
            juce::Path chevron;
            chevron.startNewSubPath ((float) w - 13.5f, t - 4.0f);
            chevron.lineTo ((float) w - 9.0f, t);
            chevron.lineTo ((float) w - 13.5f, t + 4.0f);
            g.setColour (palette.textDim);
            g.strokePath (chevron, juce::PathStrokeType (chevronThickness));
        }
        return;
    }

    const int n = (int) item.segments.size();
    const int cellWidth = (w - 4) / n;
    for (int j = 0; j < n; ++j)
    {
        const auto& cell = item.segments[(size_t) j];
        // Such a cell stays blank but keeps its column, so the cells after it do not shift.
        if (cell.id <= 0)
            continue;

        const int x = j * cellWidth + 2;
        // The last cell takes the rounding remainder. With w = 203 and four cells, each is 49
        // wide, but the last starts at 149 and gets 52, ending 2 px from the edge.
        const int width = j == n - 1 ? w - x - 2 : cellWidth;
        if (rowIndex == highlightedRow && j == highlightedSegment)
        {
            g.setColour (palette.menuHighlight);
            g.fillRect (x, top, width, height);
        }
        g.setColour (textColour);
        g.drawText (cell.label, x + 22, top, width - 24, height, juce::Justification::centredLeft, true);

        if (cell.ticked)
        {
            g.setColour (palette.accentDark);
            strokeTick (g, (float) x + 5.0f, t);
        }
    }
}

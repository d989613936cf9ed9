// The inline menu's records, sizes, placement and hit testing.

#include "panel/menu/InlineMenu.h"

#include "panel/FontHelper.h"
#include "panel/TextMeasure.h"

#include <cmath>

namespace
{
constexpr int separatorHeight = 7;
constexpr int titleHeight = 18;
constexpr int rowHeightPx = 22;
constexpr int minimumWidth = 150;
constexpr int maximumWidth = 380;
constexpr int textAllowance = 38;
constexpr int cellAllowance = 30;
// One less than margin, so a menu that already sits margin pixels from the right or bottom edge
// still passes the strict fit tests in place.
constexpr int edgeGap = 3;
constexpr int margin = 4;
constexpr float rowFontHeight = 14.4f;
constexpr float titleFontHeight = 12.0f;
} // namespace

InlineMenu::Segment::Segment (int newId, juce::String newLabel, bool isTicked, juce::String helpText)
    : id (newId),
      label (std::move (newLabel)),
      ticked (isTicked),
      help (std::move (helpText))
{
}

InlineMenu::Item::Item (int newId, juce::String newText, bool isEnabled, bool isTicked, juce::String helpText)
    : id (newId),
      text (std::move (newText)),
      enabled (isEnabled),
      ticked (isTicked),
      help (std::move (helpText))
{
}

InlineMenu::Item::Item (juce::String title)
    : text (std::move (title)),
      enabled (false),
      isTitle (true)
{
}

InlineMenu::Item::Item()
    : enabled (false),
      isSeparator (true)
{
}

// The row keeps id 0 and stays enabled; whether it can be selected depends on its cells, which
// isUsable and cellAt check.
InlineMenu::Item::Item (std::vector<Segment> cells)
    : segments (std::move (cells))
{
}

InlineMenu::Item::Item (const juce::StringArray& titles)
    : enabled (false),
      isTitle (true)
{
    // Id 0 keeps column titles from being chosen, while isTitle gives the row the title height and
    // font.
    for (const auto& title : titles)
        segments.emplace_back (0, title, false, juce::String());
}

int InlineMenu::rowHeight (const Item& item)
{
    if (item.isSeparator)
        return separatorHeight;
    return item.isTitle ? titleHeight : rowHeightPx;
}

int InlineMenu::pageHeight (const Page& page)
{
    // Starts with the inset at both ends, so an empty page is 8 high. Rows of 22, 18 and 7 give
    // 55.
    int height = 2 * pageInset;
    for (const auto& item : page)
        height += rowHeight (item);
    return height;
}

// Cells share one width, so the widest label sets it for the whole row: three cells whose widest
// label measures 40 need 3 * (40 + 30) + 4 = 214.
int InlineMenu::pageWidth (const Page& page, int areaWidth, const TextWidth& textWidth)
{
    int width = minimumWidth;
    for (const auto& item : page)
    {
        if (item.isSeparator)
            continue;

        int need = 0;
        if (item.segments.empty())
        {
            need = (int) std::ceil (textWidth (item.text, item.isTitle)) + textAllowance;
        }
        else
        {
            int widestCell = 0;
            for (const auto& cell : item.segments)
                widestCell = juce::jmax (widestCell, (int) std::ceil (textWidth (cell.label, item.isTitle)) + cellAllowance);
            need = (int) item.segments.size() * widestCell + margin;
        }
        width = juce::jmax (width, need);
    }
    // The area has the last word, even over minimumWidth: an area 120 wide gives 112, and a tiny
    // one gives 0 rather than a negative width.
    return juce::jmax (0, juce::jmin (width, maximumWidth, areaWidth - 2 * margin));
}

juce::Rectangle<int> InlineMenu::place (juce::Point<int> at, int width, int height, juce::Rectangle<int> within)
{
    // With a right edge of 400 and a width of 150, an anchor at 300 would end at 450, so the menu
    // moves left to 246.
    const int alignedX = at.x + width < within.getRight() - edgeGap ? at.x : within.getRight() - width - margin;
    int x = alignedX;
    int y = 0;

    if (at.y + height < within.getBottom() - edgeGap)
    {
        y = at.y;
    }
    else if (within.getY() + edgeGap < at.y - height)
    {
        y = at.y - height;
    }
    else
    {
        // Fits neither below nor above: pinned to the bottom, beside the anchor.
        y = within.getBottom() - height - margin;
        // Tries the right side of the anchor, then the left. If neither has room, x stays at
        // alignedX and the menu may cover the anchor.
        if (at.x + width + margin < within.getRight() - edgeGap)
            x = at.x + margin;
        else if (within.getX() + edgeGap < at.x - width - margin)
            x = at.x - width - margin;
    }

    // Applied last, so the left and top edges win: a menu too big for the area runs over its right
    // or bottom edge instead.
    x = juce::jmax (x, within.getX() + margin);
    y = juce::jmax (y, within.getY() + margin);
    return { x, y, width, height };
}

juce::Font InlineMenu::rowFont()
{
    return q57::fontWithHeight (rowFontHeight);
}

juce::Font InlineMenu::titleFont()
{
    return q57::fontWithHeight (titleFontHeight);
}

float InlineMenu::measureText (const juce::String& text, bool isTitle)
{
    return q57::text::stringWidth (isTitle ? titleFont() : rowFont(), text);
}

int InlineMenu::rowAt (juce::Point<int> p) const
{
    const auto* page = shownPage();
    if (page == nullptr || ! getLocalBounds().contains (p))
        return -1;

    // Adds up heights from the same start and with the same rowHeight as pageHeight, so the rows
    // tested match the measured page.
    int top = pageInset;
    for (int i = 0; i < (int) page->size(); ++i)
    {
        const auto& item = (*page)[(size_t) i];
        const int height = rowHeight (item);
        if (p.y >= top && p.y < top + height)
        {
            if (item.isSeparator || item.isTitle || ! item.enabled)
                return -1;
            if (item.segments.empty())
                return i;
            // An empty slot counts as no row at all, not as a row without a cell.
            return cellAt (item, p.x) >= 0 ? i : -1;
        }
        top += height;
    }
    return -1;
}

int InlineMenu::cellAt (const Item& row, int x) const
{
    const int n = (int) row.segments.size();
    const int w = getWidth();
    if (n == 0 || x <= 1 || x > w - edgeGap)
        return -1;

    // At width 214 with three cells each is 70 wide: x 2 to 71 is cell 0, and 72 starts cell 1.
    // The division can leave spare pixels at the right, which jmin gives to the last cell; jmax
    // avoids dividing by zero in a very narrow menu. Title rows report a column even though their
    // ids are 0.
    const int j = juce::jmin (n - 1, (x - 2) / juce::jmax (1, (w - margin) / n));
    return row.segments[(size_t) j].id > 0 || row.isTitle ? j : -1;
}

// Null when the menu is closed or the page number is out of range. The pointer refers into pages,
// so it must not be kept once that list changes.
const InlineMenu::Page* InlineMenu::shownPage() const
{
    if (currentPage < 0 || currentPage >= (int) pages.size())
        return nullptr;
    return &pages[(size_t) currentPage];
}

// A segment row made up of empty slots is not usable, so a highlight search can't stop where there
// is no cell to select.
bool InlineMenu::isUsable (const Item& item)
{
    if (item.isSeparator || item.isTitle || ! item.enabled)
        return false;
    return item.segments.empty() || firstUsableCell (item) >= 0;
}

int InlineMenu::firstUsableCell (const Item& item)
{
    for (int j = 0; j < (int) item.segments.size(); ++j)
        if (item.segments[(size_t) j].id > 0)
            return j;
    return -1;
}

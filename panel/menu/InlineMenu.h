#pragma once

// The program's own pop-up menu: a child component drawn inside the
// editor, so it scales with the window and never leaves it. A menu is a
// list of pages; page 0 opens first and a row whose id is -100 or lower is
// a link to page (-id - 100). Rows can be plain, titles, separators,
// segment rows (several choices side by side) and header rows (column
// titles above segment rows). The help text of the highlighted row or cell
// is reported through onHighlight; the chosen id reaches the result
// callback once, after the menu has closed.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

class InlineMenu : public juce::Component
{
public:
    // One cell of a segment row. A cell whose id is 0 or lower is an empty
    // slot: neither drawn nor selectable.
    struct Segment
    {
        Segment (int id, juce::String label, bool ticked, juce::String help);

        int id = 0;
        juce::String label;
        bool ticked = false;
        juce::String help;
    };

    struct Item
    {
        // A plain row.
        Item (int id, juce::String text, bool enabled, bool ticked, juce::String help);
        // A title.
        explicit Item (juce::String title);
        // A separator.
        Item();
        // A segment row.
        explicit Item (std::vector<Segment> segments);
        // A header row: one column title per cell.
        explicit Item (const juce::StringArray& titles);

        int id = 0;
        juce::String text;
        bool enabled = true;
        bool ticked = false;
        bool isSeparator = false;
        bool isTitle = false;
        juce::String help;
        std::vector<Segment> segments;
    };

    using Page = std::vector<Item>;

    // Ids at or below this open page (-id - 100) instead of being chosen.
    static constexpr int firstPageLinkId = -100;
    // Space above the first row and below the last.
    static constexpr int pageInset = 4;

    // The click catcher behind the open menu; it covers the menu's area.
    class Backdrop : public juce::Component
    {
    public:
        Backdrop();
        void mouseDown (const juce::MouseEvent&) override;

        std::function<void()> onClick;
    };

    InlineMenu();
    ~InlineMenu() override;

    // Receives the help text of the highlighted row or cell, "" when
    // nothing is highlighted. Kept across openings.
    std::function<void (const juce::String&)> onHighlight;

    // Opens the menu on parent at anchor (parent coordinates), kept inside
    // area, replacing whatever was open. An empty page list is ignored.
    void show (juce::Component* parent, juce::Point<int> anchor, juce::Rectangle<int> area,
               std::vector<Page>&& pages, std::function<void (int)>&& onResult);

    // Closes the menu without a result.
    void dismiss();

    bool isOpen() const noexcept { return ! pages.empty(); }
    int getCurrentPage() const noexcept { return currentPage; }
    int getHighlightedRow() const noexcept { return highlightedRow; }
    int getHighlightedSegment() const noexcept { return highlightedSegment; }
    Backdrop& getBackdrop() noexcept { return backdrop; }
    // Where the last row or cell was chosen, in the parent's coordinates:
    // the pointer for a click, the chosen row's left middle for Return.
    // Empty until something was chosen.
    std::optional<juce::Point<float>> getLastChoicePoint() const noexcept { return lastChoicePoint; }

    // Layout rules, apart from the component so they can be checked with
    // any text measure. textWidth gets a text and whether it is set in the
    // title font.
    using TextWidth = std::function<float (const juce::String&, bool isTitle)>;
    static int rowHeight (const Item&);
    static int pageHeight (const Page&);
    static int pageWidth (const Page&, int areaWidth, const TextWidth& textWidth);
    static juce::Rectangle<int> place (juce::Point<int> anchor, int width, int height, juce::Rectangle<int> area);

    // The fonts: the default sans-serif face at 14.4 for rows and cells,
    // 12 for titles and column headers.
    static juce::Font rowFont();
    static juce::Font titleFont();
    static float measureText (const juce::String&, bool isTitle);

    // The selectable row under a point (local coordinates), -1 for none.
    int rowAt (juce::Point<int>) const;
    // The cell under x in a row with cells, -1 for none.
    int cellAt (const Item& row, int x) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    const Page* shownPage() const;
    static bool isUsable (const Item&);
    static int firstUsableCell (const Item&);
    // The cell to highlight when a search lands on row: the kept one when
    // it is usable there, else the first usable one (-1 for a plain row).
    int cellForRow (const Item& row) const;
    // First usable row from `from` stepping by `step`; -1 for none.
    int findUsableRow (int from, int step) const;
    void setHighlight (int row, int cell);
    void reportHighlight();
    void layoutPage();
    void choose (int id);
    // Keeps where a choice happened (local point) in the parent's coordinates.
    void recordChoicePoint (juce::Point<float> local);
    juce::Point<float> rowChoicePoint (int row) const;
    void switchToPage (int page);
    bool moveAcrossCells (int step);

    void paintRow (juce::Graphics&, const Item&, int rowIndex, int top) const;

    Backdrop backdrop;
    std::vector<Page> pages;
    int currentPage = 0;
    int highlightedRow = -1;
    int highlightedSegment = -1;
    juce::Point<int> anchor;
    juce::Rectangle<int> area;
    std::function<void (int)> onResult;
    std::optional<juce::Point<float>> lastChoicePoint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineMenu)
};

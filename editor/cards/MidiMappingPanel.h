#pragma once

// The MIDI mapping panel: every learnt controller and note mapping of the
// instance in a table that can be searched, sorted and pruned, with the map
// file actions below it. The mappings live in the processor's learn
// manager, which others change at any time; the panel keeps only its rows
// and rebuilds them whenever a checksum of the tables, polled every 500 ms,
// changes.

#include "core/MidiLearn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class MidiMapManagePanel : public juce::Component
    , public juce::TableListBoxModel
    , private juce::Timer
{
public:
    static constexpr juce::uint32 panelBackground = 0xff202225;
    static constexpr juce::uint32 panelSurface = 0xff2b2e33;
    static constexpr juce::uint32 panelText = 0xffe6e6e6;
    static constexpr juce::uint32 panelMutedText = 0xff8a8f98;
    static constexpr juce::uint32 panelAccent = 0xff34c6eb;
    static constexpr juce::uint32 panelDanger = 0xffe05050;

    enum Column
    {
        parameterColumn = 1,
        controlColumn = 2,
        channelColumn = 3,
        modeColumn = 4,
        removeColumn = 5
    };

    struct MappingRow
    {
        int key = 0;   // controller 0..127, or note + 1000
        int note = -1; // -1 for a controller row
        int paramIndex = -1;
        juce::String paramName;
        juce::String paramId;
    };

    class PanelLAF : public juce::LookAndFeel_V4
    {
    public:
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    // The search field. Its hint shows whenever the field is empty, also
    // while it has the keyboard focus (JUCE 7's own hint hides then).
    class SearchField : public juce::TextEditor
    {
    public:
        void setHint (const juce::String& text, juce::Colour colour);
        void paintOverChildren (juce::Graphics&) override;

    private:
        juce::Colour hintColour;
    };

    class ConfirmOverlay : public juce::Component
    {
    public:
        ConfirmOverlay();
        void paint (juce::Graphics&) override;
        void resized() override;
        juce::Rectangle<int> cardBounds() const;

        juce::String message;
        std::function<void()> onConfirm;
        std::function<void()> onCancel;
        juce::TextButton deleteButton { "Delete" };
        juce::TextButton cancelButton { "Cancel" };
    };

    explicit MidiMapManagePanel (MidiLearnManager&);
    ~MidiMapManagePanel() override;

    void refresh();
    void askConfirm (const juce::String& question, std::function<void()> action);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    void cellClicked (int row, int column, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // The text a cell shows.
    juce::String cellText (int row, int column) const;
    // The message over an empty table; empty while there are rows.
    juce::String emptyMessage() const;
    static juce::int64 checksumOf (const std::vector<MidiLearnManager::Pair>& controllers,
                                   const std::vector<MidiLearnManager::Pair>& notes) noexcept;

    const std::vector<MappingRow>& getRows() const noexcept { return rows; }
    juce::TableListBox& getTable() noexcept { return table; }
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::Label& getTitle() noexcept { return title; }
    juce::TextButton& getButton (int i) noexcept { return buttons[(size_t) i]; }
    ConfirmOverlay& getConfirm() noexcept { return confirm; }
    void pollNow() { timerCallback(); }

    std::function<void()> onLoad;
    std::function<void()> onSave;
    std::function<void()> onClose;

private:
    void timerCallback() override;
    void rebuildRows();
    juce::int64 computeChecksum() const;
    void setupColumns (float scale);
    void layoutColumns();
    void askClearAll();

    int lastParameterMinimumWidth = 0;
    MidiLearnManager& manager;
    PanelLAF look;
    juce::TableListBox table;
    SearchField searchBox;
    juce::Label title;
    std::array<juce::TextButton, 5> buttons;
    ConfirmOverlay confirm;
    std::vector<MappingRow> rows;
    int sortColumnId = controlColumn;
    bool sortForwards = true;
    juce::int64 lastChecksum = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMapManagePanel)
};

#pragma once

// The modifier-keys card: what the panel's modifier keys and click
// gestures do, in three columns, with a legend for the click glyphs and a
// footer. It picks the largest font size from 14.4 down to 12.0 at which it
// fits its area. A transparent backdrop behind it catches clicks; a click
// on either hides both.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ModKeysCard : public juce::Component
{
public:
    struct Row
    {
        int mods = 0;    // 1 Shift, 2 Ctrl, 4 Alt; 8 reads Ctrl too
        int gesture = 0; // 0 drag, 1 held, 2 left click, 3 double click, 4 right click
        juce::String context;
        juce::String text;
    };

    struct Section
    {
        juce::String title;
        std::vector<Row> rows;
    };

    struct Content
    {
        std::vector<Section> sections;
        juce::String footer;
    };

    struct RowGeometry
    {
        juce::Rectangle<float> keys, text;
        float ownKeysWidth = 0, ownTextWidth = 0;
    };

    struct LegendEntry
    {
        int kind = 0; // 1 left click, 2 right click, 3 twice
        int code = 1;
        juce::String label;
    };

    class Backdrop : public juce::Component
    {
    public:
        Backdrop();
        void mouseDown (const juce::MouseEvent&) override;
        std::function<void()> onClick;
    };

    enum Gesture
    {
        drag = 0,
        held = 1,
        leftClick = 2,
        doubleClick = 3,
        rightClick = 4
    };

    // The card fits its area less this on each axis.
    static constexpr int fitMargin = 16;

    ModKeysCard();

    void setContent (Content content);
    void fitInto (juce::Rectangle<int> area);
    void show();
    void hide();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    Backdrop& getBackdrop() noexcept { return backdrop; }
    float getFontSize() const noexcept { return fontSize; }
    const std::vector<Section>& getSections() const noexcept { return sections; }

    // Sets fontSize and lays the content out; returns the card's size.
    juce::Point<int> measure (float size);
    float keysWidth (const Row&) const;
    std::vector<LegendEntry> legendEntries() const;
    float legendWidth() const;
    static float textWidth (const juce::String&, const juce::Font&);
    juce::Font rowFont() const;
    static juce::Font headingFont();

private:
    float drawKeys (juce::Graphics&, const Row&, float x, float baseline) const;
    static void drawPointerGlyph (juce::Graphics&, float x, float y, float d, float stroke);
    float clickGlyphWidth (const juce::String& letter) const;
    static juce::String twiceText();

    Backdrop backdrop;
    std::vector<Section> sections;
    juce::String footer { "Or map a MIDI controller: gear menu, MIDI." };
    float fontSize = 14.4f;
    int rowHeight = 20;
    int headingHeight = 18;
    const int padding = 14;
    const int keyTextGap = 12;
    const int columnGap = 24;
    std::vector<float> columnX;
    std::vector<float> columnKeysWidth;
    std::vector<float> columnTextWidth;
    std::vector<std::vector<RowGeometry>> rowGeometry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModKeysCard)
};

// The panel's modifier keys and gestures as the card lists them.
ModKeysCard::Content buildModKeysContent();

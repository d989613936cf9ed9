// Writes one picture of every button and slider look, in its states and at
// several values, with and without artwork, into the build tree
// (looks-contact-sheet.png) for a person to look over. The test checks what
// the picture must show: every cell draws something that is not one flat
// colour, and each state or value of a look differs from those of its other
// states that are drawn differently.

#include "LookTestSupport.h"
#include "panel/Colours.h"
#include "panel/looks/ButtonLAF.h"
#include "panel/looks/LookArtwork.h"
#include "panel/looks/SliderLAF.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#ifndef Q57_CONTACT_SHEET
#  error "the build gives the contact sheet's path"
#endif

namespace
{
using LAFs::ButtonLAF;
using LAFs::KeyArt;
using LAFs::KnobArt;
using LAFs::SliderLAF;

// Lays cells out in rows, each cell a drawing with a caption under it.
class Sheet
{
public:
    explicit Sheet (int sheetWidth)
        : width (sheetWidth)
    {}

    // Closes the row in progress and gives the text a line of its own. The 26 pixels added to y
    // hold the 22-pixel text box and a gap of 4 above the next cells.
    void heading (const juce::String& text)
    {
        newRow();
        items.push_back ({ x, y, [text] (juce::Graphics& g) {
                              g.setColour (juce::Colours::white);
                              g.setFont (16.0f);
                              g.drawText (text, 0, 0, 800, 22, juce::Justification::centredLeft);
                          } });
        y += 26;
    }

    // The look the next cells show, each in another state or at another
    // value (a name met again adds to its earlier cells).
    void look (const juce::String& name) { currentLook = name; }
    // What the next cell shows of its look (cells of one look with different
    // appearances must differ); a slider's value names it.
    void appearance (const juce::String& name) { nextAppearance = name; }

    // Cells that share a look but not an appearance are the pairs the test compares. The caption
    // is also what tells cells apart in its failure traces.
    struct Cell
    {
        juce::String look, appearance, caption;
        juce::Rectangle<int> area; // the drawing, without its caption
    };
    const std::vector<Cell>& cells() const { return cellList; }

    // Places a drawing at the current position and records it twice: as an item that render() runs
    // later, and as a Cell for the test to check. Since draw is not called here, whatever it
    // refers to must stay alive until render() returns.
    void cell (int w, int h, const juce::String& caption, std::function<void (juce::Graphics&)> draw)
    {
        // A cell takes at least 70 pixels, to leave room for its caption, and a gap of 10. On a
        // sheet 1700 wide, cells for 30-pixel drawings advance x by 80 from 10, so 21 fit: the
        // last starts at 1610 and ends at 1690.
        const int cellWidth = juce::jmax (w, 70) + 10;
        if (x + cellWidth > width)
            newRow();
        // Recorded after the possible wrap, so the area is where render() will draw. Where no
        // appearance was set the caption stands in, and cells with different captions then count
        // as different.
        cellList.push_back ({ currentLook, nextAppearance.isNotEmpty() ? nextAppearance : caption, caption, { x, y, w, h } });
        // An appearance holds for one cell. Left in place, it would also label the next cell that
        // sets none, as the sliders do.
        nextAppearance = {};
        items.push_back ({ x, y, [w, h, caption, draw] (juce::Graphics& g) {
                              draw (g);
                              g.setColour (juce::Colours::lightgrey);
                              g.setFont (11.0f);
                              // The caption starts 2 pixels below the drawing and so outside
                              // Cell::area, where its text cannot make an empty cell pass for a
                              // drawn one.
                              g.drawText (caption, 0, h + 2, juce::jmax (w, 70), 14, juce::Justification::centredLeft);
                          } });
        x += cellWidth;
        // The row grows to its tallest cell. The extra 20 cover the caption, which ends at h + 16,
        // and 4 pixels of space.
        rowHeight = juce::jmax (rowHeight, h + 20);
    }

    juce::Image render()
    {
        // A row's height enters y only when the row is closed; without this call the image would
        // end too early and cut off the last row.
        newRow();
        auto image = juce::Image (juce::Image::ARGB, width, y + 10, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // The test measures each drawing against this same colour, so the two must change
        // together.
        g.fillAll (juce::Colour (q57::palette::grey2A));
        for (auto& item : items)
        {
            // setOrigin is relative to the current origin. Restoring the state after each item
            // keeps the offsets from adding up, and keeps one drawing's colour or font out of the
            // next.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (item.x, item.y);
            item.draw (g);
        }
        return image;
    }

private:
    // Moves down only if the row holds a cell, so a second call in a row, as when a heading
    // follows a wrap or render() follows a heading, leaves no empty gap.
    void newRow()
    {
        if (x > margin)
            y += rowHeight;
        x = margin;
        rowHeight = 0;
    }

    struct Item
    {
        int x, y;
        // Draws in the item's own coordinates, with its top left corner at 0, 0.
        std::function<void (juce::Graphics&)> draw;
    };

    static constexpr int margin = 10;
    // x and y are the top left corner of the next cell; rowHeight is the tallest cell of the open
    // row so far, caption included.
    int width, x = margin, y = margin, rowHeight = 0;
    std::vector<Item> items;
    juce::String currentLook, nextAppearance;
    std::vector<Cell> cellList;
};

struct ButtonSpec
{
    // Passed to the ButtonLAF constructor to choose the look, and printed in the caption.
    int code;
    const char* name;
    const char* text;
    int w, h;
};

// Codes may repeat, as 36 does, because the cells are grouped by name. A repeated name would join
// two buttons into one look, whose cells must then be equal in size.
const ButtonSpec buttonSpecs[] = {
    { 0, "info dump", "", 30, 30 },
    { 36, "SYNC", "SYNC", 78, 36 },
    { 36, "REVERSE", "REVERSE", 78, 36 },
    { 37, "PHASE IN", "IN", 90, 36 },
    { 38, "DLY A", "DLY A", 90, 36 },
    { 39, "DLY B", "DLY B", 90, 36 },
    { 40, "REPEAT HOLD", "", 60, 60 },
    { 41, "MUTE", "", 50, 50 },
    { 44, "MUTE OUT", "", 46, 46 },
    { 45, "DELAY BYPASS", "", 100, 40 },
    { 46, "S/C", "", 80, 30 },
    { 47, "SNAP", "", 48, 48 },
    { 48, "FX", "", 60, 30 },
    { 49, "RAM", "", 150, 28 },
    { 50, "EMULATION", "", 170, 28 },
    { 51, "gear", "", 48, 48 },
    { 52, "POWER", "", 60, 60 },
    { 53, "MIDI LEARN", "", 48, 48 },
    { 54, "A/B", "", 80, 30 },
    { 55, "A/B copy", "", 80, 30 },
    { 56, "ECHO OUT", "", 100, 40 },
    { 57, "GAIN 20dB", "IN", 70, 28 },
};

struct State
{
    const char* name;
    // Handed to drawToggleButton as they are, with no mouse involved; toggle is the button's state
    // before a press takes effect.
    bool toggle, highlighted, down;
};

// The order matters: the warning cells pick "off" and "lit" by index, as states[0] and states[1].
const State states[] = { { "off", false, false, false },
                         { "lit", true, false, false },
                         { "hover", false, true, false },
                         { "press", false, false, true } };

// What a look shows in a state, as the looks are drawn: a press shows the
// change it would make (an off button pressed looks lit); a key whose
// image changes on the press (the round keys) shows nothing else; the other
// images follow the lit state alone; the vector looks brighten for the
// pointer where they have a background to brighten (off and lit alike, or
// in the off state only), and the gear has no lit look. Two cells of one
// look with different appearances must differ.
juce::String appearanceOf (const ButtonLAF& laf, const State& state)
{
    // The toggle state, inverted while the button is down. The "press" entry has toggle false and
    // down true, which gives lit, so on most looks it shares its appearance with "lit" and the two
    // are not compared.
    const bool lit = state.toggle ? ! state.down : state.down;
    const juce::String warn = laf.clearsRepeats || laf.echoBusOff ? " warn" : "";
    // Both images are needed for this branch. With onWhenPressed, "press" gives "down 1" and the
    // other three states "down 0"; otherwise "lit" and "press" give "lit 1", "off" and "hover"
    // give "lit 0".
    if (laf.offImage.isValid() && laf.onImage.isValid())
        return (laf.imageMode == ButtonLAF::onWhenPressed ? juce::String ("down ") + (state.down ? "1" : "0")
                                                          : juce::String ("lit ") + (lit ? "1" : "0"))
               + warn;
    bool hover = false;
    switch (laf.buttonType)
    {
        case ButtonLAF::snapMode:
        case ButtonLAF::triggerSend: hover = false; break;
        case ButtonLAF::infoDump:
        case ButtonLAF::muteOut:
        // Applies to all three cases above it. It parts from the default only for a state that is
        // highlighted and lit at once, which the states table does not hold.
        case ButtonLAF::midiLearn: hover = state.highlighted && ! lit; break;
        default: hover = state.highlighted; break;
    }
    // For the gear, "off", "lit" and "press" all become "lit 0 hover 0", so only "hover" is
    // required to look different from them.
    const bool shownLit = laf.buttonType != ButtonLAF::gear && lit;
    return juce::String ("lit ") + (shownLit ? "1" : "0") + " hover " + (hover ? "1" : "0") + warn;
}

// Adds one state of a button as a cell. The look is captured by reference, so the caller must keep
// it alive, at the same address, until the sheet is rendered.
void addButton (Sheet& sheet, ButtonLAF& laf, const ButtonSpec& spec, const State& state, const juce::String& extra = {})
{
    // Must come before cell(), which uses up the pending appearance.
    sheet.appearance (appearanceOf (laf, state));
    // Shared because std::function needs a copyable callable; the copies of the drawing keep the
    // one button alive.
    auto button = std::make_shared<juce::ToggleButton> (spec.text);
    button->setSize (spec.w, spec.h);
    button->setToggleState (state.toggle, juce::dontSendNotification);
    sheet.cell (spec.w, spec.h, juce::String (spec.code) + " " + state.name + extra,
                [&laf, button, state] (juce::Graphics& g) {
                    // Calls the look directly instead of painting the component, so that hover and
                    // press can be passed in as plain flags.
                    laf.drawToggleButton (g, *button, state.highlighted, state.down);
                });
}

struct SliderSpec
{
    SliderLAF::SliderTypes type;
    const char* name;
    juce::Slider::SliderStyle style;
    int w, h;
    // The range of the value. addSlider takes a proportion of it: for PITCH, 0.5 gives -12 + 0.5 *
    // 24 = 0.
    double minimum, maximum;
};

const SliderSpec sliderSpecs[] = {
    { SliderLAF::delayA, "DELAY A", juce::Slider::RotaryHorizontalVerticalDrag, 80, 80, 0, 1 },
    { SliderLAF::delayB, "DELAY B", juce::Slider::RotaryHorizontalVerticalDrag, 80, 80, 0, 1 },
    { SliderLAF::adjust, "ADJUST", juce::Slider::RotaryHorizontalVerticalDrag, 60, 60, 0, 1 },
    { SliderLAF::multiply, "MULTIPLY", juce::Slider::RotaryHorizontalVerticalDrag, 80, 80, 0, 3 },
    { SliderLAF::vcoRate, "VCO RATE", juce::Slider::RotaryHorizontalVerticalDrag, 80, 80, 0, 1 },
    { SliderLAF::vcoDepth, "VCO DEPTH", juce::Slider::RotaryHorizontalVerticalDrag, 50, 50, 0, 1 },
    { SliderLAF::shape, "SHAPE", juce::Slider::LinearVertical, 40, 100, 0, 3 },
    { SliderLAF::mixIn, "IN", juce::Slider::LinearVertical, 36, 160, 0, 1 },
    { SliderLAF::mixAux, "AUX", juce::Slider::LinearVertical, 36, 160, 0, 1 },
    { SliderLAF::mixA, "A", juce::Slider::LinearVertical, 36, 160, 0, 1 },
    { SliderLAF::mixB, "B", juce::Slider::LinearVertical, 36, 160, 0, 1 },
    { SliderLAF::mixMaster, "MASTER", juce::Slider::LinearVertical, 36, 160, 0, 1 },
    { SliderLAF::pitch, "PITCH", juce::Slider::LinearVertical, 40, 160, -12, 12 },
    { SliderLAF::rolloffA, "ROLLOFF A", juce::Slider::LinearHorizontal, 200, 30, 0, 1 },
    { SliderLAF::rolloffB, "ROLLOFF B", juce::Slider::LinearHorizontal, 200, 30, 0, 1 },
    { SliderLAF::lowCutA, "LOW CUT A", juce::Slider::LinearHorizontal, 200, 30, 0, 1 },
    { SliderLAF::lowCutB, "LOW CUT B", juce::Slider::LinearHorizontal, 200, 30, 0, 1 },
};

// Keeps the sliders and their looks alive until the sheet is drawn.
struct SliderCell
{
    std::unique_ptr<SliderLAF> laf;
    std::unique_ptr<juce::Slider> slider;
    ~SliderCell()
    {
        // Runs before the members are destroyed, so the slider lets go of its look while that
        // still exists. The slider is null if the cell goes away before one was made.
        if (slider != nullptr)
            slider->setLookAndFeel (nullptr);
    }
};

// Builds a slider with a look of its own, adds it as a cell and hands both to cells, which must
// outlive the sheet's rendering. No appearance is set, so the caption, with its proportion, tells
// the values apart.
void addSlider (Sheet& sheet, std::vector<std::unique_ptr<SliderCell>>& cells, const SliderSpec& spec, double proportion,
                std::function<void (SliderLAF&)> artwork = {}, const juce::String& extra = {})
{
    auto cell = std::make_unique<SliderCell>();
    cell->laf = std::make_unique<SliderLAF> (spec.type, false);
    // Comes before the bounds are worked out, since those depend on the cap image it may load.
    if (artwork)
        artwork (*cell->laf);
    cell->slider = std::make_unique<juce::Slider> (spec.style, juce::Slider::NoTextBox);
    auto& slider = *cell->slider;
    slider.setLookAndFeel (cell->laf.get());
    // SHAPE and MULTIPLY move in whole steps, the others without steps. At proportion 0.5 of 0 to
    // 3 the value 1.5 snaps to 2, while the caption still reads 0.50.
    slider.setRange (spec.minimum, spec.maximum, spec.type == SliderLAF::shape || spec.type == SliderLAF::multiply ? 1.0 : 0.0);
    slider.setValue (spec.minimum + proportion * (spec.maximum - spec.minimum), juce::dontSendNotification);
    // The position is in pixels along the slider, at four fifths of its width: 160 for a width of
    // 200, 240 for 300.
    if (spec.type == SliderLAF::rolloffA || spec.type == SliderLAF::rolloffB)
        slider.getProperties().set ("otherCap", spec.w * 0.8);
    // With a cap image, a linear slider takes the cap's size across its travel and keeps the given
    // length along it. Rotary styles are neither vertical nor horizontal and keep the size of the
    // spec.
    const int w = cell->laf->capImage.isValid() && slider.isVertical() ? cell->laf->capImage.getWidth() : spec.w;
    const int h = cell->laf->capImage.isValid() && slider.isHorizontal() ? cell->laf->capImage.getHeight() : spec.h;
    slider.setBounds (0, 0, w, h);
    auto* target = &slider;
    sheet.cell (w, h, juce::String (spec.name) + " " + juce::String (proportion, 2) + extra,
                [target] (juce::Graphics& g) { target->paintEntireComponent (g, true); });
    // Moving the pointer leaves the slider at its address, so the target captured above stays
    // valid.
    cells.push_back (std::move (cell));
}

void addVectorLooks (Sheet& sheet, std::vector<std::unique_ptr<ButtonLAF>>& buttonLafs,
                     std::vector<std::unique_ptr<SliderCell>>& sliderCells)
{
    sheet.heading ("Buttons, vector looks (off, lit, hover, press)");
    for (const auto& spec : buttonSpecs)
    {
        // Held by pointer, so the reference stays good when the vector grows and the drawings can
        // use it later.
        auto& laf = *buttonLafs.emplace_back (std::make_unique<ButtonLAF> (spec.code, false, false));
        laf.setGeometry ((float) spec.w, (float) spec.h);
        sheet.look (juce::String ("vector ") + spec.name);
        for (const auto& state : states)
            addButton (sheet, laf, spec, state);
    }
    sheet.heading ("Warning lamps: DELAY BYPASS clearing the repeats, ECHO OUT without its bus");
    for (const auto& spec : buttonSpecs)
        if (spec.code == ButtonLAF::delayBypass || spec.code == ButtonLAF::echoOut)
        {
            auto& laf = *buttonLafs.emplace_back (std::make_unique<ButtonLAF> (spec.code, false, false));
            // Both flags are set for either button, so one loop body serves the two.
            laf.clearsRepeats = laf.echoBusOff = true;
            // The same name as the plain cells above, so each warning cell is also compared with
            // the four states without a warning.
            sheet.look (juce::String ("vector ") + spec.name);
            addButton (sheet, laf, spec, states[0], " warn");
            addButton (sheet, laf, spec, states[1], " warn");
        }

    sheet.heading ("Sliders, vector looks (minimum, middle, maximum)");
    for (const auto& spec : sliderSpecs)
    {
        sheet.look (juce::String ("vector ") + spec.name);
        for (const double proportion : { 0.0, 0.5, 1.0 })
            addSlider (sheet, sliderCells, spec, proportion);
    }
}
// Pairs a key's artwork with the button code whose look draws it.
struct KeySpec
{
    KeyArt key;
    int code;
    const char* name;
};

const KeySpec keySpecs[] = {
    { KeyArt::roundKey, ButtonLAF::repeatHold, "HOLD key" },
    { KeyArt::power, ButtonLAF::power, "POWER" },
    { KeyArt::muteOut, ButtonLAF::muteOut, "MUTE OUT" },
    { KeyArt::triggerSend, ButtonLAF::triggerSend, "FX" },
    { KeyArt::snapMode, ButtonLAF::snapMode, "SNAP" },
    { KeyArt::phaseIn, ButtonLAF::phaseIn, "PHASE IN" },
    { KeyArt::phaseDelayA, ButtonLAF::phaseDelayA, "DLY A" },
    { KeyArt::phaseDelayB, ButtonLAF::phaseDelayB, "DLY B" },
    { KeyArt::delayBypass, ButtonLAF::delayBypass, "BYPASS" },
    { KeyArt::echoOut, ButtonLAF::echoOut, "ECHO OUT" },
};

// Pairs a knob's artwork with the slider type whose look draws it. A type may serve several knobs,
// as adjust does for ADJUST and GAIN.
struct KnobSpec
{
    KnobArt knob;
    SliderLAF::SliderTypes type;
    const char* name;
    double maximum;
};

const KnobSpec knobSpecs[] = {
    { KnobArt::delayA, SliderLAF::delayA, "DELAY A", 1 },
    { KnobArt::delayB, SliderLAF::delayB, "DELAY B", 1 },
    { KnobArt::delayAdjust, SliderLAF::adjust, "ADJUST", 1 },
    { KnobArt::rate, SliderLAF::vcoRate, "RATE", 1 },
    { KnobArt::depth, SliderLAF::vcoDepth, "DEPTH", 1 },
    { KnobArt::padGain, SliderLAF::adjust, "GAIN", 1 },
    { KnobArt::panA, SliderLAF::delayA, "PAN A", 1 },
    { KnobArt::panB, SliderLAF::delayB, "PAN B", 1 },
    { KnobArt::delayMultiply, SliderLAF::multiply, "MULTIPLY", 3 },
};

void addArtworkLooks (Sheet& sheet, std::vector<std::unique_ptr<ButtonLAF>>& buttonLafs,
                      std::vector<std::unique_ptr<SliderCell>>& sliderCells)
{
    sheet.heading ("Buttons with artwork (off, lit, hover, press; warning lamps on BYPASS and ECHO OUT)");
    for (const auto& key : keySpecs)
    {
        auto& laf = *buttonLafs.emplace_back (std::make_unique<ButtonLAF> (key.code, false, false));
        LAFs::loadKeyArtwork (laf, key.key);
        // The cell takes the size of the loaded image. A null image would measure 0 by 0, and the
        // cell would then fail the "nothing drawn" check.
        const ButtonSpec spec { key.code, key.name, "", laf.offImage.getWidth(), laf.offImage.getHeight() };
        sheet.look (juce::String ("artwork ") + key.name);
        for (const auto& state : states)
            addButton (sheet, laf, spec, state);
        if (key.code == ButtonLAF::delayBypass || key.code == ButtonLAF::echoOut)
        {
            // A second look, since the cells above draw from the first one only at render time and
            // would show the warning too if its flags were changed here.
            auto& warn = *buttonLafs.emplace_back (std::make_unique<ButtonLAF> (key.code, false, false));
            LAFs::loadKeyArtwork (warn, key.key);
            warn.clearsRepeats = warn.echoBusOff = true;
            addButton (sheet, warn, spec, states[1], " warn");
        }
    }

    sheet.heading ("Knobs with artwork (minimum, middle, maximum)");
    for (const auto& knob : knobSpecs)
    {
        // Loaded just to read the size of the first frame; each slider below loads the artwork
        // into its own look.
        SliderLAF probe (knob.type, false);
        LAFs::loadKnobArtwork (probe, knob.knob);
        const auto size = probe.frames.getFirst().getBounds();
        const SliderSpec spec { knob.type, knob.name, juce::Slider::RotaryHorizontalVerticalDrag,
                                size.getWidth(), size.getHeight(), 0, knob.maximum };
        sheet.look (juce::String ("artwork ") + knob.name);
        for (const double proportion : { 0.0, 0.5, 1.0 })
            addSlider (sheet, sliderCells, spec, proportion,
                       [&knob] (SliderLAF& laf) { LAFs::loadKnobArtwork (laf, knob.knob); });
    }

    sheet.heading ("Faders and band sliders with artwork (minimum, middle, maximum)");
    for (const auto& spec : sliderSpecs)
        if (spec.style != juce::Slider::RotaryHorizontalVerticalDrag)
        {
            auto tall = spec;
            // The length of travel for a vertical slider. The width comes from the cap once one is
            // loaded, so only a horizontal slider's width is changed below.
            tall.h = spec.style == juce::Slider::LinearVertical ? (spec.type == SliderLAF::shape ? 171 : 260) : spec.h;
            tall.w = spec.style == juce::Slider::LinearHorizontal ? 300 : spec.w;
            sheet.look (juce::String ("artwork ") + spec.name);
            for (const double proportion : { 0.0, 0.5, 1.0 })
                addSlider (sheet, sliderCells, tall, proportion, [] (SliderLAF& laf) { LAFs::loadCapArtwork (laf); });
        }
}
} // namespace

TEST (LooksContactSheet, WritesEveryLookIntoTheBuildTree)
{
    q57test::onMessageThread ([] {
        // Declared before the sheet and so destroyed after it, because the sheet's drawings refer
        // to these looks and sliders.
        std::vector<std::unique_ptr<ButtonLAF>> buttonLafs;
        std::vector<std::unique_ptr<SliderCell>> sliderCells;
        Sheet sheet (1700);
        addVectorLooks (sheet, buttonLafs, sliderCells);
        addArtworkLooks (sheet, buttonLafs, sliderCells);
        const auto image = sheet.render();

        const juce::File file (Q57_CONTACT_SHEET);
        // A FileOutputStream opens an existing file at its end. Without the deletion the new
        // picture would follow the old one, and reading back would find the old one.
        file.deleteFile();
        {
            // The inner block closes the stream, which writes out what it still buffers, before
            // the file is read back.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
        const auto back = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (back.getWidth(), image.getWidth());
        EXPECT_EQ (back.getHeight(), image.getHeight());

        const auto& cells = sheet.cells();
        const juce::Colour background (q57::palette::grey2A);
        for (const auto& cell : cells)
        {
            SCOPED_TRACE ((cell.look + ": " + cell.caption).toStdString());
            ASSERT_TRUE (image.getBounds().contains (cell.area));
            const auto drawn = image.getClippedImage (cell.area);
            // Twelve pixels must differ from the background by more than 16 in some channel. This
            // finds empty cells; the next check finds those filled evenly with another colour.
            EXPECT_GE (looktest::pixelsDifferingFrom (drawn, background), 12) << "nothing drawn";
            EXPECT_FALSE (looktest::isFlat (drawn)) << "one flat colour";
        }
        // Each state or value of a look against every other of the same look
        // that shows differently.
        for (size_t i = 0; i < cells.size(); ++i)
            for (size_t j = i + 1; j < cells.size(); ++j)
                if (cells[i].look == cells[j].look && cells[i].appearance != cells[j].appearance)
                {
                    SCOPED_TRACE ((cells[i].look + ": " + cells[i].caption + " against " + cells[j].caption).toStdString());
                    // pixelsDiffering compares just the overlap of two images, so cells of unequal
                    // size would be judged on a part. A failed ASSERT leaves the lambda and ends
                    // the remaining comparisons.
                    ASSERT_EQ (cells[i].area.getWidth(), cells[j].area.getWidth());
                    ASSERT_EQ (cells[i].area.getHeight(), cells[j].area.getHeight());
                    EXPECT_GE (looktest::pixelsDiffering (image.getClippedImage (cells[i].area),
                                                          image.getClippedImage (cells[j].area)),
                               4);
                }
    });
}

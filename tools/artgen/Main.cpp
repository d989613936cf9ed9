// q57_artgen <image folder> <contact sheet> <Inter Regular> <Inter SemiBold Italic>
//
// Draws the 34 images of the panel into the image folder, at the sizes,
// colour formats and frame layouts the panel cuts them by, and a contact
// sheet of all of them for a person to look at. Exits non-zero on any
// failure (an unreadable font, a missing glyph, a wrong size, a failed write).

#include "tools/artgen/Art.h"
#include "tools/artgen/PngFiles.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <vector>

namespace
{
// One row of the image table. The size and frame count are what main() checks the drawn picture
// against, the palette flag picks the PNG writer, and the text flag decides which thread the
// drawing runs on. Height is that of the whole strip, with its frames stacked downwards: 18875
// over 151 frames gives frames 125 high.
struct Entry
{
    const char* file;
    int width, height;
    bool palette;
    int frames;
    std::function<juce::Image()> draw;
    // Left false, the drawing runs on its own thread. It must be true for a drawing that prints
    // any text, since those may not overlap.
    bool text = false;
};

// The background has to stay the last row: contactSheet() takes the last picture as the full-size
// panel and leaves it out of its rows of small images. The order of the rest only sets their order
// on the sheet.
std::vector<Entry> images()
{
    using namespace Art;
    return {
        { "Q57_LCD_mark.png", 12, 24, false, 2, lcdMark },
        { "Q57_LCD_rout1_CLASSIC.png", 219, 140, false, 1, [] { return routingChart (0); }, true },
        { "Q57_LCD_rout2_REVERB.png", 219, 140, false, 1, [] { return routingChart (1); }, true },
        { "Q57_LCD_rout3_PARALLEL.png", 219, 140, false, 1, [] { return routingChart (2); }, true },
        { "Q57_LCD_rout4_SERIES.png", 219, 140, false, 1, [] { return routingChart (3); }, true },
        { "Q57_LCD_rout5_PINGPONG.png", 219, 140, false, 1, [] { return routingChart (4); }, true },
        { "Q57_LCD_rout6_CRISSX.png", 219, 140, false, 1, [] { return routingChart (5); }, true },
        { "Q57_LED.png", 62, 124, false, 2, led },
        { "Q57_button.png", 78, 144, false, 2, roundKey },
        { "Q57_button_M.png", 81, 156, false, 2, muteKey, true },
        { "Q57_button_PWR.png", 140, 244, false, 2, powerKey },
        { "Q57_button_TRIG.png", 161, 292, false, 2, triggerPad },
        { "Q57_knob_BIG_B.png", 105, 492, false, 4, multiplyKnob },
        { "Q57_knob_BIG_R.png", 124, 18875, false, 151, [] { return delayKnob (red()); } },
        { "Q57_knob_BIG_Y.png", 124, 18875, false, 151, [] { return delayKnob (yellow()); } },
        { "Q57_knob_DBL_btm.png", 115, 17365, true, 151, rateRing },
        { "Q57_knob_DBL_top.png", 78, 11778, false, 151, depthKnob },
        { "Q57_knob_MED.png", 87, 13288, false, 151, adjustKnob },
        { "Q57_knob_SML_B.png", 45, 4995, false, 111, [] { return smallKnob (blue()); } },
        { "Q57_knob_SML_R.png", 45, 4995, false, 111, [] { return smallKnob (red()); } },
        { "Q57_knob_SML_Y.png", 45, 4995, false, 111, [] { return smallKnob (yellow()); } },
        { "Q57_slider_H_R.png", 72, 78, false, 1, [] { return bandCap (red()); } },
        { "Q57_slider_H_Y.png", 72, 78, false, 1, [] { return bandCap (yellow()); } },
        { "Q57_slider_SP1K2.png", 164, 147, false, 1, pitchCap },
        { "Q57_slider_V_B.png", 76, 81, false, 1, [] { return faderCap (blue()); } },
        { "Q57_slider_V_G.png", 76, 81, false, 1, [] { return faderCap (green()); } },
        { "Q57_slider_V_R.png", 76, 81, false, 1, [] { return faderCap (red()); } },
        { "Q57_slider_V_W.png", 76, 81, false, 1, [] { return faderCap (white()); } },
        { "Q57_slider_V_Y.png", 76, 81, false, 1, [] { return faderCap (yellow()); } },
        { "Q57_switch_B.png", 120, 160, false, 2, [] { return leverSwitch (blue()); } },
        { "Q57_switch_G.png", 120, 160, false, 2, [] { return leverSwitch (green()); } },
        { "Q57_switch_R.png", 120, 160, false, 2, [] { return leverSwitch (red()); } },
        { "Q57_switch_Y.png", 120, 160, false, 2, [] { return leverSwitch (yellow()); } },
        { "_Q57_background.png", 2284, 744, true, 1, background, true },
    };
}

// Every image once, long strips shown by a few of their frames, on grey.
juce::Image contactSheet (const std::vector<Entry>& entries, const std::vector<juce::Image>& drawn)
{
    const int margin = 16;
    const int sheetWidth = 2284 + 2 * margin;
    // The 1100 pixels below the two panels are an upper bound for the rows, and the unused part is
    // cut off at the end. Rows that grow past it would fall outside the sheet, so raise it when
    // adding many images.
    auto sheet = juce::Image (juce::Image::RGB, sheetWidth, 2 * 744 + 3 * margin + 1100, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff5c6066));
    // The panel as it will look at the top, the images in rows below it.
    std::map<juce::String, juce::Image> byFile;
    // Keyed by the full file name, extension included. Both vectors run in the same order, so
    // index i means the same image in each.
    for (size_t i = 0; i < entries.size(); ++i)
        byFile[entries[i].file] = drawn[i];
    g.drawImageAt (Art::panelPreview (byFile), margin, margin);
    g.drawImageAt (drawn.back(), margin, 744 + 2 * margin);
    int x = margin, y = 2 * 744 + 3 * margin, rowHeight = 0;
    // Lays images out like words on a line, keeping its position in x, y and rowHeight between
    // calls. An image that would cross the right margin starts a new row, placed under the tallest
    // image of the row before.
    auto place = [&] (const juce::Image& image, const juce::String& caption) {
        if (x + image.getWidth() > sheetWidth - margin)
        {
            x = margin;
            // The 28 pixels hold the caption, which starts 3 below the image and is 14 high, plus
            // a gap.
            y += rowHeight + 28;
            rowHeight = 0;
        }
        g.setColour (juce::Colour (0xff2a2c30));
        // A dark backing two pixels larger on each side: it frames the image and shows through its
        // transparent parts.
        g.fillRect (x - 2, y - 2, image.getWidth() + 4, image.getHeight() + 4);
        g.drawImageAt (image, x, y);
        Art::drawText (g, caption, { static_cast<float> (x), static_cast<float> (y + image.getHeight() + 3), 200.0f, 14.0f },
                       juce::Justification::centredLeft, Art::legendFont (12.0f), juce::Colours::white);
        // Narrow images still take 80 pixels, leaving some room for the caption: one 12 wide moves
        // x on by 100.
        x += std::max (image.getWidth(), 80) + 20;
        rowHeight = std::max (rowHeight, image.getHeight());
    };
    for (size_t i = 0; i + 1 < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        const auto& image = drawn[i];
        // Divides without remainder, because main() has already turned away heights that are not a
        // multiple of the frame count.
        const int frameHeight = entry.height / entry.frames;
        const juce::String name = juce::String (entry.file).upToLastOccurrenceOf (".", false, false);
        if (entry.frames <= 4)
        {
            for (int f = 0; f < entry.frames; ++f)
                place (image.getClippedImage ({ 0, f * frameHeight, entry.width, frameHeight }),
                       f == 0 ? name : juce::String ("frame ") + juce::String (f));
            continue;
        }
        // First, quarter, half, three-quarter and last frame: 0, 37, 75, 113 and 150 of 151. With
        // four frames or fewer these would repeat, hence the separate case above.
        for (int f : { 0, entry.frames / 4, entry.frames / 2, 3 * entry.frames / 4, entry.frames - 1 })
            place (image.getClippedImage ({ 0, f * frameHeight, entry.width, frameHeight }),
                   f == 0 ? name : juce::String ("frame ") + juce::String (f));
    }
    // The clipped image still refers to the large sheet's pixels; the copy holds just the used
    // part. The extra 30 pixels keep the last row's captions.
    return sheet.getClippedImage ({ 0, 0, sheetWidth, std::min (sheet.getHeight(), y + rowHeight + 30) }).createCopy();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: q57_artgen <image folder> <contact sheet> <Inter Regular> <Inter SemiBold Italic>\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    // A relative path is taken from the working directory, an absolute one is used as it stands.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
    const juce::File sheetFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2])));
    // Has to come before the drawing tasks are started, as the text images need the fonts.
    Art::loadFonts (juce::File (juce::String (argv[3])), juce::File (juce::String (argv[4])));
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "artgen: cannot make %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // Images without text are drawn side by side; the ones with text (the
    // font cache is the renderer's one shared part) one after the other here.
    const auto entries = images();
    // Deferred tasks do not start here. They run on this thread inside get() below, one at a time,
    // while the others are already under way.
    std::vector<std::future<juce::Image>> pending;
    for (const auto& entry : entries)
        pending.push_back (std::async (entry.text ? std::launch::deferred : std::launch::async, entry.draw));
    std::vector<juce::Image> drawn;
    for (auto& p : pending)
        drawn.push_back (p.get());

    const auto drawnAt = std::chrono::steady_clock::now();
    // Encoding is the slow part: write the files side by side.
    std::vector<std::future<bool>> writes;
    // Given its full size at once because the tasks keep pointers to its elements; growing it
    // while they run would move those.
    std::vector<juce::Image> asWritten (entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        const auto& image = drawn[i];
        // Checked before the image is handed to a writer, so a picture of the wrong size never
        // reaches its file.
        if (image.getWidth() != entry.width || image.getHeight() != entry.height || entry.height % entry.frames != 0)
        {
            std::fprintf (stderr, "artgen: %s came out %d x %d\n", entry.file, image.getWidth(), image.getHeight());
            return 1;
        }
        const auto file = folder.getChildFile (entry.file);
        const bool palette = entry.palette;
        // Each palette task fills just its own slot, so the slots need no lock.
        auto* written = &asWritten[i];
        writes.push_back (std::async (std::launch::async, [image, file, palette, written] {
            return palette ? Art::writePalettePng (image, file, written) : Art::writeRgbaPng (image, file);
        }));
    }
    // Meanwhile the contact sheet (its captions are text: drawn here),
    // showing the palette images as their files hold them.
    auto shown = drawn;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].palette)
        {
            // The slot may be read only once its task has finished. wait() is used and not get(),
            // since get() would use up the future that the final loop still asks for its result.
            writes[i].wait();
            if (asWritten[i].isValid())
                shown[i] = asWritten[i];
        }
    const bool sheetWritten = Art::writeRgbaPng (contactSheet (entries, shown), sheetFile);
    if (! sheetWritten)
        std::fprintf (stderr, "artgen: cannot write %s\n", sheetFile.getFullPathName().toRawUTF8());
    bool ok = sheetWritten;
    // Goes through all the results without stopping at the first failure, so every file that
    // failed is named.
    for (size_t i = 0; i < writes.size(); ++i)
        if (! writes[i].get())
        {
            std::fprintf (stderr, "artgen: cannot write %s\n", entries[i].file);
            ok = false;
        }
    if (! ok)
        return 1;
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    // The drawing time is counted from the start of the run, so it includes loading the fonts and
    // making the folder.
    std::printf ("artgen: %d images and the contact sheet in %.2f s (drawing %.2f s)\n", static_cast<int> (entries.size()),
                 seconds, std::chrono::duration<double> (drawnAt - started).count());
    return 0;
}

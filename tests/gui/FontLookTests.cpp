// The shared font look: the default sans-serif name answered with the
// embedded terminal face, italic text of that name with Inter SemiBold
// Italic, any other name with the system's face.

#include "panel/FontLook.h"
#include "panel/menu/InlineMenu.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A Font made from a height alone carries JUCE's default sans-serif name, so the look must decide
// by that name first and by style second: the plain font gives getSansTypeface, while the italic
// flag and the style word "Oblique" both give getItalicTypeface. The checks compare pointers, so
// the look has to hand out the faces it already holds instead of building equal ones for each
// request.
TEST (FontLook, AnswersTheDefaultSansWithTheEmbeddedFaces)
{
    q57test::onMessageThread ([] {
        auto look = Q57FontLookAndFeel::getSharedInstance();
        EXPECT_EQ (Q57FontLookAndFeel::getSharedInstance(), look);
        const auto sans = look->getSansTypeface();
        const auto italic = look->getItalicTypeface();
        ASSERT_NE (sans, nullptr);
        ASSERT_NE (italic, nullptr);

        // The terminal face stands in under the VT323 resource name.
        EXPECT_TRUE (sans->getName().contains ("3270")) << sans->getName();
        EXPECT_TRUE (italic->getName().contains ("Inter")) << italic->getName();
        EXPECT_TRUE (italic->getStyle().contains ("Italic")) << italic->getStyle();

        EXPECT_EQ (look->getTypefaceForFont (juce::Font (14.0f)), sans);
        EXPECT_EQ (look->getTypefaceForFont (juce::Font (14.0f, juce::Font::italic)), italic);
        EXPECT_EQ (look->getTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Oblique", 14.0f)), italic);

        // Asks for italic under another family name. A look that tested the style alone would
        // answer this with its embedded italic.
        const auto system = look->getTypefaceForFont (juce::Font ("DejaVu Sans", 14.0f, juce::Font::italic));
        ASSERT_NE (system, nullptr);
        EXPECT_NE (system, sans);
        EXPECT_NE (system, italic);
    });
}

TEST (FontLook, AsTheProcessDefaultItSetsTheMenusText)
{
    q57test::onMessageThread ([] {
        auto look = Q57FontLookAndFeel::getSharedInstance();
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        // JUCE caches resolved typefaces by name and style. Without clearing after a change of the
        // default look, a face found under the previous look could still be returned.
        juce::Typeface::clearTypefaceCache();

        EXPECT_EQ (InlineMenu::rowFont().getTypefacePtr(), look->getSansTypeface());
        EXPECT_EQ (InlineMenu::titleFont().getTypefacePtr(), look->getSansTypeface());

        // The default look is state of the whole process. Passing null brings back JUCE's own, and
        // the last check shows that the row font is resolved afresh.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
        EXPECT_NE (InlineMenu::rowFont().getTypefacePtr(), look->getSansTypeface());
    });
}

TEST (FontLook, TheTerminalFaceHasTheGlyphsTheWindowsDraw)
{
    q57test::onMessageThread ([] {
        auto look = Q57FontLookAndFeel::getSharedInstance();
        const juce::String text = juce::String ("Aa09./-") + juce::String::charToString (0x2039) /* single left angle quote */
                                  + juce::String::charToString (0x00b1)                          /* plus-minus */
                                  + juce::String::charToString (0x221e)                          /* infinity */
                                  + juce::String::charToString (0x2026) /* ellipsis */;
        juce::Array<int> glyphs;
        juce::Array<float> xs;
        look->getSansTypeface()->getGlyphPositions (text, glyphs, xs);
        // One glyph for each character, so that glyphs[i] belongs to text[i] in the loop. Glyph 0
        // is the missing-character shape in TrueType fonts.
        ASSERT_EQ (glyphs.size(), text.length());
        for (int i = 0; i < glyphs.size(); ++i)
            EXPECT_GT (glyphs[i], 0) << "no glyph for U+" << juce::String::toHexString ((int) text[i]);
    });
}
} // namespace

// The GUI's font helper and the faces built on it: the panel's Inter at
// 1.25 x the height asked for, the theme's terminal face.

#include "panel/FontHelper.h"
#include "panel/looks/PanelFont.h"
#include "panel/theme/CathodexTheme.h"
#include "resources/Assets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST (FontHelper, KeepsTheTypefaceAtAnyHeight)
{
    q57test::onMessageThread ([] {
        const auto face =
            q57::typefaceFromData (EmbeddedAssets::InterRegular_ttf, EmbeddedAssets::InterRegular_ttfSize);
        ASSERT_NE (face, nullptr);
        for (const float height : { 6.0f, 17.0f, 48.5f })
        {
            const auto font = q57::fontWithHeight (face, height);
            EXPECT_FLOAT_EQ (font.getHeight(), height);
            EXPECT_EQ (font.getTypefacePtr(), face);
        }
        EXPECT_EQ (q57::typefaceFromData (nullptr, 10), nullptr);
        EXPECT_EQ (q57::typefaceFromData (EmbeddedAssets::InterRegular_ttf, 0), nullptr);
        // Without a face: the default sans-serif face at that height.
        const auto fallback = q57::fontWithHeight (nullptr, 12.0f);
        EXPECT_FLOAT_EQ (fallback.getHeight(), 12.0f);
        EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    });
}

TEST (PanelFont, InterAtOneAndAQuarterTimesTheSize)
{
    q57test::onMessageThread ([] {
        const auto face = interRegularTypeface();
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (interRegularTypeface(), face) << "made once";
        EXPECT_EQ (face->getName(), "Inter");
        const auto font = panelFont (17.5f);
        EXPECT_FLOAT_EQ (font.getHeight(), 21.875f);
        EXPECT_EQ (font.getTypefacePtr(), face);
        EXPECT_GT (font.getStringWidthFloat ("GAIN 20dB"), 40.0f);
    });
}

TEST (ThemeFont, TerminalFaceFromTheEmbeddedFont)
{
    q57test::onMessageThread ([] {
        const CathodexTheme theme;
        const auto face = theme.getTypeface();
        ASSERT_NE (face, nullptr);
        // The embedded file under the VT323 name holds the 3270 terminal face.
        EXPECT_TRUE (face->getName().contains ("3270")) << face->getName();
        const auto font = theme.makeFont (12.0f);
        EXPECT_EQ (font.getTypefacePtr(), face);
        EXPECT_NEAR (font.getHeight(), 16.284f, 1.0e-3);
    });
}

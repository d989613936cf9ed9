// The overlay windows' shared palette: derived colours, the contrast choice
// and the counters.

#include "panel/SharedPalette.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the palette's fixed relations: one shared instance, translucent variants that keep their
// base colour, and a counter that changes only above its limit.
TEST (SharedPalette, DerivedColoursAndChoices)
{
    const auto& p = SharedPalette::get();
    EXPECT_EQ (&p, &SharedPalette::get());
    EXPECT_EQ (p.menuBackground, p.panel);
    EXPECT_EQ (p.menuHighlight, p.selection);
    // Differs from the strong variant below only in alpha, 0x38 against 0x4c.
    EXPECT_EQ (p.selection.getARGB(), 0x381a5f94u);
    EXPECT_EQ (p.selectionStrong.getARGB(), 0x4c1a5f94u);
    EXPECT_EQ (p.separator.getARGB(), 0x73555555u);
    EXPECT_EQ (p.inputFill.getARGB(), 0x0fffffffu);
    EXPECT_EQ (p.textDisabled.getARGB(), 0x8c888888u);
    EXPECT_EQ (p.placeholder.getARGB(), 0xcc888888u);
    EXPECT_EQ (p.textMuted.getARGB(), 0x8cffffffu);
    // 201 of 200 is over the limit; exactly 200 is not.
    EXPECT_EQ (p.counterColour (201, 200), p.accentDark);
    EXPECT_EQ (p.counterColour (200, 200), p.textDim);

    const float ref = p.primaryButton.getPerceivedBrightness();
    const auto chosen = p.primaryButtonText();
    const auto other = chosen == p.text ? p.panel : p.text;
    // The chosen text colour must contrast at least as well as the alternative.
    EXPECT_GE (std::abs (chosen.getPerceivedBrightness() - ref), std::abs (other.getPerceivedBrightness() - ref));
}

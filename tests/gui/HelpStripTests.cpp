// The help strip: its cross-fade driven tick by tick at chosen times, the
// catch-up of late ticks, and the one-line fitting with "...".

#include "editor/TooltipStrip.h"

#include "core/GlobalSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Drives the strip by hand: a tick's time is given relative to the strip's last one, so the
// results do not depend on how fast the test runs.
struct StripRig
{
    // Has to be declared before the strip, which is constructed from it; members are initialised
    // in the order of declaration.
    CathodexTheme theme;
    TooltipStrip strip { theme };

    // The width decides where a line is cut, and the snapshot test samples (300, 21), the centre
    // of this size.
    StripRig() { strip.setSize (600, 42); }

    // One tick the given number of milliseconds after the last one.
    void tickAfter (double ms) { strip.fadeTickAt (strip.getLastTickMs() + ms); }

    // Ticks every 10 ms until the fade ends; the number of ticks taken.
    int runFade()
    {
        int ticks = 0;
        // A full fade takes 28 ticks, 10 out and 18 in, so the limit of 100 is reached only by a
        // fade that does not end, and the test then fails instead of hanging.
        while (strip.isFading() && ticks < 100)
        {
            tickAfter (10.0);
            ++ticks;
        }
        return ticks;
    }
};

TEST (HelpStrip, FadesOutInTenStepsAndInOverEighteen)
{
    q57test::onMessageThread ([] {
        StripRig rig;
        rig.strip.setText ("first", false);
        EXPECT_EQ (rig.strip.getShownText(), "first"); // an empty strip shows at once
        EXPECT_FALSE (rig.strip.isFading());

        rig.strip.setText ("second", false);
        EXPECT_TRUE (rig.strip.isFadingOut());
        for (int i = 1; i <= 9; ++i)
        {
            rig.tickAfter (10.0);
            EXPECT_EQ (rig.strip.getShownText(), "first") << i;
            EXPECT_NEAR (rig.strip.getAlpha(), 1.0f - 0.1f * (float) i, 1e-5f);
        }
        rig.tickAfter (10.0);
        EXPECT_EQ (rig.strip.getShownText(), "second");
        // Compared exactly, unlike the steps before: the end of the fade must be a true 0, without
        // the rounding left by repeated subtraction.
        EXPECT_EQ (rig.strip.getAlpha(), 0.0f);
        EXPECT_FALSE (rig.strip.isFadingOut());

        EXPECT_EQ (rig.runFade(), 18);
        EXPECT_EQ (rig.strip.getAlpha(), 1.0f);
    });
}

TEST (HelpStrip, TheSameTargetAgainDoesNothing)
{
    q57test::onMessageThread ([] {
        StripRig rig;
        rig.strip.setText ("first", false);
        rig.strip.setText ("second", false);
        rig.tickAfter (10.0);
        const auto alpha = rig.strip.getAlpha();
        // An unchanged tick time matters as much as the alpha: a reset would shift the elapsed
        // time that decides how many steps the next tick takes.
        const auto lastTick = rig.strip.getLastTickMs();

        rig.strip.setText ("second", false);
        EXPECT_EQ (rig.strip.getAlpha(), alpha);
        EXPECT_EQ (rig.strip.getLastTickMs(), lastTick);
        EXPECT_TRUE (rig.strip.isFadingOut());
        EXPECT_EQ (rig.strip.getShownText(), "first");
    });
}

TEST (HelpStrip, LateTicksCatchUpAtMostTwentySteps)
{
    q57test::onMessageThread ([] {
        StripRig rig;
        rig.strip.setText ("first", false);
        rig.strip.setText ("second", false);

        // 250 ms late: 20 steps (10 out, 10 in), not 25.
        rig.tickAfter (250.0);
        EXPECT_EQ (rig.strip.getShownText(), "second");
        // One tick can cross the change of text: the first 10 steps finish the fade-out, the other
        // 10 each add 1/18.
        EXPECT_NEAR (rig.strip.getAlpha(), 10.0f / 18.0f, 1e-5f);
        EXPECT_TRUE (rig.strip.isFading());

        // An early tick still takes one step; 25 ms takes two (2.5 to even).
        rig.tickAfter (2.0);
        // The 5 steps lost to the limit are not made up later. 2 ms rounds to 0 steps and is
        // raised to 1, so 10/18 becomes 11/18.
        EXPECT_NEAR (rig.strip.getAlpha(), 11.0f / 18.0f, 1e-5f);
        rig.tickAfter (25.0);
        EXPECT_NEAR (rig.strip.getAlpha(), 13.0f / 18.0f, 1e-5f);
    });
}

TEST (HelpStrip, GoingBackToTheShownTextFadesItBackIn)
{
    q57test::onMessageThread ([] {
        StripRig rig;
        rig.strip.setText ("first", false);
        rig.strip.setText ("second", false);
        rig.tickAfter (30.0);
        // 30 ms are three steps of 0.1. The return to "first" below starts from this 0.7.
        EXPECT_NEAR (rig.strip.getAlpha(), 0.7f, 1e-5f);

        rig.strip.setText ("first", false);
        EXPECT_FALSE (rig.strip.isFadingOut());
        while (rig.strip.isFading())
        {
            rig.tickAfter (10.0);
            EXPECT_EQ (rig.strip.getShownText(), "first"); // the interim target never shows
        }
        EXPECT_EQ (rig.strip.getAlpha(), 1.0f);
    });
}

TEST (HelpStrip, NewTextsDuringAFade)
{
    q57test::onMessageThread ([] {
        StripRig rig;
        rig.strip.setText ("first", false);

        // During the fade-out the target is replaced without a restart.
        rig.strip.setText ("second", false);
        rig.tickAfter (20.0);
        rig.strip.setText ("third", false);
        EXPECT_NEAR (rig.strip.getAlpha(), 0.8f, 1e-5f);
        // Two steps were taken before the target changed, so eight more complete the ten; a
        // restarted fade-out would still show "first" here.
        for (int i = 0; i < 8; ++i)
            rig.tickAfter (10.0);
        EXPECT_EQ (rig.strip.getShownText(), "third");

        // During the fade-in a new text fades out from the partial alpha.
        rig.tickAfter (30.0);
        // Three steps into the fade-in, so about 3/18 = 0.167. The next fade-out step takes the
        // full 0.1 off it, leaving about 0.067, and is not scaled to the partial start.
        const auto partial = rig.strip.getAlpha();
        ASSERT_LT (partial, 1.0f);
        rig.strip.setText ("fourth", false);
        EXPECT_TRUE (rig.strip.isFadingOut());
        rig.tickAfter (10.0);
        EXPECT_NEAR (rig.strip.getAlpha(), partial - 0.1f, 1e-5f);
    });
}

TEST (HelpStrip, EmptyAndImmediateTextsSkipTheFade)
{
    q57test::onMessageThread ([] {
        StripRig rig;
        rig.strip.setText ("first", false);
        rig.strip.setText ("second", false);
        rig.tickAfter (30.0);

        // Sent in mid-fade at alpha 0.7: the empty text ends the fade and puts the alpha back to
        // 1, so the next text is not drawn faint.
        rig.strip.setText ({}, false);
        EXPECT_FALSE (rig.strip.isFading());
        EXPECT_EQ (rig.strip.getShownText(), "");
        EXPECT_EQ (rig.strip.getAlpha(), 1.0f);

        rig.strip.setText ("value 1", false);
        // "value 1" appears at once because the strip is empty; only this call, with a text
        // already showing, tests the immediate flag.
        rig.strip.setText ("value 2", true);
        EXPECT_FALSE (rig.strip.isFading());
        EXPECT_EQ (rig.strip.getShownText(), "value 2");
    });
}

TEST (HelpStrip, FittingCutsAtWholeWordsWithAnEllipsis)
{
    q57test::onMessageThread ([] {
        StripRig rig;
        EXPECT_TRUE (rig.strip.fits (""));
        EXPECT_TRUE (rig.strip.fits ("Delay time."));

        // The strip's own font, so the widths measured here are those it draws with. Both output
        // strings are reused, and each call has to overwrite what the last one left.
        const auto font = rig.strip.makeFont();
        juce::String first, second;

        // Consecutive blanks collapse; tabs stay inside words.
        fitTextWithEllipsis (font, "one  two   three", first, second, 1000.0f, 0.0f);
        EXPECT_EQ (first, "one two three");
        EXPECT_EQ (second, "");
        fitTextWithEllipsis (font, "  a\tb  ", first, second, 1000.0f, 0.0f);
        EXPECT_EQ (first, "a\tb");

        // An over-wide first word is taken whole; the rest goes on.
        const juce::String wide = juce::String::repeatedString ("W", 60);
        fitTextWithEllipsis (font, wide, first, second, 100.0f, 0.0f);
        EXPECT_EQ (first, wide);
        EXPECT_EQ (second, "");
        fitTextWithEllipsis (font, wide + " more words here", first, second, 100.0f, 0.0f);
        EXPECT_EQ (first, wide);
        EXPECT_TRUE (second.endsWith ("...")) << second;
        EXPECT_TRUE (second.startsWith ("more")) << second;

        rig.strip.setText (wide + " tail", true);
        // The strip draws a single line, so the whole first word stays and the dots take the place
        // of the tail that fitTextWithEllipsis would carry on to a second line.
        EXPECT_EQ (rig.strip.getDrawnLine(), wide + "...");
        EXPECT_FALSE (rig.strip.fits (wide + " tail"));

        // A long sentence: two lines, the second cut with "...".
        const juce::String sentence = juce::String::repeatedString ("word ", 80).trim();
        fitTextWithEllipsis (font, sentence, first, second, 300.0f, 0.0f);
        EXPECT_TRUE (first.isNotEmpty());
        EXPECT_TRUE (second.endsWith ("..."));
        // The sentence has 80 * 5 - 1 = 399 characters, so a shorter total proves that words were
        // dropped.
        EXPECT_LT (first.length() + second.length(), sentence.length());
    });
}

TEST (HelpStrip, PaintsNothingWithHelpLinesOffAndNoText)
{
    q57test::onMessageThread ([] {
        StripRig rig;
        q57::helpLinesEnabled = 0;
        // The flag is global, so it is set back to 1 before any check runs and later tests find it
        // on. At scale 1 the image's pixels match the strip's coordinates.
        auto off = rig.strip.createComponentSnapshot (rig.strip.getLocalBounds(), true, 1.0f);
        q57::helpLinesEnabled = 1;
        auto on = rig.strip.createComponentSnapshot (rig.strip.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (off.getPixelAt (300, 21).getAlpha(), 0);
        // The strip holds no text in either snapshot, so the pixel that appears comes from what it
        // paints behind the text.
        EXPECT_GT (on.getPixelAt (300, 21).getAlpha(), 0);
    });
}
} // namespace

#pragma once

// The process-wide default look-and-feel whose only job is the typeface:
// text set in the framework's default sans-serif name comes out in the
// embedded terminal face, italic text of that name in the embedded Inter
// SemiBold Italic, so every window (framework dialogs and pop-ups too)
// looks the same on any Linux system. One instance is shared by all open
// editors; it lives while one of them holds it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Q57FontLookAndFeel : public juce::LookAndFeel_V4
{
public:
    Q57FontLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // The live shared instance, made anew when no holder is left.
    // Safe on any thread.
    static std::shared_ptr<Q57FontLookAndFeel> getSharedInstance();

    juce::Typeface::Ptr getSansTypeface() const { return sansTypeface; }
    juce::Typeface::Ptr getItalicTypeface() const { return italicTypeface; }

private:
    juce::Typeface::Ptr sansTypeface;
    juce::Typeface::Ptr italicTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Q57FontLookAndFeel)
};

/*
 * Supplies the embedded typefaces to JUCE's font lookup and shares one look-and-feel among its
 * holders.
 */
#include "panel/FontLook.h"

#include "panel/FontHelper.h"

#include "resources/Assets.h"

namespace
{
bool isItalicStyle (const juce::String& style)
{
    return style.containsIgnoreCase ("Italic") || style.containsIgnoreCase ("Oblique");
}
} // namespace

Q57FontLookAndFeel::Q57FontLookAndFeel()
    : sansTypeface (q57::typefaceFromData (EmbeddedAssets::VT323Regular_ttf, EmbeddedAssets::VT323Regular_ttfSize)),
      italicTypeface (q57::typefaceFromData (EmbeddedAssets::InterSemiBoldItalic_ttf, EmbeddedAssets::InterSemiBoldItalic_ttfSize))
{
    setDefaultSansSerifTypeface (sansTypeface);
}

juce::Typeface::Ptr Q57FontLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Fonts set by another name, upright text and a failed italic load go on to the base class.
    if (italicTypeface != nullptr && font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName()
        && isItalicStyle (font.getTypefaceStyle()))
        return italicTypeface;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

std::shared_ptr<Q57FontLookAndFeel> Q57FontLookAndFeel::getSharedInstance()
{
    static juce::SpinLock lock;
    // A weak pointer, so the last holder's release deletes the instance. The lock spans both test
    // and creation, or two threads could each make one.
    static std::weak_ptr<Q57FontLookAndFeel> shared;

    const juce::SpinLock::ScopedLockType hold (lock);
    if (auto live = shared.lock())
        return live;

    auto made = std::make_shared<Q57FontLookAndFeel>();
    shared = made;
    return made;
}

/*
 * Makes the panel font from a typeface built on the first call and shared by later ones; without
 * the embedded assets header that typeface is null and is passed on so.
 */
#include "panel/looks/PanelFont.h"

#include "panel/FontHelper.h"

#if __has_include("resources/Assets.h")
#  include "resources/Assets.h"
#  define Q57_HAVE_EMBEDDED_ASSETS 1
#endif

juce::Typeface::Ptr interRegularTypeface()
{
#if Q57_HAVE_EMBEDDED_ASSETS
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        EmbeddedAssets::InterRegular_ttf, static_cast<size_t> (EmbeddedAssets::InterRegular_ttfSize));
    return face;
#else
    return nullptr;
#endif
}

juce::Font panelFont (float height)
{
    return q57::fontWithHeight (interRegularTypeface(), height * 1.25f);
}

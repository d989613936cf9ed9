#include "panel/looks/PanelFont.h"

#include "panel/FontHelper.h"

#include "resources/Assets.h"

juce::Typeface::Ptr interRegularTypeface()
{
    static const juce::Typeface::Ptr face =
        q57::typefaceFromData (EmbeddedAssets::InterRegular_ttf, EmbeddedAssets::InterRegular_ttfSize);
    return face;
}

juce::Font panelFont (float height)
{
    return q57::fontWithHeight (interRegularTypeface(), height * 1.25f);
}

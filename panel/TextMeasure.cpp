/*
 * Measures text by the given font's width or by a full layout.
 */
#include "panel/TextMeasure.h"

namespace q57::text
{
float stringWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

float singleLineTextWidth (const juce::String& text)
{
    juce::AttributedString attributed;
    attributed.append (text);
    attributed.setWordWrap (juce::AttributedString::none);

    juce::TextLayout layout;
    // The huge width stands for no limit, so getWidth() gives the text's own extent.
    layout.createLayout (attributed, 1.0e7f);
    return layout.getWidth();
}
} // namespace q57::text

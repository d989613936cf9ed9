// The editor's size as the host meets it: the limits its view sets when the
// host's window is dragged, and the width it stores with the host's state.
// Needs an X display (1920 x 1080 under the suite's Xvfb); skipped without.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// The state with the stored editor width rewritten in the module's own part
// (the host keeps that part base64-encoded in its own XML).
juce::MemoryBlock withStoredWidth (const juce::MemoryBlock& hostState, int from, int to)
{
    auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (outer == nullptr)
        return {};
    auto* component = outer->getChildByName ("IComponent");
    if (component == nullptr)
        return {};
    juce::MemoryBlock inner;
    if (! inner.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto find = "vl_q57_wwidth=\"" + juce::String (from) + "\"";
    const auto put = "vl_q57_wwidth=\"" + juce::String (to) + "\"";
    if (find.length() != put.length())
        return {};
    auto* bytes = static_cast<char*> (inner.getData());
    const auto size = inner.getSize();
    const auto needle = find.toStdString();
    const std::string haystack (bytes, size);
    const auto at = haystack.find (needle);
    if (at == std::string::npos)
        return {};
    std::memcpy (bytes + at, put.toRawUTF8(), needle.size());
    component->deleteAllTextElements();
    component->addTextElement (inner.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*outer, result);
    return result;
}

TEST (HostEditorSize, DraggingStopsAtTheLimitsOfTheScreenAndKeepsTheShape)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;

    struct Case
    {
        int askW, askH, w, h;
    };
    // Minimum 571 x 186; maximum 0.9 of the 1920 x 1080 screen, at the
    // content's shape 1142:372.
    const Case cases[] = {
        { 300, 100, 571, 186 },
        { 4000, 1303, 1728, 563 },
        { 1500, 489, 1500, 489 },
        { 1142, 372, 1142, 372 },
    };
    for (const auto& c : cases)
    {
        const auto bounds = plugin->resizeEditor (c.askW, c.askH);
        EXPECT_EQ (bounds.getWidth(), c.w) << c.askW << " x " << c.askH;
        EXPECT_NEAR (bounds.getHeight(), c.h, 1) << c.askW << " x " << c.askH;
    }
    plugin->closeEditor();
}

TEST (HostEditorSize, TheWidthTravelsWithTheHostStateAndATooSmallOneOpensAtTheMinimum)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    juce::MemoryBlock saved;
    {
        auto plugin = q57hosttest::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        juce::String error;
        ASSERT_TRUE (plugin->openEditor (error)) << error;
        ASSERT_EQ (plugin->resizeEditor (800, 261).getWidth(), 800);
        plugin->closeEditor();
        saved = plugin->state();
    }

    struct Case
    {
        int stored, opens;
    };
    for (const auto& c : { Case { 800, 800 }, Case { 300, 571 } })
    {
        const auto state = c.stored == 800 ? saved : withStoredWidth (saved, 800, c.stored);
        ASSERT_GT (state.getSize(), 0u) << "the stored width was not found in the state";
        auto plugin = q57hosttest::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->setState (state);
        juce::String error;
        ASSERT_TRUE (plugin->openEditor (error)) << error;
        EXPECT_EQ (plugin->editorBounds().getWidth(), c.opens) << "stored " << c.stored;
        plugin->closeEditor();
    }
}
} // namespace

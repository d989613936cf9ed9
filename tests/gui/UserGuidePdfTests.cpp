// The English user guide as the build makes it and the installer stages it:
// the two PDF files are valid with every font embedded, name every
// parameter and hold every help line the panel can show; staged the way
// tools/install.sh stages them, the menu's English items open them and the
// four others still say the guide is missing.

#include "core/PluginProcessor.h"
#include "core/UserFolders.h"
#include "editor/UserGuides.h"
#include "gui/EditorTestRig.h"
#include "gui/PanelTestRig.h"
#include "support/DesktopFakes.h"
#include "tools/guide/HelpLineSweep.h"

#include <gtest/gtest.h>

using namespace desktoptest;
using q57guitest::EditorTestRig;
namespace guides = q57::userGuides;

namespace
{
const juce::File builtGuides[] = { juce::File (Q57_GUIDE_DARK), juce::File (Q57_GUIDE_PRINT) };

// Without spaces and hyphens: lines break at both, and a text extractor
// may drop a hyphen at a line's end.
juce::String withoutSpaces (const juce::String& text)
{
    juce::String out;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! juce::CharacterFunctions::isWhitespace (*p) && *p != '-')
            out += juce::String::charToString (*p);
    return out;
}

TEST (UserGuidePdfs, EachIsAValidPdfWithEveryFontEmbedded)
{
    for (const auto& pdf : builtGuides)
    {
        SCOPED_TRACE (pdf.getFileName());
        ASSERT_TRUE (pdf.existsAsFile());
        const auto info = q57test::outputOfSuccess ({ "pdfinfo", pdf.getFullPathName() });
        ASSERT_TRUE (info.isNotEmpty()) << "pdfinfo (poppler-utils) could not read it";
        const auto pages = info.fromFirstOccurrenceOf ("Pages:", false, false).trim().getIntValue();
        EXPECT_GE (pages, 20);

        // pdffonts: two heading lines, then one line a font whose "emb" column is yes.
        auto fonts = juce::StringArray::fromLines (q57test::outputOfSuccess ({ "pdffonts", pdf.getFullPathName() }));
        fonts.removeEmptyStrings();
        ASSERT_GT (fonts.size(), 2);
        const int embColumn = fonts[0].indexOf ("emb");
        ASSERT_GT (embColumn, 0);
        for (int i = 2; i < fonts.size(); ++i)
            EXPECT_EQ (fonts[i].substring (embColumn, embColumn + 3), "yes") << fonts[i];
    }
}

TEST (UserGuidePdfs, NameEveryParameterAndHoldEveryHelpLine)
{
    q57test::onMessageThread ([] {
        q57guitest::PanelTestRig rig;
        const auto lines = q57guide::sweepHelpLines (rig.processor, *rig.panel);
        ASSERT_EQ (lines.size(), 56u);

        for (const auto& pdf : builtGuides)
        {
            SCOPED_TRACE (pdf.getFileName());
            const auto text = withoutSpaces (q57test::outputOfSuccess ({ "pdftotext", pdf.getFullPathName(), "-" }));
            ASSERT_TRUE (text.isNotEmpty()) << "pdftotext (poppler-utils) could not read it";

            int names = 0;
            for (auto* parameter : rig.processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                {
                    ++names;
                    EXPECT_TRUE (text.contains (withoutSpaces (ranged->getName (256)))) << ranged->getName (256);
                    EXPECT_TRUE (text.contains (ranged->getParameterID())) << ranged->getParameterID();
                }
            EXPECT_EQ (names, 59);

            for (const auto& control : lines)
            {
                EXPECT_NE (control.key, "?") << "a control the guide's table does not name";
                EXPECT_FALSE (control.lines.isEmpty()) << control.key;
                for (const auto& line : control.lines)
                    for (const auto& part : q57guide::fixedParts (line))
                        EXPECT_TRUE (text.contains (withoutSpaces (part))) << control.key << ": " << part;
            }
        }
    });
}

// The guides staged by the installer's own step into this test's home.
class InstalledUserGuides : public FakeDesktop
{
protected:
    void SetUp() override
    {
        // Staged before the fakes take over PATH.
        folder().deleteRecursively();
        const auto out = q57test::outputOfSuccess ({ "/bin/sh", Q57_GUIDE_STAGER, juce::File (Q57_GUIDE_DARK).getParentDirectory().getParentDirectory().getFullPathName(),
                                                     q57::userDataHome().getFullPathName() });
        FakeDesktop::SetUp();
        fake ("xdg-open");
        ASSERT_TRUE (out.contains ("User guides:")) << "the installer's step failed";
    }
    void TearDown() override
    {
        folder().deleteRecursively();
        FakeDesktop::TearDown();
    }

    static juce::File folder() { return q57::userDataHome().getChildFile ("Veltrane/Q57 Skelmar/User Guides"); }
};

TEST_F (InstalledUserGuides, TheEnglishItemsOpenTheStagedPdfs)
{
    const std::pair<const char*, int> rows[] = { { "EN - Dark", 0 }, { "EN - Print", 1 } };
    EditorTestRig rig;
    int runs = 0;
    for (const auto& [row, built] : rows)
    {
        SCOPED_TRACE (row);
        const auto staged = folder().getChildFile (builtGuides[built].getFileName());
        ASSERT_TRUE (staged.hasIdenticalContentTo (builtGuides[built]));
        rig.choose ({ "Manuals", row });
        EXPECT_EQ (onlyArgumentAfter ("xdg-open", ++runs), staged.getFullPathName().toStdString());
    }
    EXPECT_EQ (guides::missingGuideWindow(), nullptr);
}

TEST_F (InstalledUserGuides, TheOtherLanguagesStillShowTheMissingGuideWindow)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "the window needs an X display (DISPLAY is unset)";
    EditorTestRig rig;
    for (const char* row : { "DE - Dark", "DE - Print", "JA - Dark", "JA - Print" })
    {
        SCOPED_TRACE (row);
        rig.on ([] {
            if (auto* window = guides::missingGuideWindow())
                window->setVisible (false);
        });
        rig.choose ({ "Manuals", row });
        auto* window = rig.on ([] { return guides::missingGuideWindow(); });
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (rig.on ([window] { return window->isVisible(); }));
    }
    EXPECT_EQ (timesRun (fakebin, "xdg-open"), 0);
}
} // namespace

// Presets in the hosted editor's browser under real input through XTEST:
// a click that loads a preset tells the host about exactly the parameters
// that change; the leftovers of saves killed mid-write show no row; and a
// starred bank keeps its stars when starring and renaming meet a file-size
// limit (the settings file stays byte for byte). Runs alone (the pointer is
// shared); skipped without a display or XTEST.

#include "host/HostTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
juce::File underXdg (const char* variable, const char* fallback, const char* below)
{
    const char* value = std::getenv (variable);
    const auto base = value != nullptr && *value == '/' ? juce::File (value)
                                                        : juce::File (q57test::testHome().getFullPathName() + "/" + fallback);
    return juce::File (base.getFullPathName() + "/" + below);
}

// The bank and the settings file the module uses under the test's home.
juce::File bankRoot() { return underXdg ("XDG_DATA_HOME", ".local/share", "Veltrane/Q57 Skelmar/Presets"); }
juce::File settingsFile()
{
    return underXdg ("XDG_CONFIG_HOME", ".config", "Veltrane/Q57 Skelmar/Settings/Q57 Skelmar_Globals.settings");
}

juce::File inBank (const juce::String& name) { return juce::File (bankRoot().getFullPathName() + "/" + name); }

void pause (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

bool waitFor (const std::function<bool()>& condition, int ms)
{
    for (int waited = 0; waited < ms; waited += 50)
    {
        if (condition())
            return true;
        pause (50);
    }
    return condition();
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// A preset file's XML (the container: "VC2!", a 32-bit length, the text and
// a zero byte) and the file made from an edited document.
std::unique_ptr<juce::XmlElement> presetXml (const juce::File& file)
{
    const auto block = bytesOf (file);
    if (block.getSize() < 9)
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                   (int) block.getSize() - 9));
}

bool writePresetXml (const juce::File& file, const juce::XmlElement& xml)
{
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return file.replaceWithData (out.getData(), out.getDataSize());
}

// Gesture starts the host receives, by parameter name.
class GestureLog : public juce::AudioProcessorListener
{
public:
    explicit GestureLog (juce::AudioProcessor& p)
        : processor (p)
    {
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (mutex);
        names.add (processor.getParameters()[index]->getName (64));
    }
    juce::StringArray taken()
    {
        const juce::ScopedLock lock (mutex);
        auto copy = names;
        names.clear();
        return copy;
    }

private:
    juce::AudioProcessor& processor;
    juce::CriticalSection mutex;
    juce::StringArray names;
};

// The hosted editor with its browser open at the bank root. The browser
// lies at (120, 30) of the 1142 x 372 window at design size: the preset
// list at (328, 68) with rows 24 high below a one-pixel outline, the star
// box at the left of each row, the action buttons along the bottom.
class HostBrowserPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! q57test::haveDisplay() || ! xtest::available())
            GTEST_SKIP() << "no X display with XTEST";
        plugin = q57hosttest::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        // The first instance writes the Default: the model of the others.
        ASSERT_TRUE (waitFor ([] { return inBank ("Default.Q57Preset").existsAsFile(); }, 3000));
    }
    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->closeEditor();
    }

    void openBrowser()
    {
        juce::String error;
        ASSERT_TRUE (plugin->openEditor (error)) << error;
        ASSERT_EQ (plugin->editorBounds().getWidth(), 1142);
        pause (1000);
        ASSERT_TRUE (xtest::clickInWindow (plugin->editorWindowId(), 145, 16)); // the preset name
        pause (800);
    }

    static int rowY (int row) { return 30 + 38 + 1 + 24 * row + 12; }

    void clickRow (int row, bool onStar = false)
    {
        ASSERT_TRUE (xtest::clickInWindow (plugin->editorWindowId(), onStar ? 328 + 9 : 448, rowY (row)));
        pause (1200); // apart from the next click: never a double-click
    }

    juce::Image capture (const juce::String& name)
    {
        const auto png = q57test::freshFolder ("host-browser-presets").getChildFile (name + ".png");
        juce::String error;
        EXPECT_TRUE (plugin->captureEditor (png, error, 600)) << error;
        return juce::ImageFileFormat::loadFrom (png);
    }

    std::unique_ptr<q57host::HostedPlugin> plugin;
};
} // namespace

TEST_F (HostBrowserPresets, ALoadTellsTheHostOnlyAboutTheParametersThatChange)
{
    // Two presets as the module saves them (every value as text), differing
    // in Recirculate A alone.
    auto xml = presetXml (inBank ("Default.Q57Preset"));
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (writePresetXml (inBank ("A.Q57Preset"), *xml));
    bool found = false;
    for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
        if (e->getStringAttribute ("id") == "vl_q57_recirca_s")
        {
            e->setAttribute ("value", e->getDoubleAttribute ("value") > 0.5 ? "0.25" : "0.75");
            found = true;
        }
    ASSERT_TRUE (found);
    ASSERT_TRUE (writePresetXml (inBank ("B.Q57Preset"), *xml));

    openBrowser();
    clickRow (1); // A: the sound the next load starts from
    GestureLog log (plugin->instance());
    q57host::callOnMessageThread ([&] { plugin->instance().addListener (&log); });
    pause (1100);
    EXPECT_EQ (log.taken().joinIntoString (", "), "") << "nothing was loaded, nothing is told";

    clickRow (2); // B
    pause (1200);
    auto told = log.taken();
    q57host::callOnMessageThread ([&] { plugin->instance().removeListener (&log); });
    // The editor flips Dump Info so that the host notices the new preset
    // record (its look may flash the button back: a second gesture).
    told.removeString ("Dump Info");
    EXPECT_EQ (told.joinIntoString (", "), "Recirculate A");
}

TEST_F (HostBrowserPresets, LeftoversOfSavesKilledMidWriteShowNoRow)
{
    // What 100 saves killed between writing and renaming leave: the
    // temporary siblings ("<name>_temp<hex>"), some whole, some cut short.
    const auto whole = bytesOf (inBank ("Default.Q57Preset"));
    ASSERT_TRUE (inBank ("Only.Q57Preset").replaceWithData (whole.getData(), whole.getSize()));
    juce::Random random (57);
    for (int i = 0; i < 100; ++i)
    {
        const auto name = juce::String (i % 2 == 0 ? "Default" : "Only") + "_temp"
                          + juce::String::toHexString (i * 0x1000193) + ".Q57Preset";
        const size_t size = i % 3 == 0 ? whole.getSize() : (size_t) random.nextInt ((int) whole.getSize());
        ASSERT_TRUE (inBank (name).replaceWithData (whole.getData(), size)) << name;
    }

    openBrowser();
    const auto shown = capture ("leftovers");
    ASSERT_TRUE (shown.isValid());
    // Rows 0 and 1 hold Default and Only; the rows below are the list's
    // empty background, one colour from side to side.
    const auto flat = [&] (int row) {
        const auto first = shown.getPixelAt (340, rowY (row));
        for (int x = 340; x < 820; ++x)
            for (int y = rowY (row) - 6; y <= rowY (row) + 6; ++y)
                if (shown.getPixelAt (x, y) != first)
                    return false;
        return true;
    };
    EXPECT_FALSE (flat (0)) << "the Default's row";
    EXPECT_FALSE (flat (1)) << "Only's row";
    for (int row = 2; row < 10; ++row)
        EXPECT_TRUE (flat (row)) << "row " << row << " shows something";
    EXPECT_EQ (bankRoot().getNumberOfChildFiles (juce::File::findFiles, "*_temp*"), 100) << "leftovers are kept";
}

TEST_F (HostBrowserPresets, AStarredBankKeepsItsStarsWhenStarringAndRenamingMeetAFileSizeLimit)
{
    const auto whole = bytesOf (inBank ("Default.Q57Preset"));
    for (auto* name : { "A", "B", "C" })
        ASSERT_TRUE (inBank (juce::String (name) + ".Q57Preset").replaceWithData (whole.getData(), whole.getSize()));
    // Two stars, and a settings file larger than the limit below (every
    // preset file is smaller).
    juce::XmlElement properties ("PROPERTIES");
    auto add = [&] (const char* key, const juce::String& value) {
        auto* e = properties.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    };
    add ("favourites", "A.Q57Preset\nB.Q57Preset");
    add ("labels_on", "1");
    add ("padding", juce::String::repeatedString ("x", 12000));
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (properties.writeTo (settingsFile()));
    const auto before = bytesOf (settingsFile());
    constexpr rlim_t limit = 8192;
    ASSERT_GT (before.getSize(), (size_t) limit);
    ASSERT_LT (whole.getSize(), (size_t) limit);

    openBrowser();
    const auto window = plugin->editorWindowId();
    {
        const q57test::ScopedFileSizeLimit full (limit);
        clickRow (3, true);                                    // C's star
        clickRow (1);                                          // A (loads it)
        ASSERT_TRUE (xtest::clickInWindow (window, 536, 346)); // RENAME
        pause (600);
        xtest::key ("End");
        for (int i = 0; i < 4; ++i)
            xtest::key ("BackSpace");
        xtest::type ("renamed");
        xtest::key ("Return");
        EXPECT_TRUE (waitFor ([] { return inBank ("renamed.Q57Preset").existsAsFile(); }, 3000)) << "not renamed";
        EXPECT_EQ (bytesOf (settingsFile()), before) << "the settings file changed";
    }
    EXPECT_FALSE (inBank ("A.Q57Preset").exists());
    // For people to look over: the sentence in the status line.
    capture ("renamed-under-limit");
}

#pragma once

// The preset browser and name bar in a test window: a host component that
// implements BrowserHost the way the editor does (a plain panel-sized
// background, the bar at the top left, the browser over the middle), a
// small bank written afresh under the test's home, and injected events.

#include "browser/BrowserHost.h"
#include "browser/VLBankBar.h"
#include "browser/VLBankBrowser.h"
#include "core/PluginProcessor.h"
#include "core/Vocabulary.h"
#include "core/bank/PresetStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

namespace browserTest
{
namespace ps = q57::PresetStore;

inline juce::File bankFile (const juce::String& relative)
{
    return juce::File (ps::presetRoot().getFullPathName() + "/" + relative);
}

inline std::map<juce::String, juce::MemoryBlock> bankBytes()
{
    std::map<juce::String, juce::MemoryBlock> all;
    for (auto& f : ps::presetRoot().findChildFiles (juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        all[f.getFullPathName()] = block;
    }
    return all;
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> local, juce::ModifierKeys mods,
                                 int clicks = 1, juce::Time downTime = juce::Time::getCurrentTime())
{
    const auto p = local.toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, downTime, p, downTime, clicks, false);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

// The editor's part, as far as the browser and the bar see it.
class TestHost : public juce::Component
    , public BrowserHost
{
public:
    static constexpr int width = 1142;
    static constexpr int height = 372;

    explicit TestHost (PluginProcessor& p)
        : browser (p),
          bar (p)
    {
        setSize (width, height);
        setVisible (true);
        addAndMakeVisible (panel);
        panel.setBounds (getLocalBounds());
        addAndMakeVisible (bar);
        bar.setBounds (10, 6, VLBankBar::nominalWidth, VLBankBar::nominalHeight);
        addChildComponent (browser);
        browser.setBounds (211, 30, VLBankBrowser::designWidth, VLBankBrowser::designHeight);
        connectBrowser (browser, bar, *this);
    }

    void browserPresetLoaded (const juce::String& name) override { loaded.add (name); }
    void browserPresetRenamed (const juce::String& name) override { renamed.add (name); }
    void browserNotice (const juce::String& text) override { notices.add (text); }
    bool fitsHelpStrip (const juce::String& text) const override { return text.length() <= helpStripChars; }
    bool areHelpLinesEnabled() const override { return helpLines; }
    void openBrowserMenu (juce::Component*, juce::Point<int>, std::vector<InlineMenu::Page> pages,
                          std::function<void (int)>) override
    {
        ++menusOpened;
        lastMenuTitle = pages.empty() || pages.front().empty() ? juce::String() : pages.front().front().text;
    }

    // A plain background of the panel's size that counts the clicks it gets.
    struct Panel : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3c3f44)); }
        void mouseDown (const juce::MouseEvent&) override { ++clicks; }
        int clicks = 0;
    };

    Panel panel;
    VLBankBrowser browser;
    VLBankBar bar;
    juce::StringArray loaded, renamed, notices;
    int helpStripChars = 60;
    bool helpLines = true;
    int menusOpened = 0;
    juce::String lastMenuTitle; // the first row of the last menu opened
};

// The bank of every test: the root with Default, Alpha, Beta; Pads with
// Pad One and Pad Two; Pads/Soft with Deep.
struct BrowserFixture : ::testing::Test
{
    void SetUp() override
    {
        ui ([this] {
            processor = std::make_unique<PluginProcessor>();
            auto root = ps::presetRoot();
            for (auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                f.isDirectory() ? (void) f.deleteRecursively() : (void) f.deleteFile();
            ps::saveFavourites ({});
            for (auto [name, position] : std::initializer_list<std::pair<const char*, float>> {
                     { "Default", 0.1f }, { "Alpha", 0.2f }, { "Beta", 0.3f }, { "Pads/Pad One", 0.4f }, { "Pads/Pad Two", 0.5f }, { "Pads/Soft/Deep", 0.6f } })
                writeDelayPreset (name, position);
            host = std::make_unique<TestHost> (*processor);
        });
    }

    void TearDown() override
    {
        ui ([this] {
            host.reset();
            processor.reset();
        });
    }

    static void ui (std::function<void()> fn) { q57test::onMessageThread (std::move (fn)); }

    // Polls cond on the message thread until it holds or ms pass.
    static bool eventually (const std::function<bool()>& cond, int ms = 3000)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        for (;;)
        {
            bool ok = false;
            ui ([&] { ok = cond(); });
            if (ok)
                return true;
            if ((juce::int32) (juce::Time::getMillisecondCounter() - until) > 0)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    // Lets posted calls (view rebuilds, scan results) run.
    static void settle()
    {
        eventually ([] { return false; }, 60);
    }

    // A preset whose delayA lies at the normalised position.
    juce::File writeDelayPreset (const juce::String& relative, float position, const juce::String& note = {},
                                 const juce::StringArray& tags = {})
    {
        auto file = bankFile (relative + q57::kPresetExtension);
        file.getParentDirectory().createDirectory();
        q57::PresetSnapshot s;
        s.name = file.getFileNameWithoutExtension();
        s.note = note;
        s.tags = tags;
        s.values[q57::ids::delayA] = delayParameter().convertFrom0to1 (position);
        EXPECT_TRUE (ps::writePresetFile (file, s)) << relative;
        return file;
    }

    juce::RangedAudioParameter& delayParameter() const
    {
        return *processor->getParameterTree().getParameter (q57::ids::delayA);
    }

    float delayPosition() const { return delayParameter().getValue(); }

    VLBankBrowser& browser() const { return host->browser; }
    VLBankBar& bar() const { return host->bar; }

    int rowOf (const juce::String& name) const
    {
        const auto& shown = browser().getModel().getShownPresets();
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i].getFileNameWithoutExtension() == name)
                return i;
        return -1;
    }

    // The row component of a preset row and a point on it (outside the
    // star box unless onStar).
    std::pair<juce::Component*, juce::Point<int>> rowTarget (int row, bool onStar = false) const
    {
        auto& list = browser().getPresetList();
        const auto rowBounds = list.getRowPosition (row, true);
        const juce::Point<int> inList (onStar ? rowBounds.getX() + 8 : rowBounds.getCentreX(), rowBounds.getCentreY());
        auto* target = list.getComponentAt (inList);
        return { target, target != nullptr ? target->getLocalPoint (&list, inList) : inList };
    }

    // A left press on a preset row as the list box and its listeners (the
    // browser's hold among them) receive it: the button is down while the
    // press selects the row. Returns the row component and the point.
    std::pair<juce::Component*, juce::Point<int>> pressRow (int row, bool onStar = false, int clicks = 1,
                                                            juce::Time down = juce::Time::getCurrentTime())
    {
        auto [target, at] = rowTarget (row, onStar);
        if (target == nullptr)
            return { target, at };
        const auto press = mouseAt (*target, at, leftButton, clicks, down);
        juce::ModifierKeys::currentModifiers = leftButton;
        target->mouseDown (press);
        browser().getPresetListHold().mouseDown (press);
        return { target, at };
    }

    // The release of that press.
    void releaseRow (juce::Component& target, juce::Point<int> at, int clicks, juce::Time down)
    {
        juce::ModifierKeys::currentModifiers = {};
        const auto release = mouseAt (target, at, {}, clicks, down);
        target.mouseUp (release);
        browser().getPresetListHold().mouseUp (release);
    }

    // A left click on a preset row.
    void clickRow (int row, bool onStar = false, int clicks = 1)
    {
        const auto down = juce::Time::getCurrentTime();
        auto [target, at] = pressRow (row, onStar, clicks, down);
        ASSERT_NE (target, nullptr);
        releaseRow (*target, at, clicks, down);
        if (clicks == 2)
            target->mouseDoubleClick (mouseAt (*target, at, {}, 2, down));
    }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<TestHost> host;
};
} // namespace browserTest

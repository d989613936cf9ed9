#pragma once

// A processor with its editor, both made and destroyed on the message
// thread, driven from the test thread: the gear and buttons clicked through
// the button machinery (the click arrives as a message), menu rows chosen by
// clicks injected at the row, parameter changes and gestures recorded as the
// host would see them.

#include "editor/PluginEditor.h"
#include "gui/GuiEvents.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace q57guitest
{
// The parameter traffic a host would see: changes and gesture starts, by index.
class ParameterRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        changes.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        gestures.push_back (index);
    }

    int gesturesOf (int index) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) std::count (gestures.begin(), gestures.end(), index);
    }
    int changesOf (int index) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) std::count_if (changes.begin(), changes.end(), [index] (auto& c) { return c.first == index; });
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        changes.clear();
        gestures.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<int, float>> changes;
    std::vector<int> gestures;
};

// Polls condition from the test thread every 10 ms for at most limitMs
// while the message thread runs; true when it came true.
inline bool waitUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! condition())
    {
        if ((juce::int32) (juce::Time::getMillisecondCounter() - end) > 0)
            return false;
        juce::Thread::sleep (10);
    }
    return true;
}

struct EditorTestRig
{
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    ParameterRecorder recorder;

    EditorTestRig()
    {
        q57test::onMessageThread ([&] {
            processor = std::make_unique<PluginProcessor>();
            processor->addListener (&recorder);
            editor = std::make_unique<PluginEditor> (*processor);
            editor->setVisible (true);
        });
    }

    ~EditorTestRig()
    {
        q57test::onMessageThread ([&] {
            editor.reset();
            if (processor != nullptr)
                processor->removeListener (&recorder);
            processor.reset();
        });
    }

    void closeEditor()
    {
        q57test::onMessageThread ([&] { editor.reset(); });
    }

    // Runs fn on the message thread and hands back its result.
    template <typename Fn>
    auto on (Fn fn)
    {
        if constexpr (std::is_void_v<decltype (fn())>)
            q57test::onMessageThread (fn);
        else
        {
            decltype (fn()) result {};
            q57test::onMessageThread ([&] { result = fn(); });
            return result;
        }
    }

    // A click through the button's own machinery; it is delivered as a
    // message, so the call returns once the messages before it ran.
    void click (juce::Button& button)
    {
        q57test::onMessageThread ([&] { button.triggerClick(); });
        q57test::onMessageThread ([] {});
    }

    void clickGear() { click (editor->getPanel().gear); }

    InlineMenu& menu() { return editor->getInlineMenu(); }

    // The main menu's pages as they stand.
    std::vector<InlineMenu::Page> pages()
    {
        return on ([&] { return q57::mainMenu::buildPages (editor->mainMenuState()); });
    }

    // Clicks the row reading text on the menu's shown page; false when the
    // menu is closed or the page has no such row under the pointer.
    bool chooseRow (const juce::String& text)
    {
        return on ([&] {
            auto& m = menu();
            if (! m.isVisible())
                return false;
            const auto all = q57::mainMenu::buildPages (editor->mainMenuState());
            const auto& page = all[(size_t) m.getCurrentPage()];
            int index = -1;
            for (size_t i = 0; i < page.size(); ++i)
                if (page[i].text == text && ! page[i].isTitle && ! page[i].isSeparator)
                    index = (int) i;
            if (index < 0)
                return false;
            for (int y = 0; y < m.getHeight(); ++y)
                if (m.rowAt ({ m.getWidth() / 2, y }) == index)
                {
                    m.mouseUp (mouseEventAt (m, { m.getWidth() / 2, y }));
                    return true;
                }
            return false;
        });
    }

    // Opens the main menu with the gear and follows the rows given, in order.
    void choose (std::initializer_list<const char*> path)
    {
        clickGear();
        ASSERT_TRUE (on ([&] { return menu().isVisible(); })) << "the gear opened no menu";
        for (auto* text : path)
            ASSERT_TRUE (chooseRow (juce::String::fromUTF8 (text))) << "no row \"" << text << "\"";
    }

    void tick (int timerId)
    {
        on ([&] { editor->timerCallback (timerId); });
    }

    int indexOf (const juce::String& id)
    {
        return on ([&] {
            for (auto* p : processor->getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
                    return p->getParameterIndex();
            return -1;
        });
    }

    // Sets a parameter by its plain value, the way a host does.
    void set (const juce::String& id, float plainValue)
    {
        on ([&] {
            auto* p = processor->getParameterTree().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        });
    }

    float raw (const juce::String& id)
    {
        return on ([&] { return processor->getParameterTree().getRawParameterValue (id)->load(); });
    }
};

// The per-user settings file the processor and the editor share.
inline juce::File globalSettingsFile()
{
    return juce::File (q57test::testHome().getFullPathName() + "/.config/Veltrane/Q57 Skelmar/Settings/Q57 Skelmar_Globals.settings");
}

// A key of that file as written there, "" when missing.
inline juce::String storedSetting (const juce::String& key)
{
    auto xml = juce::parseXML (globalSettingsFile());
    if (xml == nullptr)
        return {};
    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return {};
}
} // namespace q57guitest

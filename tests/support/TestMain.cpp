// Test entry point: a JUCE application whose message loop runs on the main
// thread while GoogleTest runs on a thread of its own, as host calls do.
// HOME and the XDG folders are redirected to a fresh folder first, so the
// suite never touches the user's own settings or presets.

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
std::atomic<int> testResult { 1 };

class TestApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "q57 tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String&) override
    {
        runner = std::thread ([]
        {
            testResult = RUN_ALL_TESTS();
            juce::MessageManager::callAsync ([] { juce::JUCEApplicationBase::quit(); });
        });
    }

    void shutdown() override
    {
        if (runner.joinable())
            runner.join();
        setApplicationReturnValue (testResult.load());
    }

    void systemRequestedQuit() override {}

private:
    std::thread runner;
};

juce::JUCEApplicationBase* createTestApplication() { return new TestApplication(); }

void isolateHome()
{
    char pattern[] = "/tmp/q57-test-home-XXXXXX";
    if (const char* base = std::getenv ("Q57_TEST_TMP"))
    {
        juce::File (base).createDirectory();
        auto dir = juce::File (base).getNonexistentChildFile ("home", {}, false);
        dir.createDirectory();
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
    }
    else if (char* made = mkdtemp (pattern))
    {
        setenv ("HOME", made, 1);
    }
    auto home = juce::String (std::getenv ("HOME"));
    setenv ("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").toRawUTF8(), 1);
}
} // namespace

int main (int argc, char* argv[])
{
    ::testing::InitGoogleTest (&argc, argv);
    isolateHome();
    juce::JUCEApplicationBase::createInstance = &createTestApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}

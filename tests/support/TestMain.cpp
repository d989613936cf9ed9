// Test entry point: a JUCE application whose message loop runs on the main
// thread while GoogleTest runs on a thread of its own, as host calls do.
// HOME and the XDG folders are redirected to a fresh folder first, so the
// suite never touches the user's own settings or presets.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
std::atomic<int> testResult { 1 };

class TestApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "q57 tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        runner = std::thread ([] {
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

// A folder of this process's own: several test processes start at once
// under ctest -j, so the name is made by mkdtemp, never chosen.
juce::File isolateHome()
{
    juce::String base ("/tmp"), prefix ("q57-test-home-");
    if (const char* given = std::getenv ("Q57_TEST_TMP"); given != nullptr && *given != 0)
    {
        base = given;
        prefix = "home-";
        juce::File (base).createDirectory();
    }

    auto pattern = (base + "/" + prefix + "XXXXXX").toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror (("cannot make a home folder below " + base).toRawUTF8());
        std::exit (2);
    }

    const auto home = juce::String (pattern.c_str());
    setenv ("HOME", home.toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").toRawUTF8(), 1);
    return juce::File (home);
}
} // namespace

int main (int argc, char* argv[])
{
    ::testing::InitGoogleTest (&argc, argv);
    const auto home = isolateHome();
    juce::JUCEApplicationBase::createInstance = &createTestApplication;
    const int result = juce::JUCEApplicationBase::main (argc, (const char**) argv);

    // A home whose tests all passed is of no more use; a failed run's stays
    // for a look at what the tests left.
    if (result == 0)
        home.deleteRecursively();
    return result;
}

#include "support/TestSupport.h"

#include <cstdlib>

namespace q57test
{
juce::File testHome()
{
    return juce::File (juce::String (std::getenv ("HOME")));
}

juce::File freshFolder (const juce::String& name)
{
    auto dir = testHome().getChildFile ("scratch").getNonexistentChildFile (name, {}, false);
    dir.createDirectory();
    return dir;
}

void onMessageThread (std::function<void()> fn)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        fn();
        return;
    }

    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([&] { fn(); done.signal(); });
    done.wait();
}

bool haveDisplay()
{
    auto* d = std::getenv ("DISPLAY");
    return d != nullptr && *d != 0;
}
} // namespace q57test

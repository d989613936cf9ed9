#pragma once

#include "support/TestSupport.h"

#include <memory>

namespace q57test
{
// An object made and destroyed on the message thread, used from a test
// thread. JUCE's parameter tree starts its flush timer before it has added
// its parameters, and a processor's timers call back on the message thread
// until its destructor stops them: built or destroyed on a test thread, a
// timer tick could meet a half-made or half-destroyed processor.
template <typename T>
struct OnMessageThread
{
    OnMessageThread()
    {
        onMessageThread ([this] { object = std::make_unique<T>(); });
    }
    ~OnMessageThread()
    {
        onMessageThread ([this] { object.reset(); });
    }
    OnMessageThread (const OnMessageThread&) = delete;
    OnMessageThread& operator= (const OnMessageThread&) = delete;

    T& operator*() const { return *object; }
    T* operator->() const { return object.get(); }

    std::unique_ptr<T> object;
};
} // namespace q57test

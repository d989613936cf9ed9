#pragma once

// A yes/no question for callers that must not go ahead without an answer
// (replacing a file, for one): the desktop's question program when there is
// one, else an asynchronous JUCE AlertWindow, also when the program turns out
// not to run. Destroying the holder closes whichever is open and delivers no
// answer; the window's answer comes back through a weak reference.

#include "platform/DesktopDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class DesktopQuestion
{
public:
    // centreAround (optional): the component the window is centred over.
    DesktopQuestion (juce::String title, juce::String text, std::function<void (bool)> onResult,
                     juce::Component* centreAround = nullptr);
    ~DesktopQuestion();

    DesktopQuestion (const DesktopQuestion&) = delete;
    DesktopQuestion& operator= (const DesktopQuestion&) = delete;

    // Asks; onResult is called once, later, on the message thread.
    void launch();

    bool isAsking() const { return (question != nullptr && question->isRunning()) || alert != nullptr; }
    // The fallback window while it is shown, else null.
    juce::AlertWindow* getAlertWindow() const { return alert.get(); }

private:
    void showAlertWindow();
    void finish (bool yes);

    juce::String title, text;
    std::function<void (bool)> onResult;
    juce::Component::SafePointer<juce::Component> centreAround;
    std::unique_ptr<q57linux::Question> question;
    std::unique_ptr<juce::AlertWindow> alert;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DesktopQuestion)
};

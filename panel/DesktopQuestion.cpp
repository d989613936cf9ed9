/*
 * Puts a yes/no question to the user and passes the answer on: launch() tries the desktop's
 * program, showAlertWindow() takes over if that cannot run, and both end in finish().
 */
#include "panel/DesktopQuestion.h"

DesktopQuestion::DesktopQuestion (juce::String titleText, juce::String questionText,
                                  std::function<void (bool)> callback, juce::Component* centre)
    : title (std::move (titleText)),
      text (std::move (questionText)),
      onResult (std::move (callback)),
      centreAround (centre)
{
}

DesktopQuestion::~DesktopQuestion()
{
    masterReference.clear(); // a window answer still on its way finds nobody
    question.reset();
    alert.reset();
}

void DesktopQuestion::launch()
{
    question.reset();
    alert.reset();

    question = std::make_unique<q57linux::Question> (title, text, [this] (bool yes) { finish (yes); });
    question->onCannotRun = [this] { showAlertWindow(); };
    if (! question->launch())
        showAlertWindow();
}

void DesktopQuestion::showAlertWindow()
{
    question.reset(); // may be its own timer calling: it touches nothing after this

    // A blank title becomes "Question" and a blank text repeats the title.
    const auto shownTitle = title.trim().isEmpty() ? juce::String ("Question") : title;
    alert = std::make_unique<juce::AlertWindow> (shownTitle, text.trim().isEmpty() ? shownTitle : text,
                                                 juce::MessageBoxIconType::WarningIcon, centreAround.getComponent());
    alert->addButton ("Yes", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("No", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    alert->centreAroundComponent (centreAround.getComponent(), alert->getWidth(), alert->getHeight());

    // The final false keeps the modal manager from deleting the window, which this object owns.
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([weak = juce::WeakReference<DesktopQuestion> (this)] (int button) {
                                // Any result other than 1 counts as No.
                                if (weak != nullptr)
                                    weak->finish (button == 1);
                            }),
                            false);
}

void DesktopQuestion::finish (bool yes)
{
    if (alert != nullptr)
    {
        // Dismissed: hidden now, deleted once the modal manager is done with it.
        alert->setVisible (false);
        // finish() may be running inside the window's own modal callback, so deletion waits for a
        // later message. The shared_ptr makes the lambda copyable, and alert is null from here on.
        juce::MessageManager::callAsync ([window = std::shared_ptr<juce::AlertWindow> (std::move (alert))] {});
    }
    if (auto callback = std::move (onResult))
        callback (yes);
}

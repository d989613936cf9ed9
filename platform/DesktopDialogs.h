#pragma once

// File choosers and yes/no questions shown by the desktop's own dialog
// programs: kdialog under KDE, zenity elsewhere. Each dialog is a child
// process that a 100 ms timer on the message thread watches; the answer is
// handed back there, so the host's UI thread is never held while a dialog is
// open. Destroying a dialog kills its program; no answer is delivered then.

#include "platform/SpawnedProcess.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace q57linux
{
// The absolute path of an executable regular file called name in one of the
// absolute folders of PATH ("/usr/bin:/bin" when unset); relative and empty
// entries are never searched. Empty when there is none.
juce::String findOnPath (const char* name);
bool isOnPath (const char* name);

struct DialogProgram
{
    enum class Kind
    {
        none,
        kdialog,
        zenity
    };

    Kind kind = Kind::none;
    juce::String path; // absolute; the program is run by this path, never by name
};

// kdialog when it is installed and either KDE_FULL_SESSION is exactly "true"
// or zenity is missing; else zenity when installed; else none.
DialogProgram chooseDialogProgram();

// True when a zenity version text names a release older than 3.91 (which
// asks before replacing a file only when given --confirm-overwrite). A text
// that does not read as major.minor counts as a newer release.
bool zenityVersionIsOld (const juce::String& versionText);

// Runs "zenity --version" of the program at zenityPath once per process (per
// path; thread-safe) and remembers the answer. The probe may take at most
// about a second; a probe that cannot be started or takes longer is killed
// and counts as a newer release.
bool zenityNeedsConfirmOverwrite (const juce::String& zenityPath);

// What both dialogs share: the dialog program's process, its 100 ms poll on
// the message thread and the fallback hook.
class DesktopDialog : public juce::Timer
{
public:
    // Stops the timer and kills a program that still runs.
    ~DesktopDialog() override;

    bool isRunning() const { return process.isRunning(); }

    // Called in place of the answer when the program started but could not
    // run (it ended with status 126 or 127, or of a signal without an answer):
    // the owner falls back as when launch returned false.
    std::function<void()> onCannotRun;
    SpawnedProcess process;

protected:
    // Ends a program still running, then starts the chosen program with the
    // arguments made for it, and the timer. False when no dialog program is
    // installed or it could not be started.
    bool startProgram (const std::function<juce::StringArray (const DialogProgram&)>& arguments);
    // Polls; true (with the timer stopped) once the program has ended.
    bool hasEnded();
    bool couldNotRun() const;
    void fallBack();
};

// A file chooser: open mode starts inside initialFile (a folder), save mode
// proposes initialFile.
class FileDialog : public DesktopDialog
{
public:
    FileDialog (juce::File initialFile, juce::String title, juce::String filter, bool isSave,
                std::function<void (const juce::File&)> onResult);

    // Starts the program and the timer. False when no dialog program is
    // installed or it could not be started: the caller then falls back.
    bool launch();
    void timerCallback() override;

    juce::File initialFile;
    juce::String title;
    juce::String filter; // one wildcard pattern such as "*.wav"
    // Called once with an absolute path the user chose; never on cancel or
    // failure, nor when the program could not run.
    std::function<void (const juce::File&)> onResult;
    bool isSave = false;
};

// A yes/no question; the text is shown without markup.
class Question : public DesktopDialog
{
public:
    Question (juce::String title, juce::String text, std::function<void (bool)> onResult);

    bool launch();
    void timerCallback() override;

    juce::String title;
    juce::String text;
    // Called once when the program ends: true only for a real exit status 0.
    // A closed window, a signal death or an unknown status is a no, and so is
    // a program that could not run when onCannotRun is not set.
    std::function<void (bool)> onResult;
};
} // namespace q57linux

/*
 * Asks the user for a file or a yes/no answer through an external program. launch hands
 * startProgram a function that builds the argument vector for whichever program is chosen; after
 * that timerCallback drives everything. Each tick polls through hasEnded, and once the program is
 * gone couldNotRun separates a failed start from an answer, leading to either fallBack or
 * onResult. Both dialogs share one process object and one timer, so a new launch first drops the
 * earlier run. The callbacks are moved out when used, so they must be set again before a dialog
 * object is reused.
 */
#include "platform/DesktopDialogs.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace q57linux
{
namespace
{
constexpr int kPollIntervalMs = 100;
constexpr int kVersionProbeLimitMs = 1000;

// A value passed as an argument of its own must not read as an option.
juce::String asValue (const juce::String& text)
{
    // A leading space is enough: "-draft" becomes " -draft".
    return text.startsWithChar ('-') ? " " + text : text;
}

juce::String orFallback (const juce::String& text, const char* fallback)
{
    // Trimming only decides whether the text is blank; text that is kept keeps its spaces.
    return text.trim().isEmpty() ? juce::String (fallback) : text;
}

juce::StringArray questionArguments (const DialogProgram& program, const juce::String& title,
                                     const juce::String& text)
{
    if (program.kind == DialogProgram::Kind::kdialog)
        return { "kdialog", "--title", asValue (title), "--warningyesno", asValue (text) };
    // Title and text are joined to their options with "=", so a leading dash needs no asValue
    // here.
    return { "zenity", "--question", "--no-markup", "--title=" + title, "--text=" + text };
}

juce::StringArray fileArguments (const DialogProgram& program, const juce::String& title,
                                 const juce::String& filter, const juce::String& start, bool isSave)
{
    juce::StringArray args;
    if (program.kind == DialogProgram::Kind::kdialog)
    {
        // start goes in without asValue because a full path begins with a slash.
        args = { "kdialog", "--title", asValue (title), isSave ? "--getsavefilename" : "--getopenfilename", start };
        if (filter.isNotEmpty())
            args.add (asValue (filter));
        return args;
    }

    args = { "zenity", "--file-selection", "--title=" + title };
    if (filter.isNotEmpty())
        args.add ("--file-filter=" + filter);
    args.add ("--filename=" + start);
    if (isSave)
    {
        args.add ("--save");
        // May run the version probe, so the first save can hold the calling thread for up to about
        // a second.
        if (zenityNeedsConfirmOverwrite (program.path))
            args.add ("--confirm-overwrite");
    }
    return args;
}

// Where the chooser starts: the proposed file, or inside the folder.
juce::String startLocation (const juce::File& initialFile, bool isSave)
{
    auto start = initialFile == juce::File()
                     ? juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()
                     : initialFile.getFullPathName();
    // The slash makes the chooser enter the folder: "/srv/audio" becomes "/srv/audio/" instead of
    // being taken as an entry of "/srv". Save mode keeps the path as it is, since its last part is
    // the proposed name.
    if (! isSave && ! start.endsWithChar ('/'))
        start << '/';
    return start;
}
} // namespace

juce::String findOnPath (const char* name)
{
    if (name == nullptr || *name == 0 || std::strchr (name, '/') != nullptr)
        return {};

    const char* value = std::getenv ("PATH");
    const auto path = juce::String::fromUTF8 (value != nullptr ? value : "/usr/bin:/bin");

    for (auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        // A relative entry would depend on the host's current directory.
        if (! folder.startsWithChar ('/'))
            continue;

        const auto candidate = (folder.endsWithChar ('/') ? folder : folder + "/") + name;
        struct stat info;
        // stat follows links, so a link to a program counts. The regular file test is needed
        // because folders can pass X_OK too.
        if (::stat (candidate.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
            && ::access (candidate.toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool isOnPath (const char* name) { return findOnPath (name).isNotEmpty(); }

DialogProgram chooseDialogProgram()
{
    const char* session = std::getenv ("KDE_FULL_SESSION");
    const bool kde = session != nullptr && std::strcmp (session, "true") == 0;
    const auto kdialog = findOnPath ("kdialog");
    const auto zenity = findOnPath ("zenity");

    if (kdialog.isNotEmpty() && (kde || zenity.isEmpty()))
        return { DialogProgram::Kind::kdialog, kdialog };
    if (zenity.isNotEmpty())
        return { DialogProgram::Kind::zenity, zenity };
    return {};
}

bool zenityVersionIsOld (const juce::String& versionText)
{
    // "3.90.0" gives 3 and 90 and is old; "3.91.0" and "4.0" are not. Empty output has too few
    // parts, and "zenity 3.44" fails the digit test, so both count as newer.
    const auto parts = juce::StringArray::fromTokens (versionText.trim(), ".", {});
    if (parts.size() < 2 || ! parts[0].containsOnly ("0123456789") || parts[0].isEmpty())
        return false;

    const int major = parts[0].getIntValue();
    if (major <= 2)
        return true;
    return major == 3 && parts[1].getIntValue() <= 90;
}

bool zenityNeedsConfirmOverwrite (const juce::String& zenityPath)
{
    static std::mutex lock;
    static std::map<juce::String, bool> answers;

    // Held during the probe as well, so a second caller waits for the first answer instead of
    // starting another probe.
    std::lock_guard<std::mutex> guard (lock);
    if (auto known = answers.find (zenityPath); known != answers.end())
        return known->second;

    bool old = false;
    SpawnedProcess probe;
    if (probe.start (zenityPath, { "zenity", "--version" }))
    {
        if (probe.waitForEnd (kVersionProbeLimitMs))
            old = zenityVersionIsOld (probe.outputText());
        else
            probe.kill();
    }
    // A failed probe is remembered too and is not tried again in this process.
    answers[zenityPath] = old;
    return old;
}

//==============================================================================
DesktopDialog::~DesktopDialog()
{
    // The derived part is already destroyed here, so no further tick may arrive while kill waits
    // for the program to be reaped.
    stopTimer();
    process.kill();
}

bool DesktopDialog::startProgram (const std::function<juce::StringArray (const DialogProgram&)>& arguments)
{
    stopTimer();
    process.kill();

    const auto program = chooseDialogProgram();
    // The test for none comes first because the argument builders treat whatever is not kdialog as
    // zenity.
    if (program.kind == DialogProgram::Kind::none || ! process.start (program.path, arguments (program)))
        return false;

    startTimer (kPollIntervalMs);
    return true;
}

bool DesktopDialog::hasEnded()
{
    // poll also returns false when nothing was started. Stopping the timer here, before any
    // callback, limits each run to one answer.
    if (process.poll())
        return false;
    stopTimer();
    return true;
}

// The program started but never ran as itself: the exec of its interpreter
// or of a library failed (126, 127), or it died of a signal before answering.
bool DesktopDialog::couldNotRun() const
{
    return process.exitedWith (126) || process.exitedWith (127)
           || (process.getEnding() == ProcessEnding::signalled && process.output().empty());
}

void DesktopDialog::fallBack()
{
    // The local copy keeps the function alive even if it destroys this dialog, so no member may be
    // touched after the call.
    if (auto fallback = std::move (onCannotRun))
        fallback();
}

//==============================================================================
FileDialog::FileDialog (juce::File initial, juce::String titleText, juce::String pattern, bool save,
                        std::function<void (const juce::File&)> callback)
    : initialFile (std::move (initial)),
      title (std::move (titleText)),
      filter (std::move (pattern)),
      onResult (std::move (callback)),
      isSave (save)
{
}

bool FileDialog::launch()
{
    const auto shownTitle = orFallback (title, isSave ? "Save File" : "Open File");
    // The lambda captures locals by reference, which holds because startProgram calls it before
    // returning.
    return startProgram ([&] (const DialogProgram& program) {
        return fileArguments (program, shownTitle, filter.trim(), startLocation (initialFile, isSave), isSave);
    });
}

void FileDialog::timerCallback()
{
    if (! hasEnded())
        return;
    if (couldNotRun())
    {
        fallBack();
        return;
    }

    const auto line = process.outputText().trim().upToFirstOccurrenceOf ("\n", false, false).trim();
    // A cancel ends with another status, and output without a leading slash is no absolute path;
    // both end without a callback.
    if (! process.exitedWith (0) || ! line.startsWithChar ('/'))
        return;

    if (auto callback = std::move (onResult))
        callback (juce::File (line));
}

//==============================================================================
Question::Question (juce::String titleText, juce::String questionText, std::function<void (bool)> callback)
    : title (std::move (titleText)),
      text (std::move (questionText)),
      onResult (std::move (callback))
{
}

bool Question::launch()
{
    const auto shownTitle = orFallback (title, "Question");
    // A blank question shows the title instead, or "Question" when both are blank.
    const auto shownText = text.trim().isEmpty() ? shownTitle : text;
    return startProgram ([&] (const DialogProgram& program) { return questionArguments (program, shownTitle, shownText); });
}

void Question::timerCallback()
{
    if (! hasEnded())
        return;
    // Without a fallback hook this falls through and answers no, so the caller still hears back.
    if (couldNotRun() && onCannotRun != nullptr)
    {
        fallBack();
        return;
    }

    const bool yes = process.exitedWith (0);
    if (auto callback = std::move (onResult))
        callback (yes);
}
} // namespace q57linux

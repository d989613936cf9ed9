#pragma once

// Fake desktop programs for the dialog and opener tests. Each test gets a
// fresh fakebin/ folder and a PATH (and KDE_FULL_SESSION, working folder and
// SIGCHLD disposition) that are put back afterwards. A fake kdialog, zenity
// or xdg-open is a small /bin/sh script that writes its pid, logs its
// arguments NUL-separated, and then answers with a chosen output, delay and
// exit status, or kills itself with SIGKILL.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace desktoptest
{
struct Answer
{
    std::string output;
    int exitCode = 0; // ignored when killedBySignal
    double delaySeconds = 0;
    bool killedBySignal = false;
};

inline juce::String quoted (const juce::String& text)
{
    return "'" + text.replace ("'", "'\\''") + "'";
}

// Writes a fake program called name into folder: it logs to <name>.argv
// (and <name>.version.argv when called with --version alone), answering with
// answer, or with version for --version.
inline juce::File writeFake (const juce::File& folder, const juce::String& name, const Answer& answer,
                             const Answer* version = nullptr)
{
    auto branch = [&] (const juce::String& tag, const Answer& a) {
        const auto base = quoted (folder.getChildFile (tag).getFullPathName());
        folder.getChildFile (tag + ".out").replaceWithText (juce::String::fromUTF8 (a.output.data(), (int) a.output.size()), false, false, nullptr);
        juce::String s;
        s << "echo $$ > " << base << ".pid\n"
          << "echo $$ >> " << base << ".calls\n"
          << "/usr/bin/printf '%s\\0' \"$@\" > " << base << ".argv.tmp && /bin/mv " << base << ".argv.tmp " << base << ".argv\n";
        if (a.delaySeconds > 0 && a.output.empty() && ! a.killedBySignal && a.exitCode == 0)
            return s << "exec /bin/sleep " << juce::String (a.delaySeconds) << "\n";
        if (a.delaySeconds > 0)
            s << "/bin/sleep " << juce::String (a.delaySeconds) << "\n";
        s << "/bin/cat " << base << ".out\n";
        if (a.killedBySignal)
            s << "kill -KILL $$\n";
        return s << "exit " << a.exitCode << "\n";
    };

    juce::String script ("#!/bin/sh\n");
    if (version != nullptr)
        script << "if [ \"$#\" = 1 ] && [ \"$1\" = --version ]; then\n"
               << branch (name + ".version", *version) << "fi\n";
    script << branch (name, answer);

    auto file = folder.getChildFile (name);
    file.replaceWithText (script, false, false, "\n");
    file.setExecutePermission (true);
    return file;
}

// The arguments a fake logged (without argument 0), or nothing when it never ran.
inline std::vector<std::string> loggedArguments (const juce::File& folder, const juce::String& tag)
{
    juce::MemoryBlock block;
    if (! folder.getChildFile (tag + ".argv").loadFileAsData (block))
        return {};
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < block.getSize(); ++i)
    {
        const char c = static_cast<const char*> (block.getData())[i];
        if (c == 0)
        {
            args.push_back (current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    return args;
}

inline bool ran (const juce::File& folder, const juce::String& tag)
{
    return folder.getChildFile (tag + ".argv").existsAsFile();
}

// How often a fake (or its --version branch) was started.
inline int timesRun (const juce::File& folder, const juce::String& tag)
{
    juce::StringArray lines;
    folder.getChildFile (tag + ".calls").readLines (lines);
    lines.removeEmptyStrings();
    return lines.size();
}

inline pid_t loggedPid (const juce::File& folder, const juce::String& tag)
{
    return (pid_t) folder.getChildFile (tag + ".pid").loadFileAsString().trim().getIntValue();
}

// Polls condition every 10 ms for at most limitMs (generous: the suite also
// runs under sanitizers on a loaded machine). True when it came true.
inline bool waitFor (const std::function<bool()>& condition, int limitMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}

// Processes whose parent is this process and which are zombies.
inline std::vector<pid_t> zombieChildren()
{
    std::vector<pid_t> zombies;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (afterName, " ", {});
        if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == (int) getpid())
            zombies.push_back ((pid_t) entry.getFile().getFileName().getIntValue());
    }
    return zombies;
}

// True when no process of that pid exists any more (not even a zombie).
inline bool processGone (pid_t pid)
{
    return pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH;
}

class FakeDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : { "PATH", "KDE_FULL_SESSION" })
        {
            const char* value = std::getenv (name);
            saved.push_back ({ name, value != nullptr ? value : "", value != nullptr });
        }
        savedFolder = juce::File::getCurrentWorkingDirectory();
        fakebin = q57test::freshFolder ("fakebin");
        setPath (fakebin.getFullPathName());
        ::unsetenv ("KDE_FULL_SESSION");
    }

    void TearDown() override
    {
        for (auto& v : saved)
        {
            if (v.wasSet)
                ::setenv (v.name, v.value.c_str(), 1);
            else
                ::unsetenv (v.name);
        }
        savedFolder.setAsCurrentWorkingDirectory();
        std::signal (SIGCHLD, SIG_DFL);
    }

    static void setPath (const juce::String& path) { ::setenv ("PATH", path.toRawUTF8(), 1); }

    juce::File fake (const juce::String& name, const Answer& answer = {}, const Answer* version = nullptr)
    {
        return writeFake (fakebin, name, answer, version);
    }

    // The one argument the fake was last started with, once it ran n times.
    std::string onlyArgumentAfter (const juce::String& name, int n)
    {
        if (! waitFor ([&] { return timesRun (fakebin, name) >= n; }, 10000))
            return "(" + name.toStdString() + " did not run)";
        juce::Thread::sleep (50);
        const auto args = loggedArguments (fakebin, name);
        return args.size() == 1 ? args[0] : "(" + std::to_string (args.size()) + " arguments)";
    }

    struct SavedVariable
    {
        const char* name;
        std::string value;
        bool wasSet;
    };

    std::vector<SavedVariable> saved;
    juce::File savedFolder;
    juce::File fakebin;
};
} // namespace desktoptest

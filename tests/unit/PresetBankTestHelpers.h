#pragma once

// Shared helpers of the preset-bank suites: scratch folders inside the bank
// root, raw file bytes, leftover temporary files, and forked children (to
// drop root rights or limit the file size a write may reach).

#include "core/Vocabulary.h"
#include "core/bank/NumberText.h"
#include "core/bank/PresetStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bankTest
{
namespace ps = q57::PresetStore;

// A fresh, empty folder directly below the bank root.
inline juce::File bankFolder (const juce::String& name)
{
    auto folder = juce::File (ps::presetRoot().getFullPathName() + "/" + name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

inline juce::File child (const juce::File& folder, const juce::String& relative)
{
    return juce::File (folder.getFullPathName() + "/" + relative);
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
}

inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

inline std::string littleEndian32 (juce::uint32 v)
{
    std::string s (4, '\0');
    for (int i = 0; i < 4; ++i)
        s[(size_t) i] = (char) ((v >> (8 * i)) & 0xff);
    return s;
}

// The container around an XML text, built by hand.
inline std::string container (const std::string& xml)
{
    return std::string ("VC2!") + littleEndian32 ((juce::uint32) xml.size()) + xml + std::string (1, '\0');
}

inline const std::string xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// Names of temporary files of the atomic write left in folder.
inline juce::StringArray leftoverTempFiles (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                          false, "*", juce::File::FollowSymlinks::no))
        if (ps::isTempName (f.getFileNameWithoutExtension()))
            names.add (f.getFileName());
    return names;
}

// Every entry of a folder, hidden ones included, sorted.
inline juce::StringArray entryNames (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                          juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// Runs fn in a forked child and returns its exit code (or 128 + signal);
// a child that has not ended after 30 s is killed (code 124) and fn is run
// in a new child, up to three times in all (see runInChildOnce).
//
// The message thread is held parked in a callback of ours while the fork is
// made. A child inherits every lock as it was at the fork, and the message
// loop takes the message queue's lock from time to time: forked at such a
// moment, the child could never post a message again (JUCE's timers and
// change broadcasters post one, and glibc ends the child on the
// priority-inheriting lock it can't take).
inline int runInChildOnce (const std::function<int()>& fn)
{
    struct Events
    {
        juce::WaitableEvent parked, released;
    };
    const auto events = std::make_shared<Events>(); // outlives the callback's last look at it
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool park = mm != nullptr && ! mm->isThisTheMessageThread();
    if (park)
    {
        juce::MessageManager::callAsync ([events] {
            events->parked.signal();
            events->released.wait();
        });
        events->parked.wait();
    }

    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit (fn());
    if (park)
        events->released.signal();

    int status = 0;
    for (int waited = 0;; waited += 10)
    {
        if (::waitpid (pid, &status, WNOHANG) == pid)
            break;
        if (waited >= 30000)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            return 124;
        }
        ::usleep (10000);
    }
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

// A child can also inherit a lock that some other thread of the test
// process (a timer thread, the sanitizers' allocator) held at the fork, and
// then wait for it for ever: a fault of forking a threaded process, not of
// the code under test. Such a child is killed and fn run in a new one; code
// that hangs every time still ends in 124.
inline int runInChild (const std::function<int()>& fn)
{
    int code = 124;
    for (int attempt = 1; attempt <= 3 && code == 124; ++attempt)
    {
        code = runInChildOnce (fn);
        if (code == 124)
            std::fprintf (stderr, "forked child %d of 3 did not end within 30 s\n", attempt);
    }
    return code;
}

// As runInChild, but the child runs as the unprivileged user "nobody" when
// the tests run as root, so that file permissions apply to it.
inline int runUnprivileged (const std::function<int()>& fn)
{
    return runInChild ([&] {
        if (::geteuid() == 0)
        {
            ::setgroups (0, nullptr);
            if (::setgid (65534) != 0 || ::setuid (65534) != 0)
                return 99;
        }
        return fn();
    });
}

// A folder outside the private test home that an unprivileged child can
// reach (the test home is mode 0700).
struct SharedScratch
{
    SharedScratch()
    {
        char pattern[] = "/tmp/q57-bank-shared-XXXXXX";
        if (char* made = ::mkdtemp (pattern))
        {
            folder = juce::File (made);
            ::chmod (made, 0755);
        }
    }
    ~SharedScratch()
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }
    juce::File folder;
};

inline q57::PresetSnapshot sampleSnapshot()
{
    q57::PresetSnapshot s;
    s.name = "Warm";
    s.note = "Soft & \"round\"";
    s.tags = { "pad", "warm" };
    s.values[q57::ids::delayA] = 60.0f;
    s.values[q57::ids::inMixIn] = 0.75f;
    return s;
}
} // namespace bankTest

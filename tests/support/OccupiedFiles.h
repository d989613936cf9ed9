#pragma once

// Things that are not regular files, put where the module expects one: a
// FIFO (an ordinary open of it blocks until a writer comes), a folder, and a
// link to /dev/zero (a read of it never ends).

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace q57test
{
enum class Occupant
{
    fifo,
    folder,
    deviceLink
};

inline constexpr Occupant kOccupants[] { Occupant::fifo, Occupant::folder, Occupant::deviceLink };

inline const char* nameOf (Occupant occupant)
{
    switch (occupant)
    {
        case Occupant::fifo: return "a FIFO";
        case Occupant::folder: return "a folder";
        case Occupant::deviceLink: return "a link to /dev/zero";
    }
    return "";
}

// Puts the occupant in place of the file (whatever was there removed, its
// folder made).
inline void occupy (const juce::File& file, Occupant occupant)
{
    file.getParentDirectory().createDirectory();
    file.deleteRecursively();
    const auto path = file.getFullPathName().toStdString();
    switch (occupant)
    {
        case Occupant::fifo: ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); break;
        case Occupant::folder: ASSERT_EQ (::mkdir (path.c_str(), 0700), 0); break;
        case Occupant::deviceLink: ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0); break;
    }
}

// Removes it again (or whatever the module put in its place).
inline void vacate (const juce::File& file)
{
    if (::unlink (file.getFullPathName().toRawUTF8()) != 0)
        file.deleteRecursively();
}
} // namespace q57test

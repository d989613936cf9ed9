/*
 * Moves a file or folder into the home Trash by writing its info file first and renaming the item
 * second. The info file, created exclusively, reserves the name; if the stored name turns out to
 * be taken, the info file is removed and the next suffix is tried. A failed rename removes it as
 * well, so no entry is left describing an item that was not moved.
 */
#include "browser/model/DesktopTrash.h"

#include "core/UserFolders.h"
#include "core/bank/SafeFileOps.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace q57::trash
{
namespace
{
constexpr int lastSuffix = 1000;

bool lexists (const std::string& path)
{
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // is gone.
    return ::lstat (path.c_str(), &st) == 0;
}

bool isFolder (const std::string& path)
{
    struct stat st;
    // A symbolic link to a folder is not accepted as one here, because lstat does not follow it.
    return ::lstat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

// Creates path with mode 0700, and any missing folder above it the same way.
// An existing entry counts as done (whether it is a folder is checked later).
bool makeFolder (const std::string& path)
{
    if (path.empty() || path == "/")
        return true;

    if (::mkdir (path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;

    if (errno != ENOENT)
        return false;

    // Only a missing parent leads here. For "/a/b/c" with just "/a" present, the call for "/a/b"
    // creates that folder, then the last line retries "/a/b/c". A slash at position 0 keeps "/" as
    // the parent, which ends the recursion.
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos || ! makeFolder (path.substr (0, slash == 0 ? 1 : slash)))
        return false;

    // EEXIST is accepted again, as another program may have made the folder since the first try.
    return ::mkdir (path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll (int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        // write may take only part of the data, so the loop goes on from what was done; an
        // interrupted call is simply repeated.
        const auto n = ::write (fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

enum class InfoFile
{
    written,
    nameTaken,
    failed
};

// Creates the info file exclusively (never over another program's entry)
// and writes the text; on a write failure the file is removed again.
InfoFile writeInfoFile (const std::string& path, const std::string& text)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? InfoFile::nameTaken : InfoFile::failed;

    const bool wrote = writeAll (fd, text.data(), text.size());
    // close can report a write error too, so the file counts as written only when both succeed.
    const bool closed = ::close (fd) == 0;
    if (wrote && closed)
        return InfoFile::written;

    ::unlink (path.c_str());
    return InfoFile::failed;
}
} // namespace

juce::File homeTrashFolder()
{
    return juce::File (userDataHome().getFullPathName() + "/Trash");
}

juce::String percentEncodePath (const juce::String& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;

    for (const char* p = path.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, so that bytes from 0x80 up give a valid index into hex. A space (0x20) becomes
        // "%20", and "é" (bytes C3 A9) becomes "%C3%A9".
        const auto byte = (unsigned char) *p;
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
                           || byte == '-' || byte == '.' || byte == '/' || byte == '_' || byte == '~';
        if (plain)
        {
            out += (char) byte;
        }
        else
        {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0f];
        }
    }

    return juce::String (out);
}

juce::String infoText (const juce::File& item, juce::Time when)
{
    return "[Trash Info]\nPath=" + percentEncodePath (item.getFullPathName())
           + "\nDeletionDate=" + when.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

Outcome moveToTrash (const juce::File& item) { return moveToTrash (item, homeTrashFolder()); }

Outcome moveToTrash (const juce::File& item, const juce::File& trashFolder)
{
    const auto itemPath = item.getFullPathName().toStdString();
    if (item == juce::File() || ! lexists (itemPath))
        return Outcome::gone;

    // Joined by hand: a name such as "~x" is a name here, never the home folder.
    const auto trashPath = trashFolder.getFullPathName().toStdString();
    const auto filesPath = trashPath + "/files", infoPath = trashPath + "/info";

    if (! makeFolder (trashPath) || ! makeFolder (filesPath) || ! makeFolder (infoPath))
        return Outcome::failed;
    // makeFolder also accepts an existing file of that name, so the type is checked before
    // anything is stored inside.
    if (! isFolder (filesPath) || ! isFolder (infoPath))
        return Outcome::failed;

    const auto text = infoText (item, juce::Time::getCurrentTime()).toStdString();
    const auto base = item.getFileName().toStdString();
    if (base.empty() || base == "." || base == "..")
        return Outcome::failed;

    for (int suffix = 1; suffix <= lastSuffix; ++suffix)
    {
        // An item "Pad" is tried as "Pad", then "Pad.2", "Pad.3" and so on; the info file and the
        // stored item share the name.
        const auto name = suffix == 1 ? base : base + "." + std::to_string (suffix);
        const auto infoFile = infoPath + "/" + name + ".trashinfo";
        const auto storedPath = filesPath + "/" + name;

        const auto info = writeInfoFile (infoFile, text);
        if (info == InfoFile::nameTaken)
            continue;
        if (info == InfoFile::failed)
            return Outcome::failed;

        // The name can be taken in files without an info file beside it; the reservation is then
        // given back.
        if (lexists (storedPath))
        {
            ::unlink (infoFile.c_str());
            continue;
        }

        // Rename only (no copy across file systems); the core's move never
        // replaces a name that appeared after the check above.
        if (safefile::moveNoReplace (item, juce::File (juce::String::fromUTF8 (storedPath.c_str()))))
            return Outcome::moved;

        // Looked up after the failed move to tell a lost race, which tries the next suffix, from a
        // failure that another name would not cure.
        const bool nameTakenMeanwhile = lexists (storedPath);
        ::unlink (infoFile.c_str());
        if (! nameTakenMeanwhile)
            return Outcome::failed;
    }

    return Outcome::failed;
}
} // namespace q57::trash

/*
 * Reads one folder's names and examines each with a stat relative to the open folder, turning the
 * results into DirectoryItem records. Both listings run through forEachName, which opens and
 * closes the folder and drops unusable names, so their callbacks only filter and fill in. They
 * differ in how they treat links, dot-names and items that cannot be examined.
 */
#include "browser/model/BankDirectory.h"

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace q57
{
namespace
{
void takeTimes (DirectoryItem& item, const struct stat& info)
{
    item.isFolder = S_ISDIR (info.st_mode);
    item.isRegular = S_ISREG (info.st_mode);
    // A file changed 250 ns after second 5 gets modTimeMs 5000 and modTimeNs 5000000250, so only
    // modTimeNs tells apart two writes within one second.
    item.modTimeMs = (juce::int64) info.st_mtim.tv_sec * 1000;
    item.modTimeNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
    item.size = (juce::int64) info.st_size;
}

// Calls visit (fd, name, length) for every entry of the folder whose name
// is valid UTF-8 and not "." or "..".
template <typename Visit>
void forEachName (const juce::String& folderPath, Visit&& visit)
{
    DIR* dir = ::opendir (folderPath.toRawUTF8());
    // A folder that is missing or may not be read looks like an empty one to the callers.
    if (dir == nullptr)
        return;

    const int fd = ::dirfd (dir);
    while (const dirent* entry = ::readdir (dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        const auto length = (int) std::strlen (name);
        if (juce::CharPointer_UTF8::isValidString (name, length))
            visit (fd, name, length);
    }
    ::closedir (dir);
}

juce::String prefixOf (const juce::String& folderPath)
{
    return folderPath.endsWithChar ('/') ? folderPath : folderPath + "/";
}
} // namespace

std::vector<DirectoryItem> visibleItems (const juce::String& folderPath)
{
    std::vector<DirectoryItem> items;
    const auto prefix = prefixOf (folderPath);

    forEachName (folderPath, [&] (int fd, const char* name, int length) {
        if (name[0] == '.')
            return;

        DirectoryItem item;
        struct stat info;
        // On failure the item keeps its defaults: neither folder nor regular file, size -1.
        if (::fstatat (fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        {
            if (S_ISLNK (info.st_mode))
                return;
            takeTimes (item, info);
        }

        item.name = juce::String::fromUTF8 (name, length);
        item.path = prefix + item.name;
        items.push_back (std::move (item));
    });

    return items;
}

std::vector<DirectoryItem> regularFilesWithExtension (const juce::String& folderPath, const juce::String& extension)
{
    std::vector<DirectoryItem> items;
    const auto prefix = prefixOf (folderPath);

    forEachName (folderPath, [&] (int fd, const char* name, int length) {
        auto text = juce::String::fromUTF8 (name, length);
        if (! text.endsWithIgnoreCase (extension))
            return;

        struct stat info;
        // Flag 0 follows a link to its target, so a dangling link fails here and a link to a
        // folder is not regular.
        if (::fstatat (fd, name, &info, 0) != 0 || ! S_ISREG (info.st_mode))
            return;

        DirectoryItem item;
        takeTimes (item, info);
        item.name = std::move (text);
        item.path = prefix + item.name;
        items.push_back (std::move (item));
    });

    return items;
}
} // namespace q57

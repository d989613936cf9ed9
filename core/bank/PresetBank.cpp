/*
 * Locates the preset bank, creates and seeds it on first use, and translates between files and
 * bank keys. presetRoot fixes the root once for the process, and relativeKey and fileForKey both
 * build on it through joinBelow, so a key given out leads back to the same file. Folder walks go
 * through forEachFileBelow, which the counting and finding functions filter in their own way. The
 * remaining functions order paths, create folders and tell whether a loaded file has changed on
 * disk.
 */
#include "core/bank/PresetBank.h"

#include "core/UserFolders.h"
#include "core/Vocabulary.h"
#include "core/bank/PresetFile.h"
#include "core/bank/SafeFileOps.h"
#include "engine/loopfiles/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace q57::PresetStore
{
namespace
{
const juce::String bankBelowData { kCompanyName + "/" + kProductFolderName + "/Presets" };

// Control characters, line breaks and tabs among them, and the backslash. The favourites list is
// stored one key to a line, so a line break inside a key would split it.
bool hasForbiddenKeyChar (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == '\\')
            return true;
    return false;
}

// root + "/" + relative, checked to lie below root. Never File::getChildFile,
// which would treat a leading "~" as the home folder.
juce::File joinBelow (const juce::File& root, const juce::String& relative)
{
    // An empty root or a malformed key ends here, before any path is built.
    if (root == juce::File() || ! isWellFormedKey (relative))
        return {};

    auto joined = root.getFullPathName();
    if (! joined.endsWithChar ('/'))
        joined << '/';

    juce::File result (joined + relative);
    return result.isAChildOf (root) ? result : juce::File();
}

// A seed equal to the root is refused, since the bank would be copied onto itself.
bool seedFolderUsable (const juce::File& seed, const juce::File& root)
{
    return seed != juce::File() && seed.isDirectory() && seed != root;
}
} // namespace

juce::File presetFolderPath()
{
    return childInside (userDataHome(), bankBelowData);
}

// In order of preference: prepareBankRoot takes the first that is usable, so a locally installed
// set wins over the system one.
juce::Array<juce::File> systemSeedFolders()
{
    return { juce::File ("/usr/local/share/" + bankBelowData),
             juce::File ("/usr/share/" + bankBelowData) };
}

int prepareBankRoot (const juce::File& root, const juce::Array<juce::File>& seedFolders)
{
    if (root == juce::File())
        return 0;

    // Noted before the folder is made, because seeding depends on it. A bank that already exists,
    // even an empty one, is not filled again, so presets the user deleted do not return at the
    // next start.
    const bool existed = root.exists();
    if (! existed)
        root.createDirectory();

    // Also the way out when the folder could not be created.
    if (existed || ! root.isDirectory())
        return 0;

    int copied = 0;

    for (auto& seed : seedFolders)
    {
        if (! seedFolderUsable (seed, root))
            continue;

        for (auto& source : findPresetFilesBelow (seed))
        {
            // The path below the seed is kept below the root: "Bass/Sub.Q57Preset" lands in the
            // bank's "Bass" folder. One that climbs out of the seed is skipped.
            const auto relative = source.getRelativePathFrom (seed);
            if (relative.startsWith (".."))
                continue;

            const auto destination = joinBelow (root, relative);
            if (destination == juce::File() || destination.existsAsFile())
                continue;

            const auto parent = destination.getParentDirectory();
            // The second isDirectory test confirms that the folder is really there before anything
            // is written into it.
            if (! parent.isDirectory() && ! (parent.createDirectory().wasOk() && parent.isDirectory()))
                continue;

            juce::MemoryBlock bytes;
            // A source that cannot be read within the size limit is passed over and the copying
            // goes on with the next one.
            if (! regularfile::readBytes (source, bytes, kMaxPresetFileBytes))
                continue;

            // Placed without replacing: another process seeding at the same
            // moment, or a file the user made meanwhile, is never overwritten.
            if (safefile::writeAtomically (destination, bytes.getData(), bytes.getSize(), false))
                ++copied;
        }

        break; // only the first usable seed folder
    }

    return copied;
}

juce::File presetRoot()
{
    // A function-local static: the first caller does the creation and seeding while callers on
    // other threads wait for it. The path is returned even when the folder could not be made, and
    // a bank deleted later is not seeded again while the process runs.
    static const juce::File root = [] {
        auto folder = presetFolderPath();
        prepareBankRoot (folder, systemSeedFolders());
        return folder;
    }();

    return root;
}

juce::File defaultPresetFile()
{
    return joinBelow (presetRoot(), "Default" + kPresetExtension);
}

bool isWellFormedKey (const juce::String& key)
{
    // A leading "~" is a plain character of a name: keys become paths only
    // through joinBelow, which joins by hand.
    if (key.isEmpty() || key.startsWithChar ('/') || key.startsWith ("..") || hasForbiddenKeyChar (key))
        return false;

    // An empty component comes from a doubled slash, so "Bass//Sub" is refused: one file must not
    // have two spellings of its key. "." and ".." are refused for the same reason and because ".."
    // could climb out of the bank.
    for (auto& part : juce::StringArray::fromTokens (key, "/", {}))
        if (part.isEmpty() || part == "." || part == "..")
            return false;

    return ! key.endsWithChar ('/');
}

juce::String relativeKey (const juce::File& file)
{
    if (file == juce::File())
        return {};

    const auto root = presetRoot();
    // The root is not a child of itself, so it has no key either.
    if (! file.isAChildOf (root))
        return {};

    const auto relative = file.getRelativePathFrom (root);

    // Only keys that lead back to this file are given out: the host state
    // and the favourites must find the file again through fileForKey.
    if (! isWellFormedKey (relative) || joinBelow (root, relative) != file)
        return {};

    return relative;
}

juce::File fileForKey (const juce::String& key)
{
    return joinBelow (presetRoot(), key);
}

bool isKeyWithin (const juce::String& key, const juce::String& folderKey)
{
    if (folderKey.isEmpty())
        return false;

    if (key.equalsIgnoreCase (folderKey))
        return true;

    // The slash is part of the comparison, so folder "Bass" (prefix length 5) holds "bass/Sub" but
    // not "Bassline/Sub".
    const int prefixLength = folderKey.length() + 1;
    return key.length() >= prefixLength
           && key.substring (0, prefixLength).equalsIgnoreCase (folderKey + "/");
}

bool precedesInPathOrder (const juce::StringArray& a, const juce::StringArray& b)
{
    const int common = juce::jmin (a.size(), b.size());
    // The first component that differs decides. Natural order compares runs of digits as numbers,
    // so "Pad 2" comes before "Pad 10".
    for (int i = 0; i < common; ++i)
        if (const int c = a[i].compareNatural (b[i], false); c != 0)
            return c < 0;
    return a.size() < b.size();
}

void sortByPathComponents (juce::Array<juce::File>& files)
{
    // Holds the split path beside the file, so that a path is split once and not again at each
    // comparison.
    struct Entry
    {
        juce::File file;
        juce::StringArray parts;
    };

    std::vector<Entry> entries;
    entries.reserve ((size_t) files.size());
    for (auto& file : files)
        entries.push_back ({ file, juce::StringArray::fromTokens (file.getFullPathName(), "/", {}) });

    // stable_sort stays in bounds even if the natural comparison were not a
    // strict order.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& x, const Entry& y) {
        return precedesInPathOrder (x.parts, y.parts);
    });

    files.clearQuick();
    for (auto& e : entries)
        files.add (e.file);
}

juce::Result ensureFolderInBank (const juce::File& folder)
{
    if (folder == juce::File())
        return juce::Result::fail ("No folder was given.");

    if (folder.isDirectory())
        return juce::Result::ok();

    auto result = folder.createDirectory();
    // The folder itself is asked, not the result of the call: if another process made it in the
    // meantime, the goal is reached all the same.
    if (folder.isDirectory())
        return juce::Result::ok();

    if (result.failed())
        return result;

    // Creation reported success but there is no folder: either something else holds the name or
    // nothing was made.
    return juce::Result::fail (folder.exists() ? "A file has that folder's name." : "The folder could not be created.");
}

// Walks with a list of pending folders instead of recursion, so deep trees do not use up the call
// stack. The visitor runs while the current directory is open for reading. A folder that cannot be
// opened is skipped and the walk goes on.
void forEachFileBelow (const juce::File& folder,
                       const std::function<void (const juce::File&, bool)>& visit)
{
    const auto top = folder.getFullPathName().toStdString();
    struct stat st;
    if (folder == juce::File() || ::stat (top.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode))
        return;

    // Every folder is entered once, by its device and inode: a link back to
    // a parent (or any other link cycle) is followed no further.
    std::set<std::pair<dev_t, ino_t>> entered { { st.st_dev, st.st_ino } };
    // Used as a stack: the last path pushed is entered next, which is why sub-folders are pushed
    // in reverse.
    std::vector<std::string> pending { top };

    while (! pending.empty())
    {
        const auto dirPath = std::move (pending.back());
        pending.pop_back();

        DIR* dir = ::opendir (dirPath.c_str());
        if (dir == nullptr)
            continue;

        // Collected first and entered after the directory is closed, so the walk holds one
        // directory handle open however deep the tree is.
        std::vector<std::string> subFolders;

        while (const dirent* entry = ::readdir (dir))
        {
            const char* name = entry->d_name;
            if (name[0] == '.') // hidden entries, "." and ".."
                continue;

            const auto nameLength = std::strlen (name);
            // A name that is not valid UTF-8 could not be turned into a juce::File that leads back
            // to the same entry.
            if (! juce::CharPointer_UTF8::isValidString (name, (int) nameLength))
                continue;

            auto path = dirPath;
            if (path.back() != '/')
                path += '/';
            path += name;

            bool isFolder = false, isRegular = false;

            // A plain file needs no stat call. Links must be resolved, some file systems report
            // the type as unknown, and a folder's device and inode are needed for the cycle check.
            // Pipes, sockets and devices keep both flags false.
            if (entry->d_type == DT_REG)
                isRegular = true;
            else if (entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            {
                struct stat info;
                // For a link whose target is gone this fails, and the entry is visited as not
                // regular.
                if (::stat (path.c_str(), &info) == 0)
                {
                    isRegular = S_ISREG (info.st_mode);
                    isFolder = S_ISDIR (info.st_mode);

                    // insert reports true for a folder seen for the first time. One already
                    // entered is neither queued again nor handed to the visitor as a file.
                    if (isFolder && entered.insert ({ info.st_dev, info.st_ino }).second)
                        subFolders.push_back (path);
                }
            }

            if (! isFolder)
                visit (juce::File (juce::String::fromUTF8 (path.c_str(), (int) path.size())), isRegular);
        }

        ::closedir (dir);

        // Depth first, sub-folders in directory order.
        for (auto it = subFolders.rbegin(); it != subFolders.rend(); ++it)
            pending.push_back (std::move (*it));
    }
}

// Counts by name alone, so a broken link ending in the preset extension counts as a preset here,
// while findPresetFilesBelow also asks for a regular file.
void countFolderContents (const juce::File& folder, int& presets, int& others)
{
    presets = 0;
    others = 0;
    int all = 0;

    forEachFileBelow (folder, [&] (const juce::File& file, bool) {
        ++all;
        if (file.getFileName().endsWith (kPresetExtension))
            ++presets;
    });

    others = juce::jmax (0, all - presets);
}

juce::Array<juce::File> findPresetFilesBelow (const juce::File& folder)
{
    juce::Array<juce::File> found;
    forEachFileBelow (folder, [&] (const juce::File& file, bool isRegular) {
        if (isRegular && file.getFileName().endsWith (kPresetExtension))
            found.add (file);
    });
    return found;
}

bool isTempName (const juce::String& name)
{
    // The last "_temp" is taken, and something must stand before it. "Lead_temp1a" matches;
    // "_temp1a" does not, nor does "Lead_tempo", as "o" is no hex digit.
    const int at = name.lastIndexOf ("_temp");
    if (at <= 0)
        return false;

    const auto tail = name.substring (at + 5);
    if (tail.length() < 1 || tail.length() > 8)
        return false;

    for (auto p = tail.getCharPointer(); ! p.isEmpty(); ++p)
        if (! ((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')))
            return false;

    return true;
}

// Reads the directory because on a file system that ignores case a File can exist under a spelling
// other than the one it holds. An exact match ends the search at once; a match that differs in
// case has to wait until the whole folder is read.
juce::String onDiskFileName (const juce::File& file)
{
    if (file == juce::File())
        return {};

    const auto wanted = file.getFileName();
    const auto parent = file.getParentDirectory().getFullPathName().toStdString();

    DIR* dir = ::opendir (parent.c_str());
    if (dir == nullptr)
        return {};

    juce::String sameIgnoringCase;

    while (const dirent* entry = ::readdir (dir))
    {
        const auto length = std::strlen (entry->d_name);
        if (! juce::CharPointer_UTF8::isValidString (entry->d_name, (int) length))
            continue;

        const auto name = juce::String::fromUTF8 (entry->d_name, (int) length);
        if (name == "." || name == "..")
            continue;

        if (name == wanted)
        {
            ::closedir (dir);
            return name;
        }

        if (name.equalsIgnoreCase (wanted))
            sameIgnoringCase = name;
    }

    ::closedir (dir);
    return sameIgnoringCase;
}

juce::int64 modificationTimeMs (const juce::File& file)
{
    return file == juce::File() ? 0 : file.getLastModificationTime().toMilliseconds();
}

bool changedOnDisk (const juce::File& file, juce::int64 recorded)
{
    // Zero means no time was recorded, so there is nothing to compare with.
    if (recorded == 0)
        return false;

    // Any difference counts, an older time as well, as when a backup is put back. A deleted file
    // gives 0 and so differs too.
    if (modificationTimeMs (file) != recorded)
        return true;

    // A rename that alters letter case alone leaves the time as it was, so the name is compared as
    // well. An empty answer, as when the folder cannot be listed, is not taken for a change.
    const auto onDisk = onDiskFileName (file);
    return onDisk.isNotEmpty() && onDisk != file.getFileName();
}

juce::String loadedFileGoneMessage (const juce::File& loadedFile)
{
    // With the parent folder still there, the file alone went missing or a folder took its name.
    // Without it, the whole folder moved, and the text says so.
    if (loadedFile.getParentDirectory().isDirectory())
    {
        if (loadedFile.isDirectory())
            return "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS.";

        return "The loaded preset's file is gone (moved or deleted outside Q57). Use SAVE AS.";
    }

    return "The folder that held the loaded preset was renamed, moved or deleted outside Q57. "
           "Q57 does not guess which folder it became. Open the preset again, or use SAVE AS.";
}
} // namespace q57::PresetStore

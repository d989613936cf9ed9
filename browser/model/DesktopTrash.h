#pragma once

// The desktop's home Trash (the freedesktop.org layout that file managers
// and trash-cli read): a trashed item named N lies under Trash/files/N and
// is described by Trash/info/N.trashinfo, which names its old path and the
// time it was trashed, so that it can be put back.
//
// The browser never erases a file: every delete goes through here. Nothing
// is ever replaced: the info file is created exclusively, and the item is
// moved with a no-replace rename. The move is a rename only, so an item on
// another file system than the Trash cannot be trashed (it is not copied
// and deleted either): that is reported as a failure.

#include <juce_core/juce_core.h>

namespace q57::trash
{
enum class Outcome
{
    moved,  // the item is in the Trash
    gone,   // there was nothing at the item's path: nothing was done
    failed, // the item is where it was; no info file was left behind
};

// <user data folder>/Trash, the data folder by the same rule as the bank's
// ($XDG_DATA_HOME when it is an absolute path, else ~/.local/share).
juce::File homeTrashFolder();

// The path's UTF-8 bytes, A-Z a-z 0-9 and "-._~/" as they are, every other
// byte as "%XX" (upper-case hex).
juce::String percentEncodePath (const juce::String& path);

// The whole .trashinfo text for item, trashed at the local time when.
juce::String infoText (const juce::File& item, juce::Time when);

// Moves a file or folder (with everything in it) into the home Trash.
// Missing Trash folders, and missing folders above them, are created with
// mode 0700. A name already used in the Trash gets ".2", ".3", ... up to
// ".1000" appended; when all are taken the move fails.
Outcome moveToTrash (const juce::File& item);
// The same with an explicit trash folder (the one above "files" and "info").
Outcome moveToTrash (const juce::File& item, const juce::File& trashFolder);
} // namespace q57::trash

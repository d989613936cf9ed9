#pragma once

// The two file operations every preset-bank change goes through.
//
// writeAtomically: the bytes go to a new temporary file beside the target
// ("<name>_temp<hex><ext>", created exclusively), are flushed to disk, the
// temporary file's size is checked, and one rename puts it in place. On any
// failure the temporary file is removed and the target is as it was.
//
// moveNoReplace: renameat2 with RENAME_NOREPLACE, so the kernel refuses a
// destination that exists, also one that appeared after our own check.
// Where the file system lacks the flag (EINVAL / ENOSYS): a file is linked
// to the new name (link() fails on an existing name) and then unlinked from
// the old one; a folder is checked again and renamed, which leaves only the
// short window between that check and the rename.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

namespace q57::safefile
{
// Something (file, folder, link, even a dangling one) has this path.
bool entryExists (const juce::File& file);
// The path names a regular file (links followed).
bool isRegularFile (const juce::File& file);

// A fresh candidate name for the temporary file of a write to target:
// "<name>_temp<1 to 8 lower-case hex digits><extension>" in target's folder.
juce::File temporarySibling (const juce::File& target);

// replaceExisting false: the final rename never replaces an existing entry
// (used to place seeded copies without overwriting the user's files).
bool writeAtomically (const juce::File& target, const void* data, size_t size,
                      bool replaceExisting = true);

// True when from is now at to; same path: true, nothing done. Never
// replaces an existing file or folder.
bool moveNoReplace (const juce::File& from, const juce::File& to);

//==============================================================================
// Test hooks. They only exist to reproduce failures that a normal machine
// cannot be made to show on demand.
enum class Fault
{
    none,
    createFails, // the temporary file cannot be created
    writeFails,  // write() reports an error after half the bytes
    shortWrite,  // half the bytes are written but success is reported
    syncFails,   // fsync() fails
    renameFails  // the final rename fails
};

// The next writeAtomically call fails at the given point (one shot).
void failNextWriteForTesting (Fault fault);
// While set, renameat2 behaves as on a file system without RENAME_NOREPLACE.
void simulateNoReplaceUnsupportedForTesting (bool unsupported);
// Called by moveNoReplace after its existence check, right before renaming.
void setBeforeMoveHookForTesting (std::function<void()> hook);
} // namespace q57::safefile

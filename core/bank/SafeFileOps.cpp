/*
 * Writes files and moves entries so that a reader finds the old state or the complete new one. A
 * write goes to a temporary file beside the target, is synced and checked for size, and only then
 * is renamed into place. Where nothing may be replaced, the kernel's no-replace rename is tried
 * first, with a hard link or a checked rename as the fallback. Choosing the fallback depends on
 * errno, so no other call may come between a failed rename and its test. The switches at the top
 * let tests force failures.
 */
#include "core/bank/SafeFileOps.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#  define RENAME_NOREPLACE (1 << 0)
#endif

namespace q57::safefile
{
namespace
{
// Applies to one write: writeAtomically takes the value and resets it in a single step.
std::atomic<Fault> nextFault { Fault::none };
std::atomic<bool> noReplaceUnsupported { false };
std::function<void()> beforeMoveHook;

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

int renameNoReplace (const std::string& from, const std::string& to)
{
    if (noReplaceUnsupported.load())
    {
        // The same error a file system without support for the flag gives, so callers take their
        // fallback path.
        errno = EINVAL;
        return -1;
    }

#ifdef SYS_renameat2
    return (int) ::syscall (SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Uses lstat, so a symbolic link counts as an entry even when its target is gone.
bool lexists (const std::string& path)
{
    struct stat st;
    return ::lstat (path.c_str(), &st) == 0;
}

// Moves a file or folder without the kernel's no-replace flag.
bool moveWithoutNoReplaceFlag (const std::string& from, const std::string& to)
{
    struct stat st;
    if (::lstat (from.c_str(), &st) != 0)
        return false;

    if (! S_ISDIR (st.st_mode))
    {
        // A hard link is never made over an existing name.
        if (::link (from.c_str(), to.c_str()) == 0)
        {
            // For a moment the file has both names. If the old one cannot be removed, the new one
            // is taken back, so a failed move leaves the file where it was.
            if (::unlink (from.c_str()) == 0)
                return true;

            ::unlink (to.c_str());
            return false;
        }

        // Other errors, such as EEXIST for a taken name, end the move here; only a missing hard
        // link ability goes on to the rename.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
            return false;
        // No hard links on this file system: the same check-and-rename as
        // for folders below.
    }

    // Needed because a plain rename replaces an existing file or an empty folder.
    if (lexists (to))
        return false;

    return ::rename (from.c_str(), to.c_str()) == 0;
}

bool writeAll (int fd, const char* data, size_t size, Fault fault)
{
    size_t done = 0;
    // Both faults stop at half the data, but shortWrite still reports success, which leaves the
    // size check in writeAtomically to catch it.
    const size_t stopAt = (fault == Fault::writeFails || fault == Fault::shortWrite) ? size / 2 : size;

    while (done < stopAt)
    {
        const auto n = ::write (fd, data + done, stopAt - done);
        if (n < 0)
        {
            // A signal interrupted the call before anything was written; the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            return false;
        }
        done += (size_t) n;
    }

    return fault != Fault::writeFails;
}

juce::String randomHex()
{
    static std::atomic<juce::uint32> counter { 0 };
    // The counter gives calls within the same clock tick different seeds, and the process id
    // separates instances.
    juce::Random random ((juce::int64) juce::Time::getHighResolutionTicks()
                         ^ ((juce::int64)::getpid() << 32)
                         ^ (juce::int64) counter.fetch_add (0x9e3779b9u));
    return juce::String::toHexString (random.nextInt());
}
} // namespace

juce::File temporarySibling (const juce::File& target)
{
    // Stays in the target's folder, since a rename cannot cross file systems: "Pad.Q57Preset"
    // becomes something like "Pad_temp1a2b3c4d.Q57Preset".
    return juce::File (target.getParentDirectory().getFullPathName() + "/" + target.getFileNameWithoutExtension()
                       + "_temp" + randomHex() + target.getFileExtension());
}

bool entryExists (const juce::File& file)
{
    return file != juce::File() && lexists (pathOf (file));
}

bool isRegularFile (const juce::File& file)
{
    // Follows symbolic links, unlike entryExists: a link to a regular file passes, a dangling one
    // does not.
    struct stat st;
    return file != juce::File() && ::stat (pathOf (file).c_str(), &st) == 0 && S_ISREG (st.st_mode);
}

bool writeAtomically (const juce::File& target, const void* data, size_t size, bool replaceExisting)
{
    // Taken before the argument checks, so a call refused there uses up the fault as well.
    const auto fault = nextFault.exchange (Fault::none);

    if (target == juce::File() || (data == nullptr && size > 0))
        return false;

    const auto targetPath = pathOf (target);
    const auto folder = target.getParentDirectory().getFullPathName();

    // A replaced file keeps its permission bits.
    struct stat old;
    const bool keepMode = ::stat (targetPath.c_str(), &old) == 0 && S_ISREG (old.st_mode);

    std::string tempPath;
    int fd = -1;

    if (fault != Fault::createFails)
    {
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
        {
            tempPath = pathOf (temporarySibling (target));
            // O_EXCL makes the call fail on an existing name instead of opening another writer's
            // file; only that collision is worth a new random name.
            fd = ::open (tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }

    if (fd < 0)
        return false;

    bool ok = writeAll (fd, static_cast<const char*> (data), size, fault);

    if (ok && keepMode)
        ::fchmod (fd, old.st_mode & 07777);

    // Synced before the rename; otherwise a crash could leave the target name pointing at
    // incomplete data.
    if (ok)
        ok = fault != Fault::syncFails && ::fsync (fd) == 0;

    // Closed on the failure path too, and an error counts, since some file systems report a failed
    // write only here.
    if (::close (fd) != 0)
        ok = false;

    if (ok)
    {
        struct stat written;
        ok = ::stat (tempPath.c_str(), &written) == 0 && S_ISREG (written.st_mode)
             && (unsigned long long) written.st_size == (unsigned long long) size;
    }

    if (ok)
    {
        if (fault == Fault::renameFails)
            ok = false;
        else if (replaceExisting)
        {
            // A rename over the target; only a busy target is worth retrying.
            ok = false;
            // Up to five tries with 100 ms after each busy result, so the calling thread can be
            // held for about half a second.
            for (int attempt = 0; attempt < 5 && ! ok; ++attempt)
            {
                if (::rename (tempPath.c_str(), targetPath.c_str()) == 0)
                    ok = true;
                else if (errno != EBUSY && errno != EINTR && errno != EAGAIN && errno != ETXTBSY)
                    break;
                else
                    std::this_thread::sleep_for (std::chrono::milliseconds (100));
            }
        }
        else
        {
            // On EINVAL or ENOSYS the flag is not available and the fallback runs; EEXIST means
            // the name is taken and fails at once. errno is read before lexists, which may change
            // it.
            if (renameNoReplace (tempPath, targetPath) == 0)
                ok = true;
            else
                ok = (errno == EINVAL || errno == ENOSYS)
                     && ! lexists (targetPath)
                     && moveWithoutNoReplaceFlag (tempPath, targetPath);
        }
    }

    // Every failure after the temporary file was created ends here, so it is removed and the
    // target is not touched.
    if (! ok)
    {
        ::unlink (tempPath.c_str());
        return false;
    }

    // Make the new directory entry durable too; the file itself already is.
    const auto folderPath = folder.toStdString();
    // The data is already in place, so a failure in this step does not change the result.
    if (int dirFd = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }

    return true;
}

bool moveNoReplace (const juce::File& from, const juce::File& to)
{
    if (from.getFullPathName() == to.getFullPathName())
        return true;

    if (from == juce::File() || to == juce::File())
        return false;

    const auto fromPath = pathOf (from), toPath = pathOf (to);

    if (lexists (toPath))
        return false;

    // Runs between the check and the rename, so a test can create the target in just that gap.
    if (beforeMoveHook)
        beforeMoveHook();

    if (renameNoReplace (fromPath, toPath) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;

    return moveWithoutNoReplaceFlag (fromPath, toPath);
}

void failNextWriteForTesting (Fault fault) { nextFault = fault; }
void simulateNoReplaceUnsupportedForTesting (bool value) { noReplaceUnsupported = value; }
void setBeforeMoveHookForTesting (std::function<void()> hook) { beforeMoveHook = std::move (hook); }
} // namespace q57::safefile

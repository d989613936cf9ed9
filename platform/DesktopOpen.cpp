/*
 * Checks a path or web address, then hands it to xdg-open through runOpener, the step both
 * openWithDesktop overloads share.
 */
#include "platform/DesktopOpen.h"

#include "platform/DesktopDialogs.h"
#include "platform/SpawnedProcess.h"

namespace q57linux
{
namespace
{
bool runOpener (const juce::String& target)
{
    const auto opener = findOnPath ("xdg-open");
    if (opener.isEmpty())
        return false;
    // True means xdg-open was started, not that a handler opened the target.
    return spawnDetached (opener, { "xdg-open", target });
}
} // namespace

bool openWithDesktop (const juce::File& fileOrFolder)
{
    const auto path = fileOrFolder.getFullPathName();
    if (! path.startsWithChar ('/') || ! fileOrFolder.exists())
        return false;
    return runOpener (path);
}

bool openWithDesktop (const juce::URL& webPage)
{
    const auto address = webPage.toString (true);
    if (! (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")))
        return false;
    return runOpener (address);
}

bool showInFileManager (const juce::File& item)
{
    // A missing item is no directory, so its parent folder is opened if that exists.
    return openWithDesktop (item.isDirectory() ? item : item.getParentDirectory());
}
} // namespace q57linux

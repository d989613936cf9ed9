/*
 * Sorts hosts by searching the lower-cased executable name for known words.
 */
#include "platform/HostDetection.h"

namespace q57linux
{
HostKind hostKindFromExecutableName (const juce::String& fileName)
{
    const auto name = fileName.toLowerCase();
    // Tested first, so a name containing both "reaper" and "ardour" counts as reaper.
    if (name.contains ("reaper"))
        return HostKind::reaper;
    if (name.contains ("ardour") || name.contains ("mixbus"))
        return HostKind::ardourOrMixbus;
    return HostKind::other;
}

HostKind currentHostKind()
{
    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    return hostKindFromExecutableName (host.getFileName());
}
} // namespace q57linux

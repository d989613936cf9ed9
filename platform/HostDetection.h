#pragma once

// Which host the module runs in, told from the file name of the host's
// executable. Only the hosts the editor has work-arounds for are told apart.

#include <juce_core/juce_core.h>

namespace q57linux
{
enum class HostKind
{
    other,
    reaper,
    ardourOrMixbus,
};

// From an executable's file name (with extension, any letter case): names
// containing "reaper" are REAPER, names containing "ardour" or "mixbus" are
// Ardour or Mixbus; anything else, the empty name included, is another host.
HostKind hostKindFromExecutableName (const juce::String& fileName);

// The kind of the host this process runs in.
HostKind currentHostKind();
} // namespace q57linux

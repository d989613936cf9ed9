#pragma once

// Per-user base folders. JUCE 7 ignores the XDG variables, so they are read
// here, in one place, for every settings, preset, map and loop file.

#include <juce_core/juce_core.h>

namespace q57
{
// $XDG_CONFIG_HOME when set and absolute, else ~/.config.
juce::File userConfigHome();
// $XDG_DATA_HOME when set and absolute, else ~/.local/share.
juce::File userDataHome();

// <config>/Veltrane/Q57 Skelmar/Settings
juce::File settingsFolder();
// <config>/Veltrane/Q57 Skelmar
juce::File productConfigFolder();

// Joins a relative path of '/'-separated parts below root and returns it only
// when every part is an ordinary name ("", ".", "..", a leading "~", a
// backslash or a control character refuse the whole path); else an empty File.
juce::File childInside (const juce::File& root, const juce::String& relativePath);
} // namespace q57

#pragma once

// The rules of the recent-loops list ("Recent Loops.txt"): one absolute path
// per line, newest first, no duplicates (compared case-sensitively), at most
// eight lines, CR LF between lines and none after the last. The file itself
// is read and written by the processor's loop actions.

#include <juce_core/juce_core.h>

namespace recentloops
{
inline constexpr int kMaximumEntries = 8;
inline const juce::String kFileName { "Recent Loops.txt" };

// The entries of the file's text: lines ended by CR LF, LF or CR; empty and
// blank lines dropped.
juce::StringArray parse (const juce::String& text);

// The list with path put first: every equal entry removed, the ninth entry
// and later dropped.
juce::StringArray withEntry (const juce::StringArray& list, const juce::String& path);

// The file's text for a list.
juce::String text (const juce::StringArray& list);
} // namespace recentloops

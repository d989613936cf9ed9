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
// Eight paths take a few kilobytes; a larger file is no list.
inline constexpr juce::int64 kMaxFileBytes = 1 << 20;

// Whether a path can stand on a line of the list: absolute, and free of
// control characters (a line feed in a file name would split it into two
// bogus entries; the loop itself still saves and loads).
bool isListable (const juce::String& path);

// The entries of the file's text: lines ended by CR LF, LF or CR; empty and
// blank lines, lines that are no listable path, and repeats of an earlier
// line dropped, so a damaged file reads as its good lines.
juce::StringArray parse (const juce::String& text);

// The list with path put first: every equal entry removed, the ninth entry
// and later dropped. A path that is not listable leaves the list as it is.
juce::StringArray withEntry (const juce::StringArray& list, const juce::String& path);

// The file's text for a list.
juce::String text (const juce::StringArray& list);
} // namespace recentloops

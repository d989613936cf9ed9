#pragma once

// Names and reading rules shared by the MIDI map files and the footswitch
// file. The map-file operations themselves are members of MidiLearnManager
// (core/MidiLearn.h), implemented in MidiMapFiles.cpp.

#include <juce_core/juce_core.h>

namespace q57::midimap
{
inline const juce::String kRootTag { "Q57MIDIMAP" };
inline const juce::String kExtension { ".q57midi" };
inline const juce::String kCurrentName { "Current" };
inline const juce::String kDefaultName { "Default" };

// Map files and the footswitch file are a few kilobytes; anything far larger
// is not one of ours and is not read.
constexpr juce::int64 kMaxFileBytes = 1 << 20;

// A whole decimal number: optional surrounding white space, an optional
// sign, one to nine digits and nothing else. Anything else (empty text,
// letters, fractions, a number followed by garbage, an overflow) is false
// and leaves result alone.
bool parseWholeNumber (const juce::String& text, int& result) noexcept;
} // namespace q57::midimap

#pragma once

// Rules for the texts a preset carries besides its values: its name (also
// its file name), its note (the description) and its tags. Validators
// return an empty text when the input is acceptable, else one message that
// starts with a lower-case letter (callers capitalise it when shown).

#include <juce_core/juce_core.h>

namespace q57::PresetStore
{
// 242 bytes less the UTF-8 length of ".Q57Preset": room for the temporary
// file's "_temp" and 8 hex digits within a 255-byte file name.
int presetNameLimitBytes();

constexpr int kTagLimitCharacters = 24;
constexpr int kMaxTags = 12;
constexpr int kNoteLimitCharacters = 200;
constexpr int kSanitisedLimitBytes = 1024;

juce::String validatePresetName (const juce::String& name);
juce::String validateTag (const juce::String& tag);
juce::String validateDescription (const juce::String& note);
juce::String validateTagList (const juce::String& tagsText);

// Split at every comma, pieces trimmed, empty pieces dropped; order and
// duplicates kept.
juce::StringArray tagsFromString (const juce::String& tagsText);
// The canonical written form: tags separated by ", ".
juce::String joinTags (const juce::StringArray& tags);

// Drops control and text-direction characters, trims, and cuts to at most
// 1024 bytes of UTF-8 at a character boundary.
juce::String sanitiseText (const juce::String& text);

// Channel-mode words 1 "MID", 2 "SIDE", 3 "L", 4 "R"; 0 is none.
// nameWithMode removes trailing " — <word>" markers; noteWithMode removes
// leading "Saved in <word> mode." sentences. With a mode of 1 to 4 and the
// flag set, the one marker of that mode is added back.
juce::String nameWithMode (const juce::String& name, bool appendMode, int mode);
juce::String noteWithMode (const juce::String& note, bool prependMode, int mode);
} // namespace q57::PresetStore

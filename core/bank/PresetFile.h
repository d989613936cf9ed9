#pragma once

// Preset files: one PresetSnapshot per file, an XML document with root
// "Q57" ("PARAM" and "EXTRA" elements) inside the binary container
//   magic 0x21324356 (LE), text length n (LE uint32), n bytes of one-line
//   UTF-8 XML, a zero byte
// (the layout of juce::AudioProcessor::copyXmlToBinary). Every write is
// atomic (SafeFileOps). Number texts never depend on the process locale.

#include "core/PresetSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace q57::PresetStore
{
constexpr juce::uint32 kPresetMagic = 0x21324356; // "VC2!"
constexpr int kMinWindowWidth = 571, kMaxWindowWidth = 2284;
// Files above this size are not read as presets (a preset is a few kB).
constexpr juce::int64 kMaxPresetFileBytes = 64 * 1024 * 1024;

namespace presetKeys
{
inline const juce::String fmt { "fmt" };
inline const juce::String id { "id" };
inline const juce::String value { "value" };
inline const juce::String presetName { "q57_presetname" };
inline const juce::String presetNote { "q57_presetnote" };
inline const juce::String presetTags { "q57_presettags" };
inline const juce::String versionCode { "vl_q57_versioncode" };
} // namespace presetKeys

// The note of a Default that holds only the editor's window width.
juce::String windowSizeOnlyNote();

// The container around a document, byte for byte.
juce::MemoryBlock encodePresetContainer (const juce::XmlElement& document);
// The document inside a container (after the XML guards); none on failure.
std::unique_ptr<juce::XmlElement> decodePresetContainer (const void* data, size_t size);

// Reads a file: regular file, not empty, no deeper than 64 levels over all
// its bytes, no document type, a valid container, well-formed XML.
std::unique_ptr<juce::XmlElement> loadPresetXml (const juce::File& file);

int xmlNestingDepth (const char* data, int length);

bool readPresetFile (const juce::File& file, PresetSnapshot& snapshot);

// readPresetFile on bytes already in memory (the whole file); name is the
// preset's name (the file name without its extension).
bool readPresetBytes (const void* data, size_t size, const juce::String& name, PresetSnapshot& snapshot);

// parameterSource: the processor whose parameters give the value texts
// their decimals; nullptr writes the plain double form ("0.75", "15000.0").
// replaceExisting false: a new file only; the write fails, leaving it
// alone, when something has the target's name (also one that appeared
// after the caller's own check).
bool writePresetFile (const juce::File& target, const PresetSnapshot& snapshot,
                      const juce::AudioProcessor* parameterSource = nullptr, bool replaceExisting = true);

bool writeFileAtomically (const juce::File& target, const juce::XmlElement& document, bool replaceExisting = true);

// The first "EXTRA" child with this id gets the value; further ones go;
// none: one is appended.
void setExtraEntry (juce::XmlElement& element, const juce::String& id, const juce::String& value);

bool editPresetMetadata (const juce::File& file, const juce::String& note, const juce::StringArray& tags);
bool rewritePresetNameNoteTags (const juce::File& file, const juce::String& name,
                                const juce::String& note, const juce::StringArray& tags);

int readDefaultWindowWidth();
bool storeDefaultWindowWidth (int width);
bool setDefaultWindowWidth (int width);

// False for a folder and for an existing file without write access.
bool checkSaveTarget (const juce::File& file);
juce::String checkDefaultTarget (const juce::File& defaultFile);

juce::String formatParamValue (const juce::RangedAudioParameter& parameter, float value);
juce::String formatRangedValue (const juce::NormalisableRange<float>& range, float value);
juce::String formatTrimmedNumber (double value);

juce::String mapLegacyParamId (const juce::String& parameterId);
int readVersionCode (const juce::XmlElement& element);
} // namespace q57::PresetStore

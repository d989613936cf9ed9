/*
 * Reads and writes preset files: an 8-byte header, magic number and text length, followed by one
 * XML document and a zero byte. Reading goes from size-limited bytes through the nesting check and
 * decodePresetContainer to a document, which snapshotFromDocument turns into a PresetSnapshot.
 * Writing builds or edits a document and hands it to writeFileAtomically, which checks the target
 * and encodes the bytes. The metadata and window width edits load the existing document and change
 * single entries, so the rest of it is kept. The formatting functions at the end choose how many
 * decimals a parameter value is stored with.
 */
#include "core/bank/PresetFile.h"

#include "core/Version.h"
#include "core/Vocabulary.h"
#include "core/XmlGuard.h"
#include "core/bank/PresetBank.h"
#include "core/bank/NumberText.h"
#include "core/bank/PresetNames.h"
#include "core/bank/SafeFileOps.h"
#include "engine/loopfiles/RegularFile.h"

#include <cmath>
#include <map>

namespace q57::PresetStore
{
namespace
{
juce::uint32 readLittleEndian32 (const unsigned char* p) noexcept
{
    // Put together byte by byte, so the result does not depend on the machine's byte order or on
    // the alignment of p.
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

std::unique_ptr<juce::XmlElement> newDocument()
{
    auto root = std::make_unique<juce::XmlElement> (keys::root);
    root->setAttribute (presetKeys::fmt, "1");
    return root;
}

// The parent owns the new element; the returned pointer is for further changes while the parent
// lives.
juce::XmlElement* addEntry (juce::XmlElement& parent, const juce::String& tag,
                            const juce::String& id, const juce::String& value)
{
    auto* e = parent.createNewChildElement (tag);
    e->setAttribute (presetKeys::id, id);
    e->setAttribute (presetKeys::value, value);
    return e;
}

// The file when it is a regular, readable preset-sized file; its document.
std::unique_ptr<juce::XmlElement> loadDocumentWithRootIgnoringCase (const juce::File& file)
{
    auto document = loadPresetXml (file);
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase (keys::root))
        return {};
    return document;
}

// The number of decimals that shows x (> 0) to a millionth of itself; -1
// when no count up to 6 does.
int decimalsOf (double x)
{
    for (int k = 0; k <= 6; ++k)
    {
        const double scale = std::pow (10.0, k);
        const double y = x * scale;
        const double r = std::round (y);
        // The tolerance absorbs the error of a float widened to double: 0.1f is about 0.1000000015
        // and still gives 1. For 0.25, k = 1 leaves 2.5, too far from a whole number, and k = 2
        // gives 25.
        if (r >= 1.0 && std::abs (y - r) / scale <= x * 1.0e-6)
            return k;
    }
    return -1;
}

juce::String wholeNumberText (double rounded)
{
    // Within this range the value fits a 64-bit integer; converting a larger one would be
    // undefined, so it takes the other route.
    if (rounded >= -9.0e18 && rounded <= 9.0e18)
        return juce::String ((juce::int64) rounded);
    return formatTrimmedNumber (rounded);
}
} // namespace

juce::String windowSizeOnlyNote()
{
    return "Window size only - no startup sound is stored here yet. Save over this preset to set one.";
}

juce::MemoryBlock encodePresetContainer (const juce::XmlElement& document)
{
    juce::MemoryBlock block;
    {
        // The inner block ends the stream before the size is used: until then the memory block may
        // be larger than what was written.
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) kPresetMagic); // little-endian
        // Holds the place of the length, which is not known until the text has been written.
        out.writeInt (0);
        document.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // The 9 is the header's 8 bytes and the closing zero. A text of 300 bytes makes a block of
    // 309, and 300 is stored as 2c 01 00 00.
    const auto length = (juce::uint32) (block.getSize() - 9);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (unsigned char) ((length >> (8 * i)) & 0xff);

    return block;
}

std::unique_ptr<juce::XmlElement> decodePresetContainer (const void* data, size_t size)
{
    // At least one byte of text must follow the header.
    if (data == nullptr || size <= 8)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (readLittleEndian32 (bytes) != kPresetMagic)
        return {};

    const auto length = readLittleEndian32 (bytes + 4);
    if (length == 0 || length > 0x7fffffffu)
        return {};

    // A length larger than the data is cut to the bytes at hand, and bytes after the stated length
    // are ignored.
    const auto textSize = juce::jmin ((size_t) length, size - 8);
    return parseGuardedXml (bytes + 8, textSize);
}

namespace
{
std::unique_ptr<juce::XmlElement> documentFromFileBytes (const void* data, size_t size)
{
    // The size limit is tested here too, because readPresetBytes brings data that did not pass
    // through the limited file read.
    if (data == nullptr || size == 0 || (juce::int64) size > kMaxPresetFileBytes)
        return {};

    // Over every byte, the header included, before anything is parsed.
    if (! xmlNestingWithin (data, size, kMaxXmlNesting))
        return {};

    return decodePresetContainer (data, size);
}
} // namespace

std::unique_ptr<juce::XmlElement> loadPresetXml (const juce::File& file)
{
    // Only a regular file is read: a FIFO would block and a device never ends.
    juce::MemoryBlock data;
    if (! regularfile::readBytes (file, data, kMaxPresetFileBytes))
        return {};

    return documentFromFileBytes (data.getData(), data.getSize());
}

int xmlNestingDepth (const char* data, int length)
{
    // A negative length must be caught before the cast, which would turn it into a huge size.
    return length < 2 ? 0 : q57::xmlNestingDepth (data, (size_t) length);
}

namespace
{
// The root tag must match exactly here. On a refusal the caller's snapshot is left untouched.
bool snapshotFromDocument (const juce::XmlElement* document, const juce::String& name, PresetSnapshot& snapshot)
{
    if (document == nullptr || document->getTagName() != keys::root)
        return false;

    // Starts from an empty snapshot, so values, note or tags from an earlier read do not mix with
    // the new ones.
    snapshot = PresetSnapshot();
    snapshot.formatNumber = document->getIntAttribute (presetKeys::fmt, 1);
    // The name comes from the caller, not from the name entry inside the document, so a file
    // renamed on disk shows its new name.
    snapshot.name = name;

    for (auto* e : document->getChildIterator())
    {
        const auto& tag = e->getTagName();

        if (tag.equalsIgnoreCase (keys::param))
        {
            // Mapped before it is stored, so the snapshot holds current parameter IDs.
            const auto id = mapLegacyParamId (e->getStringAttribute (presetKeys::id));
            if (id.isEmpty() || ! e->hasAttribute (presetKeys::value))
                continue;

            const double value = e->getDoubleAttribute (presetKeys::value);
            // Finite also as a float: 1e300 would become an infinite value.
            if (! std::isfinite (value) || ! std::isfinite ((float) value))
                continue;

            // When an ID occurs twice, the later entry wins.
            snapshot.values[id] = (float) value;
        }
        else if (tag.equalsIgnoreCase (keys::extra))
        {
            const auto id = e->getStringAttribute (presetKeys::id);

            if (id == presetKeys::presetNote)
                snapshot.note = e->getStringAttribute (presetKeys::value);
            else if (id == presetKeys::presetTags)
                snapshot.tags = tagsFromString (e->getStringAttribute (presetKeys::value));
        }
    }

    return true;
}
} // namespace

bool readPresetFile (const juce::File& file, PresetSnapshot& snapshot)
{
    const auto document = loadPresetXml (file);
    return snapshotFromDocument (document.get(), file.getFileNameWithoutExtension(), snapshot);
}

bool readPresetBytes (const void* data, size_t size, const juce::String& name, PresetSnapshot& snapshot)
{
    const auto document = documentFromFileBytes (data, size);
    return snapshotFromDocument (document.get(), name, snapshot);
}

// Stores the values first, then name, note, tags and version code. The parameter source may be
// null; it serves to format the values and does not supply them.
bool writePresetFile (const juce::File& target, const PresetSnapshot& snapshot,
                      const juce::AudioProcessor* parameterSource, bool replaceExisting)
{
    auto document = newDocument();

    for (auto& [id, value] : snapshot.values)
    {
        auto* e = document->createNewChildElement (keys::param);
        e->setAttribute (presetKeys::id, id);

        const juce::RangedAudioParameter* match = nullptr;
        if (parameterSource != nullptr)
            for (auto* p : parameterSource->getParameters())
                if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p);
                    ranged != nullptr && ranged->getParameterID() == id)
                {
                    match = ranged;
                    break;
                }

        // A known parameter is written with the decimals of its own range. An ID the source does
        // not have is still written, so its value is not lost.
        if (match != nullptr)
            e->setAttribute (presetKeys::value, formatParamValue (*match, value));
        else
            e->setAttribute (presetKeys::value, xmlDoubleText ((double) value));
    }

    addEntry (*document, keys::extra, presetKeys::presetName, snapshot.name);
    addEntry (*document, keys::extra, presetKeys::presetNote, snapshot.note);
    addEntry (*document, keys::extra, presetKeys::presetTags, joinTags (snapshot.tags));
    addEntry (*document, keys::extra, presetKeys::versionCode, juce::String (q57::kVersionCode));

    // This save replaces the whole document, and the window width lives inside the Default preset.
    // It is read from the old file and carried over; without this, saving the Default would forget
    // the window size.
    if (target == defaultPresetFile())
        if (const int width = readDefaultWindowWidth(); width != 0)
            addEntry (*document, keys::extra, keys::windowWidth, juce::String (width));

    if (! target.getParentDirectory().isDirectory()
        && ensureFolderInBank (target.getParentDirectory()).failed())
        return false;

    return writeFileAtomically (target, *document, replaceExisting);
}

bool writeFileAtomically (const juce::File& target, const juce::XmlElement& document, bool replaceExisting)
{
    if (target == juce::File() || ! checkSaveTarget (target))
        return false;

    // The complete content exists in memory before the disk is touched.
    const auto bytes = encodePresetContainer (document);
    return safefile::writeAtomically (target, bytes.getData(), bytes.getSize(), replaceExisting);
}

void setExtraEntry (juce::XmlElement& element, const juce::String& id, const juce::String& value)
{
    juce::XmlElement* first = nullptr;
    // Surplus entries are gathered first and removed after the loop, since removing a child during
    // the walk would break the iteration.
    juce::Array<juce::XmlElement*> surplus;

    for (auto* e : element.getChildIterator())
    {
        if (e->getTagName() != keys::extra || e->getStringAttribute (presetKeys::id) != id)
            continue;

        if (first == nullptr)
            first = e;
        else
            surplus.add (e);
    }

    // The first entry keeps its place and later duplicates are deleted, so one entry with this ID
    // remains.
    for (auto* e : surplus)
        element.removeChildElement (e, true);

    if (first != nullptr)
        first->setAttribute (presetKeys::value, value);
    else
        addEntry (element, keys::extra, id, value);
}

// The note goes through noteWithMode here, while rewritePresetNameNoteTags stores it as given. The
// stored name is not changed, and a file that cannot be read as a preset is not written.
bool editPresetMetadata (const juce::File& file, const juce::String& note, const juce::StringArray& tags)
{
    auto document = loadDocumentWithRootIgnoringCase (file);
    if (document == nullptr)
        return false;

    setExtraEntry (*document, presetKeys::presetNote, noteWithMode (note, false, 0));
    setExtraEntry (*document, presetKeys::presetTags, joinTags (tags));
    return writeFileAtomically (file, *document);
}

bool rewritePresetNameNoteTags (const juce::File& file, const juce::String& name,
                                const juce::String& note, const juce::StringArray& tags)
{
    auto document = loadDocumentWithRootIgnoringCase (file);
    if (document == nullptr)
        return false;

    setExtraEntry (*document, presetKeys::presetName, name);
    setExtraEntry (*document, presetKeys::presetNote, note);
    setExtraEntry (*document, presetKeys::presetTags, joinTags (tags));
    return writeFileAtomically (file, *document);
}

// Zero stands for "no width stored" and also for an unreadable file, a value that is not finite or
// one outside the limits. The first matching entry decides; later ones are not tried.
int readDefaultWindowWidth()
{
    auto document = loadDocumentWithRootIgnoringCase (defaultPresetFile());
    if (document == nullptr)
        return 0;

    for (auto* e : document->getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase (keys::extra)
            || e->getStringAttribute (presetKeys::id) != keys::windowWidth)
            continue;

        const double x = e->getDoubleAttribute (presetKeys::value);
        if (! std::isfinite (x))
            return 0;

        const double w = std::nearbyint (x); // halves to even
        // The limits are tested on the double, before the cast, so a huge number does not reach
        // the conversion to int.
        return (w >= kMinWindowWidth && w <= kMaxWindowWidth) ? (int) w : 0;
    }

    return 0;
}

bool storeDefaultWindowWidth (int width)
{
    const auto file = defaultPresetFile();
    std::unique_ptr<juce::XmlElement> document;

    // A Default that exists but cannot be parsed makes the call fail, because starting a new
    // document would replace the user's file with one that holds little but a width.
    if (safefile::isRegularFile (file))
    {
        document = loadDocumentWithRootIgnoringCase (file);
        if (document == nullptr)
            return false;
    }
    else
    {
        document = newDocument();
        // A new Default made for the width alone holds no parameter values, and this note tells
        // the user so.
        addEntry (*document, keys::extra, presetKeys::presetNote, windowSizeOnlyNote());
    }

    setExtraEntry (*document, keys::windowWidth, juce::String (width));

    if (! file.getParentDirectory().isDirectory() && ensureFolderInBank (file.getParentDirectory()).failed())
        return false;

    return writeFileAtomically (file, *document);
}

bool setDefaultWindowWidth (int width)
{
    return storeDefaultWindowWidth (width);
}

// A missing file passes, since it can be created. The parent folder is not looked at here.
bool checkSaveTarget (const juce::File& file)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    return ! (file.existsAsFile() && ! file.hasWriteAccess());
}

// Explains a save that has already failed. It does not test whether one would succeed: the last
// sentence is returned when neither known cause applies.
juce::String checkDefaultTarget (const juce::File& defaultFile)
{
    if (defaultFile.isDirectory())
        return "The Default is a folder. Remove it.";

    if (defaultFile.existsAsFile() && ! defaultFile.hasWriteAccess())
        return "The Default is locked. Unlock it.";

    return "Cannot write the Default to the bank.";
}

juce::String formatParamValue (const juce::RangedAudioParameter& parameter, float value)
{
    return formatRangedValue (parameter.getNormalisableRange(), value);
}

juce::String formatRangedValue (const juce::NormalisableRange<float>& range, float value)
{
    const double interval = range.interval, start = range.start;

    // A range without steps gives no hint about decimals, so up to six are kept.
    if (interval <= 0.0)
        return formatTrimmedNumber (value);

    const double snapped = range.snapToLegalValue (value);
    const bool tinyInterval = std::abs (interval) < 1.0e-12, tinyStart = std::abs (start) < 1.0e-12;

    if (tinyInterval && tinyStart)
        return wholeNumberText (std::round (snapped));

    // decimalsOf needs a number above zero, so a start or interval of practically zero counts as
    // no decimals.
    const int intervalDecimals = tinyInterval ? 0 : decimalsOf (std::abs (interval));
    const int startDecimals = tinyStart ? 0 : decimalsOf (std::abs (start));

    if (intervalDecimals < 0 || startDecimals < 0)
        return formatTrimmedNumber (snapped);

    // Legal values are the start plus whole steps, so both matter: interval 1 from start 0.5 gives
    // 0.5, 1.5, 2.5 and needs one place, though the interval alone needs none.
    const int places = juce::jmax (intervalDecimals, startDecimals);
    const double scale = std::pow (10.0, places);
    double r = std::round (snapped * scale) / scale;
    // Rounding a small negative value gives minus zero, which would be written as "-0.00".
    if (std::abs (r) < 0.5 / scale)
        r = 0.0;

    if (places == 0)
        return wholeNumberText (r);

    return fixedNumberText (r, places);
}

juce::String formatTrimmedNumber (double value)
{
    if (! std::isfinite (value))
        return xmlDoubleText (value);

    double a = std::round (value * 1.0e6) / 1.0e6;
    // Removes the sign of a value that rounds to zero, so "-0" is not written.
    if (std::abs (a) < 5.0e-7)
        a = 0.0;

    auto text = fixedNumberText (a, 6);
    // Zeros are trimmed behind a point alone: "440.000000" stops at "440." and then loses the
    // point, so the zero of 440 stays. "0.125000" becomes "0.125".
    if (text.containsChar ('.'))
    {
        text = text.trimCharactersAtEnd ("0");
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
    }
    return text;
}

juce::String mapLegacyParamId (const juce::String& parameterId)
{
    // Retired parameter IDs and their replacements; none in this version.
    static const std::map<juce::String, juce::String> legacy {};

    const auto it = legacy.find (parameterId);
    return it != legacy.end() ? it->second : parameterId;
}

int readVersionCode (const juce::XmlElement& element)
{
    // Zero means the element carries no version code; a negative number is raised to it.
    if (! element.hasAttribute (presetKeys::versionCode))
        return 0;
    return juce::jmax (0, element.getIntAttribute (presetKeys::versionCode));
}
} // namespace q57::PresetStore

/*
 * Turns the parameter tree into the binary block a host stores, and such a block back into a
 * Restored record. encode brings the tree up to date with the live values, writes it as XML and
 * adds the preset's identity and those baseline values a reader could not work out; decode checks
 * the raw bytes before parsing, takes the added parts out again and leaves a tree of parameter
 * entries. Both only read the parameters and mirrors and keep nothing between calls. They share
 * the names at the top, so renaming one makes stored projects lose that item.
 */
#include "core/HostStateCodec.h"

#include "core/PerformanceEvents.h"
#include "core/Version.h"
#include "core/Vocabulary.h"
#include "core/bank/PresetStore.h"

#include <charconv>
#include <cmath>

namespace
{
const juce::String kMidiChannel { "midiChannel" };
const juce::String kBypassKeepRunning { "bypassKeepRunning" };
const juce::String kAbSlotsChild { "ABSlots" };
const juce::String kMidiMapChild { "Q57MIDIMAP" };
const juce::String kBaselineEntry { "V" };
constexpr int kSessionFormat = 1;
constexpr int kMaxStateBytes = 65536;
constexpr int kMaxNesting = 64;
constexpr int kMaxMidiChannel = 16;

// "%.9g" without any locale.
juce::String nineDigits (double value)
{
    char text[64];
    // Nine significant digits bring any float back exactly: 0.1f becomes 0.100000001. to_chars
    // writes no terminating zero, so the length comes from the returned pointer.
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 9);
    return juce::String (text, (size_t) (result.ptr - text));
}

void removeFirstChildOfType (juce::ValueTree& tree, const juce::String& type)
{
    const auto child = tree.getChildWithName (type);
    if (child.isValid())
        tree.removeChild (child, nullptr);
}

juce::String idOf (const juce::ValueTree& entry)
{
    return entry.getProperty ("id").toString();
}

// A stored value that names no finite number: JUCE writes NaN and the
// infinities as words its own number reader takes for 0.
bool isNonFiniteNumber (const juce::var& value)
{
    // Real numbers are tested directly; only text needs the word check below.
    if (! value.isString())
        return ! std::isfinite ((double) value);

    // Sign and case are dropped first, so "-INF" and "+nan" are recognised too.
    const auto text = value.toString().trim().toLowerCase().trimCharactersAtStart ("+-");
    if (text.startsWith ("nan") || text.startsWith ("inf"))
        return true;
    return ! std::isfinite (text.getDoubleValue());
}

// Places where later versions adapt states written before this one.
void migrateParameterValues (std::map<juce::String, float>&, int) {}
void migrateDocument (juce::XmlElement&, int) {}
} // namespace

HostStateCodec::HostStateCodec (const juce::AudioProcessorValueTreeState& parameterTree,
                                const ParameterMirrors& parameterMirrors) noexcept
    : parameters (parameterTree),
      mirrors (parameterMirrors)
{
}

//==============================================================================
void HostStateCodec::encode (juce::ValueTree tree, const Extras& extras, const std::map<juce::String, float>& liveBaseline,
                             juce::MemoryBlock& destination) const
{
    // Passing a ValueTree by value copies only a handle: these removals and the writes below
    // change the caller's tree, so the caller has to hand in a copy.
    removeFirstChildOfType (tree, kAbSlotsChild);
    removeFirstChildOfType (tree, kMidiMapChild);

    // The tree's own update reaches one entry per parameter, and skips an
    // entry that a restored state lacked (or left without a value): every
    // entry is given the value that plays, so the project reopens as it sounds.
    for (auto child : tree)
        if (child.hasType (q57::keys::param))
            if (auto* raw = parameters.getRawParameterValue (idOf (child)))
                child.setProperty ("value", (double) raw->load(), nullptr);

    // Runs after the general pass so that the mirrors' live state has the last word for these
    // toggles. The value is snapped to exactly 0 or 1; 0.5 itself counts as off.
    for (const auto& toggle : kMomentaryToggles)
        for (auto child : tree)
            if (child.hasType (q57::keys::param) && idOf (child) == toggle.id)
                child.setProperty ("value", (mirrors.*toggle.mirror).get() > 0.5f ? 1.0 : 0.0, nullptr);

    // Set on the tree before it becomes XML, so both end up as attributes of the root, where
    // decode looks for them.
    tree.setProperty (kMidiChannel, extras.midiChannel, nullptr);
    tree.setProperty (kBypassKeepRunning, extras.keepRunning, nullptr);

    auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    // JUCE writes doubles through a stream that follows the global C++
    // locale: write every parameter value again, independent of any locale.
    for (auto* child : xml->getChildWithTagNameIterator (q57::keys::param))
    {
        // Elements and entries are matched by ID, not by position. With a duplicate ID, the first
        // entry's value goes into each of its elements.
        const auto id = child->getStringAttribute ("id");
        for (auto entry : tree)
            if (entry.hasType (q57::keys::param) && idOf (entry) == id)
            {
                child->setAttribute ("value", q57::PresetStore::xmlDoubleText ((double) entry.getProperty ("value")));
                break;
            }
    }

    xml->setAttribute (q57::keys::loadedName, extras.loadedName);
    xml->setAttribute (q57::keys::loadedPath, extras.loadedKey);
    // The 64-bit time is stored as text, since XmlElement's own number setters take int or double;
    // decode reads it with getLargeIntValue.
    xml->setAttribute (q57::keys::loadedMtime, juce::String (extras.loadedModTime));
    xml->setAttribute (q57::keys::sessionFormat, kSessionFormat);
    xml->setAttribute (q57::PresetStore::presetKeys::versionCode, q57::kVersionCode);

    // An older baseline left in the tree would come before the new one, and decode uses the first
    // it meets.
    if (auto* old = xml->getChildByName (q57::keys::presetBaseline))
        xml->removeChildElement (old, true);

    // Read back from the finished XML text, not from the tree, so the comparison below sees the
    // numbers a reader will get.
    std::map<juce::String, double> written;
    for (auto* child : xml->getChildWithTagNameIterator (q57::keys::param))
        written[child->getStringAttribute ("id")] = child->getStringAttribute ("value").getDoubleValue();

    // Only what the reopened project could not rebuild from the stored values.
    auto* baseline = xml->createNewChildElement (q57::keys::presetBaseline);
    for (const auto& [id, value] : liveBaseline)
    {
        // Exact equality is intended, after the same narrowing to float. A baseline of 0.3 with a
        // stored 0.3 is left out; once the parameter has moved to 0.5, the 0.3 gets its own entry.
        if (auto it = written.find (id); it != written.end() && (float) it->second == value)
            continue;
        // The live value counts as a match too, which covers a parameter that has no entry in the
        // document.
        if (auto* raw = parameters.getRawParameterValue (id); raw != nullptr && raw->load() == value)
            continue;

        auto* entry = baseline->createNewChildElement (kBaselineEntry);
        entry->setAttribute ("id", id);
        entry->setAttribute ("v", nineDigits ((double) value));
    }

    // JUCE puts a marker and the text length, four bytes each, before the XML text; decode checks
    // that length.
    juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

//==============================================================================
std::optional<HostStateCodec::Restored> HostStateCodec::decode (const void* data, int sizeInBytes) const
{
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > kMaxStateBytes)
        return {};
    // Measured on the raw bytes because JUCE's XML parser recurses once per level, so the depth
    // has to be limited before parsing.
    if (q57::PresetStore::xmlNestingDepth (static_cast<const char*> (data), sizeInBytes) > kMaxNesting)
        return {};

    // A container whose text is cut short is refused, not parsed as far as it goes.
    if (sizeInBytes < 8 || juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4) > (juce::uint32) (sizeInBytes - 8))
        return {};

    auto xml = q57::PresetStore::decodePresetContainer (data, (size_t) sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (q57::keys::root))
        return {};
    // ValueTree types are case-sensitive, so a root accepted in another case is given the exact
    // spelling.
    xml->setTagName (q57::keys::root);

    Restored restored;

    // The baseline is taken out while the document is still XML, so that it does not become a
    // child of the parameter tree.
    for (auto* child = xml->getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! child->getTagName().equalsIgnoreCase (q57::keys::presetBaseline))
            continue;

        restored.hadBaseline = true;
        for (auto* entry = child->getFirstChildElement(); entry != nullptr; entry = entry->getNextElement())
        {
            if (! entry->getTagName().equalsIgnoreCase (kBaselineEntry) || ! entry->hasAttribute ("v"))
                continue;
            const auto id = q57::PresetStore::mapLegacyParamId (entry->getStringAttribute ("id"));
            // Finiteness is tested after the narrowing, which also drops a number too large for a
            // float. If an ID occurs twice, the later entry wins.
            const auto value = (float) entry->getStringAttribute ("v").getDoubleValue();
            if (parameters.getParameter (id) != nullptr && std::isfinite (value))
                restored.baselineOverrides[id] = value;
        }
        // The removal deletes child, so the loop must end here instead of asking it for its next
        // element.
        xml->removeChildElement (child, true);
        break;
    }

    // The hasType tests further down need the exact spelling of the tag.
    for (auto* child = xml->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName().equalsIgnoreCase (q57::keys::param))
            child->setTagName (q57::keys::param);

    const int versionCode = q57::PresetStore::readVersionCode (*xml);
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return {};

    removeFirstChildOfType (tree, kAbSlotsChild);
    removeFirstChildOfType (tree, kMidiMapChild);

    if (tree.hasProperty (kMidiChannel))
    {
        // 20 becomes 16 and -3 becomes 0. Without the property the optional stays empty, so the
        // caller can tell "not stored" from channel 0.
        restored.midiChannel = juce::jlimit (0, kMaxMidiChannel, (int) tree.getProperty (kMidiChannel));
        tree.removeProperty (kMidiChannel, nullptr);
    }

    if (tree.hasProperty (kBypassKeepRunning))
    {
        // Only 1 means true; another number, such as 2, gives false.
        restored.keepRunning = (int) tree.getProperty (kBypassKeepRunning) == 1;
        tree.removeProperty (kBypassKeepRunning, nullptr);
    }

    // A stored value that is not finite leaves its parameter as it is: the
    // entry takes the present value (the tree's replacement would give an
    // entry without a value the default), and an entry of an unknown ID goes.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        // Going backwards lets removeChild (i) run without shifting the entries still to be
        // visited.
        auto child = tree.getChild (i);
        if (! child.hasType (q57::keys::param) || ! child.hasProperty ("value")
            || ! isNonFiniteNumber (child.getProperty ("value")))
            continue;

        if (auto* present = parameters.getRawParameterValue (idOf (child)))
            child.setProperty ("value", (double) present->load(), nullptr);
        else
            tree.removeChild (i, nullptr);
    }

    if (versionCode < q57::kVersionCode)
    {
        auto& overrides = restored.baselineOverrides;
        if (restored.hadBaseline)
        {
            // Rebuilds the whole baseline: the stored values with the overrides laid on top,
            // undoing what encode left out.
            std::map<juce::String, float> values;
            for (auto child : tree)
                if (child.hasType (q57::keys::param) && child.hasProperty ("value"))
                    values[idOf (child)] = (float) (double) child.getProperty ("value");
            for (auto& [id, value] : overrides)
                values[id] = value;
            const auto before = values;
            migrateParameterValues (values, versionCode);
            for (auto& [id, value] : values)
            {
                if (parameters.getParameter (id) == nullptr)
                    continue;
                // A value that migration left alone and that had no override still equals the
                // stored one, so it is not added. One changed from 0.5 to 0.7 becomes an override.
                if (auto it = before.find (id); it != before.end() && it->second == value && overrides.count (id) == 0)
                    continue;
                overrides[id] = value;
            }
        }
        // migrateDocument works on XML, so the tree makes a round trip through it.
        if (auto again = tree.createXml())
        {
            migrateDocument (*again, versionCode);
            tree = juce::ValueTree::fromXml (*again);
        }
    }

    // Absent properties read as empty text and a time of 0, so a state without a loaded preset
    // needs no special case.
    restored.loadedName = q57::PresetStore::sanitiseText (tree.getProperty (q57::keys::loadedName).toString());
    restored.loadedKey = tree.getProperty (q57::keys::loadedPath).toString();
    restored.loadedModTime = tree.getProperty (q57::keys::loadedMtime).toString().getLargeIntValue();
    restored.tree = tree;
    return restored;
}

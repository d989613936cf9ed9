// Host state through the built bundle: what a DAW saves in its project and
// hands back, including the hostile cases a host may pass on.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The plug-in's own state inside JUCE's hosted-VST3 wrapper: the component
// chunk, base64 in an XML document, with JUCE's private tail after it.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostBlob)
{
    // Stays empty when the blob is not JUCE's binary XML or has no IComponent element.
    juce::MemoryBlock result;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            result.fromBase64Encoding (component->getAllSubText());
    return result;
}

// The reverse of componentStateOf: wraps any bytes as a host would hand them back, so tests can
// pass blocks the plug-in would not write. MemoryBlock's base64 is JUCE's own form with a size in
// front, so both directions must use its methods.
juce::MemoryBlock hostBlobWith (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob;
}

// Our document: the container at the start of the component chunk.
std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& componentState)
{
    // Reading stops at the length stored in the header, so the tail behind the document does no
    // harm. Gives null when the header does not match.
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
}

// Adds the binary header that documentOf expects. The block is therefore larger than the XML text
// alone, which matters to the size test.
juce::MemoryBlock containerOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Normalised values as the host sees them. The default count leaves out the wrapper's MIDI
// parameters.
std::vector<float> valuesOf (q57host::HostedPlugin& plugin, int count = 59)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back (plugin.value (i));
    return values;
}

int indexOf (q57host::HostedPlugin& plugin, const char* name)
{
    const int index = plugin.indexOfName (name);
    // Not fatal: a missing name is reported, and -1 still goes back to the caller.
    EXPECT_GE (index, 0) << name;
    return index;
}
} // namespace

TEST (HostState, EveryValueComesBackInAFreshInstanceExceptHoldAndMute)
{
    auto a = q57hosttest::loadPlugin();
    ASSERT_NE (a, nullptr);
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random rng (3);
    for (int i = 0; i < 59; ++i)
    {
        const auto name = a->parameter (i)->getName (100);
        // These three keep their defaults and use up no random number, but their texts are still
        // compared below.
        if (name == "Bypass" || name == "Trigger" || name == "Dump Info")
            continue;
        a->setValue (i, rng.nextFloat());
    }
    // Set after the loop to replace the random values. One below 0.5 would already mean off, and
    // the check for a reset would prove nothing.
    a->setValue (indexOf (*a, "Repeat Hold"), 1.0f);
    a->setValue (indexOf (*a, "Mute"), 1.0f);
    const auto saved = a->state();

    auto b = q57hosttest::loadPlugin();
    ASSERT_NE (b, nullptr);
    b->setState (saved);

    // The host keeps the values it sent unsnapped; the texts show what the
    // instances hold.
    const auto restored = valuesOf (*b);
    for (int i = 0; i < 59; ++i)
    {
        const auto name = a->parameter (i)->getName (100);
        if (name == "Repeat Hold" || name == "Mute")
            EXPECT_EQ (restored[(size_t) i], 0.0f) << name;
        else
            EXPECT_EQ (b->currentText (i), a->currentText (i)) << name;
    }

    // A second round trip is exact.
    auto c = q57hosttest::loadPlugin();
    ASSERT_NE (c, nullptr);
    // b's values came from a restored state and not from raw random numbers, so this pass can
    // demand equality of the values and not just of the texts.
    c->setState (b->state());
    EXPECT_EQ (valuesOf (*c), restored);
}

TEST (HostState, TheDocumentHoldsItsAttributesParametersAndBaseline)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // One change from the default, so that the baseline has exactly one entry to hold.
    plugin->setValue (indexOf (*plugin, "Recirculate A"), 0.5f);
    auto xml = documentOf (componentStateOf (plugin->state()));
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getTagName(), "Q57");
    for (auto* attribute : { "midiChannel", "bypassKeepRunning", "vl_q57_loadedname", "vl_q57_loadedpath",
                             "vl_q57_loadedmtime", "vl_q57_sessionfmt", "vl_q57_versioncode" })
        EXPECT_TRUE (xml->hasAttribute (attribute)) << attribute;
    EXPECT_EQ (xml->getStringAttribute ("vl_q57_loadedname"), "Default");
    EXPECT_EQ (xml->getIntAttribute ("vl_q57_versioncode"), 65792);

    juce::StringArray ids;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (param->getStringAttribute ("id"));
    // The order counts too: the first and last IDs must match the ends of the host's parameter
    // list.
    EXPECT_EQ (ids.size(), 59);
    EXPECT_EQ (ids[0], "vl_q57_delaya_s");
    EXPECT_EQ (ids[58], "vl_q57_outputs_s");

    auto* baseline = xml->getChildByName ("PresetBaseline");
    ASSERT_NE (baseline, nullptr);
    ASSERT_EQ (baseline->getNumChildElements(), 1) << baseline->toString();
    EXPECT_EQ (baseline->getChildElement (0)->getStringAttribute ("id"), "vl_q57_recirca_s");
    // Holds the value before the change, 0, while the parameter itself now stands at 0.5.
    EXPECT_EQ (baseline->getChildElement (0)->getStringAttribute ("v"), "0");
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1), baseline);
}

TEST (HostState, ExactlySixtyFourKibibytesApplyAndOneByteMoreDoesNot)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto xml = documentOf (componentStateOf (plugin->state()));
    ASSERT_NE (xml, nullptr);

    // Builds a valid document of an exact size. The empty padding attribute is added before
    // measuring so that its name and quotes are counted; after that each "x" adds one byte. A base
    // of 6000 would need 59536 of them for 65536. The base must not exceed the wanted size, as the
    // subtraction is unsigned.
    auto ofSize = [&] (size_t wanted, float recirc) {
        auto copy = *xml;
        for (auto* param : copy.getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "vl_q57_recircb_s")
                param->setAttribute ("value", juce::String (recirc));
        copy.setAttribute ("padding", juce::String());
        const auto base = containerOf (copy).getSize();
        copy.setAttribute ("padding", juce::String::repeatedString ("x", (int) (wanted - base)));
        auto block = containerOf (copy);
        EXPECT_EQ (block.getSize(), wanted);
        return block;
    };

    const int recircB = indexOf (*plugin, "Recirculate B");
    // The larger block goes first, while the value is still 0. After the accepted one it would
    // already be 0.25, and a refusal could not be seen.
    plugin->setState (hostBlobWith (ofSize (65537, 0.25f)));
    EXPECT_EQ (plugin->value (recircB), 0.0f);
    plugin->setState (hostBlobWith (ofSize (65536, 0.25f)));
    EXPECT_NEAR (plugin->value (recircB), 0.25f, 1e-6f);
}

TEST (HostState, FuzzedStatesChangeNothingAndNeverCrash)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // Moves one value off its default, so a state that merely reset the plug-in would be noticed.
    plugin->setValue (indexOf (*plugin, "Pan A"), 0.3f);
    const auto good = componentStateOf (plugin->state());
    const auto before = valuesOf (*plugin);

    juce::Random rng (99);
    std::vector<juce::MemoryBlock> cases;
    for (int i = 0; i < 60; ++i)
    {
        // The upper end is exclusive, giving 1 to 2999 bytes and no empty block.
        juce::MemoryBlock noise ((size_t) rng.nextInt ({ 1, 3000 }));
        rng.fillBitsRandomly (noise.getData(), noise.getSize());
        cases.push_back (noise);
    }
    for (int i = 0; i < 40; ++i)
    {
        // The real thing with bytes flipped or cut.
        auto mangled = good;
        const int flips = rng.nextInt ({ 1, 20 });
        // The XOR value runs from 1 to 255. Zero is left out because it would leave the byte as it
        // was.
        for (int f = 0; f < flips; ++f)
            static_cast<juce::uint8*> (mangled.getData())[rng.nextInt ((int) mangled.getSize())] ^= (juce::uint8) rng.nextInt ({ 1, 256 });
        // Every second block is also cut short, after the flips, to between 1 byte and one less
        // than its full size.
        if (i % 2 == 0)
            mangled.setSize ((size_t) rng.nextInt ({ 1, (int) mangled.getSize() }));
        cases.push_back (mangled);
    }
    {
        // Well-formed but nested 80 levels deep under the right root tag, so it gets past the XML
        // parser. It becomes case 100.
        juce::String deep = "<Q57>";
        for (int i = 0; i < 80; ++i)
            deep << "<x>";
        for (int i = 0; i < 80; ++i)
            deep << "</x>";
        cases.push_back (containerOf (*juce::parseXML (deep + "</Q57>")));
    }

    // Only blocks that really are a different state may change values; the
    // flipped ones can be valid documents, so compare only the hostile kinds.
    for (size_t i = 0; i < cases.size(); ++i)
    {
        plugin->setState (hostBlobWith (cases[i]));
        // Cases 0 to 59 are noise and 100 is the nested document. 60 to 99 are the flipped ones,
        // which only have to be survived.
        if (i < 60 || i >= 100)
        {
            EXPECT_EQ (valuesOf (*plugin), before) << "case " << i;
        }
        // A flipped block may have been applied, so the known state is put back before the next
        // case is compared.
        plugin->setState (hostBlobWith (good));
    }

    // Hostile contents of a well-formed document.
    auto xml = documentOf (good);
    // The rest of the document stays valid, so it is applied, and the two bad numbers must leave
    // both pans where they were.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (param->getStringAttribute ("id") == "vl_q57_pana_s")
            param->setAttribute ("value", "nan");
        if (param->getStringAttribute ("id") == "vl_q57_panb_s")
            param->setAttribute ("value", "-inf");
    }
    // Has neither a known ID nor a value attribute, and must not disturb the other parameters.
    xml->createNewChildElement ("PARAM")->setAttribute ("id", "vl_q57_unknown_s");
    xml->setAttribute ("vl_q57_loadedpath", "../../secret.Q57Preset");
    xml->setAttribute ("vl_q57_loadedname", "A\x01\x02 name");
    plugin->setState (hostBlobWith (containerOf (*xml)));
    EXPECT_EQ (valuesOf (*plugin), before);

    // The instance still works.
    ASSERT_TRUE (plugin->prepare (48000.0, 256));
    // Sized from the plug-in's own channel count and the block size given to prepare.
    juce::AudioBuffer<float> buffer (plugin->processChannels(), 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // Only success is checked, not the audio that comes out.
    EXPECT_TRUE (plugin->process (buffer, midi));
}

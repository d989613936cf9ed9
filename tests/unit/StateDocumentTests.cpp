// The host state: what is saved, what a restore accepts and refuses.

#include "core/PluginProcessor.h"
#include "core/Version.h"
#include "core/bank/PresetStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <thread>

namespace
{
// Changes the parameter but not liveBaseline, so the document tests can make a difference between
// the two.
void setNatural (PluginProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float raw (PluginProcessor& p, const juce::String& id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}

// The host block is JUCE's binary wrapping of XML. A block without that format gives a null
// pointer, so tests check the result where it matters.
std::unique_ptr<juce::XmlElement> decode (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// The reverse of decode. Tests take a saved block apart, edit the XML and wrap it again, which
// keeps the header's length correct.
juce::MemoryBlock encode (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// All values normalised and in parameter order, so two snapshots of the processor can be compared
// as a whole.
std::vector<float> allValues (PluginProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// A stream using this facet writes 1234.5 as 1.234,5. The grouping string is one character with
// the value 3, not the digit, and means groups of three.
struct CommaNumbers final : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

TEST (HostState, DocumentHoldsTheAttributesParametersAndBaseline)
{
    PluginProcessor p;
    setNatural (p, q57::ids::outMixIn, 0.8f); // changed after the Default was loaded
    p.midiChannel.set (5.0f);
    p.bypassKeepRunning.set (1.0f);
    p.parameterChanged (q57::ids::delayBypass, 1.0f); // its mirror alone, as a performance event leaves it
    setNatural (p, q57::ids::hold, 1.0f);

    juce::MemoryBlock block;
    // The attributes checked next include the two options set above, the preset record and the
    // version numbers. A new instance has loaded the Default, hence that name without any load in
    // this test.
    p.getStateInformation (block);
    auto xml = decode (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Q57");
    EXPECT_EQ (xml->getIntAttribute ("midiChannel"), 5);
    EXPECT_EQ (xml->getIntAttribute ("bypassKeepRunning"), 1);
    EXPECT_EQ (xml->getStringAttribute ("vl_q57_loadedname"), "Default");
    EXPECT_EQ (xml->getStringAttribute ("vl_q57_sessionfmt"), "1");
    EXPECT_EQ (xml->getStringAttribute ("vl_q57_versioncode"), juce::String (q57::kVersionCode));
    EXPECT_TRUE (xml->hasAttribute ("vl_q57_loadedpath"));
    EXPECT_TRUE (xml->hasAttribute ("vl_q57_loadedmtime"));

    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        if (child->getStringAttribute ("id") == q57::ids::delayBypass)
        {
            EXPECT_EQ (child->getDoubleAttribute ("value"), 1.0) << "the live toggle state is saved";
        }
    }
    // Every parameter is written, including those that snapshots leave out.
    EXPECT_EQ (params, 59);

    auto* baseline = xml->getChildByName ("PresetBaseline");
    ASSERT_NE (baseline, nullptr);
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1), baseline);
    // Entries only where the baseline differs from the written and the
    // present value: the changed fader and Repeat Hold (saved as it is, 1).
    // Delay Bypass is written 1 from its live state but its parameter still
    // equals the baseline, so it needs no entry.
    ASSERT_EQ (baseline->getNumChildElements(), 2) << baseline->toString();
    std::map<juce::String, juce::String> entries;
    for (auto* v : baseline->getChildIterator())
        entries[v->getStringAttribute ("id")] = v->getStringAttribute ("v");
    EXPECT_EQ (entries.count (q57::ids::outMixIn), 1u);
    // The baseline keeps the released state of Repeat Hold, 0, while its PARAM carries the live 1.
    EXPECT_EQ (entries[q57::ids::hold], "0");

    // Baseline numbers are printed with nine significant digits.
    p.liveBaseline = { { q57::ids::outMixAux, 0.593f }, { q57::ids::inMixIn, 0.75f }, { q57::ids::rolloffA, 15000.0f }, { q57::ids::delayA, 60.0f } };
    // These three move away from the new baseline. delayA stays at 60, equal to its entry, and is
    // the one of the four that must not be written.
    setNatural (p, q57::ids::outMixAux, 0.1f);
    setNatural (p, q57::ids::inMixIn, 0.1f);
    setNatural (p, q57::ids::rolloffA, 900.0f);
    p.getStateInformation (block);
    auto again = decode (block);
    entries.clear();
    for (auto* v : again->getChildByName ("PresetBaseline")->getChildIterator())
        entries[v->getStringAttribute ("id")] = v->getStringAttribute ("v");
    EXPECT_EQ (entries.size(), 3u) << "an entry equal to the stored value is not written";
    // The float nearest to 0.593 shown with nine digits, which are enough to recover any float
    // exactly. Values that need fewer digits are written short, as 0.75 and 15000 show.
    EXPECT_EQ (entries[q57::ids::outMixAux], "0.592999995");
    EXPECT_EQ (entries[q57::ids::inMixIn], "0.75");
    EXPECT_EQ (entries[q57::ids::rolloffA], "15000");
}

TEST (HostState, RoundTripIntoAFreshInstance)
{
    PluginProcessor a;
    setNatural (a, q57::ids::delayA, 34.0f);
    setNatural (a, q57::ids::algo, 4.0f);
    setNatural (a, q57::ids::rolloffB, 4321.0f);
    setNatural (a, q57::ids::hold, 1.0f);
    setNatural (a, q57::ids::mute, 1.0f);
    // A property of the state tree that is no parameter. It has to travel in the same document.
    a.getParameterTree().state.setProperty (q57::keys::windowWidth, 900, nullptr);
    juce::MemoryBlock block;
    a.getStateInformation (block);

    PluginProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    for (auto* id : { &q57::ids::delayA, &q57::ids::algo, &q57::ids::rolloffB })
        EXPECT_EQ (raw (b, *id), raw (a, *id)) << *id;
    // Hold and mute were on when the state was saved, yet the restored instance starts with both
    // off, in the parameter and in the mirror the audio code reads.
    EXPECT_EQ (raw (b, q57::ids::hold), 0.0f);
    EXPECT_EQ (raw (b, q57::ids::mute), 0.0f);
    EXPECT_EQ (b.getMirrors().hold.get(), 0.0f);
    EXPECT_EQ ((int) b.getParameterTree().state.getProperty (q57::keys::windowWidth), 900);
    EXPECT_FALSE (b.isWindowWidthUnset());
    EXPECT_EQ (b.loadedPresetName, "Default");
    // Restoring is not an edit, so it must not leave the session marked as changed.
    EXPECT_EQ (b.hostStateDirty.load(), 0);
    // The load counts once, and the slot seeding it hands to the message
    // thread (this test runs on another thread) counts once more.
    for (int i = 0; i < 400 && b.stateRestoreCount.load() < 2; ++i)
        juce::Thread::sleep (5);
    EXPECT_EQ (b.stateRestoreCount.load(), 2);
}

// Older or hand-made sessions: whatever the restored document left out or
// repeated, saving again writes what plays, so a second restore sounds the same.
TEST (HostState, EverySavedParameterCarriesTheValueThatPlays)
{
    // Returns all matches in document order, because one case adds a second PARAM with the same
    // id. The pointers belong to xml and end with it.
    auto paramsWithId = [] (juce::XmlElement& xml, const juce::String& id) {
        std::vector<juce::XmlElement*> found;
        for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                found.push_back (child);
        return found;
    };

    // One damaged document: what names the damage in failure messages, and edit applies it to a
    // freshly saved state.
    struct Case
    {
        const char* what;
        std::function<void (juce::XmlElement&)> edit;
    };
    const Case cases[] = {
        { "a PARAM left out", [&] (auto& xml) { xml.removeChildElement (paramsWithId (xml, q57::ids::delayA)[0], true); } },
        { "a PARAM without a value", [&] (auto& xml) { paramsWithId (xml, q57::ids::delayB)[0]->removeAttribute ("value"); } },
        { "two PARAMs for one ID", [] (auto& xml) {
             // Adds recircA a second time with 0.625 beside the saved 0.25. The test does not fix
             // which one wins, only that saving writes the one that plays.
             auto* later = xml.createNewChildElement ("PARAM");
             later->setAttribute ("id", q57::ids::recircA);
             later->setAttribute ("value", 0.625);
         } },
        { "no PARAM at all", [] (auto& xml) { xml.deleteAllChildElementsWithTagName ("PARAM"); } },
    };

    for (const auto& c : cases)
    {
        PluginProcessor source;
        setNatural (source, q57::ids::delayA, 34.0f);
        setNatural (source, q57::ids::delayB, 12.0f);
        setNatural (source, q57::ids::recircA, 0.25f);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        auto xml = decode (block);
        c.edit (*xml);
        const auto edited = encode (*xml);

        PluginProcessor restored;
        restored.setStateInformation (edited.getData(), (int) edited.getSize());
        // Taken before saving, so it records what the edited document produced. The third instance
        // must arrive at exactly this list.
        const auto playing = allValues (restored);
        juce::MemoryBlock saved;
        restored.getStateInformation (saved);

        const auto document = decode (saved);
        // Looks at every PARAM in the document, so a leftover duplicate with another value would
        // be caught as well.
        for (auto* child : document->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");
            EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), raw (restored, id)) << c.what << ": " << id;
        }

        // A third instance set elsewhere first: everything must come from the state.
        PluginProcessor reopened;
        // Without these stray values, an entry missing from the saved state could go unnoticed
        // because the default happened to match.
        setNatural (reopened, q57::ids::delayA, 5.0f);
        setNatural (reopened, q57::ids::delayB, 5.0f);
        setNatural (reopened, q57::ids::recircA, 0.9f);
        setNatural (reopened, q57::ids::outMixA, 0.1f);
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (allValues (reopened), playing) << c.what;
    }
}

TEST (HostState, OptionsAreClampedAndRemovedFromTheTree)
{
    struct Case
    {
        int stored;
        float expected;
    };
    // One value above the range, one below and one inside: 25 becomes 16, -3 becomes 0, and 7
    // stays.
    for (auto c : { Case { 25, 16.0f }, Case { -3, 0.0f }, Case { 7, 7.0f } })
    {
        PluginProcessor p;
        juce::MemoryBlock block;
        p.getStateInformation (block);
        auto xml = decode (block);
        xml->setAttribute ("midiChannel", c.stored);
        xml->setAttribute ("bypassKeepRunning", 2);
        const auto modified = encode (*xml);

        p.parameterChanged (q57::ids::delayBypass, 1.0f);
        p.setStateInformation (modified.getData(), (int) modified.getSize());
        EXPECT_EQ (p.midiChannel.get(), c.expected);
        EXPECT_EQ (p.bypassKeepRunning.get(), 0.0f) << "only exactly 1 keeps running";
        // The option lives in midiChannel alone. A copy left in the tree could be saved later with
        // an outdated value.
        EXPECT_FALSE (p.getParameterTree().state.hasProperty ("midiChannel"));
    }
}

TEST (HostState, SizeLimitsAreExact)
{
    PluginProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto xml = decode (block);

    // Pad the document with a comment-free attribute until the block has the wanted size.
    auto blockOfSize = [&] (size_t wanted) {
        auto copy = *xml;
        copy.setAttribute ("vl_q57_wwidth", 777);
        copy.setAttribute ("padding", juce::String());
        const auto base = encode (copy).getSize();
        copy.setAttribute ("padding", juce::String::repeatedString ("x", (int) (wanted - base)));
        auto result = encode (copy);
        EXPECT_EQ (result.getSize(), wanted);
        return result;
    };

    // The width 777 serves as a marker: if it arrives in the tree, the block was accepted. 65536
    // bytes still pass, and one byte more is refused as a whole.
    const auto exact = blockOfSize (65536);
    p.setStateInformation (exact.getData(), (int) exact.getSize());
    EXPECT_EQ ((int) p.getParameterTree().state.getProperty ("vl_q57_wwidth"), 777);

    // A second instance, because p already holds the marker from the accepted block.
    PluginProcessor q;
    const auto tooBig = blockOfSize (65537);
    q.setStateInformation (tooBig.getData(), (int) tooBig.getSize());
    EXPECT_FALSE (q.getParameterTree().state.hasProperty ("vl_q57_wwidth"));
}

TEST (HostState, BadBlocksChangeNothing)
{
    PluginProcessor p;
    setNatural (p, q57::ids::recircA, 0.3f);
    juce::MemoryBlock good;
    p.getStateInformation (good);
    // Both records are needed. The values alone could match by chance if a bad block were applied,
    // whereas the counter shows that no restore took place.
    const auto before = allValues (p);
    const int restores = p.stateRestoreCount.load();

    std::vector<juce::MemoryBlock> bad;
    juce::Random rng (57);
    for (int i = 0; i < 200; ++i)
    {
        // Lengths run from 1 to 3999, as the end of a juce::Range is excluded.
        juce::MemoryBlock noise ((size_t) rng.nextInt ({ 1, 4000 }));
        rng.fillBitsRandomly (noise.getData(), noise.getSize());
        bad.push_back (noise);
    }
    // The block starts with an eight-byte header, so 7 cuts into it, 8 leaves no text and 9 leaves
    // a single byte. The last two remove the end of the document.
    for (size_t cut : { (size_t) 1, (size_t) 7, (size_t) 8, (size_t) 9, good.getSize() / 2, good.getSize() - 2, good.getSize() - 3 })
        bad.emplace_back (good.getData(), cut);
    {
        auto huge = good;
        const juce::uint32 claimed = 0x7fffffff;
        // Bytes 4 to 7 of the header hold the length of the text. It now claims about two
        // gigabytes while the block has 200 bytes, so the reader has to go by the real size.
        std::memcpy (static_cast<char*> (huge.getData()) + 4, &claimed, 4);
        huge.setSize (200);
        bad.push_back (huge);
    }
    {
        // Well formed and with the right root tag, so the 70 nested levels are what must get it
        // refused.
        juce::String deep = "<Q57>";
        for (int i = 0; i < 70; ++i)
            deep << "<a>";
        for (int i = 0; i < 70; ++i)
            deep << "</a>";
        deep << "</Q57>";
        bad.push_back (encode (*juce::parseXML (deep)));
    }
    bad.push_back (encode (juce::XmlElement ("NOTQ57")));
    bad.push_back (juce::MemoryBlock());

    for (auto& block : bad)
        p.setStateInformation (block.getData(), (int) block.getSize());
    // A null pointer with a size above zero, so testing the size alone is not enough.
    p.setStateInformation (nullptr, 100);

    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.stateRestoreCount.load(), restores);
}

TEST (HostState, NonFiniteValuesAndHostilePathsAndNamesAreCleaned)
{
    PluginProcessor p;
    setNatural (p, q57::ids::recircA, 0.3f);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto xml = decode (block);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (child->getStringAttribute ("id") == q57::ids::recircA)
            child->setAttribute ("value", "nan");
        if (child->getStringAttribute ("id") == q57::ids::recircB)
            child->setAttribute ("value", "inf");
        // A valid entry next to the bad ones: one unusable number must not cause the rest of the
        // document to be rejected.
        if (child->getStringAttribute ("id") == q57::ids::delayA)
            child->setAttribute ("value", "12");
    }
    auto* unknown = xml->createNewChildElement ("PARAM");
    // An id that matches no parameter must be passed over without disturbing the others.
    unknown->setAttribute ("id", "vl_q57_nothing_s");
    unknown->setAttribute ("value", "3");
    xml->setAttribute ("vl_q57_loadedpath", "../../../etc/passwd");
    // Character 7 is a control character. Neither it nor the line break may survive in the name,
    // while the restore itself goes on.
    xml->setAttribute ("vl_q57_loadedname", juce::String ("Evil") + juce::String::charToString (7) + "\nName");
    const auto modified = encode (*xml);

    p.setStateInformation (modified.getData(), (int) modified.getSize());
    EXPECT_FLOAT_EQ (raw (p, q57::ids::recircA), 0.3f) << "a NaN entry keeps the current value";
    EXPECT_FLOAT_EQ (raw (p, q57::ids::recircB), 0.0f);
    EXPECT_EQ (raw (p, q57::ids::delayA), 12.0f);
    EXPECT_EQ (p.loadedPresetFile, juce::File());
    EXPECT_EQ (p.deletedPresetFile, juce::File()) << "a path outside the bank is dropped";
    EXPECT_FALSE (p.loadedPresetName.containsAnyOf (juce::String::charToString (7) + "\n"));
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
}

TEST (HostState, DeletedPresetIsRememberedAndWrittenBack)
{
    PluginProcessor p;
    const auto root = q57::PresetStore::presetRoot();
    const auto file = root.getChildFile ("Gone.Q57Preset");
    // Makes sure that the preset is really absent; the state below refers to it by a path relative
    // to the preset root.
    file.deleteFile();

    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto xml = decode (block);
    xml->setAttribute ("vl_q57_loadedname", "Gone");
    xml->setAttribute ("vl_q57_loadedpath", "Gone.Q57Preset");
    const auto modified = encode (*xml);
    p.setStateInformation (modified.getData(), (int) modified.getSize());
    EXPECT_EQ (p.loadedPresetName, "Gone");
    // The missing file is not treated as loaded, but it is remembered separately. This differs
    // from a path outside the bank, which is dropped altogether.
    EXPECT_EQ (p.loadedPresetFile, juce::File());
    EXPECT_EQ (p.deletedPresetFile, file);

    juce::MemoryBlock again;
    p.getStateInformation (again);
    // The next save writes the path from the remembered file, so the reference is not lost by
    // opening and saving a session while the preset is away.
    EXPECT_EQ (decode (again)->getStringAttribute ("vl_q57_loadedpath"), "Gone.Q57Preset");
}

TEST (HostState, WithoutBaselineNothingShowsModifiedAndOldVersionsReadTheSame)
{
    PluginProcessor a;
    setNatural (a, q57::ids::panA, 0.25f);
    juce::MemoryBlock block;
    a.getStateInformation (block);
    auto xml = decode (block);
    // Imitates a session that has neither a baseline nor a version number.
    xml->removeChildElement (xml->getChildByName ("PresetBaseline"), true);
    xml->removeAttribute ("vl_q57_versioncode");
    const auto old = encode (*xml);

    PluginProcessor b;
    b.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_FLOAT_EQ (raw (b, q57::ids::panA), 0.25f);
    // Lacking a stored baseline, the restored values themselves become the reference. panA at 0.25
    // therefore does not count as a change, although it differs from the Default.
    EXPECT_EQ (b.liveBaseline, b.buildBaseline());
}

TEST (HostState, NumbersDoNotFollowACommaLocale)
{
    PluginProcessor p;
    setNatural (p, q57::ids::inMixIn, 0.625f);
    setNatural (p, q57::ids::outMixIn, 0.8f);

    // The locale object takes ownership of the facet, so there is no delete. The global locale is
    // changed only around the save and put back before any check can fail.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaNumbers()));
    juce::MemoryBlock block;
    p.getStateInformation (block);
    std::locale::global (previous);

    const auto text = decode (block)->toString();
    EXPECT_FALSE (text.contains ("0,625")) << text;
    // The surrounding quotes make this match the whole attribute, so a longer printout such as
    // 0.6250001 would not pass.
    EXPECT_TRUE (text.contains ("\"0.625\""));

    PluginProcessor q;
    q.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (raw (q, q57::ids::inMixIn), 0.625f);
}

TEST (HostState, RestoreOffTheMessageThreadSeedsTheSlotsLater)
{
    PluginProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto xml = decode (block);
    // An empty name is what turns into INIT once the slots are seeded, which makes the result
    // distinguishable from both stale and Default.
    xml->setAttribute ("vl_q57_loadedname", "");
    const auto modified = encode (*xml);

    p.abSlots.slotNames[0] = p.abSlots.slotNames[1] = "stale";

    // Hold the message thread, so the deferred seeding cannot run early.
    juce::WaitableEvent held, release;
    // The message thread reports that it has arrived and then stays inside this call until release
    // is signalled, so nothing queued after it can run.
    juce::MessageManager::callAsync ([&] { held.signal(); release.wait(); });
    ASSERT_TRUE (held.wait (5000));
    p.setStateInformation (modified.getData(), (int) modified.getSize()); // the test thread is no message thread
    // The restore has returned, but the slot names belong to the message thread's part of the work
    // and must still be untouched.
    EXPECT_EQ (p.abSlots.slotNames[0], "stale");
    release.signal();

    // The seeding counts the restore once more when it has run: waiting on
    // the counter, not on the names it writes, reads them only afterwards.
    for (int i = 0; i < 200 && p.stateRestoreCount.load() < 2; ++i)
        juce::Thread::sleep (5);
    q57test::onMessageThread ([] {});
    EXPECT_EQ (p.abSlots.slotNames[0], "INIT");
    EXPECT_EQ (p.abSlots.slotNames[1], "INIT");
    EXPECT_EQ (p.stateRestoreCount.load(), 2);
}

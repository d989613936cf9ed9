// The Default preset on a machine that has none: written by the first
// instance in the preset file format, left alone by every later one.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Runs the host as a separate process whose home, config and data folders all lie under one fresh
// folder, then reads the preset file left there. The changed environment goes to the child process
// through env, and defaultFile looks under the same root. The test runs an instance twice on one
// home: the first run must create the file, the second must not touch it.
struct FreshHome
{
    FreshHome()
    {
        root = q57test::freshFolder ("default-preset");
        env.set.set ("HOME", root.getChildFile ("home").getFullPathName());
        env.set.set ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName());
        env.set.set ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName());
        // Only the home folder is made here; the path down to the preset is left to the instance.
        root.getChildFile ("home").createDirectory();
    }

    juce::File defaultFile() const
    {
        return root.getChildFile ("data/Veltrane/Q57 Skelmar/Presets/Default.Q57Preset");
    }

    void runInstance() const
    {
        auto run = q57hosttest::runHost ({ "info", q57hosttest::bundle().getFullPathName() }, env);
        EXPECT_TRUE (run.error.isEmpty()) << run.error;
        EXPECT_EQ (run.exitCode, 0) << run.output;
    }

    juce::File root;
    q57host::EnvironmentChanges env;
};
} // namespace

TEST (HostDefaultPreset, FirstInstanceWritesItAndTheNextLeavesItAlone)
{
    FreshHome home;
    ASSERT_FALSE (home.defaultFile().exists());
    home.runInstance();

    const auto file = home.defaultFile();
    ASSERT_TRUE (file.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    // The container: magic, text length, one line of XML, a zero byte.
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    // Four bytes of magic, four of length and the closing zero make 9, so more than that must
    // exist before the reads below. A text of 100 bytes would make a file of 109.
    ASSERT_GT (bytes.getSize(), 9u);
    // Read as little-endian, the file's first bytes are 0x56, 0x43, 0x32, 0x21, which spell
    // "VC2!".
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (data + 4);
    EXPECT_EQ ((size_t) length + 9, bytes.getSize());
    EXPECT_EQ (data[bytes.getSize() - 1], 0);
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 8), (int) length);
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Q57");
    EXPECT_EQ (xml->getStringAttribute ("fmt"), "1");
    EXPECT_EQ (xml->getNumAttributes(), 1);

    // Keyed by id, so a repeated id would count once in the size check below.
    std::map<juce::String, juce::String> params, extras;
    for (auto* child : xml->getChildIterator())
    {
        if (child->hasTagName ("PARAM"))
            params[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
        else if (child->hasTagName ("EXTRA"))
            extras[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
    }
    EXPECT_EQ (params.size(), 54u) << "every parameter but the five performance controls";
    // Uses count because operator[] would insert the id it was asked about.
    for (auto* excluded : { "vl_q57_hold_b", "vl_q57_mute_b", "vl_q57_triggerfire_b", "vl_q57_infodump_b", "vl_q57_outputs_s" })
        EXPECT_EQ (params.count (excluded), 0u) << excluded;
    // A missing id would read as an empty string, which converts to 0 and fails these comparisons.
    EXPECT_EQ (params["vl_q57_delaya_s"].getDoubleValue(), 60.0);
    EXPECT_EQ (params["vl_q57_lfoshape_s"].getDoubleValue(), 1.0);
    EXPECT_EQ (params["vl_q57_rolloffa_s"].getDoubleValue(), 15000.0);
    EXPECT_TRUE (extras["q57_presetnote"].startsWith ("Loaded on every new instance of Q57 Skelmar."));

    const auto written = file.getLastModificationTime();
    // Waits more than a second so that a rewrite shows even where file times are kept in whole
    // seconds.
    juce::Thread::sleep (1100);
    home.runInstance();
    EXPECT_EQ (file.getLastModificationTime(), written);
    juce::MemoryBlock again;
    ASSERT_TRUE (file.loadFileAsData (again));
    EXPECT_EQ (again, bytes);
}

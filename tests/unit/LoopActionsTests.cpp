// The processor's loop actions (save, load, export) against the engine's
// hand-over, and the recent-loops list.

#include "LoopTestHelpers.h"

#include "core/LoopActions.h"
#include "core/PluginProcessor.h"
#include "core/UserFolders.h"
#include "core/bank/SafeFileOps.h"
#include "engine/FilterCoefficients.h"
#include "engine/loopfiles/LoopFiles.h"
#include "engine/loopfiles/RecentLoops.h"

#include <memory>

using namespace looptest;

namespace
{
// Drives a real PluginProcessor through saveLoop, loadLoop and exportLoopForDrag and compares the
// results with files on disk, parameter values, the engine's mailbox and the recent-loops list.
// Data flows from the engine's hand-over into a WAV file when saving, and from a file through the
// mailbox back to the engine when loading. The mailbox holds one loop at a time, so a test has to
// take a pending loop before the next load can succeed. The recent-loops list is one file shared
// by the tests, including those without this fixture, so tests clear it before relying on its
// contents.
class LoopActions : public ::testing::Test
{
protected:
    // The recent-loops file lives in the product's configuration folder, not in the test's own
    // folder, so a fresh folder does not empty it. Without the delete, entries from an earlier
    // test would break the checks that expect an empty or one-entry list.
    void SetUp() override
    {
        processor = std::make_unique<PluginProcessor>();
        folder = q57test::freshFolder ("loop-actions");
        recentLoopsFile().deleteFile();
    }

    void TearDown() override
    {
        // The fault is armed through a free function and not on the processor, so replacing the
        // processor does not clear it. A test that stops at a failed ASSERT could otherwise leave
        // it armed for the next test's save.
        q57::safefile::failNextWriteForTesting (q57::safefile::Fault::none);
        // The processor is destroyed before the folder is deleted, so nothing it owns can still be
        // using a file in there.
        processor.reset();
        folder.deleteRecursively();
    }

    // What the hold stage does on a capture: publish the loop, note its
    // memory size and multiply.
    void capture (const std::vector<float>& loop, int ramCode, int mult)
    {
        auto& h = processor->engine.loopHandOver;
        // Both slots get the same samples, because export reads the held loop while hold is on and
        // the pad sample while it is off. A test that must tell the two apart publishes a
        // different pad sample after calling this.
        h.heldLoop.publish (loop.data(), (int32_t) loop.size());
        h.padSample.publish (loop.data(), (int32_t) loop.size());
        h.loopPresent = true;
        h.captureRamCode = ramCode;
        h.captureMultiply = mult;
    }

    // Takes the value in the parameter's own units and converts it, since the host-facing setter
    // expects 0 to 1. For a choice parameter the value is the index, so multiply 1.0 means 2X. A
    // failed ASSERT in here leaves only this helper; the calling test carries on.
    void setNatural (const juce::String& id, float natural)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (natural));
    }

    // Reads the stored 0 to 1 value back into the parameter's own units; the id must exist in the
    // tree. That trip can round, which is why values such as lowCutA are compared with a
    // tolerance.
    float natural (const juce::String& id)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // Returns the engine's live mailbox by reference, so calling take() on it in a test plays the
    // engine's part and frees it for another load.
    LoopMailbox& mailbox() { return processor->engine.loopHandOver.mailbox; }

    std::unique_ptr<PluginProcessor> processor;
    juce::File folder;
};

// A sine whose rate rises slowly, by about 8 percent of phase at sample 8192, so that one cycle
// does not match the next and a shifted or misordered copy shows up. The peak stays within scale,
// which also lets tests tell two loops apart.
std::vector<float> testLoop (int n, float scale = 0.5f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = scale * (float) std::sin (0.003 * i * (1.0 + i * 1e-5));
    return x;
}
} // namespace

TEST_F (LoopActions, SavingWithNothingHeldWritesNoFile)
{
    const auto file = folder.getChildFile ("none.wav");
    // saveLoop reports through its returned text in both directions: success is "Loop saved." and
    // not an empty string, unlike exportLoopForDrag, which returns an empty string on success.
    EXPECT_EQ (processor->saveLoop (file), "Nothing captured yet - engage REPEAT HOLD first.");
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (readRecentLoops().isEmpty());
}

TEST_F (LoopActions, SaveWritesTheUpsampledLoopTheTagAndTheExactCopy)
{
    const auto loop = testLoop (8192);
    capture (loop, 0, 2);
    setNatural (q57::ids::algo, 4.0f);
    setNatural (q57::ids::recircA, 0.25f);
    setNatural (q57::ids::rolloffB, 5000.0f);
    setNatural (q57::ids::lfoSync, 1.0f);
    setNatural (q57::ids::trimStart, 0.25f);
    setNatural (q57::ids::trimEnd, 0.75f);

    const auto file = folder.getChildFile ("held.wav");
    ASSERT_EQ (processor->saveLoop (file), "Loop saved.");

    const auto b = readAll (file);
    const auto chunks = riffChunks (b);
    const auto* data = findChunk (chunks, "data");
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->size, 4u * 16384u); // 8192 values at multiply 2

    const auto expected = loopfiles::upsampleLoop (filterblock::kCoefficients, loop.data(), 8192, 2);
    // The stride is odd, so the samples checked fall on both even and odd positions and cover both
    // phases of the 2x upsampling. Comparing bit patterns demands the identical float, not a near
    // one.
    for (size_t i = 0; i < 16384; i += 101)
        ASSERT_EQ (le32 (b, data->dataOffset + 4 * i), floatBits (expected[i])) << i;

    const auto* q = findChunk (chunks, "Q57w");
    ASSERT_NE (q, nullptr);
    // The chunk's payload starts with a version word, then the count at offset 4, then the samples
    // from offset 8. The count is 8192, the captured length, and not the 16384 samples of the
    // audio.
    EXPECT_EQ (le32 (b, q->dataOffset + 4), 8192u);
    for (size_t i = 0; i < 8192; i += 37)
        ASSERT_EQ (le32 (b, q->dataOffset + 8 + 4 * i), floatBits (loop[i]));

    const auto* smpl = findChunk (chunks, "smpl");
    ASSERT_NE (smpl, nullptr);
    // Loop points are fractions of the last sample index of the upsampled audio: 16383 x 0.25 =
    // 4095.75 becomes 4096, and 16383 x 0.75 = 12287.25 becomes 12287.
    EXPECT_EQ (le32 (b, smpl->dataOffset + 44), (uint32_t) std::lround (16383.0f * 0.25f));
    EXPECT_EQ (le32 (b, smpl->dataOffset + 48), (uint32_t) std::lround (16383.0f * 0.75f));

    juce::String tag;
    for (auto& [id, text] : infoEntries (b, *findChunk (chunks, "LIST")))
        if (id == "CMNT")
            tag = text;
    // mult=2 and ram=0 are the values given to capture(); this test sets neither parameter. The
    // number of decimals is part of the expected text: four for recA, one for rolB and nine for
    // the trims.
    EXPECT_TRUE (tag.startsWith ("Q57SK;v=1;mult=2;ram=0;algo=4;recA=0.2500;")) << tag;
    EXPECT_TRUE (tag.contains (";rolB=5000.0;")) << tag;
    EXPECT_TRUE (tag.contains (";lsync=1;ts=0.250000000;te=0.750000000")) << tag;

    EXPECT_EQ (readRecentLoops(), juce::StringArray (file.getFullPathName()));
}

TEST_F (LoopActions, SaveThenLoadHandsTheExactCopyToTheEngine)
{
    // The hold loop that plays the mailbox is built elsewhere; here the
    // loaded mailbox must hold exactly the saved float copy.
    const auto loop = testLoop (8192, 0.9f);
    capture (loop, 0, 2);
    setNatural (q57::ids::algo, 2.0f);
    setNatural (q57::ids::recircB, 0.5f);
    setNatural (q57::ids::lowCutA, 300.0f);
    setNatural (q57::ids::lfoDepth, 0.5f);
    setNatural (q57::ids::lfoRate, 4.0f);
    setNatural (q57::ids::lfoShape, 3.0f);
    setNatural (q57::ids::adjust, -10.0f);
    setNatural (q57::ids::trimStart, 0.125f);
    setNatural (q57::ids::trimEnd, 0.5f);
    const auto file = folder.getChildFile ("round trip.wav");
    ASSERT_EQ (processor->saveLoop (file), "Loop saved.");

    // Everything somewhere else before loading.
    for (const auto& id : { q57::ids::algo, q57::ids::recircB, q57::ids::lowCutA, q57::ids::lfoDepth,
                            q57::ids::lfoShape, q57::ids::adjust, q57::ids::multiply, q57::ids::ram })
        setNatural (id, 0.0f);
    setNatural (q57::ids::lfoRate, 1.0f);
    // The saved loop has ram 0, the value the loop above has just set, so ram is moved to 1 here.
    // Otherwise the check after loading would pass even if the load never wrote it.
    setNatural (q57::ids::ram, 1.0f);

    const int generation = processor->getStateGeneration();
    EXPECT_EQ (processor->loadLoop (file, 0), "Loaded loop - capture settings restored. Trigger ready.");
    // The load writes many parameters but counts as one state change, so the generation rises by
    // exactly one. The busy count must be back at 0, or the processor would still appear to be in
    // the middle of a change.
    EXPECT_EQ (processor->getStateGeneration(), generation + 1);
    EXPECT_EQ (processor->getStateBusyCount(), 0);

    // The parameter holds the index and the mailbox holds the factor: factor 2 is index 1, and
    // factor 8 is index 3.
    EXPECT_EQ (natural (q57::ids::multiply), 1.0f); // 2X
    EXPECT_EQ (natural (q57::ids::ram), 0.0f);
    EXPECT_EQ (natural (q57::ids::algo), 2.0f);
    EXPECT_NEAR (natural (q57::ids::recircB), 0.5f, 1e-6f);
    EXPECT_NEAR (natural (q57::ids::lowCutA), 300.0f, 0.5f);
    EXPECT_NEAR (natural (q57::ids::lfoDepth), 0.5f, 1e-4f);
    EXPECT_NEAR (natural (q57::ids::lfoRate), 4.0f, 0.01f);
    EXPECT_EQ (natural (q57::ids::lfoShape), 3.0f);
    EXPECT_NEAR (natural (q57::ids::adjust), -10.0f, 1e-4f);
    EXPECT_NEAR (natural (q57::ids::trimStart), 0.125f, 1e-6f);
    EXPECT_NEAR (natural (q57::ids::trimEnd), 0.5f, 1e-6f);
    EXPECT_EQ (processor->getMirrors().algo.get(), 2.0f); // the mirrors follow

    auto& box = mailbox();
    ASSERT_TRUE (box.isPending());
    // count is the number of cells in the memory window and size is the length of the loop inside
    // it. They agree here because the loop fills the window; a shorter file gives a smaller size.
    EXPECT_EQ (box.count, 8192);
    EXPECT_EQ (box.size, 8192);
    EXPECT_EQ (box.ramChoice, 0);
    EXPECT_EQ (box.multiply, 2);
    for (size_t i = 0; i < loop.size(); ++i)
        ASSERT_EQ (floatBits (box.samples[i]), floatBits (loop[i])) << i;

    std::vector<double> taken (8192);
    int32_t ram = -1, mult = -1;
    // Taking the loop empties the mailbox and widens the floats to double. That conversion loses
    // nothing, so the sample below can be compared with plain equality.
    ASSERT_EQ (box.take (taken.data(), 8192, ram, mult), 8192);
    EXPECT_FALSE (box.isPending());
    EXPECT_EQ (taken[4321], (double) loop[4321]);
    EXPECT_EQ (readRecentLoops()[0], file.getFullPathName());
}

TEST_F (LoopActions, SaveLoadHoldPutsTheSavedCopyBackAndSavesItAgain)
{
    // A loop saved from the hand-over, loaded into a prepared engine, taken
    // by the hold stage: the pad sample and the published loop are the saved
    // floats exactly, and saving again writes the same exact copy.
    const auto loop = testLoop (8192, 0.8f);
    capture (loop, 0, 2);
    const auto file = folder.getChildFile ("cycle.wav");
    ASSERT_EQ (processor->saveLoop (file), "Loop saved.");

    auto& engine = processor->engine;
    engine.prepare (512, 48000.0);
    // capture() has already set this to 0, the value expected at the end. With -1 in its place,
    // the later 0 has to have been written while the engine took the loaded loop.
    engine.loopHandOver.captureRamCode = -1;
    ASSERT_EQ (processor->loadLoop (file, 0), "Loaded loop - capture settings restored. Trigger ready.");
    ASSERT_TRUE (mailbox().isPending());

    // process() is called on the engine directly, so the engine's parameters are filled in by
    // hand. Memory choice and multiply match those of the loaded loop.
    engine.params.hold = true;
    engine.params.ramChoice = 0;
    engine.params.multiplyFactor = 2;
    juce::AudioBuffer<double> buffer (2, 512);
    // Four blocks of 512 samples are about 43 ms at 48 kHz. The buffer is cleared before each one
    // so the input is silent and the samples found in the pad afterwards did not come from the
    // audio input.
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        engine.process (buffer, nullptr, nullptr, 512, 2);
    }
    EXPECT_FALSE (mailbox().isPending());

    ASSERT_EQ (engine.triggerPad().sample().size(), loop.size());
    for (size_t i = 0; i < loop.size(); ++i)
        ASSERT_EQ (engine.triggerPad().sample()[i], (double) loop[i]) << i;

    std::vector<float> published;
    uint32_t seen = 0;
    ASSERT_TRUE (engine.loopHandOver.padSample.copyOut (published, seen));
    ASSERT_EQ (published.size(), loop.size());
    for (size_t i = 0; i < loop.size(); ++i)
        ASSERT_EQ (floatBits (published[i]), floatBits (loop[i])) << i;
    EXPECT_EQ (engine.loopHandOver.captureRamCode.load(), 0);
    EXPECT_EQ (engine.loopHandOver.captureMultiply.load(), 2);

    const auto again = folder.getChildFile ("cycle again.wav");
    ASSERT_EQ (processor->saveLoop (again), "Loop saved.");
    // The second argument is 1, yet mult must come back as 2: the value stored in the file's tag
    // decides, not the one passed in.
    const auto reread = readLoopFile (again, 1, 0);
    ASSERT_EQ (reread.exactCopy.size(), loop.size());
    for (size_t i = 0; i < loop.size(); ++i)
        ASSERT_EQ (floatBits (reread.exactCopy[i]), floatBits (loop[i])) << i;
    EXPECT_EQ (reread.mult, 2);
}

TEST_F (LoopActions, BusyMailboxRefusesBeforeAnyParameterChanges)
{
    const auto first = plainWav (folder, "first.wav", testLoop (9600));
    const auto second = plainWav (folder, "second.wav", testLoop (30000));
    ASSERT_EQ (processor->loadLoop (first, 0), "Loaded audio file - current settings preserved.");
    ASSERT_TRUE (mailbox().isPending());

    // Both parameters are moved away from what the first load set, and the second load would set
    // multiply to index 3. Any write made before the refusal would therefore be visible below.
    setNatural (q57::ids::trimStart, 0.3f);
    setNatural (q57::ids::multiply, 0.0f);
    const int generation = processor->getStateGeneration();
    const auto recent = readRecentLoops();

    // The mailbox has to be checked before any parameter is written. Otherwise the controls, the
    // generation and the recent list would describe a loop the engine never received.
    EXPECT_EQ (processor->loadLoop (second, 8), "Load busy - try again.");
    EXPECT_NEAR (natural (q57::ids::trimStart), 0.3f, 1e-6f);
    EXPECT_EQ (natural (q57::ids::multiply), 0.0f);
    EXPECT_EQ (processor->getStateGeneration(), generation);
    EXPECT_EQ (readRecentLoops(), recent);
    EXPECT_EQ (mailbox().size, 4800); // still the first loop

    // Once the engine has taken it, the next load goes through.
    std::vector<double> sink (65536);
    int32_t ram, mult;
    mailbox().take (sink.data(), 65536, ram, mult);
    EXPECT_EQ (processor->loadLoop (second, 8), "Loaded audio file - current settings preserved.");
    // The requested factor 8 becomes parameter index 3, counting 1, 2, 4, 8 from index 0.
    EXPECT_EQ (natural (q57::ids::multiply), 3.0f);
    EXPECT_EQ (readRecentLoops()[0], second.getFullPathName());
}

TEST_F (LoopActions, PlainAudioSetsOnlyMultiplyMemoryAndTrims)
{
    setNatural (q57::ids::algo, 3.0f);
    setNatural (q57::ids::recircA, 0.5f);
    setNatural (q57::ids::ram, 0.0f);
    const auto file = plainWav (folder, "plain.wav", testLoop (9600, 0.5f));

    EXPECT_EQ (processor->loadLoop (file, 0), "Loaded audio file - current settings preserved.");
    // 9600 samples are more than 8192 x 1 but fit in 8192 x 2, so the load ends up at factor 2,
    // which is index 1.
    EXPECT_EQ (natural (q57::ids::multiply), 1.0f);
    EXPECT_EQ (natural (q57::ids::ram), 0.0f);
    EXPECT_EQ (natural (q57::ids::trimStart), 0.0f);
    // The trim ends where the audio ends inside the window: 9600 / 2 = 4800 values, and 4800 /
    // 8192 = 0.5859375. Left at 1, it would include cells beyond the imported audio.
    EXPECT_NEAR (natural (q57::ids::trimEnd), 0.5859375f, 1e-7f);
    EXPECT_EQ (natural (q57::ids::algo), 3.0f);
    EXPECT_NEAR (natural (q57::ids::recircA), 0.5f, 1e-6f);

    // The mailbox holds the converted memory: 9600 / 2 values in a loop of
    // the window's 8192 cells.
    auto& box = mailbox();
    EXPECT_EQ (box.count, 8192);
    EXPECT_EQ (box.size, 4800);
    EXPECT_EQ (box.multiply, 2);
    // Builds the reference by repeating the load's steps: read the file, then convert it at factor
    // 2. The emulation flag comes from the processor's mirror so that the reference is converted
    // under the same setting as the load.
    const auto r = readLoopFile (file, 0, 0);
    const auto m = convertToLoopMemory (filterblock::kCoefficients, r.samples.data(), (int) r.samples.size(), 2,
                                        processor->getMirrors().emulation.get() < 0.5f);
    ASSERT_EQ (m.size(), 4800u);
    for (size_t i = 0; i < m.size(); i += 53)
        ASSERT_EQ (box.samples[i], m[i]) << i;
}

TEST_F (LoopActions, LoudAudioIsLoweredBeforeConversion)
{
    auto x = testLoop (6000, 0.9f);
    // The level that matters is the peak after the import filter, not that of the raw samples.
    // Scaling by 1.98 / peak puts the filtered peak at 1.98, twice the limit of 0.99, so the load
    // must halve it: 20 log10(2) is 6.02, shown as 6.0 dB.
    const double peak = loopfiles::importFilterPeak (filterblock::kCoefficients, x.data(), (int) x.size(), 1);
    for (auto& v : x)
        v = (float) (v * 1.98 / peak);
    const auto file = plainWav (folder, "loud.wav", x);

    EXPECT_EQ (processor->loadLoop (file, 1),
               "Loaded audio file - current settings preserved. Lowered 6.0 dB to avoid clipping.");

    // A file that stays below 0.99 is left alone.
    std::vector<float> sink (1);
    std::vector<double> taken (65536);
    int32_t ram, mult;
    // The first load is still pending; without taking it, the next one would be answered with
    // "Load busy - try again."
    mailbox().take (taken.data(), 65536, ram, mult);
    const auto quiet = plainWav (folder, "quiet.wav", testLoop (6000, 0.5f));
    EXPECT_EQ (processor->loadLoop (quiet, 1), "Loaded audio file - current settings preserved.");
}

TEST_F (LoopActions, TagWithAnOddMultiplyLoadsAtThePowerOfTwo)
{
    LoopSettings s;
    s.valid = true;
    s.mult = 3;
    s.ram = 0;
    const auto audio = testLoop (20000, 0.3f);
    const auto file = folder.getChildFile ("odd.wav");
    // No exact copy is written, so the mailbox has to be filled by converting the audio, and the
    // factor used for that conversion shows in the loop's size.
    ASSERT_TRUE (writeLoopWav (file, audio.data(), (int) audio.size(), s, nullptr, 0).isEmpty());

    EXPECT_EQ (processor->loadLoop (file, 0), "Loaded loop - capture settings restored. Trigger ready.");
    EXPECT_EQ (natural (q57::ids::multiply), 1.0f); // 2X
    EXPECT_EQ (mailbox().multiply, 2);              // the same factor as the parameter
    EXPECT_EQ (mailbox().size, 8192);               // 16384 samples at 32 kHz, decimated by 2
}

TEST_F (LoopActions, SavingOverALoopReplacesItOnlyWhenTheWriteSucceeds)
{
    const auto file = folder.getChildFile ("keep.wav");
    ASSERT_TRUE (file.replaceWithText ("the old loop"));
    capture (testLoop (1000), 0, 1);

    // The fault covers one write: the last save in this sequence succeeds without it being
    // switched off. It therefore has to be armed again before each save that should fail.
    q57::safefile::failNextWriteForTesting (q57::safefile::Fault::renameFails);
    EXPECT_EQ (processor->saveLoop (file), "Could not write " + file.getFullPathName());
    EXPECT_EQ (file.loadFileAsString(), "the old loop");
    // One file means the failed save left no temporary file beside the old loop.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (readRecentLoops().isEmpty());

    q57::safefile::failNextWriteForTesting (q57::safefile::Fault::shortWrite);
    // Only failure matters here, so any text other than the success message will do; the old
    // contents are what must survive.
    EXPECT_NE (processor->saveLoop (file), "Loop saved.");
    EXPECT_EQ (file.loadFileAsString(), "the old loop");

    EXPECT_EQ (processor->saveLoop (file), "Loop saved.");
    EXPECT_TRUE (readLoopFile (file, 0, 0).ok);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    // A folder that does not exist is reported, not created.
    const auto nowhere = folder.getChildFile ("missing").getChildFile ("x.wav");
    EXPECT_EQ (processor->saveLoop (nowhere), "Could not write " + nowhere.getFullPathName());
}

//==============================================================================
TEST_F (LoopActions, ExportWritesTheTrimmedLoopAndReusesItWhileUnchanged)
{
    const auto loop = testLoop (8192);
    capture (loop, 0, 1);
    setNatural (q57::ids::hold, 1.0f); // held: the held loop is the source
    setNatural (q57::ids::trimStart, 0.0f);
    setNatural (q57::ids::trimEnd, 0.5f);

    juce::File out;
    ASSERT_EQ (processor->exportLoopForDrag (folder, out), "");
    ASSERT_TRUE (out.existsAsFile());
    EXPECT_EQ (out.getParentDirectory(), folder);
    // The "20" is the start of the year in the name's time stamp. ExportInTheSameSecondIsNumbered
    // checks the complete name.
    EXPECT_TRUE (out.getFileName().startsWith ("Q57 Loop 20")) << out.getFileName();
    EXPECT_TRUE (out.getFileName().endsWith (".wav"));

    const auto b = readAll (out);
    const auto chunks = riffChunks (b);
    EXPECT_EQ (findChunk (chunks, "Q57w"), nullptr);
    const auto* smpl = findChunk (chunks, "smpl");
    ASSERT_NE (smpl, nullptr);
    EXPECT_EQ (le32 (b, smpl->dataOffset + 28), 0u); // no sampler loop
    const auto* data = findChunk (chunks, "data");
    ASSERT_NE (data, nullptr);
    // The trim end is exclusive: 0.5 x 8191 = 4095.5 rounds to 4096, so samples 0 to 4095 are
    // written, 16384 bytes in all.
    const long e = std::lround (0.5f * 8191.0f);
    ASSERT_EQ (data->size, 4u * (uint32_t) e);
    const auto up = loopfiles::upsampleLoop (filterblock::kCoefficients, loop.data(), 8192, 1);
    EXPECT_EQ (le32 (b, data->dataOffset + 4 * 100), floatBits (up[100]));

    // Unchanged: the same file again.
    juce::File again;
    EXPECT_EQ (processor->exportLoopForDrag (folder, again), "");
    EXPECT_EQ (again, out);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    // A moved trim, then a new capture, each give a new file.
    setNatural (q57::ids::trimEnd, 0.6f);
    juce::File moved;
    EXPECT_EQ (processor->exportLoopForDrag (folder, moved), "");
    EXPECT_NE (moved, out);
    // The trims stay as they were and only the samples change, so reuse has to depend on the
    // capture as well as on the trim positions.
    capture (testLoop (8192, 0.2f), 0, 1);
    juce::File recaptured;
    EXPECT_EQ (processor->exportLoopForDrag (folder, recaptured), "");
    EXPECT_NE (recaptured, moved);
    // The first export, the moved trim and the new capture make three files; the repeated export
    // added none.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3);
}

TEST_F (LoopActions, ExportTakesThePadSampleWhenNotHolding)
{
    capture (testLoop (4096, 0.1f), 0, 1);
    auto pad = testLoop (4096, 0.7f);
    // Replaces only the pad sample, leaving the quieter loop in the held slot. The peaks of 0.1
    // and 0.7 make it clear which slot the exported file came from.
    processor->engine.loopHandOver.padSample.publish (pad.data(), 4096);
    setNatural (q57::ids::hold, 0.0f);

    juce::File out;
    ASSERT_EQ (processor->exportLoopForDrag (folder, out), "");
    const auto b = readAll (out);
    const auto chunks = riffChunks (b);
    const auto* data = findChunk (chunks, "data");
    ASSERT_NE (data, nullptr);
    const auto up = loopfiles::upsampleLoop (filterblock::kCoefficients, pad.data(), 4096, 1);
    EXPECT_EQ (le32 (b, data->dataOffset + 4 * 2000), floatBits (up[2000]));
}

TEST_F (LoopActions, ExportRefusesTrimsShorterThan32Samples)
{
    juce::File out;
    EXPECT_EQ (processor->exportLoopForDrag (folder, out), "Nothing captured yet - engage REPEAT HOLD first.");

    capture (testLoop (8192), 0, 1);
    setNatural (q57::ids::hold, 1.0f);
    setNatural (q57::ids::trimStart, 0.0f);
    processor->parameterChanged (q57::ids::trimStart, 0.0f);

    // Calling parameterChanged directly hands over this float without a trip through the 0 to 1
    // parameter value, which could round across the limit. 31 / 8191 of the last index 8191 gives
    // 31 samples, one too few; 32 / 8191 gives 32 and is accepted.
    processor->parameterChanged (q57::ids::trimEnd, 31.0f / 8191.0f);
    EXPECT_EQ (processor->exportLoopForDrag (folder, out), "The trim is too short to pull out.");

    processor->parameterChanged (q57::ids::trimEnd, 32.0f / 8191.0f);
    ASSERT_EQ (processor->exportLoopForDrag (folder, out), "");
    const auto chunks = riffChunks (readAll (out));
    const auto* data = findChunk (chunks, "data");
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->size, 4u * 32u);
}

TEST_F (LoopActions, ExportInTheSameSecondIsNumbered)
{
    capture (testLoop (8192), 0, 1);
    setNatural (q57::ids::hold, 1.0f);
    // File names carry whole seconds, so the two exports collide only if they fall in the same
    // second. An attempt that straddles a boundary proves nothing and is repeated.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // An attempt that crossed a second left its files behind; they would
        // number the next attempt's names.
        for (auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
            ASSERT_TRUE (old.deleteFile());
        const auto before = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
        // An unchanged loop would be answered with the existing file. This end lies between 0.86
        // and 0.9, so it differs both from the 0.5 used below and from the previous attempt's last
        // export, and each export writes a new file.
        processor->parameterChanged (q57::ids::trimEnd, 0.9f - 0.01f * (float) attempt);
        juce::File a, b;
        ASSERT_EQ (processor->exportLoopForDrag (folder, a), "");
        processor->parameterChanged (q57::ids::trimEnd, 0.5f);
        ASSERT_EQ (processor->exportLoopForDrag (folder, b), "");
        const auto after = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
        // Equal stamps before and after mean both exports ran within that second, so the expected
        // names can be built from it.
        if (before != after)
            continue; // crossed a second; try again
        EXPECT_EQ (a.getFileName(), "Q57 Loop " + before + ".wav");
        EXPECT_EQ (b.getFileName(), "Q57 Loop " + before + "(2).wav");
        return;
    }
    FAIL() << "every attempt crossed a second";
}

//==============================================================================
TEST (LoopRecentList, NewestFirstEightAtMostWithoutDuplicates)
{
    // This test does not use the fixture, so it has to clear the shared list itself, here and
    // again at the end.
    recentLoopsFile().deleteFile();
    EXPECT_TRUE (readRecentLoops().isEmpty());
    EXPECT_EQ (recentLoopsFile().getFileName(), "Recent Loops.txt");
    EXPECT_EQ (recentLoopsFile().getParentDirectory(), q57::productConfigFolder());
    EXPECT_EQ (recentLoopsFile().getParentDirectory().getParentDirectory().getParentDirectory(), q57::userConfigHome());
    EXPECT_EQ (loopFolder(), q57::userDataHome().getChildFile ("Veltrane/Q57 Skelmar/Loops"));

    const auto folder = q57test::freshFolder ("recent");
    // Each add goes to the front, so after nine adds loop 9 comes first and loop 1 is pushed out
    // by the limit of eight.
    for (int i = 1; i <= 9; ++i)
        addRecentLoop (folder.getChildFile ("loop " + juce::String (i) + ".wav"));

    auto list = readRecentLoops();
    ASSERT_EQ (list.size(), 8);
    EXPECT_EQ (list[0], folder.getChildFile ("loop 9.wav").getFullPathName());
    EXPECT_EQ (list[7], folder.getChildFile ("loop 2.wav").getFullPathName()); // loop 1 dropped

    // A path already in the list moves to the front instead of being added twice: 9 8 7 6 5 4 3 2
    // becomes 5 9 8 7 6 4 3 2, and nothing is dropped.
    addRecentLoop (folder.getChildFile ("loop 5.wav"));
    list = readRecentLoops();
    ASSERT_EQ (list.size(), 8);
    EXPECT_EQ (list[0], folder.getChildFile ("loop 5.wav").getFullPathName());
    EXPECT_EQ (list.indexOf (folder.getChildFile ("loop 5.wav").getFullPathName()), 0);
    EXPECT_EQ (list[1], folder.getChildFile ("loop 9.wav").getFullPathName());

    addRecentLoop (folder.getChildFile ("LOOP 5.wav")); // another letter case is another file
    list = readRecentLoops();
    EXPECT_EQ (list[0], folder.getChildFile ("LOOP 5.wav").getFullPathName());
    EXPECT_EQ (list[1], folder.getChildFile ("loop 5.wav").getFullPathName());

    // CR LF between lines, none after the last, no byte-order mark.
    const auto bytes = readAll (recentLoopsFile());
    const std::string text (bytes.begin(), bytes.end());
    EXPECT_EQ (text, recentloops::text (list).toStdString());
    EXPECT_NE (text.find ("\r\n"), std::string::npos);
    EXPECT_NE (text.substr (text.size() - 4), ".wav\n");
    EXPECT_EQ (text.substr (text.size() - 4), ".wav");
    // 0xef is the first byte of a UTF-8 byte-order mark. The cast is needed because a signed char
    // would be negative and never equal to it.
    EXPECT_NE ((uint8_t) text[0], 0xef);
    // Starts at 1 because the last line has no line feed: eight entries give seven line feeds.
    size_t lines = 1;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            EXPECT_EQ (text[i - 1], '\r');
            ++lines;
        }
    }
    EXPECT_EQ (lines, 8u);
    recentLoopsFile().deleteFile();
}

TEST (LoopRecentList, ReadingAcceptsAnyLineEndAndDropsBlankLines)
{
    // CR LF, a lone LF and a lone CR each end a line. Mixed ends such as CR CR LF only produce
    // blank lines, which are dropped along with the line of spaces.
    EXPECT_EQ (recentloops::parse ("/a.wav\r\n/b.wav\n\n   \r/c.wav\r\r\n/d.wav\n"),
               juce::StringArray ({ "/a.wav", "/b.wav", "/c.wav", "/d.wav" }));
    EXPECT_TRUE (recentloops::parse ("").isEmpty());
    EXPECT_EQ (recentloops::text ({ "/x.wav", "/y.wav" }), "/x.wav\r\n/y.wav");

    const juce::StringArray eight { "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8" };
    EXPECT_EQ (recentloops::withEntry (eight, "/9"),
               juce::StringArray ({ "/9", "/1", "/2", "/3", "/4", "/5", "/6", "/7" }));
    // Here the path is already present, so it moves to the front and "/8" keeps its place; the new
    // "/9" above pushed it out.
    EXPECT_EQ (recentloops::withEntry (eight, "/4"),
               juce::StringArray ({ "/4", "/1", "/2", "/3", "/5", "/6", "/7", "/8" }));
}

TEST (LoopRecentList, DamagedListReadsAsItsGoodLinesOnce)
{
    // Repeats, control characters inside lines, relative paths and blank
    // lines: what a damaged or hand-edited list can hold.
    const std::string damaged = "/a.wav\r\n/b.wav\r\n/a.wav\n/c\x01.wav\n/d\tx.wav\nrelative.wav\n"
                                "/e\xc2\x85.wav\r\n   \r\n/b.wav\r\n/f.wav";
    // Dropped are the second "/a.wav" and "/b.wav", the lines containing byte 1, a tab and C2 85
    // (the control character U+0085 in UTF-8), the relative path and the line of spaces. First
    // appearances keep their order.
    const juce::StringArray good { "/a.wav", "/b.wav", "/f.wav" };
    EXPECT_EQ (recentloops::parse (juce::String::fromUTF8 (damaged.data(), (int) damaged.size())), good);

    const auto file = recentLoopsFile();
    // The configuration folder may not exist yet when this test runs first, and writing the file
    // needs it.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (damaged.data(), damaged.size()));
    EXPECT_EQ (readRecentLoops(), good);

    // Zero bytes (what a file cut by a power loss can hold) spoil only
    // their own lines.
    const std::string zeros = std::string ("/a.wav\r\n/b") + std::string (3, '\0') + ".wav\r\n" + std::string (8, '\0')
                              + "\r\n/b.wav\r\n/f.wav";
    // The length is passed explicitly because the text contains zero bytes, where a C string would
    // end. The zeros were added by count for the same reason.
    ASSERT_TRUE (file.replaceWithData (zeros.data(), zeros.size()));
    EXPECT_EQ (readRecentLoops(), good);

    // The next add writes the good lines back, the new path first.
    addRecentLoop (juce::File ("/g.wav"));
    const auto bytes = readAll (file);
    EXPECT_EQ (std::string (bytes.begin(), bytes.end()), "/g.wav\r\n/a.wav\r\n/b.wav\r\n/f.wav");
    file.deleteFile();
}

TEST_F (LoopActions, PathWithALineFeedSavesAndLoadsButStaysOutOfTheList)
{
    capture (testLoop (2048), 0, 1);
    const auto plain = folder.getChildFile ("plain.wav");
    ASSERT_EQ (processor->saveLoop (plain), "Loop saved.");
    // Keeps the raw bytes, so the comparison below also notices a list that was rewritten in
    // another form but still reads the same.
    const auto before = readAll (recentLoopsFile());

    // The list stores one path per line, so a line feed or carriage return would split a path in
    // two, and parsing drops lines with a tab. Such files must still save and load normally.
    for (const char* name : { "a\nb.wav", "c\rd.wav", "tab\there.wav" })
    {
        SCOPED_TRACE (name);
        const auto odd = folder.getChildFile (name);
        // The second round saves over a file that already exists, so replacing is covered as well
        // as creating.
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ (processor->saveLoop (odd), "Loop saved.");
            EXPECT_TRUE (odd.existsAsFile());
            EXPECT_EQ (processor->loadLoop (odd, 0), "Loaded loop - capture settings restored. Trigger ready.");
            std::vector<double> taken (LoopMailbox::kCapacity);
            int32_t ram = -1, mult = -1;
            // Empties the mailbox so that the next load is not refused as busy. The result is the
            // window's 8192 cells even though only 2048 values were captured.
            EXPECT_EQ (mailbox().take (taken.data(), LoopMailbox::kCapacity, ram, mult), 8192);
        }
        EXPECT_EQ (readAll (recentLoopsFile()), before);
        EXPECT_EQ (readRecentLoops(), juce::StringArray (plain.getFullPathName()));
    }
}

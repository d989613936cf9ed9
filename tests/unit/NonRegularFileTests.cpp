// A FIFO, a folder or a link to /dev/zero where the module expects a file it
// reads: every such place reads like a missing or unreadable file, and
// nothing blocks (a watchdog fails the test instead of letting it hang).

#include "LoopTestHelpers.h"

#include "core/GlobalSettings.h"
#include "core/LoopActions.h"
#include "core/MidiLearn.h"
#include "core/PluginProcessor.h"
#include "core/bank/Favourites.h"
#include "core/bank/PresetBank.h"
#include "core/bank/PresetFile.h"
#include "engine/loopfiles/LoopFiles.h"
#include "engine/loopfiles/RegularFile.h"
#include "support/OccupiedFiles.h"
#include "support/TestProcessor.h"

using namespace looptest;

namespace
{

constexpr double kLimitSeconds = 20.0;

std::vector<float> someLoop()
{
    return sine (4096, 32000.0, 250.0, 0.5f);
}

void capture (PluginProcessor& processor)
{
    const auto loop = someLoop();
    auto& h = processor.engine.loopHandOver;
    h.heldLoop.publish (loop.data(), (int32_t) loop.size());
    h.captureRamCode = 0;
    h.captureMultiply = 1;
}
} // namespace

TEST (NonRegularFiles, LoopAndAudioFilesReadAsUnreadable)
{
    const auto folder = q57test::freshFolder ("odd-loops");
    q57test::OnMessageThread<PluginProcessor> processor;

    for (const auto kind : q57test::kOccupants)
    {
        for (const char* name : { "loop.wav", "take.aiff", "take.flac", "take.ogg", "take.bwf" })
        {
            const auto what = std::string (q57test::nameOf (kind)) + " named " + name;
            SCOPED_TRACE (what);
            const auto file = folder.getChildFile (name);
            q57test::occupy (file, kind);
            const juce::String refused = juce::String ("Could not read ") + name;

            q57test::Watchdog watchdog (kLimitSeconds);
            watchdog.doing ("readLoopFile of " + what);
            const auto r = readLoopFile (file, 0, 0);
            EXPECT_FALSE (r.ok);
            EXPECT_EQ (r.message, refused);

            watchdog.doing ("parseLoopSettingsTag of " + what);
            const auto info = parseLoopSettingsTag (file);
            EXPECT_FALSE (info.ok);
            EXPECT_EQ (info.message, refused);

            watchdog.doing ("findExactCopy in " + what);
            std::vector<float> copy;
            EXPECT_FALSE (loopfiles::findExactCopy (file, copy));

            watchdog.doing ("loadLoop of " + what);
            q57test::onMessageThread ([&] { EXPECT_EQ (processor->loadLoop (file, 0), refused); });
            q57test::vacate (file);
        }
    }
}

TEST (NonRegularFiles, RecentLoopsListReadsAsEmptyAndSavesAndLoadsGoOn)
{
    const auto folder = q57test::freshFolder ("odd-recent");
    q57test::OnMessageThread<PluginProcessor> processor;
    const auto list = recentLoopsFile();

    for (const auto kind : q57test::kOccupants)
    {
        const auto what = std::string (q57test::nameOf (kind)) + " as the recent-loops list";
        SCOPED_TRACE (what);
        q57test::occupy (list, kind);
        q57test::Watchdog watchdog (kLimitSeconds);

        watchdog.doing ("readRecentLoops with " + what);
        EXPECT_TRUE (readRecentLoops().isEmpty());

        watchdog.doing ("saveLoop with " + what);
        const auto saved = folder.getChildFile ("saved.wav");
        q57test::onMessageThread ([&] {
            capture (*processor);
            EXPECT_EQ (processor->saveLoop (saved), "Loop saved.");
        });
        EXPECT_TRUE (saved.existsAsFile());

        watchdog.doing ("loadLoop with " + what);
        q57test::onMessageThread ([&] {
            EXPECT_EQ (processor->loadLoop (saved, 0), "Loaded loop - capture settings restored. Trigger ready.");
            std::vector<double> taken (LoopMailbox::kCapacity);
            int32_t ram = -1, mult = -1;
            processor->engine.loopHandOver.mailbox.take (taken.data(), LoopMailbox::kCapacity, ram, mult);
        });

        // What took the list's place is replaced by the list, or (a folder)
        // stays and the list is not written.
        watchdog.doing ("reading the list back with " + what);
        if (kind == q57test::Occupant::folder)
            EXPECT_TRUE (readRecentLoops().isEmpty());
        else
            EXPECT_EQ (readRecentLoops(), juce::StringArray (saved.getFullPathName()));
        q57test::vacate (list);
    }
}

TEST (NonRegularFiles, ProcessorConstructsWithEachSettingsFileOccupied)
{
    // Every file the constructor reads: the footswitch file, the options
    // file, the current and default map files, the Default preset.
    const juce::File places[] {
        Footswitch::settingsFile(),
        q57::globalSettingsOptions().getDefaultFile(),
        MidiLearnManager::currentMapFile(),
        MidiLearnManager::defaultMapFile(),
        q57::PresetStore::defaultPresetFile(),
    };

    for (const auto& place : places)
    {
        for (const auto kind : q57test::kOccupants)
        {
            const auto what = std::string (q57test::nameOf (kind)) + " as " + place.getFileName().toStdString();
            SCOPED_TRACE (what);
            q57test::occupy (place, kind);
            q57test::Watchdog watchdog (kLimitSeconds);
            watchdog.doing ("constructing the processor with " + what);
            {
                q57test::OnMessageThread<PluginProcessor> processor;
                EXPECT_EQ (processor->footswitchCcForLearn(), -1);

                watchdog.doing ("processing audio with " + what);
                q57test::onMessageThread ([&] {
                    processor->setRateAndBufferSizeDetails (48000.0, 512);
                    processor->prepareToPlay (48000.0, 512);
                    juce::AudioBuffer<double> buffer (processor->getTotalNumOutputChannels(), 512);
                    buffer.clear();
                    juce::MidiBuffer midi;
                    processor->processBlock (buffer, midi);
                    processor->releaseResources();
                });
                watchdog.doing ("destroying the processor with " + what);
            }
            q57test::vacate (place);
        }
    }
}

TEST (NonRegularFiles, EachReaderAnswersAsForAMissingFile)
{
    const auto folder = q57test::freshFolder ("odd-readers");
    q57test::OnMessageThread<PluginProcessor> processor;

    for (const auto kind : q57test::kOccupants)
    {
        SCOPED_TRACE (q57test::nameOf (kind));
        q57test::Watchdog watchdog (kLimitSeconds);

        // The options file: its keys read as their defaults; a write does
        // not replace what is there and says so.
        const auto settings = q57::globalSettingsOptions().getDefaultFile();
        q57test::occupy (settings, kind);
        watchdog.doing (std::string ("reading options from ") + q57test::nameOf (kind));
        EXPECT_EQ (q57::readGlobalSetting (q57::settingsKeys::labelsOn, 7), 7);
        EXPECT_TRUE (q57::PresetStore::loadFavouritesList().isEmpty());
        watchdog.doing (std::string ("writing options over ") + q57test::nameOf (kind));
        EXPECT_FALSE (q57::writeGlobalSetting (q57::settingsKeys::labelsOn, 0));
        EXPECT_TRUE (regularfile::holdsSomethingElse (settings));
        q57test::vacate (settings);

        // Map files chosen in the editor's dialogs, and the current one.
        const auto map = folder.getChildFile ("Mine.q57midi");
        q57test::occupy (map, kind);
        watchdog.doing (std::string ("loading a map from ") + q57test::nameOf (kind));
        q57test::onMessageThread ([&] {
            MidiLearnManager::Table controllers, notes;
            EXPECT_FALSE (processor->midiLearn.parseMapXml (map, controllers, notes));
            EXPECT_FALSE (processor->midiLearn.loadFile (map));
        });
        q57test::vacate (map);

        // A preset file.
        const auto preset = folder.getChildFile ("Odd.Q57Preset");
        q57test::occupy (preset, kind);
        watchdog.doing (std::string ("loading a preset from ") + q57test::nameOf (kind));
        EXPECT_EQ (q57::PresetStore::loadPresetXml (preset), nullptr);
        q57test::vacate (preset);

        // The reader itself.
        const auto any = folder.getChildFile ("any.txt");
        q57test::occupy (any, kind);
        watchdog.doing (std::string ("the regular-file reader on ") + q57test::nameOf (kind));
        juce::MemoryBlock bytes;
        juce::String text;
        EXPECT_EQ (regularfile::open (any), nullptr);
        EXPECT_FALSE (regularfile::readBytes (any, bytes, 1 << 20));
        EXPECT_FALSE (regularfile::readText (any, text, 1 << 20));
        EXPECT_TRUE (regularfile::holdsSomethingElse (any));
        q57test::vacate (any);
    }
}

TEST (NonRegularFiles, RegularFileReaderReadsFilesAndLinksToThem)
{
    const auto folder = q57test::freshFolder ("regular");
    const auto file = folder.getChildFile ("plain.txt");
    ASSERT_TRUE (file.replaceWithData ("one\ntwo", 7));
    const auto link = folder.getChildFile ("link.txt");
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    for (const auto& f : { file, link })
    {
        juce::String text;
        EXPECT_TRUE (regularfile::readText (f, text, 100));
        EXPECT_EQ (text, "one\ntwo");
        EXPECT_FALSE (regularfile::holdsSomethingElse (f));
        juce::MemoryBlock bytes;
        EXPECT_FALSE (regularfile::readBytes (f, bytes, 6)); // larger than allowed

        auto stream = regularfile::open (f);
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->getTotalLength(), 7);
        EXPECT_TRUE (stream->setPosition (4));
        char three[4] {};
        EXPECT_EQ (stream->read (three, 3), 3);
        EXPECT_STREQ (three, "two");
        EXPECT_TRUE (stream->isExhausted());
        EXPECT_EQ (stream->read (three, 3), 0);
    }

    const auto missing = folder.getChildFile ("missing.txt");
    juce::String text;
    EXPECT_FALSE (regularfile::readText (missing, text, 100));
    EXPECT_FALSE (regularfile::holdsSomethingElse (missing));
}

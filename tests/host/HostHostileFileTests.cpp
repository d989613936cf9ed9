// Hostile files seen from outside, through the built module: a FIFO, a
// folder or a link to /dev/zero in place of each file the module reads at
// start-up or when saving, and WAV files whose headers made the loop reader
// hang, throw or corrupt the heap, loaded through the hosted editor's loop
// menu with a fake kdialog answering the path. A watchdog fails a hang.

#include "host/HostTestSupport.h"
#include "support/DesktopFakes.h"
#include "support/OccupiedFiles.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace
{
juce::File fromVariable (const char* name)
{
    const char* value = std::getenv (name);
    return juce::File (juce::String::fromUTF8 (value != nullptr ? value : ""));
}

// A block of a quiet tone through the main input; true when the module
// processed it and gave finite output.
bool processesABlock (q57host::HostedPlugin& plugin)
{
    juce::AudioBuffer<float> buffer (plugin.processChannels(), 512);
    buffer.clear();
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.1f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    if (! plugin.process (buffer, midi))
        return false;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// The little-endian bytes of a WAV with the given format fields and 0.25 in
// every sample of `frames` frames.
juce::MemoryBlock floatWav (int channels, int blockAlign, int frames)
{
    juce::MemoryOutputStream body;
    body.write ("WAVEfmt ", 8);
    body.writeInt (16);
    body.writeShort (3);
    body.writeShort ((short) channels);
    body.writeInt (32000);
    body.writeInt (32000 * blockAlign);
    body.writeShort ((short) blockAlign);
    body.writeShort (32);
    const int samples = frames * (blockAlign / 4);
    body.write ("data", 4);
    body.writeInt (samples * 4);
    for (int i = 0; i < samples; ++i)
        body.writeFloat (0.25f);

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    file.writeInt ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}
} // namespace

TEST (HostHostileFiles, ModuleLoadsProcessesAndKeepsStateWithEachFileOccupied)
{
    const auto config = fromVariable ("XDG_CONFIG_HOME"), data = fromVariable ("XDG_DATA_HOME");
    ASSERT_TRUE (config.getFullPathName().startsWithChar ('/') && data.getFullPathName().startsWithChar ('/'));

    // Every file the module reads when an instance starts, and the list a
    // loop save rewrites.
    const juce::File places[] {
        config.getChildFile ("Veltrane/Q57 Skelmar/Footswitch.txt"),
        config.getChildFile ("Veltrane/Q57 Skelmar/Settings/Q57 Skelmar_Globals.settings"),
        config.getChildFile ("Veltrane/Q57 Skelmar/Recent Loops.txt"),
        config.getChildFile ("Veltrane MIDI/Q57 Skelmar/Current.q57midi"),
        config.getChildFile ("Veltrane MIDI/Q57 Skelmar/Default.q57midi"),
        data.getChildFile ("Veltrane/Q57 Skelmar/Presets/Default.Q57Preset"),
    };

    for (const auto& place : places)
    {
        for (const auto kind : q57test::kOccupants)
        {
            const auto what = std::string (q57test::nameOf (kind)) + " as " + place.getFileName().toStdString();
            SCOPED_TRACE (what);
            q57test::occupy (place, kind);

            q57test::Watchdog watchdog (60.0);
            watchdog.doing ("loading the module with " + what);
            auto plugin = q57hosttest::loadPlugin();
            ASSERT_NE (plugin, nullptr);

            watchdog.doing ("processing with " + what);
            ASSERT_TRUE (plugin->prepare (48000.0, 512));
            EXPECT_TRUE (processesABlock (*plugin));

            watchdog.doing ("saving and restoring the state with " + what);
            const auto state = plugin->state();
            EXPECT_GT (state.getSize(), 100u);
            plugin->setState (state);
            EXPECT_TRUE (processesABlock (*plugin));

            watchdog.doing ("unloading the module with " + what);
            plugin->release();
            plugin.reset();
            q57test::vacate (place);
        }
    }
}

//==============================================================================
using HostHostileLoops = desktoptest::FakeDesktop;

TEST_F (HostHostileLoops, LoadingEachThroughTheEditorsLoopMenuShowsAMessage)
{
    if (! q57test::haveDisplay() || ! xtest::available())
        GTEST_SKIP() << "no X display with XTEST";

    // The fake kdialog first on the path, the rest (ImageMagick's import for
    // the captures) after it; kdialog chosen even where a zenity exists.
    setPath (fakebin.getFullPathName() + ":" + juce::String (saved[0].value));
    ::setenv ("KDE_FULL_SESSION", "true", 1);
    const auto folder = q57test::freshFolder ("host-hostile-loops");
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };
    auto wav = [] (int channels, int blockAlign, int frames) {
        return [=] (const juce::File& f) {
            const auto bytes = floatWav (channels, blockAlign, frames);
            ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        };
    };
    const Case cases[] {
        { "ch1441.wav", wav (1441, 1441 * 4, 10) }, // hung the reader
        { "ch3000.wav", wav (3000, 4, 10) },        // hung it too
        { "ch55809.wav", wav (55809, 4, 10) },      // threw std::bad_alloc
        { "ch65535.wav", wav (65535, 4, 10) },      // corrupted the heap
        { "fifo.wav", [] (const juce::File& f) { q57test::occupy (f, q57test::Occupant::fifo); } },
        { "folder.wav", [] (const juce::File& f) { q57test::occupy (f, q57test::Occupant::folder); } },
        { "zero.wav", [] (const juce::File& f) { q57test::occupy (f, q57test::Occupant::deviceLink); } },
    };

    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->prepare (48000.0, 512));
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;
    ASSERT_EQ (plugin->editorBounds().getWidth(), 1142);
    const auto window = plugin->editorWindowId();

    const auto capture = [&] (const juce::String& name, int settleMs) {
        const auto png = folder.getChildFile (name + ".png");
        juce::String captureError;
        EXPECT_TRUE (plugin->captureEditor (png, captureError, settleMs)) << captureError;
        return juce::ImageFileFormat::loadFrom (png);
    };

    // The loop menu opens from the dots at the loop display's lower right;
    // "Load Loop..." is its second row. Toasts show over the panel's middle.
    const juce::Point<int> dots (743, 116), loadRow (800, 156);
    const juce::Rectangle<int> toastArea (440, 172, 260, 26);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        c.make (file);
        fake ("kdialog", { (file.getFullPathName() + "\n").toStdString(), 0 });
        fakebin.getChildFile ("kdialog.argv").deleteFile();

        q57test::Watchdog watchdog (60.0);
        watchdog.doing (std::string ("loading ") + c.name + " through the loop menu");
        const auto before = capture (juce::String ("before-") + c.name, 1800); // earlier toasts gone
        ASSERT_TRUE (xtest::clickInWindow (window, dots.x, dots.y));
        juce::Thread::sleep (500);
        ASSERT_TRUE (xtest::clickInWindow (window, loadRow.x, loadRow.y));
        ASSERT_TRUE (desktoptest::waitFor ([&] { return desktoptest::ran (fakebin, "kdialog"); }, 20000))
            << "the load dialog was not asked for";
        const auto after = capture (juce::String ("after-") + c.name, 400);
        ASSERT_TRUE (before.isValid() && after.isValid());
        EXPECT_GT (q57hosttest::changedPixels (before, after, toastArea), toastArea.getWidth() * toastArea.getHeight() / 10)
            << "no message shown";

        // The host goes on: audio, state, and the editor still there.
        EXPECT_TRUE (processesABlock (*plugin));
        EXPECT_GT (plugin->state().getSize(), 100u);
        EXPECT_TRUE (plugin->isEditorOpen());
        q57test::vacate (file);
    }
    plugin->closeEditor();
}

// The module binary itself and the q57host tool that shows it to a newcomer.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <dlfcn.h>

namespace
{
// Compares the module's dynamic symbol table with an exact list, so an extra export fails the test
// just as a missing one does.
TEST (HostModule, ExportsOnlyTheModuleEntryPointsAndTheFreeTypeFallbacks)
{
    auto binary = q57hosttest::moduleBinary();
    ASSERT_TRUE (binary.existsAsFile()) << "Q57_BUNDLE_BINARY does not name the built module";

    // -D reads the dynamic symbol table, the one a loader sees, and --defined-only drops the
    // symbols the module merely imports.
    auto run = q57host::runProcess ({ "nm", "-D", "--defined-only", binary.getFullPathName() });
    // The error text is checked before the exit code and the output, which say nothing about the
    // module if nm could not be run.
    ASSERT_TRUE (run.error.isEmpty()) << run.error;
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray symbols;
    for (auto& line : juce::StringArray::fromLines (run.output))
    {
        // The symbol name is the last field of an nm line: "0000000000001130 T ModuleExit" splits
        // into three fields and gives "ModuleExit". Blank lines leave no fields and are skipped,
        // which also keeps the index from becoming -1.
        auto fields = juce::StringArray::fromTokens (line, " \t", {});
        fields.removeEmptyStrings();
        if (! fields.isEmpty())
            symbols.add (fields[fields.size() - 1]);
    }
    // The sort is case-sensitive and the expected list must be written in the same order: '_' (95)
    // comes before 'l' (108), so the Color_Glyph names precede FT_Get_Colorline_Stops.
    symbols.sort (false);

    EXPECT_EQ (symbols, juce::StringArray ({ "FT_Get_Color_Glyph_ClipBox", "FT_Get_Color_Glyph_Layer",
                                             "FT_Get_Color_Glyph_Paint", "FT_Get_Colorline_Stops", "FT_Get_Paint",
                                             "FT_Get_Paint_Layers", "FT_Palette_Select", "GetPluginFactory",
                                             "ModuleEntry", "ModuleExit" }))
        << run.output;
}

TEST (HostModule, FreeTypeFallbacksReportNoColourData)
{
    auto binary = q57hosttest::moduleBinary();
    ASSERT_TRUE (binary.existsAsFile());

    // RTLD_NOW resolves the module's function references at once, so an unresolved one fails here
    // with a dlerror text and not in a later call. RTLD_LOCAL keeps its symbols out of the global
    // scope, hence the lookups through the handle.
    void* module = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();

    using Three = unsigned char (*) (void*, void*, void*);
    using Four = unsigned char (*) (void*, unsigned, int, void*);
    using Glyph = unsigned char (*) (void*, unsigned, void*);
    using Layer = unsigned char (*) (void*, unsigned, void*, void*, void*);
    using Select = int (*) (void*, unsigned short, void**);

    auto get = [module] (const char* name) { return dlsym (module, name); };
    for (auto* name : { "FT_Get_Paint", "FT_Get_Paint_Layers", "FT_Get_Colorline_Stops" })
    {
        auto* fn = reinterpret_cast<Three> (get (name));
        ASSERT_NE (fn, nullptr) << name;
        EXPECT_EQ (fn (nullptr, nullptr, nullptr), 0) << name;
    }
    auto* paint = reinterpret_cast<Four> (get ("FT_Get_Color_Glyph_Paint"));
    ASSERT_NE (paint, nullptr);
    // Glyph 3 is arbitrary: with a null face there is no font to look it up in, and 0 is
    // FreeType's false, "nothing found".
    EXPECT_EQ (paint (nullptr, 3, 0, nullptr), 0);
    auto* clip = reinterpret_cast<Glyph> (get ("FT_Get_Color_Glyph_ClipBox"));
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip (nullptr, 3, nullptr), 0);
    auto* layer = reinterpret_cast<Layer> (get ("FT_Get_Color_Glyph_Layer"));
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer (nullptr, 3, nullptr, nullptr, nullptr), 0);

    auto* select = reinterpret_cast<Select> (get ("FT_Palette_Select"));
    ASSERT_NE (select, nullptr);
    EXPECT_EQ (select (nullptr, 0, nullptr), 1);
    // The pointer starts out non-null, so finding it null after the call proves that the function
    // cleared it. The call before covers a null output argument; both must return 1, as FreeType
    // reports success with 0.
    int palette = 0;
    void* out = &palette;
    EXPECT_EQ (select (nullptr, 0, &out), 1);
    EXPECT_EQ (out, nullptr);

    // Function pointers taken from the module are invalid after this, so it has to follow the last
    // call.
    dlclose (module);
}

TEST (HostModule, BundleLayout)
{
    auto bundle = q57hosttest::bundle();
    EXPECT_EQ (bundle.getFileName(), "Q57 Skelmar.vst3");
    EXPECT_EQ (q57host::moduleBinaryInBundle (bundle), q57hosttest::moduleBinary());
}

//==============================================================================
TEST (HostCli, InfoShowsTheModule)
{
    auto run = q57hosttest::runHost ({ "info", q57hosttest::bundle().getFullPathName() });
    ASSERT_TRUE (run.error.isEmpty()) << run.error;
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Each text is searched for on its own, so order and line breaks between them are not checked.
    // "Parameters: 59 (" stops at the bracket, leaving the detail behind it free to change.
    for (auto* expected : { "Name:       Q57 Skelmar", "Vendor:     Veltrane", "Version:    1.1.0",
                            "Category:   Fx|Delay", "SDK:        VST 3.7.12", "Latency:    0 samples",
                            "Tail:       8 s", "Parameters: 59 (", "Delay A", "128 ms", "Outputs", "Combined" })
        EXPECT_TRUE (run.output.contains (expected)) << "missing \"" << expected << "\" in\n"
                                                     << run.output;
}

TEST (HostCli, RenderWritesA24BitWaveOfTheProcessedSignal)
{
    auto folder = q57test::freshFolder ("render");
    // The subfolder is not created here, so the tool has to make it, and the blank in its name
    // shows that the path survives as one argument.
    auto out = folder.getChildFile ("sub folder/example.wav");

    auto run = q57hosttest::runHost ({ "render", q57hosttest::bundle().getFullPathName(), out.getFullPathName(),
                                       "--seconds", "1.5", "--rate", "44100" });
    ASSERT_TRUE (run.error.isEmpty()) << run.error;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains (out.getFullPathName())) << run.output;
    // No partial file may remain beside the finished one.
    EXPECT_FALSE (out.getSiblingFile ("example.wav.part").exists());

    juce::WavAudioFormat wav;
    // The reader takes ownership of the stream; the true flag has it deleted too if no reader can
    // be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (out), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // 1.5 s at 44100 Hz is 66150 frames.
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) 66150);

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));

    // Tones first, then the silence that lets a tail be heard.
    const int half = audio.getNumSamples() / 2;
    EXPECT_GT (audio.getMagnitude (0, 0, half), 0.05f);
    EXPECT_GT (audio.getMagnitude (1, 0, half), 0.05f);
    // Unlike the level checks, which cover the first 33075 frames, this runs over the whole file,
    // tail included.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));
}

TEST (HostCli, ErrorsEndWithAMessageAndNonZeroStatus)
{
    const auto bundle = q57hosttest::bundle().getFullPathName();
    const auto folder = q57test::freshFolder ("cli-errors");

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // Status 2 goes with a malformed command line, status 1 with a well-formed one whose path
    // cannot be used.
    const Case cases[] = {
        { {}, 2, "usage" },
        { { "frobnicate" }, 2, "usage" },
        { { "info" }, 2, "usage" },
        { { "info", folder.getChildFile ("missing.vst3").getFullPathName() }, 1, "no VST3 bundle" },
        { { "render", bundle, folder.getChildFile ("a.wav").getFullPathName(), "--seconds", "abc" }, 2, "--seconds" },
        { { "render", bundle, folder.getChildFile ("a.wav").getFullPathName(), "--seconds", "-1" }, 2, "--seconds" },
        { { "render", bundle, folder.getChildFile ("a.wav").getFullPathName(), "--volume", "3" }, 2, "unknown option" },
        { { "render", bundle, folder.getFullPathName() }, 1, "is a folder" },
    };

    for (auto& c : cases)
    {
        // Names the failing command line in the report, since all cases share the same checks.
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        auto run = q57hosttest::runHost (c.args);
        ASSERT_TRUE (run.error.isEmpty()) << run.error;
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
    }

    // Three of the cases name a.wav as their output; a refused option must not leave a file there.
    EXPECT_FALSE (folder.getChildFile ("a.wav").exists());
}
} // namespace

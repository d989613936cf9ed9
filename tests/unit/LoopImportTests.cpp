// Importing plain audio into the loop memory: the fit rules, the window,
// mixing, resampling, the messages, and the converter of the input path.

#include "LoopTestHelpers.h"

#include "engine/FilterCoefficients.h"
#include "engine/loopfiles/LoopFiles.h"

using namespace looptest;

namespace
{
juce::File folder()
{
    static const juce::File f = q57test::freshFolder ("loop-import");
    return f;
}

// Frequency estimate from the zero crossings of the middle half.
double crossingsPerSecond (const std::vector<float>& x, double rate)
{
    const size_t a = x.size() / 4, b = 3 * x.size() / 4;
    int crossings = 0;
    for (size_t i = a + 1; i < b; ++i)
        if ((x[i - 1] < 0.0f) != (x[i] < 0.0f))
            ++crossings;
    return crossings / ((double) (b - a) / rate) / 2.0;
}

double rmsOfMiddle (const std::vector<float>& x)
{
    const size_t a = x.size() / 4, b = 3 * x.size() / 4;
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (b - a));
}
} // namespace

TEST (LoopImport, WorkedExamplesOfTheFitRules)
{
    struct Case
    {
        const char* what;
        int frames; // mono 32000 Hz
        int ramCode;
        int fit;
        int mult;
        size_t samples;
        float trimEnd;
        const char* message;
    };
    const char* preserved = "Loaded audio file - current settings preserved.";
    const Case cases[] {
        { "300 ms, automatic", 9600, 0, 0, 2, 9600, 4800.0f / 8192.0f, preserved },
        { "3 s, fit 2", 96000, 0, 2, 2, 16384, 1.0f,
          "Loaded audio file - truncated to 512 ms; current settings preserved." },
        { "3 s, fit 4", 96000, 0, 4, 4, 32768, 1.0f,
          "Loaded audio file - truncated to 1.0 s; current settings preserved." },
        { "20 s, 2048 ms, fit 8", 640000, 1, 8, 8, 524288, 1.0f,
          "Loaded audio file - truncated to 16.4 s; current settings preserved." },
        { "3 s, 2048 ms, fit 2", 96000, 1, 2, 2, 96000, 48000.0f / 65536.0f, preserved },
        { "5 s, 2048 ms, fit 2", 160000, 1, 2, 2, 131072, 1.0f,
          "Loaded audio file - truncated to 4.1 s; current settings preserved." },
        { "0.4 ms over, fit 1", 8205, 0, 1, 1, 8192, 1.0f, preserved },
        { "0.4 ms over, automatic", 8205, 0, 0, 2, 8205, 4102.0f / 8192.0f, preserved },
        { "40 samples", 40, 0, 1, 1, 40, 0.01f, preserved },
        { "exactly 256 ms, automatic", 8192, 0, 0, 1, 8192, 1.0f, preserved },
        { "3 s, automatic", 96000, 0, 0, 8, 65536, 1.0f,
          "Loaded audio file - truncated to 2.0 s; current settings preserved." },
        { "1.5 s, automatic", 48000, 0, 3, 8, 48000, 6000.0f / 8192.0f, preserved }, // 3 is no fixed choice
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> x ((size_t) c.frames);
        for (int i = 0; i < c.frames; ++i)
            x[(size_t) i] = (float) ((i % 977) - 488) / 1000.0f;
        const auto file = plainWav (folder(), "fit.wav", x);

        const auto r = readLoopFile (file, c.ramCode, c.fit);
        ASSERT_TRUE (r.ok) << r.message;
        EXPECT_EQ (r.message, c.message);
        EXPECT_FALSE (r.settings.valid);
        EXPECT_TRUE (r.exactCopy.empty());
        EXPECT_EQ (r.mult, c.mult);
        EXPECT_EQ (r.ram, c.ramCode);
        EXPECT_EQ (r.memorySize, c.ramCode == 1 ? 65536 : 8192);
        EXPECT_EQ (r.samples.size(), c.samples);
        EXPECT_EQ (r.trimStart, 0.0f);
        EXPECT_EQ (r.trimEnd, c.trimEnd);
        // No resampling at 32000 Hz: the samples are the file's own.
        for (size_t i = 0; i < r.samples.size(); i += 97)
            ASSERT_EQ (r.samples[i], x[i]) << i;
    }
}

TEST (LoopImport, FixturesOfEveryFormatRateAndLayout)
{
    // 300 ms of a 440 Hz tone: the automatic choice takes multiply 2 at
    // 256 ms; mono files carry the tone at 0.5, stereo files at 0.8 on the
    // left and silence on the right (0.4 after mixing).
    for (const auto format : { Format::wav, Format::aiff, Format::flac, Format::ogg })
    {
        for (const double rate : { 32000.0, 44100.0, 48000.0 })
        {
            for (const int channels : { 1, 2 })
            {
                SCOPED_TRACE (juce::String (extensionOf (format)) + " " + juce::String (rate) + " Hz, "
                              + juce::String (channels) + " channels");
                const int frames = (int) std::lround (0.3 * rate);
                std::vector<std::vector<float>> audio;
                if (channels == 1)
                    audio = { sine (frames, rate, 440.0, 0.5f) };
                else
                    audio = { sine (frames, rate, 440.0, 0.8f), std::vector<float> ((size_t) frames, 0.0f) };

                const auto file = folder().getChildFile (juce::String ("fixture") + extensionOf (format));
                ASSERT_TRUE (writeFixture (file, format, rate, audio, 24));

                const auto info = parseLoopSettingsTag (file);
                EXPECT_TRUE (info.ok);
                EXPECT_FALSE (info.tagged);
                EXPECT_NEAR (info.lengthMs, 300.0, 0.05);

                const auto r = readLoopFile (file, 0, 0);
                ASSERT_TRUE (r.ok) << r.message;
                EXPECT_EQ (r.message, "Loaded audio file - current settings preserved.");
                EXPECT_EQ (r.mult, 2);
                EXPECT_EQ (r.memorySize, 8192);

                // 9600 samples at 32 kHz; a resampled file also carries the
                // flushed tail of the resampler (160 input zeros).
                const size_t expected = 9600;
                const size_t tail = rate == 32000.0 ? 0 : (size_t) std::ceil (160.0 * 32000.0 / rate) + 2;
                EXPECT_GE (r.samples.size(), expected - 1);
                EXPECT_LE (r.samples.size(), expected + tail);
                const auto q = (float) (r.samples.size() / 2);
                EXPECT_EQ (r.trimEnd, q / 8192.0f);

                EXPECT_NEAR (crossingsPerSecond (r.samples, 32000.0), 440.0, 8.0);
                const double amplitude = channels == 1 ? 0.5 : 0.4;
                EXPECT_NEAR (rmsOfMiddle (r.samples), amplitude / std::sqrt (2.0), 0.02);
            }
        }
    }
}

TEST (LoopImport, ManyChannelsMixEachAtOneOverTheCount)
{
    // 40 channels, one of them carrying the tone: the mix holds 1/40 of it.
    constexpr int channels = 40;
    const double rate = 48000.0;
    const int frames = 24000;
    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) frames, 0.0f));
    audio[7] = sine (frames, rate, 300.0, 0.8f);
    for (int c = 0; c < channels; ++c)
        if (c != 7)
            audio[(size_t) c].assign ((size_t) frames, c % 2 == 0 ? 0.25f : -0.25f); // cancel in pairs

    const auto file = folder().getChildFile ("many.wav");
    ASSERT_TRUE (writeFixture (file, Format::wav, rate, audio, 32));
    const auto r = readLoopFile (file, 0, 1);
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_NEAR (rmsOfMiddle (r.samples), 0.8 / 40.0 / std::sqrt (2.0), 0.002);
}

TEST (LoopImport, LongFilesAreReadOnlyAsFarAsTheWindow)
{
    // 30 s at 48 kHz, fit 1 at 256 ms: 8192 samples come out; the message
    // says it was truncated.
    const double rate = 48000.0;
    const auto x = sine ((int) (30 * rate), rate, 100.0, 0.3f);
    const auto file = folder().getChildFile ("long.wav");
    ASSERT_TRUE (writeFixture (file, Format::wav, rate, { x }, 16));
    const auto r = readLoopFile (file, 0, 1);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.samples.size(), 8192u);
    EXPECT_EQ (r.message, "Loaded audio file - truncated to 256 ms; current settings preserved.");
}

TEST (LoopImport, SampleRatesOutsideOneToSevenHundredSixtyEightKilohertzAreRefused)
{
    const std::vector<float> x (2000, 0.2f);
    const auto base = readAll (plainWav (folder(), "rate.wav", x));
    const auto chunks = riffChunks (base);
    const auto* fmt = findChunk (chunks, "fmt ");
    ASSERT_NE (fmt, nullptr);

    struct Case
    {
        uint32_t rate;
        bool accepted;
    };
    for (const Case c : { Case { 1000, true }, Case { 768000, true }, Case { 999, false }, Case { 768001, false },
                          Case { 0, false }, Case { 2000000000u, false }, Case { 0xffffffffu, false } })
    {
        SCOPED_TRACE (c.rate);
        auto bytes = base;
        putLe32 (bytes, fmt->dataOffset + 4, c.rate);
        const auto file = folder().getChildFile ("rate.wav");
        writeAll (file, bytes);

        const auto r = readLoopFile (file, 0, 0);
        const auto info = parseLoopSettingsTag (file);
        EXPECT_EQ (r.ok, c.accepted) << r.message;
        EXPECT_EQ (info.ok, c.accepted);
        if (! c.accepted)
        {
            EXPECT_EQ (r.message, "Could not read rate.wav");
            EXPECT_EQ (info.message, "Could not read rate.wav");
        }
        else
        {
            EXPECT_FALSE (r.samples.empty());
            EXPECT_LE (r.samples.size(), (size_t) 8192 * (size_t) r.mult);
        }
    }
}

TEST (LoopImport, MessagesForUnreadableAndEmptyFiles)
{
    const auto missing = folder().getChildFile ("nothing here.wav");
    EXPECT_EQ (readLoopFile (missing, 0, 0).message, "Could not read nothing here.wav");

    const auto text = folder().getChildFile ("words.flac");
    ASSERT_TRUE (text.replaceWithText ("this is not audio"));
    const auto t = readLoopFile (text, 0, 0);
    EXPECT_FALSE (t.ok);
    EXPECT_EQ (t.message, "Could not read words.flac");

    const auto empty = folder().getChildFile ("empty.wav");
    ASSERT_TRUE (writeFixture (empty, Format::wav, 32000.0, { std::vector<float>() }, 16));
    const auto e = readLoopFile (empty, 0, 0);
    EXPECT_FALSE (e.ok);
    EXPECT_EQ (e.message, "File contained no audio.");
}

TEST (LoopImport, TruncatedPlainWavIsReadAsFarAsItGoes)
{
    // The data chunk claims 9600 frames but the file ends after 4000: the
    // loop is the 4000 frames the file holds, not 9600 with zeros behind.
    const auto full = readAll (plainWav (folder(), "cut.wav", std::vector<float> (9600, 0.3f)));
    const auto chunks = riffChunks (full);
    const auto* data = findChunk (chunks, "data");
    ASSERT_NE (data, nullptr);
    Bytes cut (full.begin(), full.begin() + (long) (data->dataOffset + 4 * 4000));
    const auto file = folder().getChildFile ("cut.wav");
    writeAll (file, cut);

    const auto r = readLoopFile (file, 0, 0);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.samples.size(), 4000u);
    EXPECT_EQ (r.mult, 1);
    EXPECT_NEAR (parseLoopSettingsTag (file).lengthMs, 125.0, 1e-9);
}

//==============================================================================
TEST (LoopConvert, CountsGroupsAndIsRepeatable)
{
    const std::vector<float> ten (10, 0.3f);
    struct Case
    {
        int mult;
        size_t count;
    };
    for (const Case c : { Case { 1, 10 }, Case { 2, 5 }, Case { 4, 2 }, Case { 8, 1 }, Case { 0, 10 }, Case { 20, 1 } })
        EXPECT_EQ (convertToLoopMemory (filterblock::kCoefficients, ten.data(), 10, c.mult, true).size(), c.count)
            << c.mult;

    // Multiply 4 keeps the 4th and 8th converted values: the same as
    // converting the first 4 or 8 inputs alone and taking the last value.
    const auto two = convertToLoopMemory (filterblock::kCoefficients, ten.data(), 10, 4, true);
    EXPECT_EQ (two[0], convertToLoopMemory (filterblock::kCoefficients, ten.data(), 4, 4, true).back());
    EXPECT_EQ (two[1], convertToLoopMemory (filterblock::kCoefficients, ten.data(), 8, 4, true).back());

    const auto x = sine (5000, 32000.0, 700.0, 0.7f);
    for (const bool hardware : { true, false })
        EXPECT_EQ (convertToLoopMemory (filterblock::kCoefficients, x.data(), 5000, 2, hardware),
                   convertToLoopMemory (filterblock::kCoefficients, x.data(), 5000, 2, hardware));
}

TEST (LoopConvert, GainRangingFollowsQuietAndLoudSamples)
{
    // A small constant level: quiet, so after 800 samples the range goes up
    // one step (gain sqrt 10), and the quantisation steps shrink with it.
    const float level = 0.01f;
    std::vector<float> x (1200, level);
    // Then a step to 0.5: at gain sqrt 10 it clips, and the next sample is
    // converted one range lower again.
    x.resize (1400, 0.5f);
    const auto y = convertToLoopMemory (filterblock::kCoefficients, x.data(), (int) x.size(), 1, true);
    ASSERT_EQ (y.size(), x.size());

    const double g1 = 3.1622776601683795;
    auto onGrid = [] (double v, double gain) { const double k = v * gain * 512.0; return std::abs (k - std::round (k)) < 1e-3; };
    for (int i = 700; i < 800; ++i)
        ASSERT_TRUE (onGrid (y[(size_t) i], 1.0)) << i; // still gain 1
    EXPECT_FALSE (onGrid (y[800], 1.0));                // the 801st quiet sample
    EXPECT_TRUE (onGrid (y[800], g1));
    EXPECT_NEAR (y[800], level, 0.5 / 512.0 / g1 + 2e-4);

    // The first loud value (above 0.875 of full scale at gain sqrt 10, or a
    // clip) is converted at gain sqrt 10; the next sample one range lower.
    int loud = -1;
    for (int i = 1200; i < 1400; ++i)
        if (std::abs (y[(size_t) i]) > 0.875 / g1)
        {
            loud = i;
            break;
        }
    ASSERT_GT (loud, 0);
    EXPECT_TRUE (onGrid (y[(size_t) loud], g1));
    EXPECT_TRUE (onGrid (y[(size_t) loud + 1], 1.0));
    EXPECT_FALSE (onGrid (y[(size_t) loud + 1], g1));
    EXPECT_NEAR (y[(size_t) loud + 1], 0.5, 0.2); // the step overshoots a little
}

TEST (LoopConvert, SilenceAndModernDither)
{
    const std::vector<float> silence (4000, 0.0f);
    // The noise floor stays below half a step at the two lowest gains (the
    // first 1600 samples) and below one step at 10 and 10 sqrt 10.
    const auto hardware = convertToLoopMemory (filterblock::kCoefficients, silence.data(), 4000, 1, true);
    for (size_t i = 0; i < hardware.size(); ++i)
    {
        if (i < 1600)
        {
            ASSERT_EQ (hardware[i], 0.0f) << i;
        }
        ASSERT_LE (std::abs (hardware[i]), 2.0e-4f) << i;
    }

    const auto modern = convertToLoopMemory (filterblock::kCoefficients, silence.data(), 4000, 1, false);
    bool dithered = false;
    for (const float v : modern)
    {
        ASSERT_LE (std::abs (v), 1.0f / 1024.0f + 1e-9f);
        dithered = dithered || v != 0.0f;
    }
    EXPECT_TRUE (dithered);
}

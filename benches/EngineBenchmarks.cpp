// Engine cost: whole calls of DelayEngine::process on stereo noise.
//
//   EngineBlock/<rate>      one 512-sample block per iteration
//   EngineMinute/<rate>     60 s of audio in 512-sample blocks per iteration
//   EngineWorstCase/<rate>  one block with the Echo bus on and separate, the
//                           VCO at full depth (sine), Delay Multiply 8X,
//                           Hardware emulation, feedback on both taps
//   EngineModernVco/<rate>  one block in the Modern emulation with the VCO
//                           at full depth and the Reverb routing
//
// The "realtime" counter is seconds of audio processed per second of CPU
// time: the real-time factor of one engine instance on one core.
//
// benches/compare_engines.sh runs this benchmark of two builds (say, before
// and after a change) alternately on one core and prints both side by side.
//
//   q57_benchmarks --run <case> <seconds>
//
// runs one case (EngineBlock/48000, EngineWorstCase/96000, ...) over the given
// length of audio without the benchmark's timing loop, for counting
// instructions under callgrind: the difference between two lengths is the
// cost of the audio alone.

#include "core/EngineBlock.h"
#include "engine/DelayEngine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace
{
constexpr int kBlock = 512;

struct Fixture
{
    std::unique_ptr<DelayEngine> engine = std::make_unique<DelayEngine>();
    juce::AudioBuffer<double> noise;
    juce::AudioBuffer<double> work { 4, kBlock };
    int blocks = 0;
    int next = 0;

    Fixture (double rate, double seconds)
    {
        engine->params = q57::defaultEngineParams();
        engine->prepare (kBlock, rate);
        engine->params.hostPlaying = true;
        engine->params.gridBeats = 0.25;

        blocks = (int) (seconds * rate) / kBlock;
        noise.setSize (2, blocks * kBlock);
        std::mt19937 random (57);
        std::uniform_real_distribution<double> uniform (-0.5, 0.5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, uniform (random));
    }

    void processBlock()
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, noise, c, next * kBlock, kBlock);
        engine->process (work, nullptr, nullptr, kBlock, 2);
        engine->params.ppqPosition += kBlock / engine->hostRate * engine->params.bpm / 60.0;
        next = next + 1 < blocks ? next + 1 : 0;
    }
};

// Echo bus on and separate, the VCO at full depth, 8X, feedback on both taps.
void setWorstCase (Fixture& f)
{
    auto& p = f.engine->params;
    p.outputsSeparate = true;
    p.echoFirstChannel = 2;
    p.echoChannelCount = 2;
    p.lfoDepth = 1.0f;
    p.lfoShape = 3;
    p.lfoRate = 5.0f;
    p.multiplyFactor = 8;
    p.emulation = 0;
    p.recircA = p.recircB = 0.7f;
    p.algorithm = 5;
    f.engine->reset();
}

// Modern, the VCO at full depth (its default shape and rate), Reverb.
void setModernVco (Fixture& f)
{
    auto& p = f.engine->params;
    p.emulation = 1;
    p.lfoDepth = 1.0f;
    p.algorithm = 1;
    f.engine->reset();
}

// Blocks of a case (its settings applied when given), the output channel
// read after each kept.
void runBlocks (benchmark::State& state, void (*settings) (Fixture&), int channel)
{
    const double rate = (double) state.range (0);
    Fixture f (rate, 1.0);
    if (settings != nullptr)
        settings (f);
    for (auto _ : state)
    {
        f.processBlock();
        benchmark::DoNotOptimize (f.work.getReadPointer (channel));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / rate,
                                                     benchmark::Counter::kIsRate);
}

void EngineBlock (benchmark::State& state) { runBlocks (state, nullptr, 0); }
void EngineWorstCase (benchmark::State& state) { runBlocks (state, setWorstCase, 2); }
void EngineModernVco (benchmark::State& state) { runBlocks (state, setModernVco, 0); }

void EngineMinute (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    Fixture f (rate, 60.0);
    for (auto _ : state)
    {
        for (int b = 0; b < f.blocks; ++b)
            f.processBlock();
        benchmark::DoNotOptimize (f.work.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * f.blocks * kBlock / rate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (EngineBlock)->Arg (48000)->Arg (96000);
BENCHMARK (EngineWorstCase)->Arg (48000)->Arg (96000);
BENCHMARK (EngineModernVco)->Arg (48000);
BENCHMARK (EngineMinute)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

namespace
{
// The --run form: 0 when done, 2 on a bad case or length.
int runFixedLength (const std::string& name, const std::string& secondsText)
{
    const auto slash = name.find ('/');
    const auto kind = name.substr (0, slash);
    const double rate = slash == std::string::npos ? 0.0 : std::atof (name.c_str() + slash + 1);
    const double seconds = std::atof (secondsText.c_str());
    if ((kind != "EngineBlock" && kind != "EngineWorstCase" && kind != "EngineModernVco") || rate < 8000.0 || rate > 384000.0
        || seconds <= 0.0)
    {
        std::fprintf (stderr, "usage: q57_benchmarks --run EngineBlock|EngineWorstCase|EngineModernVco/<rate> <seconds>\n");
        return 2;
    }
    Fixture f (rate, 1.0);
    if (kind == "EngineWorstCase")
        setWorstCase (f);
    else if (kind == "EngineModernVco")
        setModernVco (f);
    const auto blocks = (int64_t) (seconds * rate) / kBlock;
    double sum = 0.0;
    for (int64_t b = 0; b < blocks; ++b)
    {
        f.processBlock();
        sum += f.work.getSample (0, 0);
    }
    std::printf ("%s: %lld blocks of %d (checksum %.17g)\n", name.c_str(), (long long) blocks, kBlock, sum);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 2 && std::string (argv[1]) == "--run")
        return argc == 4 ? runFixedLength (argv[2], argv[3]) : runFixedLength ("", "");
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

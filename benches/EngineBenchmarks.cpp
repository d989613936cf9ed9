// Engine cost: whole calls of DelayEngine::process on stereo noise.
//
//   EngineBlock/<rate>      one 512-sample block per iteration
//   EngineMinute/<rate>     60 s of audio in 512-sample blocks per iteration
//   EngineWorstCase/<rate>  one block with the Echo bus on and separate, the
//                           VCO at full depth (sine), Delay Multiply 8X,
//                           Hardware emulation, feedback on both taps
//
// The "realtime" counter is seconds of audio processed per second of CPU
// time: the real-time factor of one engine instance on one core.
//
// benches/compare_engines.sh runs this benchmark of two builds (say, before
// and after a change) alternately on one core and prints both side by side.

#include "core/EngineBlock.h"
#include "engine/DelayEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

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

void EngineBlock (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    Fixture f (rate, 1.0);
    for (auto _ : state)
    {
        f.processBlock();
        benchmark::DoNotOptimize (f.work.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / rate,
                                                     benchmark::Counter::kIsRate);
}

void EngineWorstCase (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    Fixture f (rate, 1.0);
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
    for (auto _ : state)
    {
        f.processBlock();
        benchmark::DoNotOptimize (f.work.getReadPointer (2));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / rate,
                                                     benchmark::Counter::kIsRate);
}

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
BENCHMARK (EngineMinute)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();

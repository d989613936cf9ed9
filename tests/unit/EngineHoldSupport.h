#pragma once

// Small helpers for the hold, pad and metering tests: a prepared engine on
// the heap, blocks of a test signal through it, and memory A's window.

#include "core/EngineBlock.h"
#include "engine/DelayEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace enginehold
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

inline std::unique_ptr<DelayEngine> makeEngine (double rate = kRate, int block = kBlock)
{
    auto engine = std::make_unique<DelayEngine>();
    engine->params = q57::defaultEngineParams();
    engine->prepare (block, rate);
    return engine;
}

// Runs `samples` host samples through the engine in blocks of `block`,
// the input from signal (sample index -> value, both channels); the output's
// left channel is appended to out when given.
inline void run (DelayEngine& engine, int64_t samples, const std::function<double (int64_t)>& signal = {},
                 std::vector<double>* out = nullptr, int block = kBlock, int64_t* clock = nullptr)
{
    juce::AudioBuffer<double> buffer (2, block);
    int64_t local = 0;
    int64_t& t = clock != nullptr ? *clock : local;
    for (int64_t done = 0; done < samples;)
    {
        const int n = (int) std::min<int64_t> (block, samples - done);
        for (int i = 0; i < n; ++i)
        {
            const double x = signal ? signal (t + i) : 0.0;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        engine.process (buffer, nullptr, nullptr, n, 2);
        if (out != nullptr)
            for (int i = 0; i < n; ++i)
                out->push_back (buffer.getSample (0, i));
        done += n;
        t += n;
    }
}

// Peak |value| of the last `cells` cells of memory A before the write index.
inline double memoryWindowPeak (const DelayEngine& engine, int32_t cells)
{
    const auto& core = engine.delayCore();
    const auto& m = core.memoryA;
    const auto ring = (int32_t) m.size();
    double peak = 0.0;
    for (int32_t i = 1; i <= cells; ++i)
        peak = std::max (peak, std::abs (m[(size_t) ((core.writeIndex - i + ring) % ring)]));
    return peak;
}

// Samples of a published snapshot (empty when none).
inline std::vector<float> copySnapshot (const PublishedLoop& loop)
{
    std::vector<float> out;
    uint32_t seen = 0;
    loop.copyOut (out, seen);
    return out;
}
} // namespace enginehold

// Delay requests beyond the memory window: the tap stops at the window less
// two cells and the engine raises the tap's too-long flag for the panel.

#include "core/EngineBlock.h"
#include "engine/DelayEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct Case
{
    const char* name;
    int emulation;
    int ram;
    bool sync;
    int step;
    float adjustNegated; // +50: DELAY ADJUST at -50, x 1.5
    double bpm;
    bool tooLong;
    double cells; // tap A delay the engine settles on
};

TEST (EngineEchoTooLong, RequestsBeyondTheWindowClampAndRaiseTheFlag)
{
    // The rows work out at 32 cells per millisecond: 256 ms is 8192 cells, and 64000 cells are
    // 2000 ms, six beats at 180 bpm. A request of exactly the window length is shortened but
    // leaves the flag down, as the first row shows.
    const Case cases[] {
        { "256 ms step", 1, 0, false, 67, 0.0f, 120.0, false, 8192.0 },
        { "256 ms x 1.5, Modern", 1, 0, false, 67, 50.0f, 120.0, true, 8190.0 },
        { "256 ms x 1.5, Hardware", 0, 0, false, 67, 50.0f, 120.0, true, 8190.0 },
        { "1/1 D at 120 bpm", 1, 0, true, 67, 0.0f, 120.0, true, 8190.0 },
        { "1/1 D at 120 bpm, 2048 ms memory", 1, 1, true, 67, 0.0f, 120.0, true, 65534.0 },
        { "1/1 D at 180 bpm, 2048 ms memory", 1, 1, true, 67, 0.0f, 180.0, false, 64000.0 },
        { "1/64 at 120 bpm", 0, 0, true, 1, 0.0f, 120.0, false, 1000.0 },
        { "2048 ms step", 1, 1, false, 67, 0.0f, 120.0, false, 65534.0 },
    };
    for (const auto& c : cases)
    {
        auto engine = std::make_unique<DelayEngine>();
        engine->params = q57::defaultEngineParams();
        engine->prepare (512, 48000.0);
        auto& p = engine->params;
        p.emulation = c.emulation;
        p.ramChoice = c.ram;
        p.delaySync = c.sync;
        p.delayAStep = c.step;
        // Tap B stays on a short step in every row, so its flag must stay down even while tap A's
        // is up.
        p.delayBStep = 1;
        p.adjustNegated = c.adjustNegated;
        p.bpm = c.bpm;
        juce::AudioBuffer<double> buffer (2, 512);
        // 400 blocks of 512 samples are about 4.3 seconds at 48 kHz, time for the tap to settle
        // before it is read.
        for (int block = 0; block < 400; ++block)
        {
            buffer.clear();
            engine->process (buffer, nullptr, nullptr, 512, 2);
        }
        EXPECT_EQ (engine->delayTimes().tooLongA.load(), c.tooLong) << c.name;
        EXPECT_FALSE (engine->delayTimes().tooLongB.load()) << c.name;
        // The expected value is capped at the window less two cells, so the first row's 8192 is
        // checked as 8190.
        EXPECT_NEAR (engine->modulationClock().tapCellsA(), std::min (c.cells, (c.ram == 1 ? 65536.0 : 8192.0) - 2.0), 0.01) << c.name;
    }
}
} // namespace

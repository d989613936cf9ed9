// Listing and reading a bank of 2000 presets in nested folders, as the
// browser's background index does. Target: well under one second.

#include "BenchPresets.h"
#include "core/bank/PresetStore.h"

#include <benchmark/benchmark.h>

namespace
{
namespace ps = q57::PresetStore;

struct Bank2000
{
    Bank2000()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("q57-bank-bench", {}, false);
        auto s = benchPresetSnapshot();
        for (int i = 0; i < 2000; ++i)
        {
            // Nests the presets three levels deep in 10 x 10 x 4 = 400 folders of 5 presets each.
            // Preset 1234 goes to F4/G3/H0, as 1234 % 10 = 4, 123 % 10 = 3 and 12 % 4 = 0.
            const auto folder = root.getFullPathName() + "/F" + juce::String (i % 10) + "/G"
                                + juce::String ((i / 10) % 10) + "/H" + juce::String ((i / 100) % 4);
            s.name = "Preset " + juce::String (i);
            ps::writePresetFile (juce::File (folder + "/" + s.name + ".Q57Preset"), s);
        }
    }
    ~Bank2000() { root.deleteRecursively(); }

    juce::File root;
};

Bank2000& bank()
{
    // Written on the first call and shared by both benchmarks; the destructor deletes the folder
    // when the process exits normally.
    static Bank2000 instance;
    return instance;
}

void BM_ListBank (benchmark::State& state)
{
    bank(); // built once, outside the timing
    for (auto _ : state)
    {
        auto files = ps::findPresetFilesBelow (bank().root);
        benchmark::DoNotOptimize (files.size());
    }
}

void BM_ListAndReadBank (benchmark::State& state)
{
    bank();
    for (auto _ : state)
    {
        int ok = 0;
        for (auto& f : ps::findPresetFilesBelow (bank().root))
        {
            q57::PresetSnapshot snapshot;
            ok += ps::readPresetFile (f, snapshot) ? 1 : 0;
        }
        // A read that fails early would make the bank look faster than it is, so any count short
        // of the 2000 written turns the result into an error.
        if (ok != 2000)
            state.SkipWithError ("not every preset was read");
    }
}
} // namespace

BENCHMARK (BM_ListBank)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ListAndReadBank)->Unit (benchmark::kMillisecond);

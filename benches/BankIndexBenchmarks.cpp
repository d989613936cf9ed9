// The browser's bank index over 2000 presets in 400 folders:
//
//   BankFirstScan     a scan with no previous index: every preset is read
//   BankRescan        a scan that reuses an index of the unchanged bank
//   BankFingerprint   the fingerprint alone (what a view rebuild computes)
//
// Targets: the first scan under 1 s, a rescan under 50 ms.

#include "browser/model/BankIndex.h"
#include "BenchPresets.h"
#include "core/bank/PresetStore.h"

#include <benchmark/benchmark.h>

namespace
{
struct Bank400Folders
{
    Bank400Folders()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("q57-index-bench", {}, false);
        auto s = benchPresetSnapshot();

        // 20 folders of 20 sub-folders: 400 folders of 5 presets each.
        for (int i = 0; i < 2000; ++i)
        {
            const int folder = i / 5;
            const auto path = root.getFullPathName() + "/Group " + juce::String (folder / 20) + "/Set "
                              + juce::String (folder % 20);
            s.name = "Preset " + juce::String (i);
            q57::PresetStore::writePresetFile (juce::File (path + "/" + s.name + ".Q57Preset"), s);
        }
    }
    ~Bank400Folders() { root.deleteRecursively(); }

    juce::File root;
};

Bank400Folders& bank()
{
    static Bank400Folders instance;
    return instance;
}

void BM_BankFirstScan (benchmark::State& state)
{
    bank();
    for (auto _ : state)
    {
        q57::BankIndex index;
        q57::scanBank (bank().root, nullptr, index, nullptr, q57::kScanReadBudget);
        if (index.unreadCount != 0 || index.entries.size() != 2000)
            state.SkipWithError ("not every preset was read");
    }
}

void BM_BankRescan (benchmark::State& state)
{
    q57::BankIndex previous;
    q57::scanBank (bank().root, nullptr, previous, nullptr, q57::kScanReadBudget);
    for (auto _ : state)
    {
        q57::BankIndex index;
        q57::scanBank (bank().root, nullptr, index, &previous, q57::kScanReadBudget);
        benchmark::DoNotOptimize (index.fingerprint);
    }
}

void BM_BankFingerprint (benchmark::State& state)
{
    bank();
    for (auto _ : state)
        benchmark::DoNotOptimize (q57::bankFingerprint (bank().root));
}
} // namespace

BENCHMARK (BM_BankFirstScan)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BankRescan)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BankFingerprint)->Unit (benchmark::kMillisecond);

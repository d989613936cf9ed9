// The editor's opening cost: from constructing the editor to its first
// painted picture (a snapshot of the whole window at the design size),
// in-process with no X server. The settings and the bank go to a fresh
// temporary home, never the user's.

#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
void useTemporaryHome()
{
    static const juce::TemporaryFile home ("q57-bench-home");
    home.getFile().createDirectory();
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
        unsetenv (name);
}

void EditorOpenToFirstPaint (benchmark::State& state)
{
    useTemporaryHome();
    const juce::ScopedJuceInitialiser_GUI gui;
    auto processor = std::make_unique<PluginProcessor>();
    for (auto _ : state)
    {
        PluginEditor editor (*processor);
        const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize (picture.getWidth());
    }
    processor.reset();
}
BENCHMARK (EditorOpenToFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace

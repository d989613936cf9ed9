// The editor's opening cost: from constructing the editor to its first
// painted picture (a snapshot of the whole window at the design size),
// in-process with no X server. The settings and the bank go to a fresh
// temporary home, never the user's.

#include "editor/PluginEditor.h"
#include "editor/overlay/EditorOverlays.h"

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

// Opening a card on the largest design size: the snapshot of the content,
// its blur and the repaint request, then closing it again. Target: under
// 100 ms a card.
void OpenCardAtFullDesignSize (benchmark::State& state)
{
    useTemporaryHome();
    const juce::ScopedJuceInitialiser_GUI gui;
    auto processor = std::make_unique<PluginProcessor>();
    {
        PluginEditor editor (*processor);
        editor.setSize (2284, 744);
        const int card = (int) state.range (0);
        for (auto _ : state)
        {
            if (card == 0)
                editor.openAboutCard();
            else if (card == 1)
                editor.openModifierKeysCard();
            else
                editor.openMidiPanel();
            benchmark::DoNotOptimize (editor.getBackdropImage().getWidth());

            state.PauseTiming();
            editor.getAboutCard().isOpen = 0;
            editor.getAboutCard().setVisible (false);
            editor.getModKeysCard().hide();
            if (auto* panel = editor.getMidiPanel())
                panel->onClose();
            state.ResumeTiming();
        }
    }
    processor.reset();
}
// The backdrop's blur alone, on a snapshot of the largest design size.
void BlurFullDesignSize (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 2284, 744, true);
    image.clear (image.getBounds(), juce::Colours::darkslategrey);
    for (auto _ : state)
        benchmark::DoNotOptimize (q57::overlays::blurredCopy (image).getWidth());
}
BENCHMARK (BlurFullDesignSize)->Unit (benchmark::kMillisecond)->Iterations (10);

BENCHMARK (OpenCardAtFullDesignSize)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace

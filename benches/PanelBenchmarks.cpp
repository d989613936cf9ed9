// The front panel's cost of opening: construction with its artwork (the
// knob strips are decoded per panel, the background once per process) and
// the first paint of the whole face at design size; and one idle tick.

#include "core/PluginProcessor.h"
#include "panel/Q57Panel.h"

#include <benchmark/benchmark.h>

namespace
{
struct GuiSession
{
    juce::ScopedJuceInitialiser_GUI gui;
    GuiSession() { PluginProcessor::rememberMessageThread(); }
};

// Kept to the end of the process: JUCE's shutdown is not the benchmark's.
GuiSession& session()
{
    static auto* s = new GuiSession();
    return *s;
}

void BM_PanelOpenAndFirstPaint (benchmark::State& state)
{
    session();
    PluginProcessor processor;
    juce::Image image (juce::Image::ARGB, Q57Panel::designWidth, Q57Panel::designHeight, true);
    for (auto _ : state)
    {
        Q57Panel panel (processor);
        panel.setBounds (0, 0, Q57Panel::designWidth, Q57Panel::designHeight);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
}
BENCHMARK (BM_PanelOpenAndFirstPaint)->Unit (benchmark::kMillisecond);

void BM_PanelIdleTick (benchmark::State& state)
{
    session();
    PluginProcessor processor;
    Q57Panel panel (processor);
    panel.setBounds (0, 0, Q57Panel::designWidth, Q57Panel::designHeight);
    panel.stopTimer();
    for (auto _ : state)
        panel.timerCallback();
}
BENCHMARK (BM_PanelIdleTick)->Unit (benchmark::kMicrosecond);
} // namespace

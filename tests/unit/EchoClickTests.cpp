// No click on any parameter change, in-process: the processor the module is
// built from, its parameters set the way the VST3 wrapper delivers a host's
// change, rendered in blocks of 512 in single precision like a host does.
// A few of the same cases also run through the built module (tests/host).

#include "core/PluginProcessor.h"
#include "support/EchoClicks.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace
{
using namespace q57test;

struct ProcessorRig
{
    std::unique_ptr<PluginProcessor> processor;
    double rate = 48000.0;
    int block = 512;

    // The echo path alone with both taps, prepared at the rate.
    bool open (double hostRate, int emulation)
    {
        rate = hostRate;
        processor = std::make_unique<PluginProcessor>();
        for (const auto& s : echoPathAlone (Taps::both, emulation))
            set (s.name, s.normalised);
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        return true;
    }

    // As JUCE's VST3 wrapper applies a host's change before the next block.
    void set (const char* name, float normalised)
    {
        for (auto* p : processor->getParameters())
            if (p->getName (1024) == name)
            {
                if (p->getValue() != normalised)
                {
                    p->setValue (normalised);
                    p->sendValueChangedMessageToListeners (normalised);
                }
                return;
            }
        ADD_FAILURE() << "no parameter named " << name;
    }

    // Both main inputs carry the signal; returns both main outputs.
    Stereo render (const std::vector<float>& input)
    {
        const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        Stereo out;
        out.left.reserve (input.size());
        out.right.reserve (input.size());

        for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
        {
            const int n = (int) std::min<size_t> ((size_t) block, input.size() - pos);
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data() + pos, n);
            midi.clear();
            processor->processBlock (buffer, midi);
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        }
        return out;
    }

    size_t samples (double ms) const { return (size_t) std::llround (ms * rate / 1000.0); }
};

// Each case at both common rates and in both emulations.
struct Setup
{
    double rate;
    int emulation;
};

void PrintTo (const Setup& s, std::ostream* os)
{
    *os << (s.emulation == 0 ? "Hardware" : "Modern") << " at " << s.rate << " Hz";
}

class EchoClicks : public ::testing::TestWithParam<Setup>
{};

TEST_P (EchoClicks, NoClickOnAnyParameterChange)
{
    expectNoClicks<ProcessorRig> (everyParameterChange(), GetParam().rate, GetParam().emulation);
}

TEST_P (EchoClicks, NoClickOnDelayMultiplyOrBypassRelease)
{
    expectNoClicks<ProcessorRig> (multiplyAndBypassReleaseChanges(), GetParam().rate, GetParam().emulation);
}

INSTANTIATE_TEST_SUITE_P (RatesAndEmulations, EchoClicks,
                          ::testing::Values (Setup { 48000.0, 1 }, Setup { 48000.0, 0 },
                                             Setup { 44100.0, 1 }, Setup { 44100.0, 0 }),
                          [] (const ::testing::TestParamInfo<Setup>& setup) {
                              return std::string (setup.param.emulation == 0 ? "Hardware" : "Modern")
                                     + std::to_string ((int) setup.param.rate);
                          });
} // namespace

#pragma once

// A bare VST3 host: the module binary opened with dlopen, its factory asked
// for the audio component, and that component driven the way a host does
// (initialise, bus activation, setup, activation, process calls), with no
// JUCE code between the caller and the module. For host mistakes that
// JUCE's own host never makes on purpose.

#include "support/Vst3Stubs.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

#include <vector>

namespace q57test::vst3
{
// The factory of a module binary, opened once for the whole run and never
// closed (JUCE's host keeps its modules open as well); nullptr when the
// binary cannot be opened or has no entry points.
sb::IPluginFactory* openModuleFactory (const juce::File& moduleBinary);

// The first audio component of a factory, driven the way a host does.
class BareInstance
{
public:
    explicit BareInstance (sb::IPluginFactory* factory);
    ~BareInstance();

    bool ok() const { return component != nullptr && processor != nullptr; }
    sv::IComponent& comp() { return *component; }
    sv::IAudioProcessor& proc() { return *processor; }

    // Initialises the component, activates the buses it wants active by
    // default and, when given one, sets a component state.
    void initialize (const std::vector<char>& state = {});

    sb::tresult setup (double rate, sb::int32 maxBlock, bool isDouble);
    void start(); // active and processing
    void stop();

    // Channels of every audio bus in one direction, and a block sized for them.
    std::vector<sb::int32> channels (sv::BusDirection dir);

    template <typename Sample>
    Block<Sample> block (int numSamples)
    {
        return Block<Sample> (channels (sv::kInput), channels (sv::kOutput), numSamples);
    }

    std::vector<char> state();

private:
    sv::IComponent* component = nullptr;
    sv::IAudioProcessor* processor = nullptr;
    bool initialised = false, running = false;

    JUCE_DECLARE_NON_COPYABLE (BareInstance)
};
} // namespace q57test::vst3

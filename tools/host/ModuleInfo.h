#pragma once

// The class records a VST3 module's factory publishes, read straight from the
// module binary (JUCE's PluginDescription leaves out the SDK version string,
// the class categories and the class count).

#include <juce_core/juce_core.h>

namespace q57host
{
struct FactoryClass
{
    juce::String classId;  // 32 hex digits
    juce::String category; // e.g. "Audio Module Class", "Component Controller Class"
    juce::String name;
    int cardinality = 0;
    bool hasVersion2 = false;   // the fields below come from IPluginFactory2
    juce::String subCategories; // e.g. "Fx|Delay"
    juce::String vendor;
    juce::String version;
    juce::String sdkVersion; // e.g. "VST 3.7.12"
    unsigned int classFlags = 0;
};

struct ModuleInfo
{
    juce::String error; // empty on success
    juce::String factoryVendor, factoryUrl, factoryEmail;
    int factoryFlags = 0;
    juce::Array<FactoryClass> classes;

    // The first class of the audio-module category, or nullptr.
    const FactoryClass* audioModuleClass() const;
};

// Opens the module binary (".../Contents/x86_64-linux/<name>.so"), enters it,
// asks its factory for every class record, and leaves it again.
ModuleInfo readModuleInfo (const juce::File& moduleBinary);

// "<bundle>.vst3/Contents/x86_64-linux/<bundle name>.so"
juce::File moduleBinaryInBundle (const juce::File& bundle);
// The bundle folder three levels above a module binary.
juce::File bundleOfModuleBinary (const juce::File& moduleBinary);
} // namespace q57host

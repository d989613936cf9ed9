/*
 * Finds the built module and the host tool through environment variables and hands the tests
 * ready-made access to both. Loading goes from the module's path to its bundle to a hosted
 * instance, and parameters are then changed through a checked name lookup. The tool runs as a
 * child process.
 */
#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace q57hosttest
{
namespace
{
juce::File fileFromEnvironment (const char* name)
{
    const char* value = std::getenv (name);
    // Unset, empty and relative values all become the empty File that the callers test for.
    if (value == nullptr || *value == 0 || ! juce::File::isAbsolutePath (value))
        return {};
    return juce::File (value);
}
} // namespace

juce::File moduleBinary()
{
    return fileFromEnvironment ("Q57_BUNDLE_BINARY");
}

juce::File bundle()
{
    auto binary = moduleBinary();
    return binary == juce::File() ? juce::File() : q57host::bundleOfModuleBinary (binary);
}

juce::File hostCli()
{
    return fileFromEnvironment ("Q57_HOST_CLI");
}

std::unique_ptr<q57host::HostedPlugin> loadPlugin()
{
    if (moduleBinary() == juce::File())
    {
        // ADD_FAILURE lets the test run on, so callers must check for nullptr before they use the
        // plugin.
        ADD_FAILURE() << "Q57_BUNDLE_BINARY is not set to the built module; run the suite through ctest";
        return {};
    }

    juce::String error;
    auto plugin = q57host::HostedPlugin::load (bundle(), error);
    if (plugin == nullptr)
        ADD_FAILURE() << "cannot load " << bundle().getFullPathName() << ": " << error;
    return plugin;
}

int NamedParameterRig::index (const char* name) const
{
    const int i = plugin->indexOfName (name);
    // The negative index is still returned after the failure is recorded, so the setters test it
    // before they touch the plugin.
    EXPECT_GE (i, 0) << "no parameter named " << name;
    return i;
}

void NamedParameterRig::set (const char* name, float normalised)
{
    const int i = index (name);
    if (i >= 0)
        plugin->setValueNow (i, normalised);
}

void NamedParameterRig::set (const std::vector<q57test::Setting>& settings)
{
    for (const auto& s : settings)
        set (s.name, s.normalised);
}

void NamedParameterRig::setText (const char* name, const char* text)
{
    const int i = index (name);
    if (i >= 0)
        plugin->setValueNow (i, plugin->valueForText (i, text));
}

int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // Adds 1 when the summed red, green and blue differences exceed 60: 20 in each gives
            // 60 and is not counted, 61 in one alone is. Alpha is ignored.
            changed += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                           + std::abs (p.getBlue() - q.getBlue())
                       > 60;
        }
    return changed;
}

q57host::ProcessResult runHost (const juce::StringArray& args,
                                const q57host::EnvironmentChanges& environment, int timeoutMs)
{
    auto cli = hostCli();
    // No process is started and no test failure is recorded here; the caller learns of it from the
    // error field.
    if (cli == juce::File())
    {
        q57host::ProcessResult r;
        r.error = "Q57_HOST_CLI is not set to the built q57host; run the suite through ctest";
        return r;
    }

    juce::StringArray argv { cli.getFullPathName() };
    argv.addArray (args);
    return q57host::runProcess (argv, environment, timeoutMs);
}
} // namespace q57hosttest

// What a DAW learns about the built module before and after creating it:
// the factory's class records and the processor's fixed answers.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST (HostClassInfo, DescriptionNamesTheProductAsADelayEffect)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    auto& d = plugin->description();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Q57 Skelmar");
    EXPECT_EQ (d.manufacturerName, "Veltrane");
    EXPECT_EQ (d.version, "1.1.0");
    EXPECT_EQ (d.category, "Fx|Delay");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (plugin->instance().getName(), "Q57 Skelmar");
}

TEST (HostClassInfo, FactoryRegistersComponentAndControllerWithTheSdkString)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    auto& module = plugin->moduleInfo();
    ASSERT_TRUE (module.error.isEmpty()) << module.error;
    EXPECT_EQ (module.factoryVendor, "Veltrane");

    // JUCE 7's VST3 wrapper registers the processor and its edit controller.
    ASSERT_EQ (module.classes.size(), 2);
    EXPECT_EQ (module.classes[0].category, "Audio Module Class");
    EXPECT_EQ (module.classes[1].category, "Component Controller Class");
    EXPECT_NE (module.classes[0].classId, module.classes[1].classId);

    for (auto& c : module.classes)
    {
        SCOPED_TRACE (c.category.toStdString());
        ASSERT_TRUE (c.hasVersion2);
        EXPECT_EQ (c.name, "Q57 Skelmar");
        EXPECT_EQ (c.vendor, "Veltrane");
        EXPECT_EQ (c.version, "1.1.0");
        EXPECT_EQ (c.subCategories, "Fx|Delay");
        EXPECT_EQ (c.sdkVersion, "VST 3.7.12");
    }
}

TEST (HostClassInfo, FixedAnswersToTheHost)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->supportsDoublePrecision());

    // VST3 reports the tail in samples of the prepared rate.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ASSERT_TRUE (plugin->prepare (rate, 512));
        EXPECT_EQ (plugin->latencySamples(), 0);
        EXPECT_DOUBLE_EQ (plugin->tailSeconds(), 8.0);
        plugin->release();
    }
}
} // namespace

/*
 * Loads a VST3 module into this process, walks its factory and copies what it publishes into plain
 * strings and numbers. readModuleInfo runs in a fixed order: open the library, look up its three
 * entry points, enter, query, release the factory, exit, close. A failure on the way puts a
 * message in error and returns early or skips the class records. The result holds copies, so it
 * stays usable after the module is unloaded. The two path helpers convert between a bundle folder
 * and the binary inside it.
 */
#include "tools/host/ModuleInfo.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <cstring>
#include <dlfcn.h>

namespace q57host
{
namespace
{
// The length is bounded by the array size N, so a field filled to its last character without a
// terminator is not read past its end.
template <size_t N>
juce::String fixedText (const Steinberg::char8 (&chars)[N])
{
    return juce::String::fromUTF8 (chars, (int) strnlen (chars, N));
}

// Group size 0 puts no spaces between the bytes, so the 16 bytes become 32 unbroken digits.
juce::String hexOf (const Steinberg::TUID cid)
{
    return juce::String::toHexString (reinterpret_cast<const unsigned char*> (cid), 16, 0).toUpperCase();
}

// Releases a COM-style interface pointer when it goes out of scope.
template <typename Interface>
struct Releaser
{
    Interface* object = nullptr;
    ~Releaser()
    {
        if (object != nullptr)
            object->release();
    }
};
} // namespace

// The pointer refers to an element of classes, so it is valid only while this ModuleInfo lives and
// the array is unchanged.
const FactoryClass* ModuleInfo::audioModuleClass() const
{
    for (auto& c : classes)
        if (c.category == "Audio Module Class")
            return &c;
    return nullptr;
}

// For Echo.vst3 this gives Echo.vst3/Contents/x86_64-linux/Echo.so. The path is only built here,
// not checked for existence.
juce::File moduleBinaryInBundle (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::File bundleOfModuleBinary (const juce::File& moduleBinary)
{
    return moduleBinary.getParentDirectory().getParentDirectory().getParentDirectory();
}

ModuleInfo readModuleInfo (const juce::File& moduleBinary)
{
    ModuleInfo info;

    if (! moduleBinary.existsAsFile())
    {
        info.error = "no module binary at " + moduleBinary.getFullPathName();
        return info;
    }

    // RTLD_NOW makes unresolved symbols fail here, where dlerror can explain them, instead of at a
    // later call. RTLD_LOCAL keeps the module's symbols from serving libraries loaded afterwards.
    void* handle = dlopen (moduleBinary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        info.error = "cannot open " + moduleBinary.getFullPathName() + ": " + juce::String (dlerror());
        return info;
    }

    using EntryFunction = bool (*) (void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*) ();

    auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
    auto exit = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));

    if (entry == nullptr || exit == nullptr || getFactory == nullptr)
    {
        info.error = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        dlclose (handle);
        return info;
    }

    // A module that refuses entry is closed without calling its exit function.
    if (! entry (handle))
    {
        info.error = "ModuleEntry failed";
        dlclose (handle);
        return info;
    }

    {
        // The enclosing block ends before exit() below, so both releasers drop their references
        // while the module's code is still loaded and entered.
        Releaser<Steinberg::IPluginFactory> factory { getFactory() };

        if (factory.object == nullptr)
        {
            info.error = "GetPluginFactory returned no factory";
        }
        else
        {
            Steinberg::PFactoryInfo factoryInfo;
            if (factory.object->getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
            {
                info.factoryVendor = fixedText (factoryInfo.vendor);
                info.factoryUrl = fixedText (factoryInfo.url);
                info.factoryEmail = fixedText (factoryInfo.email);
                info.factoryFlags = factoryInfo.flags;
            }

            Releaser<Steinberg::IPluginFactory2> factory2;
            void* queried = nullptr;
            // On success the reference obtained here is handed to factory2 for release. Otherwise
            // factory2 stays null and the loop fills only the basic fields.
            if (factory.object->queryInterface (Steinberg::IPluginFactory2_iid, &queried) == Steinberg::kResultOk)
                factory2.object = static_cast<Steinberg::IPluginFactory2*> (queried);

            const auto count = factory.object->countClasses();

            for (Steinberg::int32 i = 0; i < count; ++i)
            {
                FactoryClass c;
                Steinberg::PClassInfo basic;

                if (factory.object->getClassInfo (i, &basic) == Steinberg::kResultOk)
                {
                    c.classId = hexOf (basic.cid);
                    c.category = fixedText (basic.category);
                    c.name = fixedText (basic.name);
                    c.cardinality = basic.cardinality;
                }

                Steinberg::PClassInfo2 extended;
                if (factory2.object != nullptr && factory2.object->getClassInfo2 (i, &extended) == Steinberg::kResultOk)
                {
                    c.hasVersion2 = true;
                    c.subCategories = fixedText (extended.subCategories);
                    c.vendor = fixedText (extended.vendor);
                    c.version = fixedText (extended.version);
                    c.sdkVersion = fixedText (extended.sdkVersion);
                    c.classFlags = extended.classFlags;
                }

                // The record is added even when a query failed, with defaults in the unfilled
                // fields, so the array size matches the factory's count and positions match its
                // indices.
                info.classes.add (c);
            }
        }
    }

    exit();
    dlclose (handle);
    return info;
}
} // namespace q57host

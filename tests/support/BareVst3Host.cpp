/*
 * Loads a VST3 module directly and drives its first audio component through the host lifecycle. A
 * path yields a factory, and the factory a component with its processor interface. ok() must be
 * true before the component is driven, and the calls then go in order: initialize, setup, start,
 * processing, stop. The destructor undoes whatever stage was reached.
 */
#include "support/BareVst3Host.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>

namespace q57test::vst3
{
sb::IPluginFactory* openModuleFactory (const juce::File& moduleBinary)
{
    static std::mutex mutex;
    static std::map<juce::String, sb::IPluginFactory*> opened;

    // Held through the load as well, so two threads asking for the same path cannot both run its
    // ModuleEntry.
    const std::lock_guard<std::mutex> lock (mutex);
    const auto path = moduleBinary.getFullPathName();
    if (auto found = opened.find (path); found != opened.end())
        return found->second;

    if (moduleBinary == juce::File())
        return nullptr;

    // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps
    // the module's symbols from resolving references in libraries loaded afterwards.
    void* handle = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = sb::IPluginFactory*(PLUGIN_API*) ();
    auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
    // ModuleEntry receives the dlopen handle and has to succeed before the factory is requested.
    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
        return nullptr;

    return opened[path] = getFactory();
}

//==============================================================================
BareInstance::BareInstance (sb::IPluginFactory* factory)
{
    if (factory == nullptr)
        return;

    for (sb::int32 i = 0; i < factory->countClasses(); ++i)
    {
        sb::PClassInfo info {};
        if (factory->getClassInfo (i, &info) != sb::kResultOk
            || std::strncmp (info.category, kVstAudioEffectClass, sizeof (info.category)) != 0)
            continue;

        void* obj = nullptr;
        if (factory->createInstance (info.cid, sv::IComponent::iid.toTUID(), &obj) == sb::kResultOk)
            component = static_cast<sv::IComponent*> (obj);
        // Leaves at the first audio class even when creating it failed; no later class is tried
        // and ok() is then false.
        break;
    }

    if (component == nullptr)
        return;

    void* obj = nullptr;
    // queryInterface adds a reference of its own, which is why the destructor releases processor
    // and component separately.
    if (component->queryInterface (sv::IAudioProcessor::iid.toTUID(), &obj) == sb::kResultOk)
        processor = static_cast<sv::IAudioProcessor*> (obj);
}

BareInstance::~BareInstance()
{
    // Processing and activation have to end before terminate, and the interfaces are released
    // last.
    stop();
    if (component != nullptr && initialised)
        component->terminate();
    if (processor != nullptr)
        processor->release();
    if (component != nullptr)
        component->release();
}

void BareInstance::initialize (const std::vector<char>& initialState)
{
    component->initialize (nullptr);
    initialised = true;

    // Buses the component wants active by default are activated.
    for (auto dir : { sv::kInput, sv::kOutput })
        for (sb::int32 i = 0; i < component->getBusCount (sv::kAudio, dir); ++i)
        {
            sv::BusInfo info {};
            if (component->getBusInfo (sv::kAudio, dir, i, info) == sb::kResultOk)
                component->activateBus (sv::kAudio, dir, i, (info.flags & sv::BusInfo::kDefaultActive) != 0);
        }

    // An empty state means no setState call, so the component keeps the state it initialised with.
    if (! initialState.empty())
    {
        MemoryStream stream;
        stream.bytes = initialState;
        component->setState (&stream);
    }
}

// Belongs between initialize and start, since VST3 expects setupProcessing while the component is
// inactive.
sb::tresult BareInstance::setup (double rate, sb::int32 maxBlock, bool isDouble)
{
    sv::ProcessSetup s { sv::kRealtime, isDouble ? sv::kSample64 : sv::kSample32, maxBlock, rate };
    return processor->setupProcessing (s);
}

void BareInstance::start()
{
    component->setActive (true);
    processor->setProcessing (true);
    running = true;
}

void BareInstance::stop()
{
    if (! running)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    running = false;
}

std::vector<sb::int32> BareInstance::channels (sv::BusDirection dir)
{
    std::vector<sb::int32> result;
    // Inactive buses are listed too, so the list index equals the bus index: a stereo bus followed
    // by a mono one gives {2, 1}.
    for (sb::int32 i = 0; i < component->getBusCount (sv::kAudio, dir); ++i)
    {
        sv::BusInfo info {};
        component->getBusInfo (sv::kAudio, dir, i, info);
        result.push_back (info.channelCount);
    }
    return result;
}

std::vector<char> BareInstance::state()
{
    MemoryStream stream;
    component->getState (&stream);
    return stream.bytes;
}
} // namespace q57test::vst3

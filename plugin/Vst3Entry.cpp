// The module's VST3 factory.
//
// JUCE's VST3 wrapper is compiled with its factory function renamed to
// q57JuceGetPluginFactory (see CMakeLists.txt); the GetPluginFactory exported
// here hands the host a factory that forwards every call to JUCE's, except
// that each audio component it creates is wrapped in a ComponentGuard.
//
// JUCE 7's wrapper copies a block into scratch buffers as long as the
// maxSamplesPerBlock of setupProcessing without checking its length, so a
// host that passes a longer block (some do) corrupts the heap. The guard
// passes blocks that fit straight on and splits longer ones into pieces that
// fit (Vst3BlockSplitter.h). It keeps track of the length JUCE's buffers
// were last prepared for and of their channel count, and answers with
// silence instead of calling JUCE's audio path when a block cannot be made
// to fit (nothing prepared yet, a bus layout changed without a new
// activation, more buses than the splitter holds).
//
// The guard implements the interfaces a host uses on the component
// (IComponent, IAudioProcessor, IConnectionPoint, IUnitInfo,
// IProcessContextRequirements) by forwarding; any other interface query
// (JUCE's private ones, which its controller asks for) goes to JUCE's object.

#include "plugin/Vst3BlockSplitter.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

extern "C" Steinberg::IPluginFactory* PLUGIN_API q57JuceGetPluginFactory();

namespace q57vst3
{
namespace
{
using sb::int32;
using sb::tresult;
using sb::uint32;

bool sameIid (const sb::TUID a, const sb::FUID& b) { return sb::FUnknownPrivate::iidEqual (a, b.toTUID()); }

template <typename Interface>
Interface* queryFrom (sb::FUnknown* object)
{
    void* obj = nullptr;
    if (object != nullptr && object->queryInterface (Interface::iid.toTUID(), &obj) == sb::kResultOk)
        return static_cast<Interface*> (obj);
    return nullptr;
}

template <typename Interface>
void releaseAndClear (Interface*& pointer)
{
    if (pointer != nullptr)
        pointer->release();
    pointer = nullptr;
}

// JUCE's buffers are never prepared for more than this; longer announced
// blocks are split like any other block beyond the announced length.
constexpr int32 kLargestPreparedBlock = 1 << 16;

//==============================================================================
class ComponentGuard final : public sv::IComponent
    , public sv::IAudioProcessor
    , public sv::IConnectionPoint
    , public sv::IUnitInfo
    , public sv::IProcessContextRequirements
{
public:
    // Takes over the caller's reference to JUCE's component.
    explicit ComponentGuard (sv::IComponent* juceComponent)
        : component (juceComponent),
          processor (queryFrom<sv::IAudioProcessor> (juceComponent)),
          connection (queryFrom<sv::IConnectionPoint> (juceComponent)),
          unitInfo (queryFrom<sv::IUnitInfo> (juceComponent)),
          contextRequirements (queryFrom<sv::IProcessContextRequirements> (juceComponent))
    {
    }

    bool isUsable() const noexcept { return component != nullptr && processor != nullptr; }

    //==========================================================================
    tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override
    {
        if (obj == nullptr)
            return sb::kInvalidArgument;

        void* self = nullptr;
        if (sameIid (queried, sb::FUnknown::iid) || sameIid (queried, sb::IPluginBase::iid) || sameIid (queried, sv::IComponent::iid))
            self = static_cast<sv::IComponent*> (this);
        else if (sameIid (queried, sv::IAudioProcessor::iid) && processor != nullptr)
            self = static_cast<sv::IAudioProcessor*> (this);
        else if (sameIid (queried, sv::IConnectionPoint::iid) && connection != nullptr)
            self = static_cast<sv::IConnectionPoint*> (this);
        else if (sameIid (queried, sv::IUnitInfo::iid) && unitInfo != nullptr)
            self = static_cast<sv::IUnitInfo*> (this);
        else if (sameIid (queried, sv::IProcessContextRequirements::iid) && contextRequirements != nullptr)
            self = static_cast<sv::IProcessContextRequirements*> (this);

        if (self != nullptr)
        {
            addRef();
            *obj = self;
            return sb::kResultOk;
        }

        return component->queryInterface (queried, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    //==========================================================================
    // IPluginBase
    tresult PLUGIN_API initialize (sb::FUnknown* context) override
    {
        const auto result = component->initialize (context);
        // JUCE prepares its buffers here for the length it holds.
        prepared (announcedLength);
        return result;
    }

    tresult PLUGIN_API terminate() override { return component->terminate(); }

    // IComponent
    tresult PLUGIN_API getControllerClassId (sb::TUID classId) override { return component->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (sv::IoMode mode) override { return component->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (sv::MediaType type, sv::BusDirection dir) override { return component->getBusCount (type, dir); }

    tresult PLUGIN_API getBusInfo (sv::MediaType type, sv::BusDirection dir, int32 index, sv::BusInfo& bus) override
    {
        return component->getBusInfo (type, dir, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (sv::RoutingInfo& inInfo, sv::RoutingInfo& outInfo) override
    {
        return component->getRoutingInfo (inInfo, outInfo);
    }

    tresult PLUGIN_API activateBus (sv::MediaType type, sv::BusDirection dir, int32 index, sb::TBool state) override
    {
        const auto result = component->activateBus (type, dir, index, state);
        neededChannels.store (countChannels());
        return result;
    }

    tresult PLUGIN_API setActive (sb::TBool state) override
    {
        const auto result = component->setActive (state);
        // Activation prepares again: for the announced length when there is
        // one, else for the length prepared last.
        if (state != 0)
            prepared (announcedLength > 0 ? announcedLength : preparedLength.load());
        return result;
    }

    tresult PLUGIN_API setState (sb::IBStream* state) override { return component->setState (state); }
    tresult PLUGIN_API getState (sb::IBStream* state) override { return component->getState (state); }

    //==========================================================================
    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (sv::SpeakerArrangement* inputs, int32 numIns,
                                           sv::SpeakerArrangement* outputs, int32 numOuts) override
    {
        const auto result = processor->setBusArrangements (inputs, numIns, outputs, numOuts);
        neededChannels.store (countChannels());
        return result;
    }

    tresult PLUGIN_API getBusArrangement (sv::BusDirection dir, int32 index, sv::SpeakerArrangement& arr) override
    {
        return processor->getBusArrangement (dir, index, arr);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) override
    {
        return processor->canProcessSampleSize (symbolicSampleSize);
    }

    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }

    tresult PLUGIN_API setupProcessing (sv::ProcessSetup& setup) override
    {
        // JUCE would size its buffers by a negative length.
        if (setup.maxSamplesPerBlock < 0)
            return sb::kInvalidArgument;

        sv::ProcessSetup limited = setup;
        limited.maxSamplesPerBlock = std::min (setup.maxSamplesPerBlock, kLargestPreparedBlock);

        const auto result = processor->setupProcessing (limited);

        // JUCE takes the setup, and prepares for it, only when it accepts it.
        if (result == sb::kResultTrue)
        {
            announcedLength = limited.maxSamplesPerBlock;
            doublePrecision.store (limited.symbolicSampleSize == sv::kSample64);
            sampleRate.store (limited.sampleRate);
            prepared (announcedLength);
        }

        return result;
    }

    tresult PLUGIN_API setProcessing (sb::TBool state) override { return processor->setProcessing (state); }

    tresult PLUGIN_API process (sv::ProcessData& data) override
    {
        if (data.numSamples < 0)
            return sb::kInvalidArgument;

        sv::ProcessData d = data;
        if (d.numInputs < 0 || d.inputs == nullptr)
            d.numInputs = 0;
        if (d.numOutputs < 0 || d.outputs == nullptr)
            d.numOutputs = 0;

        const int32 limit = preparedLength.load();
        const bool ready = limit >= 1 && neededChannels.load() <= preparedChannels.load();

        if (ready && d.numSamples <= limit)
            return processor->process (d);

        if (! ready || ! BlockSplitter::canSplit (d))
            return silence (d);

        return splitter.process (*processor, d, limit, doublePrecision.load(), sampleRate.load());
    }

    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    //==========================================================================
    // IConnectionPoint
    tresult PLUGIN_API connect (sv::IConnectionPoint* other) override { return connection->connect (other); }
    tresult PLUGIN_API disconnect (sv::IConnectionPoint* other) override { return connection->disconnect (other); }
    tresult PLUGIN_API notify (sv::IMessage* message) override { return connection->notify (message); }

    //==========================================================================
    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override { return unitInfo->getUnitCount(); }
    tresult PLUGIN_API getUnitInfo (int32 unitIndex, sv::UnitInfo& info) override { return unitInfo->getUnitInfo (unitIndex, info); }
    int32 PLUGIN_API getProgramListCount() override { return unitInfo->getProgramListCount(); }

    tresult PLUGIN_API getProgramListInfo (int32 listIndex, sv::ProgramListInfo& info) override
    {
        return unitInfo->getProgramListInfo (listIndex, info);
    }

    tresult PLUGIN_API getProgramName (sv::ProgramListID listId, int32 programIndex, sv::String128 name) override
    {
        return unitInfo->getProgramName (listId, programIndex, name);
    }

    tresult PLUGIN_API getProgramInfo (sv::ProgramListID listId, int32 programIndex, sv::CString attributeId,
                                       sv::String128 attributeValue) override
    {
        return unitInfo->getProgramInfo (listId, programIndex, attributeId, attributeValue);
    }

    tresult PLUGIN_API hasProgramPitchNames (sv::ProgramListID listId, int32 programIndex) override
    {
        return unitInfo->hasProgramPitchNames (listId, programIndex);
    }

    tresult PLUGIN_API getProgramPitchName (sv::ProgramListID listId, int32 programIndex, sb::int16 midiPitch,
                                            sv::String128 name) override
    {
        return unitInfo->getProgramPitchName (listId, programIndex, midiPitch, name);
    }

    sv::UnitID PLUGIN_API getSelectedUnit() override { return unitInfo->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit (sv::UnitID unitId) override { return unitInfo->selectUnit (unitId); }

    tresult PLUGIN_API getUnitByBus (sv::MediaType type, sv::BusDirection dir, int32 busIndex, int32 channel,
                                     sv::UnitID& unitId) override
    {
        return unitInfo->getUnitByBus (type, dir, busIndex, channel, unitId);
    }

    tresult PLUGIN_API setUnitProgramData (int32 listOrUnitId, int32 programIndex, sb::IBStream* data) override
    {
        return unitInfo->setUnitProgramData (listOrUnitId, programIndex, data);
    }

    //==========================================================================
    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override
    {
        return contextRequirements->getProcessContextRequirements();
    }

private:
    ~ComponentGuard()
    {
        releaseAndClear (contextRequirements);
        releaseAndClear (unitInfo);
        releaseAndClear (connection);
        releaseAndClear (processor);
        releaseAndClear (component);
    }

    // JUCE's scratch buffers hold the larger of all input and all output
    // channels, every bus counted.
    int32 countChannels()
    {
        int32 most = 0;
        for (auto dir : { sv::kInput, sv::kOutput })
        {
            int32 total = 0;
            const auto buses = component->getBusCount (sv::kAudio, dir);
            for (int32 i = 0; i < buses; ++i)
            {
                sv::BusInfo info {};
                if (component->getBusInfo (sv::kAudio, dir, i, info) == sb::kResultOk && info.channelCount > 0)
                    total += info.channelCount;
            }
            most = std::max (most, total);
        }
        return most;
    }

    // Called wherever JUCE's wrapper sizes its buffers again.
    void prepared (int32 length)
    {
        const auto channels = countChannels();
        preparedChannels.store (channels);
        neededChannels.store (channels);
        preparedLength.store (std::max (length, 0));
    }

    // The answer to a block JUCE's buffers cannot take: silent outputs, and
    // the parameter changes delivered the way a host flushes them.
    tresult silence (const sv::ProcessData& data)
    {
        const bool isDouble = doublePrecision.load();
        const auto bytes = (size_t) data.numSamples * (isDouble ? sizeof (sv::Sample64) : sizeof (sv::Sample32));

        for (int32 b = 0; b < data.numOutputs; ++b)
        {
            auto& bus = data.outputs[b];
            if (bus.channelBuffers32 == nullptr)
                continue;

            for (int32 ch = 0; ch < bus.numChannels; ++ch)
            {
                void* channel = isDouble ? (void*) bus.channelBuffers64[ch] : (void*) bus.channelBuffers32[ch];
                if (channel != nullptr && bytes > 0)
                    std::memset (channel, 0, bytes);
            }

            bus.silenceFlags = bus.numChannels >= 64 ? ~(sb::uint64) 0 : (((sb::uint64) 1 << bus.numChannels) - 1);
        }

        sv::ProcessData flush = data;
        flush.numSamples = 0;
        flush.numInputs = flush.numOutputs = 0;
        flush.inputs = flush.outputs = nullptr;
        flush.inputEvents = nullptr;
        return processor->process (flush);
    }

    std::atomic<uint32> refCount { 1 };

    sv::IComponent* component = nullptr;
    sv::IAudioProcessor* processor = nullptr;
    sv::IConnectionPoint* connection = nullptr;
    sv::IUnitInfo* unitInfo = nullptr;
    sv::IProcessContextRequirements* contextRequirements = nullptr;

    // What JUCE's wrapper holds: its announced length (1024 until a setup
    // arrives) and what its buffers were last sized for (nothing before
    // initialize).
    int32 announcedLength = 1024;
    std::atomic<int32> preparedLength { 0 };
    std::atomic<int32> preparedChannels { 0 };
    std::atomic<int32> neededChannels { 0 };
    std::atomic<bool> doublePrecision { false };
    std::atomic<double> sampleRate { 44100.0 };

    BlockSplitter splitter;
};

//==============================================================================
class FactoryGuard final : public sb::IPluginFactory3
{
public:
    // Takes over the caller's reference to JUCE's factory.
    explicit FactoryGuard (sb::IPluginFactory* juceFactory)
        : factory (juceFactory),
          factory2 (queryFrom<sb::IPluginFactory2> (juceFactory)),
          factory3 (queryFrom<sb::IPluginFactory3> (juceFactory))
    {
        if (factory == nullptr)
            return;

        for (int32 i = 0, n = factory->countClasses(); i < n && audioModules < kMaxAudioModules; ++i)
        {
            sb::PClassInfo info {};
            if (factory->getClassInfo (i, &info) == sb::kResultOk
                && std::strncmp (info.category, kVstAudioEffectClass, sizeof (info.category)) == 0)
                std::memcpy (audioModuleIds[audioModules++], info.cid, sizeof (sb::TUID));
        }
    }

    // Adds a reference unless the last one is already gone.
    bool tryAddRef() noexcept
    {
        auto current = refCount.load();
        while (current != 0)
            if (refCount.compare_exchange_weak (current, current + 1))
                return true;
        return false;
    }

    static FactoryGuard* global;
    static std::mutex globalLock;

    //==========================================================================
    tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override
    {
        if (obj == nullptr)
            return sb::kInvalidArgument;

        if (sameIid (queried, sb::FUnknown::iid) || sameIid (queried, sb::IPluginFactory::iid)
            || (sameIid (queried, sb::IPluginFactory2::iid) && factory2 != nullptr)
            || (sameIid (queried, sb::IPluginFactory3::iid) && factory3 != nullptr))
        {
            addRef();
            *obj = static_cast<sb::IPluginFactory3*> (this);
            return sb::kResultOk;
        }

        *obj = nullptr;
        return sb::kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;
        if (remaining == 0)
        {
            {
                const std::lock_guard<std::mutex> lock (globalLock);
                if (global == this)
                    global = nullptr;
            }
            delete this;
        }
        return remaining;
    }

    //==========================================================================
    tresult PLUGIN_API getFactoryInfo (sb::PFactoryInfo* info) override
    {
        return info != nullptr ? factory->getFactoryInfo (info) : sb::kInvalidArgument;
    }

    int32 PLUGIN_API countClasses() override { return factory->countClasses(); }

    // JUCE's factory reads its class list without a range check.
    tresult PLUGIN_API getClassInfo (int32 index, sb::PClassInfo* info) override
    {
        return isClass (index) && info != nullptr ? factory->getClassInfo (index, info) : sb::kInvalidArgument;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, sb::PClassInfo2* info) override
    {
        return isClass (index) && info != nullptr ? factory2->getClassInfo2 (index, info) : sb::kInvalidArgument;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, sb::PClassInfoW* info) override
    {
        return isClass (index) && info != nullptr ? factory3->getClassInfoUnicode (index, info) : sb::kInvalidArgument;
    }

    tresult PLUGIN_API setHostContext (sb::FUnknown* context) override { return factory3->setHostContext (context); }

    tresult PLUGIN_API createInstance (sb::FIDString cid, sb::FIDString interfaceId, void** obj) override
    {
        if (obj == nullptr)
            return sb::kInvalidArgument;

        *obj = nullptr;
        if (cid == nullptr || interfaceId == nullptr)
            return sb::kInvalidArgument;

        if (! isAudioModule (cid))
            return factory->createInstance (cid, interfaceId, obj);

        void* created = nullptr;
        const auto result = factory->createInstance (cid, sv::IComponent::iid.toTUID(), &created);
        if (result != sb::kResultOk || created == nullptr)
            return result != sb::kResultOk ? result : sb::kNoInterface;

        auto* guard = new ComponentGuard (static_cast<sv::IComponent*> (created));
        tresult answer = sb::kNoInterface;

        if (guard->isUsable())
        {
            sb::TUID wanted;
            std::memcpy (wanted, interfaceId, sizeof (sb::TUID));
            answer = guard->queryInterface (wanted, obj);
        }

        guard->release();
        return answer;
    }

private:
    ~FactoryGuard()
    {
        releaseAndClear (factory3);
        releaseAndClear (factory2);
        releaseAndClear (factory);
    }

    bool isClass (int32 index) { return index >= 0 && index < factory->countClasses(); }

    bool isAudioModule (sb::FIDString cid) const
    {
        for (int i = 0; i < audioModules; ++i)
            if (std::memcmp (audioModuleIds[i], cid, sizeof (sb::TUID)) == 0)
                return true;
        return false;
    }

    static constexpr int kMaxAudioModules = 4;

    std::atomic<uint32> refCount { 1 };
    sb::IPluginFactory* factory = nullptr;
    sb::IPluginFactory2* factory2 = nullptr;
    sb::IPluginFactory3* factory3 = nullptr;
    sb::TUID audioModuleIds[kMaxAudioModules] {};
    int audioModules = 0;
};

FactoryGuard* FactoryGuard::global = nullptr;
std::mutex FactoryGuard::globalLock;
} // namespace
} // namespace q57vst3

//==============================================================================
// The module's entry point: one factory while the host holds it, a new one
// after it released the last reference (as JUCE's own does).
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using q57vst3::FactoryGuard;
    const std::lock_guard<std::mutex> lock (FactoryGuard::globalLock);

    if (FactoryGuard::global != nullptr && FactoryGuard::global->tryAddRef())
        return FactoryGuard::global;

    auto* juceFactory = q57JuceGetPluginFactory();
    if (juceFactory == nullptr)
        return nullptr;

    FactoryGuard::global = new FactoryGuard (juceFactory);
    return FactoryGuard::global;
}

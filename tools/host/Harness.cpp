/*
 * Loads a VST3 bundle through JUCE's host classes and drives it as a DAW would, from parameters
 * and bus layouts to audio blocks, saved state and the editor window. Work that belongs on the
 * message thread goes through callOnMessageThread, which waits for it, while audio runs on the
 * calling thread. load makes the instance, prepare must succeed before process or render gives any
 * audio, and a layout check or change undoes it. The instance reads its position from one play
 * head, which render moves on after each block.
 */
#include "tools/host/Harness.h"

#include "tools/host/Process.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace q57host
{
// Waits until fn has run, which lets callers capture their locals by reference and read the
// results afterwards.
void callOnMessageThread (const std::function<void()>& fn)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // On the message thread, waiting for a posted call would never end, so fn runs in place. It
    // also does when there is no message manager.
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        fn();
        return;
    }

    // The event is shared with the posted call, so the call can never touch a
    // dead event even if this thread stopped waiting.
    auto done = std::make_shared<juce::WaitableEvent>();
    // If the message can't be posted, fn is not run and the caller keeps the results it started
    // with.
    if (! juce::MessageManager::callAsync ([fn, done] { fn(); done->signal(); }))
        return;
    done->wait();
}

// The answer is found once and kept for the life of the process, so a display that comes up later
// isn't noticed.
bool haveDisplay()
{
    // Named and answering: JUCE's first window on a display that no server
    // serves crashes the process (its embedding reads a connection it never
    // got), so the server is asked once, before any window.
    static const bool answering = [] {
        auto* d = std::getenv ("DISPLAY");
        if (d == nullptr || *d == 0)
            return false;
        // Null makes Xlib take the name from DISPLAY itself. The connection only proves that the
        // server answers and is closed at once.
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        XCloseDisplay (display);
        return true;
    }();
    return answering;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> SettablePlayHead::getPosition() const
{
    // The lock covers flag and position together, so a reader on another thread can't see a
    // half-written one. juce::SpinLock is not re-entrant: setTransport therefore leaves the
    // locking to setPosition.
    const juce::SpinLock::ScopedLockType sl (lock);
    if (! hasPosition)
        return {};
    return info;
}

void SettablePlayHead::setPosition (const PositionInfo& position)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    info = position;
    hasPosition = true;
}

void SettablePlayHead::clearPosition()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    hasPosition = false;
    info = {};
}

// Derives the whole position from tempo and quarter notes, in 4/4. At 120 bpm, 9 quarter notes and
// 48000 Hz, the bar starts at 8, the time is 4.5 s and the sample count 216000.
void SettablePlayHead::setTransport (double bpm, double ppqPosition, bool playing, double rate)
{
    PositionInfo p;
    p.setBpm (bpm);
    p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    p.setPpqPosition (ppqPosition);
    p.setPpqPositionOfLastBarStart (std::floor (ppqPosition / 4.0) * 4.0);
    const double seconds = ppqPosition * 60.0 / juce::jmax (1.0, bpm);
    p.setTimeInSeconds (seconds);
    p.setTimeInSamples ((juce::int64) std::llround (seconds * rate));
    p.setIsPlaying (playing);
    setPosition (p);
}

// Moves a playing transport on by one block; without a position, while stopped, or at a rate of 0
// or less, it stays put. At 120 bpm, 480 samples at 48000 Hz are 0.01 s, or 0.02 quarter notes.
// Fields that were not set stay unset.
void SettablePlayHead::advance (int numSamples, double rate)
{
    const juce::SpinLock::ScopedLockType sl (lock);

    if (! hasPosition || ! info.getIsPlaying() || rate <= 0.0)
        return;

    const double seconds = numSamples / rate;

    if (auto samples = info.getTimeInSamples())
        info.setTimeInSamples (*samples + numSamples);
    if (auto t = info.getTimeInSeconds())
        info.setTimeInSeconds (*t + seconds);

    if (auto ppq = info.getPpqPosition())
    {
        const double bpm = info.getBpm().orFallback (120.0);
        const double next = *ppq + seconds * bpm / 60.0;
        info.setPpqPosition (next);

        if (info.getPpqPositionOfLastBarStart().hasValue())
        {
            const auto sig = info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
            // Bar length in quarter notes: 6/8 gives 4 * 6 / 8 = 3. The 4.0 keeps the division in
            // floating point, and the lower limit on the denominator avoids dividing by 0.
            const double barLength = 4.0 * sig.numerator / juce::jmax (1, sig.denominator);
            info.setPpqPositionOfLastBarStart (std::floor (next / barLength) * barLength);
        }
    }
}

//==============================================================================
juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& mainIn,
                                              const juce::AudioChannelSet& mainOut,
                                              const juce::AudioChannelSet& echoOut,
                                              const juce::AudioChannelSet& sidechainIn)
{
    juce::AudioProcessor::BusesLayout layout;
    // The order of adding is the bus index: main is 0 on both sides, the sidechain is input 1 and
    // the echo output 1. render counts on main being 0.
    layout.inputBuses.add (mainIn);
    layout.inputBuses.add (sidechainIn);
    layout.outputBuses.add (mainOut);
    layout.outputBuses.add (echoOut);
    return layout;
}

juce::String describeLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    auto describe = [] (const juce::Array<juce::AudioChannelSet>& buses) {
        juce::StringArray parts;
        for (auto& set : buses)
            parts.add (set.isDisabled() ? juce::String ("off") : set.getDescription());
        return parts.joinIntoString (", ");
    };

    return "in [" + describe (layout.inputBuses) + "] out [" + describe (layout.outputBuses) + "]";
}

//==============================================================================
// A plain top-level window holding the hosted editor at its origin.
class HostedPlugin::EditorWindow final : public juce::Component
    , private juce::ComponentListener
{
public:
    explicit EditorWindow (std::unique_ptr<juce::AudioProcessorEditor> e)
        : editor (std::move (e))
    {
        // Opaque promises JUCE that paint covers the whole area, which the black fill does.
        setOpaque (true);
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        // Held to at least 1 by 1, because X11 refuses a window of zero size.
        setSize (juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()));
        setTopLeftPosition (0, 0);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    ~EditorWindow() override
    {
        // The listener goes first, so nothing during the teardown calls back into this object. The
        // editor is then destroyed while its window still has a native peer.
        editor->removeComponentListener (this);
        removeChildComponent (editor.get());
        editor.reset();
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::AudioProcessorEditor& getEditor() const { return *editor; }

private:
    void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
    {
        // The window follows the editor. Nothing here resizes the editor when the window changes,
        // so the two can't chase each other.
        if (wasResized && &c == editor.get())
            setSize (juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()));
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

//==============================================================================
HostedPlugin::HostedPlugin (const juce::File& bundle)
    : bundleFolder (bundle)
{}

// Takes the .vst3 folder or the .so inside it. On failure it returns null, with the reason in
// error.
std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundleOrBinary, juce::String& error,
                                                  double initialSampleRate, int initialBlockSize)
{
    error.clear();

    auto bundle = bundleOrBinary;
    if (bundle.existsAsFile() && bundle.hasFileExtension ("so"))
        bundle = bundleOfModuleBinary (bundle);

    if (! bundle.isDirectory() || ! bundle.hasFileExtension ("vst3"))
    {
        error = "no VST3 bundle at " + bundleOrBinary.getFullPathName();
        return {};
    }

    std::unique_ptr<HostedPlugin> hosted (new HostedPlugin (bundle));

    callOnMessageThread ([&] {
        hosted->formats.addFormat (new juce::VST3PluginFormat());
        auto* format = hosted->formats.getFormat (0);

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, bundle.getFullPathName());

        if (found.isEmpty())
        {
            error = "no plug-in found in " + bundle.getFullPathName();
            return;
        }

        // If the bundle holds several plug-ins, the first one found is used.
        hosted->desc = *found.getFirst();
        hosted->plugin = hosted->formats.createPluginInstance (hosted->desc, initialSampleRate,
                                                               initialBlockSize, error);

        if (hosted->plugin == nullptr)
        {
            if (error.isEmpty())
                error = "cannot create " + hosted->desc.name;
            return;
        }

        // The instance keeps a bare pointer to head, so it must be gone before this object's
        // members are destroyed. The destructor sees to that by resetting it explicitly.
        hosted->plugin->setPlayHead (&hosted->head);
    });

    if (hosted->plugin == nullptr)
    {
        hosted.reset();
        return {};
    }

    // JUCE's module cache holds the module open now, so entering it again
    // only counts up and down.
    hosted->module = readModuleInfo (moduleBinaryInBundle (bundle));
    return hosted;
}

HostedPlugin::~HostedPlugin()
{
    // The editor goes first, in a message of its own, and a few rounds of the
    // message loop pass before the instance does: within one round the
    // framework's VST3 host runs every descriptor callback it collected at the
    // round's start, even one an earlier callback removed, and its run loop
    // (which those callbacks use) is destroyed with the last instance.
    closeEditor();
    letPendingEventsRun();
    callOnMessageThread ([this] {
        window.reset();
        // There is no instance when load failed and dropped the half-built object.
        if (plugin != nullptr)
        {
            if (prepared)
                plugin->releaseResources();
            plugin.reset();
        }
    });
}

//==============================================================================
bool HostedPlugin::acceptsMidi() const { return plugin->acceptsMidi(); }
bool HostedPlugin::producesMidi() const { return plugin->producesMidi(); }
int HostedPlugin::latencySamples() const { return plugin->getLatencySamples(); }
double HostedPlugin::tailSeconds() const { return plugin->getTailLengthSeconds(); }
bool HostedPlugin::supportsDoublePrecision() const { return plugin->supportsDoublePrecisionProcessing(); }

//==============================================================================
juce::AudioProcessor::BusesLayout HostedPlugin::layout() const
{
    return plugin->getBusesLayout();
}

juce::StringArray HostedPlugin::busNames (bool isInput) const
{
    juce::StringArray names;
    for (int i = 0; i < plugin->getBusCount (isInput); ++i)
        names.add (plugin->getBus (isInput, i)->getName());
    return names;
}

bool HostedPlugin::isBusEnabled (bool isInput, int bus) const
{
    auto* b = plugin->getBus (isInput, bus);
    return b != nullptr && b->isEnabled();
}

bool HostedPlugin::checkLayout (const juce::AudioProcessor::BusesLayout& wanted)
{
    bool result = false;
    callOnMessageThread ([&] {
        // Releases first, so the layout is tested on an inactive plug-in. Even a mere check thus
        // leaves it unprepared, whatever the answer, and prepare has to be called again before
        // process.
        if (prepared)
        {
            plugin->releaseResources();
            prepared = false;
        }
        result = plugin->checkBusesLayoutSupported (wanted);
    });
    return result;
}

// As with checkLayout, prepare is needed again afterwards, even if the layout is refused. Channel
// positions can move too, so firstChannelOf has to be asked anew.
bool HostedPlugin::setLayout (const juce::AudioProcessor::BusesLayout& wanted)
{
    bool result = false;
    callOnMessageThread ([&] {
        if (prepared)
        {
            plugin->releaseResources();
            prepared = false;
        }
        result = plugin->setBusesLayout (wanted);
    });
    return result;
}

//==============================================================================
int HostedPlugin::numParameters() const
{
    return plugin->getParameters().size();
}

juce::AudioProcessorParameter* HostedPlugin::parameter (int index) const
{
    // juce::Array gives null for an index out of range, and the methods below test for that.
    return plugin->getParameters()[index];
}

ParameterInfo HostedPlugin::parameterInfo (int index) const
{
    ParameterInfo result;
    auto* p = parameter (index);
    if (p == nullptr)
        return result;

    result.index = index;
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        result.id = hosted->getParameterID();
    // Read as 64 bits and then cut to 32, so an id above 2147483647, such as 4294967295, keeps its
    // value.
    result.paramId = (juce::uint32) result.id.getLargeIntValue();
    result.name = p->getName (1024);
    result.label = p->getLabel();
    result.defaultValue = p->getDefaultValue();
    callOnMessageThread ([&] { result.defaultText = p->getText (result.defaultValue, 1024); });
    result.numSteps = p->getNumSteps();
    result.discrete = p->isDiscrete();
    result.boolean = p->isBoolean();
    result.automatable = p->isAutomatable();
    return result;
}

// The match is exact and case-sensitive. With duplicate names the lowest index wins, and -1 means
// none.
int HostedPlugin::indexOfName (const juce::String& name) const
{
    auto& params = plugin->getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (1024) == name)
            return i;
    return -1;
}

// JUCE's hosted VST3 parameters take the message manager lock for every
// text conversion; a DAW asks for texts on its message thread, and so do we
// (thousands of lock hand-overs from a worker thread can hang JUCE 7.0.5's
// lock in a race between its blocking message and the waiting thread).
juce::String HostedPlugin::text (int index, float normalised) const
{
    juce::String result;
    if (auto* p = parameter (index))
        callOnMessageThread ([&] { result = p->getText (normalised, 1024); });
    return result;
}

// Only converts; the parameter keeps its value. An unknown index gives 0, which can also be a real
// result.
float HostedPlugin::valueForText (int index, const juce::String& t) const
{
    float result = 0.0f;
    if (auto* p = parameter (index))
        callOnMessageThread ([&] { result = p->getValueForText (t); });
    return result;
}

float HostedPlugin::value (int index) const
{
    auto* p = parameter (index);
    return p != nullptr ? p->getValue() : 0.0f;
}

juce::String HostedPlugin::currentText (int index) const
{
    juce::String result;
    if (auto* p = parameter (index))
        callOnMessageThread ([&] { result = p->getText (p->getValue(), 1024); });
    return result;
}

// The begin and end calls frame the change as one gesture, as a host expects of a user's edit. An
// unknown index is ignored.
void HostedPlugin::setValue (int index, float normalised)
{
    callOnMessageThread ([&] {
        if (auto* p = parameter (index))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (normalised);
            p->endChangeGesture();
        }
    });
}

void HostedPlugin::setValueNow (int index, float normalised)
{
    setValue (index, normalised);
    // JUCE's VST3 host hands edits to the plug-in's controller from a timer;
    // reading the state flushes them, so the module holds the value on return.
    callOnMessageThread ([&] {
        juce::MemoryBlock unused;
        plugin->getStateInformation (unused);
    });
}

//==============================================================================
bool HostedPlugin::prepare (double rate, int maximumBlockSize, bool doublePrecision)
{
    // A refused call changes nothing, so an earlier prepare stays in force.
    if (maximumBlockSize < 1 || rate <= 0.0 || (doublePrecision && ! plugin->supportsDoublePrecisionProcessing()))
        return false;

    callOnMessageThread ([&] {
        const auto wanted = doublePrecision ? juce::AudioProcessor::doublePrecision
                                            : juce::AudioProcessor::singlePrecision;

        // A prepare with the rate and size unchanged is skipped by JUCE's
        // VST3 host, so a change of precision needs a release first.
        if (prepared && plugin->getProcessingPrecision() != wanted)
            plugin->releaseResources();

        plugin->setProcessingPrecision (wanted);
        plugin->prepareToPlay (rate, maximumBlockSize);
    });

    prepared = true;
    sampleRate = rate;
    blockSize = maximumBlockSize;
    return true;
}

void HostedPlugin::release()
{
    callOnMessageThread ([this] { plugin->releaseResources(); });
    prepared = false;
}

int HostedPlugin::processChannels() const
{
    // JUCE processes in place, so one buffer carries inputs and outputs and needs the larger
    // count: 3 channels in and 4 out need 4.
    return juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
}

// Tells where a bus starts in that shared buffer: behind a stereo main input, an enabled sidechain
// starts at channel 2. A bus that is missing, off or without channels gives -1.
int HostedPlugin::firstChannelOf (bool isInput, int bus) const
{
    auto* b = plugin->getBus (isInput, bus);
    if (b == nullptr || ! b->isEnabled() || b->getNumberOfChannels() == 0)
        return -1;
    return plugin->getChannelIndexInProcessBlockBuffer (isInput, bus, 0);
}

// The sample type has to match the precision chosen in prepare. Extra channels and empty blocks
// are accepted. Keeping numSamples within the prepared size is up to the caller, as render does.
bool HostedPlugin::canProcess (int numChannels, int numSamples, bool isDouble) const
{
    return prepared
           && plugin->isUsingDoublePrecision() == isDouble
           && numSamples >= 0
           && numChannels >= processChannels();
}

// Runs on the calling thread and works in place: the buffer holds the input before and the output
// after. On false it is untouched.
bool HostedPlugin::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! canProcess (buffer.getNumChannels(), buffer.getNumSamples(), false))
        return false;
    plugin->processBlock (buffer, midi);
    return true;
}

bool HostedPlugin::process (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    if (! canProcess (buffer.getNumChannels(), buffer.getNumSamples(), true))
        return false;
    plugin->processBlock (buffer, midi);
    return true;
}

// Renders the main bus with the sidechain silent and no MIDI. The result is as long as the input,
// so a tail is cut off and the plug-in's latency stays in as a delay. An unprepared or
// double-precision plug-in gives an empty buffer.
juce::AudioBuffer<float> HostedPlugin::render (const juce::AudioBuffer<float>& mainInput, int block)
{
    if (! prepared || plugin->isUsingDoublePrecision())
        return {};

    const int total = mainInput.getNumSamples();
    const int inFirst = firstChannelOf (true, 0);
    const int outFirst = firstChannelOf (false, 0);
    const int inChannels = inFirst < 0 ? 0 : plugin->getBus (true, 0)->getNumberOfChannels();
    const int outChannels = outFirst < 0 ? 0 : plugin->getBus (false, 0)->getNumberOfChannels();
    // With a prepared size of 512, a block of 4096 becomes 512. A block of 0 or less becomes 1,
    // which keeps the loop below moving.
    block = juce::jlimit (1, juce::jmax (1, blockSize), block);

    juce::AudioBuffer<float> output (juce::jmax (1, outChannels), total);
    // A new AudioBuffer isn't zeroed, and without a main output nothing is copied into it.
    output.clear();

    juce::AudioBuffer<float> work (juce::jmax (1, processChannels()), block);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < total; pos += block)
    {
        const int n = juce::jmin (block, total - pos);
        // The last block can be shorter: 1000 samples in blocks of 512 are 512 and 488. The final
        // true lets the shorter size reuse the memory.
        work.setSize (work.getNumChannels(), n, false, false, true);
        // Processing in place left the previous output here. Clearing also silences the channels
        // that get no input.
        work.clear();

        // Bus channels beyond those given repeat the last one, so a mono input feeds both sides of
        // a stereo bus.
        for (int ch = 0; ch < inChannels; ++ch)
            work.copyFrom (inFirst + ch, 0, mainInput, juce::jmin (ch, mainInput.getNumChannels() - 1), pos, n);

        midi.clear();
        process (work, midi);

        for (int ch = 0; ch < outChannels; ++ch)
            output.copyFrom (ch, pos, work, outFirst + ch, 0, n);

        // Moved on after the block, so the plug-in sees the position at which each block starts.
        head.advance (n, sampleRate);
    }

    return output;
}

//==============================================================================
juce::MemoryBlock HostedPlugin::state()
{
    juce::MemoryBlock data;
    callOnMessageThread ([&] { plugin->getStateInformation (data); });
    return data;
}

void HostedPlugin::setState (const juce::MemoryBlock& data)
{
    callOnMessageThread ([&] { plugin->setStateInformation (data.getData(), (int) data.getSize()); });
}

//==============================================================================
bool HostedPlugin::openEditor (juce::String& error)
{
    error.clear();

    if (! haveDisplay())
    {
        error = "no X display (DISPLAY is unset or names no X server that answers)";
        return false;
    }

    callOnMessageThread ([&] {
        // An editor that is already open is kept and counts as success.
        if (window != nullptr)
            return;

        if (! plugin->hasEditor())
        {
            error = "the plug-in has no editor";
            return;
        }

        // The caller owns the editor JUCE returns here, and the window takes it over below.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            error = "the plug-in did not create an editor";
            return;
        }

        window = std::make_unique<EditorWindow> (std::move (editor));
    });

    return error.isEmpty();
}

void HostedPlugin::letPendingEventsRun()
{
    // The message thread can't wait for its own queue, so the call does nothing there.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
        return;
    // Each empty call returns only after the messages queued before it, and the sleep gives X
    // events time to arrive. That is at least 90 ms in all.
    for (int round = 0; round < 3; ++round)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        callOnMessageThread ([] {});
    }
}

void HostedPlugin::closeEditor()
{
    // The framework's XEmbed host answers each resize of the embedded window
    // with a call posted on its own address, which would run on a deleted
    // window: let the events already on their way in be handled first.
    if (window == nullptr)
        return;
    letPendingEventsRun();
    callOnMessageThread ([this] { window.reset(); });
}

juce::Rectangle<int> HostedPlugin::editorBounds() const
{
    juce::Rectangle<int> bounds;
    callOnMessageThread ([&] {
        if (window != nullptr)
            bounds = window->getEditor().getBounds();
    });
    return bounds;
}

// The window follows through its listener. The bounds are read back, since the editor may settle
// on a size other than the one asked for.
juce::Rectangle<int> HostedPlugin::resizeEditor (int width, int height)
{
    callOnMessageThread ([&] {
        if (window != nullptr)
            window->getEditor().setSize (juce::jmax (1, width), juce::jmax (1, height));
    });
    return editorBounds();
}

// On X11 the native handle is the window's number. 0 stands for no window, which captureEditor
// reports as an error.
unsigned long HostedPlugin::editorWindowId() const
{
    unsigned long id = 0;
    callOnMessageThread ([&] {
        if (window != nullptr)
            if (auto* peer = window->getPeer())
                id = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    });
    return id;
}

bool HostedPlugin::captureEditor (const juce::File& png, juce::String& error, int settleMs)
{
    error.clear();

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Gives the editor time to paint. On the message thread a sleep would hold up the painting
    // itself, so it is left out there.
    if (settleMs > 0 && mm != nullptr && ! mm->isThisTheMessageThread())
        std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));

    const auto id = editorWindowId();
    if (id == 0)
    {
        error = "no editor window is open";
        return false;
    }

    png.getParentDirectory().createDirectory();
    // Removes an older picture, so the file check at the end can't be met by a leftover.
    png.deleteFile();

    // import is ImageMagick's capture tool and takes the window id in hex: 4194305 is passed as
    // 0x400001.
    auto run = runProcess ({ "import", "-window", "0x" + juce::String::toHexString ((juce::int64) id),
                             png.getFullPathName() });

    // The first failure that applies is reported: the process could not be run, it ended with a
    // bad exit code, or it left no file.
    if (run.error.isNotEmpty())
        error = run.error;
    else if (run.exitCode != 0)
        error = "import failed (" + juce::String (run.exitCode) + "): " + run.output.trim();
    else if (! png.existsAsFile())
        error = "import wrote no file";

    return error.isEmpty();
}
} // namespace q57host

// The processor's loop actions: save the held loop as a loop file, load a
// loop or audio file into the engine through its mailbox, export the trimmed
// loop for a drag; and the loop-file writers and the recent-loops list.

#include "core/LoopActions.h"

#include "core/PluginProcessor.h"
#include "core/UserFolders.h"
#include "core/Vocabulary.h"
#include "core/bank/PresetBank.h"
#include "core/bank/SafeFileOps.h"
#include "engine/FilterCoefficients.h"
#include "engine/loopfiles/LoopFiles.h"
#include "engine/loopfiles/RecentLoops.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
juce::String couldNotWrite (const juce::File& file)
{
    return "Could not write " + file.getFullPathName();
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (file == juce::File())
        return false;
    return q57::safefile::writeAtomically (file, bytes.getData(), bytes.getSize(), true);
}

int roundedChoice (const ParameterMirror& mirror)
{
    const float v = mirror.get();
    return std::isfinite (v) ? (int) std::lround (v) : 0;
}

// The multiply a held loop was captured with: the engine's capture factor
// once a capture or load happened, else the Delay Multiply parameter's.
int32_t captureMultiply (const LoopHandOver& handOver, const ParameterMirror& multiplyChoice)
{
    if (handOver.captureRamCode.load() >= 0)
        return handOver.captureMultiply.load();
    return 1 << std::clamp (roundedChoice (multiplyChoice), 0, 3);
}

// Choice index of the Delay Multiply parameter for a factor.
int multiplyChoiceFor (int32_t factor)
{
    return factor >= 8 ? 3 : factor >= 4 ? 2 : factor >= 2 ? 1 : 0;
}
} // namespace

//==============================================================================
juce::String writeLoopWav (const juce::File& file, const float* samples, int numSamples,
                           const LoopSettings& settings, const float* exactCopy, int exactCount)
{
    juce::MemoryBlock bytes;
    const auto message = loopfiles::renderLoopWav (bytes, samples, numSamples, settings, exactCopy, exactCount);
    if (bytes.isEmpty())
        return message;
    if (! writeBytes (file, bytes))
        return couldNotWrite (file);
    return message;
}

juce::String writeExportWav (const juce::File& file, const float* samples, int numSamples)
{
    if (file != juce::File())
        (void) file.getParentDirectory().createDirectory();

    juce::MemoryBlock bytes;
    const auto message = loopfiles::renderExportWav (bytes, samples, numSamples);
    if (bytes.isEmpty())
        return message;
    if (! writeBytes (file, bytes))
        return couldNotWrite (file);
    return message;
}

juce::File loopFolder()
{
    const auto presets = q57::PresetStore::presetFolderPath();
    if (presets == juce::File())
        return {};
    return q57::childInside (presets.getParentDirectory(), "Loops");
}

juce::File recentLoopsFile()
{
    return q57::childInside (q57::productConfigFolder(), recentloops::kFileName);
}

juce::StringArray readRecentLoops()
{
    const auto file = recentLoopsFile();
    if (file == juce::File() || ! file.existsAsFile())
        return {};
    return recentloops::parse (file.loadFileAsString());
}

void addRecentLoop (const juce::File& file)
{
    const auto listFile = recentLoopsFile();
    if (listFile == juce::File())
        return;

    const auto list = recentloops::withEntry (readRecentLoops(), file.getFullPathName());
    (void) listFile.getParentDirectory().createDirectory();
    const auto text = recentloops::text (list).toStdString();
    (void) q57::safefile::writeAtomically (listFile, text.data(), text.size(), true);
}

//==============================================================================
juce::String PluginProcessor::saveLoop (const juce::File& file)
{
    auto& handOver = engine.loopHandOver;

    std::vector<float> loop;
    uint32_t sequence = 0;
    if (! handOver.heldLoop.copyOut (loop, sequence))
        return loopfiles::kNothingCaptured;

    const int32_t ramCode = handOver.captureRamCode.load();
    LoopSettings settings;
    settings.valid = true;
    settings.mult = captureMultiply (handOver, multiply);
    settings.ram = ramCode >= 0 ? ramCode : roundedChoice (ram);
    settings.algo = roundedChoice (algo);
    settings.recA = recircA.get();
    settings.recB = recircB.get();
    settings.rolA = rolloffA.get();
    settings.rolB = rolloffB.get();
    settings.lcA = lowCutA.get();
    settings.lcB = lowCutB.get();
    settings.dep = lfoDepth.get();
    settings.rate = lfoRate.get();
    settings.shape = roundedChoice (lfoShape);
    settings.adj = adjust.get();
    settings.lsync = lfoSync.get() > 0.5f;
    settings.ts = trimStart.get();
    settings.te = trimEnd.get();

    const auto audio = loopfiles::upsampleLoop (filterblock::kCoefficients, loop.data(), (int) loop.size(),
                                                std::clamp<int32_t> (settings.mult, 1, 8));

    const auto message = writeLoopWav (file, audio.data(), (int) audio.size(), settings,
                                       loop.data(), (int) loop.size());
    if (message.isNotEmpty())
        return message;

    addRecentLoop (file);
    return "Loop saved.";
}

juce::String PluginProcessor::loadLoop (const juce::File& file, int fitChoice)
{
    auto r = readLoopFile (file, roundedChoice (ram), fitChoice);
    if (! r.ok)
        return r.message;

    // A loop the engine has not taken yet refuses the load before anything
    // changes: no parameter moves for a loop that is not taken over.
    auto& mailbox = engine.loopHandOver.mailbox;
    if (mailbox.isPending())
        return "Load busy - try again.";

    auto set = [this] (const juce::String& id, float natural)
    {
        if (auto* p = parameters.getParameter (id))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (natural));
            p->endChangeGesture();
        }
    };

    beginStateBusy();
    set (q57::ids::multiply, (float) multiplyChoiceFor (r.mult));
    set (q57::ids::ram, (float) r.ram);
    set (q57::ids::trimStart, r.trimStart);
    set (q57::ids::trimEnd, r.trimEnd);
    if (r.settings.valid)
    {
        const auto& s = r.settings;
        set (q57::ids::algo, (float) s.algo);
        set (q57::ids::recircA, s.recA);
        set (q57::ids::recircB, s.recB);
        set (q57::ids::rolloffA, s.rolA);
        set (q57::ids::rolloffB, s.rolB);
        set (q57::ids::lowCutA, s.lcA);
        set (q57::ids::lowCutB, s.lcB);
        set (q57::ids::lfoDepth, s.dep);
        set (q57::ids::lfoRate, s.rate);
        set (q57::ids::lfoShape, (float) s.shape);
        set (q57::ids::adjust, s.adj);
        set (q57::ids::lfoSync, s.lsync ? 1.0f : 0.0f);
    }
    endStateBusy();

    juce::String suffix;
    std::vector<float> memory;
    if (r.exactCopy.empty())
    {
        if (! r.settings.valid)
        {
            const double peak = loopfiles::importFilterPeak (filterblock::kCoefficients, r.samples.data(),
                                                             (int) r.samples.size(), r.mult);
            if (peak > 0.99)
            {
                const float f = (float) (0.99 / peak);
                for (auto& x : r.samples)
                    x *= f;
                const double decibels = -20.0 * std::log10 ((double) f);
                if (decibels > 0.0)
                    suffix = " Lowered " + loopfiles::fixedText (decibels, 1) + " dB to avoid clipping.";
            }
        }
        memory = convertToLoopMemory (filterblock::kCoefficients, r.samples.data(), (int) r.samples.size(),
                                      r.mult, emulation.get() < 0.5f);
    }

    const auto& source = r.exactCopy.empty() ? memory : r.exactCopy;
    const int32_t count = std::clamp<int32_t> (r.memorySize, 16, LoopMailbox::kCapacity);
    const int32_t ramChoice = r.ram >= 0 ? r.ram : (r.memorySize > 8192 ? 1 : 0);
    if (! mailbox.post (source.data(), (int32_t) source.size(), count, ramChoice, r.mult))
        return "Load busy - try again.";

    addRecentLoop (file);
    return r.message + suffix;
}

juce::String PluginProcessor::exportLoopForDrag (const juce::File& folder, juce::File& writtenFile)
{
    auto& handOver = engine.loopHandOver;
    const bool fromPad = hold.get() <= 0.5f && handOver.loopPresent.load();
    const PublishedLoop& source = fromPad ? handOver.padSample : handOver.heldLoop;
    const int32_t mult = std::clamp<int32_t> (captureMultiply (handOver, multiply), 1, 8);
    const float ts = trimStart.get(), te = trimEnd.get();

    auto keyFor = [&] (uint32_t sequence)
    {
        return juce::String (fromPad ? "pad " : "held ") + juce::String ((juce::int64) (sequence / 2))
             + " x" + juce::String (mult) + " " + loopfiles::fixedText (ts, 9) + " " + loopfiles::fixedText (te, 9);
    };

    const auto key = keyFor (source.sequence.load());
    if (key == lastExportKey && lastExportFile.existsAsFile())
    {
        writtenFile = lastExportFile;
        return {};
    }

    std::vector<float> loop;
    uint32_t sequence = 0;
    if (! source.copyOut (loop, sequence))
        return loopfiles::kNothingCaptured;

    const auto audio = loopfiles::upsampleLoop (filterblock::kCoefficients, loop.data(), (int) loop.size(), mult);
    const auto n = (int) audio.size();
    const long s = std::clamp (std::lround (ts * (float) (n - 1)), 0L, (long) std::max (0, n - 1));
    const long e = std::clamp (std::lround (te * (float) (n - 1)), 0L, (long) std::max (0, n - 1));
    if (e - s <= 31)
        return "The trim is too short to pull out.";

    const auto name = "Q57 Loop " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
    auto out = q57::childInside (folder, name + ".wav");
    for (int number = 2; out != juce::File() && q57::safefile::entryExists (out); ++number)
        out = q57::childInside (folder, name + "(" + juce::String (number) + ").wav");
    if (out == juce::File())
        return couldNotWrite (folder);

    const auto message = writeExportWav (out, audio.data() + s, (int) (e - s));
    if (message.isNotEmpty())
        return message;

    // The cache names what the file holds: the publication actually copied.
    lastExportKey = keyFor (sequence);
    lastExportFile = out;
    writtenFile = out;
    return {};
}

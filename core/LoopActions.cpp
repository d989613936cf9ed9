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
#include "engine/loopfiles/RegularFile.h"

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
    // An empty File stands for a path that could not be built. The false return becomes the "Could
    // not write" text in both writers.
    if (file == juce::File())
        return false;
    return q57::safefile::writeAtomically (file, bytes.getData(), bytes.getSize(), true);
}

int roundedChoice (const ParameterMirror& mirror)
{
    // Rounding to nearest keeps a choice held as 1.9999 at 2 instead of cutting it to 1. NaN and
    // infinity give 0, since converting them to an integer has no defined result.
    const float v = mirror.get();
    return std::isfinite (v) ? (int) std::lround (v) : 0;
}

// The multiply a held loop was captured with: the engine's capture factor
// once a capture or load happened, else the Delay Multiply parameter's.
int32_t captureMultiply (const LoopHandOver& handOver, const ParameterMirror& multiplyChoice)
{
    // A negative RAM code means that no capture or load has set the hand-over values yet.
    if (handOver.captureRamCode.load() >= 0)
        return handOver.captureMultiply.load();
    // Choices 0 to 3 give the factors 1, 2, 4 and 8. The clamp keeps the shift in that range.
    return 1 << std::clamp (roundedChoice (multiplyChoice), 0, 3);
}

// Choice index of the Delay Multiply parameter for a factor.
int multiplyChoiceFor (int32_t factor)
{
    // Reverses the shift above. A factor between two steps takes the lower one: 5 gives choice 2,
    // and 1 or less gives 0.
    return factor >= 8 ? 3 : factor >= 4 ? 2
                         : factor >= 2   ? 1
                                         : 0;
}
} // namespace

//==============================================================================
juce::String writeLoopWav (const juce::File& file, const float* samples, int numSamples,
                           const LoopSettings& settings, const float* exactCopy, int exactCount)
{
    juce::MemoryBlock bytes;
    const auto message = loopfiles::renderLoopWav (bytes, samples, numSamples, settings, exactCopy, exactCount);
    // Empty bytes mark a failed render, not the message. A message beside filled bytes is a
    // warning: the file is still written and the text passed on.
    if (bytes.isEmpty())
        return message;
    if (! writeBytes (file, bytes))
        return couldNotWrite (file);
    return message;
}

juce::String writeExportWav (const juce::File& file, const float* samples, int numSamples)
{
    // The result is ignored because a folder that could not be made shows up as a failed write
    // below.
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
    // Without a preset folder there is no place to derive, and callers get an empty File.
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
    juce::MemoryBlock bytes;
    // A list that cannot be read or is larger than the limit counts as empty, so a missing file
    // needs no special case.
    if (! regularfile::readBytes (recentLoopsFile(), bytes, recentloops::kMaxFileBytes))
        return {};

    // 8-bit text ends at a zero byte: each one becomes a control character,
    // which drops only its own line. (UTF-16, after its byte-order mark,
    // is decoded as it is.)
    auto* p = static_cast<char*> (bytes.getData());
    const auto* u = static_cast<const uint8_t*> (bytes.getData());
    const bool utf16 = bytes.getSize() >= 2 && ((u[0] == 0xff && u[1] == 0xfe) || (u[0] == 0xfe && u[1] == 0xff));
    if (! utf16)
        std::replace (p, p + bytes.getSize(), '\0', '\x01');
    return recentloops::parse (juce::String::createStringFromData (p, (int) bytes.getSize()));
}

void addRecentLoop (const juce::File& file)
{
    // Failures here stay silent: the list is a convenience, and the save or load that led here has
    // already succeeded.
    const auto listFile = recentLoopsFile();
    if (listFile == juce::File() || ! recentloops::isListable (file.getFullPathName()))
        return;

    // The list is read from disk on each call instead of being kept in memory, so entries another
    // plugin instance has written since are carried over.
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
    // The loop is copied into a local vector first, so the rest of the save works on one
    // unchanging publication.
    if (! handOver.heldLoop.copyOut (loop, sequence))
        return loopfiles::kNothingCaptured;

    const int32_t ramCode = handOver.captureRamCode.load();
    LoopSettings settings;
    settings.valid = true;
    settings.mult = captureMultiply (handOver, mirrors.multiply);
    // Multiply and RAM describe how the loop was captured and come from the capture when there was
    // one. The settings after them are the values in force at the moment of saving.
    settings.ram = ramCode >= 0 ? ramCode : roundedChoice (mirrors.ram);
    settings.algo = roundedChoice (mirrors.algo);
    settings.recA = mirrors.recircA.get();
    settings.recB = mirrors.recircB.get();
    settings.rolA = mirrors.rolloffA.get();
    settings.rolB = mirrors.rolloffB.get();
    settings.lcA = mirrors.lowCutA.get();
    settings.lcB = mirrors.lowCutB.get();
    settings.dep = mirrors.lfoDepth.get();
    settings.rate = mirrors.lfoRate.get();
    settings.shape = roundedChoice (mirrors.lfoShape);
    settings.adj = mirrors.adjust.get();
    settings.lsync = mirrors.lfoSync.get() > 0.5f;
    settings.ts = mirrors.trimStart.get();
    settings.te = mirrors.trimEnd.get();

    // The held samples are at memory rate while the file plays at 32000 Hz, so the audio part is
    // upsampled with the capture's factor, limited to 1..8.
    const auto audio = loopfiles::upsampleLoop (filterblock::kCoefficients, loop.data(), (int) loop.size(),
                                                std::clamp<int32_t> (settings.mult, 1, 8));

    // The loop itself goes along unchanged as the exact copy, which lets loadLoop fill the memory
    // again without resampling.
    const auto message = writeLoopWav (file, audio.data(), (int) audio.size(), settings,
                                       loop.data(), (int) loop.size());
    // Any message ends the save here, a warning included, so only a save without one enters the
    // recent list.
    if (message.isNotEmpty())
        return message;

    addRecentLoop (file);
    return "Loop saved.";
}

juce::String PluginProcessor::loadLoop (const juce::File& file, int fitChoice)
{
    // The file is read and checked in full before anything else happens; a rejected file changes
    // no parameter.
    auto loaded = readLoopFile (file, roundedChoice (mirrors.ram), fitChoice);
    if (! loaded.ok)
        return loaded.message;

    // A loop the engine has not taken yet refuses the load before anything
    // changes: no parameter moves for a loop that is not taken over.
    auto& mailbox = engine.loopHandOver.mailbox;
    if (mailbox.isPending())
        return "Load busy - try again.";

    // Takes a value in the parameter's own units and converts it to the host's 0..1. The gesture
    // around it lets the host record it as a complete edit. An unknown ID is skipped.
    auto set = [this] (const juce::String& id, float natural) {
        if (auto* p = parameters.getParameter (id))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (natural));
            p->endChangeGesture();
        }
    };

    // Brackets all the parameter changes of one load. A return added before endStateBusy would
    // leave the busy state open.
    beginStateBusy();
    set (q57::ids::multiply, (float) multiplyChoiceFor (loaded.mult));
    set (q57::ids::ram, (float) loaded.ram);
    set (q57::ids::trimStart, loaded.trimStart);
    set (q57::ids::trimEnd, loaded.trimEnd);
    // Only a file with a settings tag sets these; plain audio leaves the current sound settings
    // alone.
    if (loaded.settings.valid)
    {
        const auto& captured = loaded.settings;
        set (q57::ids::algo, (float) captured.algo);
        set (q57::ids::recircA, captured.recA);
        set (q57::ids::recircB, captured.recB);
        set (q57::ids::rolloffA, captured.rolA);
        set (q57::ids::rolloffB, captured.rolB);
        set (q57::ids::lowCutA, captured.lcA);
        set (q57::ids::lowCutB, captured.lcB);
        set (q57::ids::lfoDepth, captured.dep);
        set (q57::ids::lfoRate, captured.rate);
        set (q57::ids::lfoShape, (float) captured.shape);
        set (q57::ids::adjust, captured.adj);
        set (q57::ids::lfoSync, captured.lsync ? 1.0f : 0.0f);
    }
    endStateBusy();

    juce::String suffix;
    std::vector<float> memory;
    // With an exact copy, both the level check and the conversion are skipped and the stored
    // samples go to the engine as they are.
    if (loaded.exactCopy.empty())
    {
        // Only untagged audio is lowered. A tagged loop without its copy keeps its level.
        if (! loaded.settings.valid)
        {
            const double peak = loopfiles::importFilterPeak (filterblock::kCoefficients, loaded.samples.data(),
                                                             (int) loaded.samples.size(), loaded.mult);
            if (peak > 0.99)
            {
                // Scales the reported peak down to 0.99. A peak of 1.98 gives a gain of 0.5,
                // announced as 6.0 dB.
                const float gain = (float) (0.99 / peak);
                for (auto& sample : loaded.samples)
                    sample *= gain;
                const double decibels = -20.0 * std::log10 ((double) gain);
                // A peak barely above 0.99 can round to a gain of exactly 1; then there is nothing
                // to announce.
                if (decibels > 0.0)
                    suffix = " Lowered " + loopfiles::fixedText (decibels, 1) + " dB to avoid clipping.";
            }
        }
        memory = convertToLoopMemory (filterblock::kCoefficients, loaded.samples.data(), (int) loaded.samples.size(),
                                      loaded.mult, mirrors.emulation.get() < 0.5f);
    }

    const auto& source = loaded.exactCopy.empty() ? memory : loaded.exactCopy;
    // The loop length is passed apart from the number of samples, and is kept between 16 and the
    // mailbox's capacity.
    const int32_t count = std::clamp<int32_t> (loaded.memorySize, 16, LoopMailbox::kCapacity);
    // A file that names no RAM choice gets one by size: 8192 samples still give 0, 8193 give 1.
    const int32_t ramChoice = loaded.ram >= 0 ? loaded.ram : (loaded.memorySize > 8192 ? 1 : 0);
    if (! mailbox.post (source.data(), (int32_t) source.size(), count, ramChoice, loaded.mult))
        return "Load busy - try again.";

    addRecentLoop (file);
    return loaded.message + suffix;
}

juce::String PluginProcessor::exportLoopForDrag (const juce::File& folder, juce::File& writtenFile)
{
    auto& handOver = engine.loopHandOver;
    // The pad sample is used only while Hold is off and a loop is present; otherwise the held loop
    // is exported.
    const bool fromPad = mirrors.hold.get() <= 0.5f && handOver.loopPresent.load();
    const PublishedLoop& source = fromPad ? handOver.padSample : handOver.heldLoop;
    const int32_t mult = std::clamp<int32_t> (captureMultiply (handOver, mirrors.multiply), 1, 8);
    // The trims, like the source and the factor, are read once, so both keys built below can
    // differ only in the sequence.
    const float trimStart = mirrors.trimStart.get(), trimEnd = mirrors.trimEnd.get();

    // The key holds everything that decides the file's content, so a moved trim or a new
    // publication leads to a new file. Halving gives an even number and the odd one after it the
    // same key: 6 and 7 both become 3.
    auto keyFor = [&] (uint32_t sequence) {
        return juce::String (fromPad ? "pad " : "held ") + juce::String ((juce::int64) (sequence / 2))
               + " x" + juce::String (mult) + " " + loopfiles::fixedText (trimStart, 9) + " " + loopfiles::fixedText (trimEnd, 9);
    };

    const auto key = keyFor (source.sequence.load());
    // Dragging the same loop again hands out the same file. If it has been deleted meanwhile, it
    // is written anew.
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
    // The trims are fractions of the last index. With 32001 samples, 0.25 and 0.75 give 8000 and
    // 24000, so 16000 samples are written and the one at the end index is left out. An empty loop
    // gives 0 for both and fails the next test.
    const long first = std::clamp (std::lround (trimStart * (float) (n - 1)), 0L, (long) std::max (0, n - 1));
    const long last = std::clamp (std::lround (trimEnd * (float) (n - 1)), 0L, (long) std::max (0, n - 1));
    // At least 32 samples are needed. This also catches an end that lies before the start.
    if (last - first <= 31)
        return "The trim is too short to pull out.";

    const auto name = "Q57 Loop " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
    auto out = q57::childInside (folder, name + ".wav");
    // The name is exact only to the second, so a second export within it gets "(2)", then "(3)".
    // An empty File from childInside ends the search.
    for (int number = 2; out != juce::File() && q57::safefile::entryExists (out); ++number)
        out = q57::childInside (folder, name + "(" + juce::String (number) + ").wav");
    if (out == juce::File())
        return couldNotWrite (folder);

    const auto message = writeExportWav (out, audio.data() + first, (int) (last - first));
    if (message.isNotEmpty())
        return message;

    // The cache names what the file holds: the publication actually copied.
    lastExportKey = keyFor (sequence);
    // The cache changes only after a successful write, so a failed export leaves the earlier file
    // available for reuse.
    lastExportFile = out;
    writtenFile = out;
    return {};
}

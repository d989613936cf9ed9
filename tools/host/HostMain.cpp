// q57host: loads a built VST3 bundle through the project's host harness.
//
//   q57host info   <bundle>                         class records, buses, parameters
//   q57host render <bundle> <out.wav> [options]     a test signal through the default sound
//       --seconds S   length (default 4)       --rate R   sample rate (default 48000)
//       --block N     block size (default 512)
//       --signal tones|pink|silence   the plucked tones (default), stereo pink
//                     noise or silence      --level L  the tones' peak or the
//                     noise's RMS (default 0.5 and 0.1)
//       --set "Name=Text;Name=Text"    parameters by name, set from their texts
//                     (or "Name=#0.25", normalised) before the render (repeatable)
//       --at "S:Name=Text;..."   the same at S seconds into the render, at the
//                     block that starts there (repeatable)
//       --bits 16|24|32   the WAV's sample format (default 24; 32 is float)
//   q57host compare <a.wav> <b.wav>                 per channel: samples that
//       differ, the largest difference in float32 steps, in value and relative
//       to the channel's RMS level
//   q57host editor <bundle> <out.png> [--settle MS] opens the editor and captures it (needs X)
//   q57host idle   <bundle> [--settle MS] [--seconds S] [--editor yes|no]
//                  [--instances N] [--size WxH]
//       creates N instances (default 1) in this one process, opens the first
//       one's editor (at WxH when given) with the pointer outside it and no
//       audio, waits for it to settle, then reports the process's CPU time and
//       its threads' wake-ups over S seconds (default 10), and the X errors
//       the process saw from the editor's opening to its close: what idle
//       instances cost
//
// It is a JUCE application: the message loop runs on the main thread (which
// also installs JUCE's X error handler) while the command runs on a thread of
// its own, the way a DAW drives a plug-in.

#include "tools/host/Harness.h"
#include "tools/host/TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace
{
juce::StringArray commandLine;
std::atomic<int> exitCode { 1 };

void say (const juce::String& text)
{
    std::fputs ((text + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

int fail (const juce::String& text, int code = 1)
{
    std::fputs (("q57host: " + text + "\n").toRawUTF8(), stderr);
    std::fflush (stderr);
    return code;
}

int usage()
{
    return fail ("usage:\n"
                 "  q57host info   <bundle.vst3>\n"
                 "  q57host render <bundle.vst3> <out.wav> [--seconds 4] [--rate 48000] [--block 512]\n"
                 "                 [--signal tones|pink|silence] [--level L] [--set \"Name=Text;...\"]\n"
                 "                 [--at \"S:Name=Text;...\"] [--bits 16|24|32]\n"
                 "  q57host compare <a.wav> <b.wav>\n"
                 "  q57host editor <bundle.vst3> <out.png> [--settle 1500]\n"
                 "  q57host idle   <bundle.vst3> [--settle 3000] [--seconds 10] [--editor yes]\n"
                 "                 [--instances 1] [--size 1142x372]",
                 2);
}

// A path from the command line: absolute as given, else below the current
// folder (a leading "~" is not expanded; the shell does that).
juce::File fileFromArgument (const juce::String& arg)
{
    if (juce::File::isAbsolutePath (arg))
        return juce::File (arg);
    return juce::File (juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + arg);
}

// Reads "--name value" options after the positional arguments.
bool readOptions (const juce::StringArray& args, int first, juce::StringPairArray& options, juce::String& error)
{
    for (int i = first; i < args.size(); ++i)
    {
        if (! args[i].startsWith ("--") || i + 1 >= args.size())
        {
            error = "unexpected argument \"" + args[i] + "\"";
            return false;
        }
        // A repeated option keeps every value, one a line.
        const auto key = args[i].substring (2);
        const auto earlier = options.getValue (key, {});
        options.set (key, earlier.isEmpty() ? args[i + 1] : earlier + "\n" + args[i + 1]);
        ++i;
    }
    return true;
}

// A positive decimal number, or nothing.
bool parsePositive (const juce::String& text, double& value)
{
    auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
        return false;
    value = t.getDoubleValue();
    return value > 0.0 && std::isfinite (value);
}

juce::String yesNo (bool b) { return b ? "yes" : "no"; }

juce::String describeBuses (q57host::HostedPlugin& host, bool isInput)
{
    juce::StringArray parts;
    auto& p = host.instance();
    for (int i = 0; i < p.getBusCount (isInput); ++i)
    {
        auto* bus = p.getBus (isInput, i);
        parts.add (bus->getName() + " (" + bus->getLastEnabledLayout().getDescription()
                   + (bus->isEnabled() ? juce::String() : juce::String (", off")) + ")");
    }
    return parts.joinIntoString (", ");
}

std::unique_ptr<q57host::HostedPlugin> loadOrSay (const juce::String& arg, int& code)
{
    juce::String error;
    auto host = q57host::HostedPlugin::load (fileFromArgument (arg), error);
    if (host == nullptr)
        code = fail (error);
    return host;
}

// The same for a command that opens the editor, which needs an X display.
std::unique_ptr<q57host::HostedPlugin> loadForEditor (const juce::String& arg, int& code)
{
    if (! q57host::haveDisplay())
    {
        code = fail ("the editor needs an X display; DISPLAY is unset or names no X server that answers (try xvfb-run -a)");
        return {};
    }
    return loadOrSay (arg, code);
}

//==============================================================================
int runInfo (const juce::StringArray& args)
{
    if (args.size() != 2)
        return usage();

    int code = 0;
    auto host = loadOrSay (args[1], code);
    if (host == nullptr)
        return code;

    auto& d = host->description();
    auto& module = host->moduleInfo();
    const auto* audioClass = module.audioModuleClass();

    say ("Bundle:     " + host->bundle().getFullPathName());
    say ("Name:       " + d.name);
    say ("Vendor:     " + d.manufacturerName);
    say ("Version:    " + d.version);
    say ("Category:   " + d.category + (d.isInstrument ? " (instrument)" : ""));
    say ("SDK:        " + (audioClass != nullptr ? audioClass->sdkVersion : juce::String ("unknown")));

    if (module.error.isNotEmpty())
        say ("Classes:    unreadable (" + module.error + ")");
    else
    {
        juce::StringArray categories;
        for (auto& c : module.classes)
            categories.add (c.category);
        say ("Classes:    " + juce::String (module.classes.size()) + " (" + categories.joinIntoString (", ") + ")");
    }

    host->prepare (48000.0, 512);
    say ("MIDI:       in " + yesNo (host->acceptsMidi()) + ", out " + yesNo (host->producesMidi()));
    say ("Latency:    " + juce::String (host->latencySamples()) + " samples");
    say ("Tail:       " + juce::String (host->tailSeconds()) + " s");
    say ("Double:     " + yesNo (host->supportsDoublePrecision()));
    say ("Inputs:     " + describeBuses (*host, true));
    say ("Outputs:    " + describeBuses (*host, false));
    host->release();

    int own = 0, controllers = 0;
    juce::StringArray lines;
    for (int i = 0; i < host->numParameters(); ++i)
    {
        auto info = host->parameterInfo (i);
        if (info.name.startsWith ("MIDI CC "))
        {
            ++controllers;
            continue;
        }
        ++own;
        lines.add (juce::String (i + 1).paddedLeft (' ', 4) + "  " + info.name.paddedRight (' ', 22)
                   + " " + info.defaultText.paddedRight (' ', 12) + " id " + info.id);
    }

    say ("Parameters: " + juce::String (own) + " (and " + juce::String (controllers)
         + " MIDI controller parameters of the VST3 wrapper)");
    for (auto& line : lines)
        say (line);

    return 0;
}

//==============================================================================
// The options of a command that takes a bundle and an output file; the exit
// code of a usage error, 0 when they were read.
int commandOptions (const juce::StringArray& args, juce::StringPairArray& options)
{
    if (args.size() < 3)
        return usage();

    juce::String error;
    if (! readOptions (args, 3, options, error))
        return fail (error, 2);
    return 0;
}

//==============================================================================
// "Name=Text" through the parameter's own text parser, or "Name=#0.25" as
// a normalised value; says so when the parameter shows another text after.
void applySetting (q57host::HostedPlugin& host, const juce::String& setting)
{
    const auto name = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();
    const int index = host.indexOfName (name);
    if (text.startsWithChar ('#'))
    {
        host.setValueNow (index, juce::jlimit (0.0f, 1.0f, text.substring (1).getFloatValue()));
        return;
    }
    host.setValueNow (index, host.valueForText (index, text));
    if (const auto shown = host.currentText (index); shown.trim() != text)
        std::fputs (("q57host: " + name + " shows \"" + shown + "\" for \"" + text + "\"\n").toRawUTF8(), stderr);
}

// Reads --set and --at into lists of settings by the sample where they
// apply (--at times are moved to the start of their block); the error, or
// nothing. Every name must be a parameter's.
juce::String readSettings (q57host::HostedPlugin& host, const juce::String& set, const juce::String& at, double rate, int block,
                           std::map<int, juce::StringArray>& changes)
{
    auto addList = [&host, &changes] (int sample, const juce::String& list) -> juce::String {
        for (auto& item : juce::StringArray::fromTokens (list, ";", ""))
        {
            if (item.trim().isEmpty())
                continue;
            if (! item.contains ("=") || host.indexOfName (item.upToFirstOccurrenceOf ("=", false, false).trim()) < 0)
                return "no parameter setting \"" + item + "\" (Name=Text, the names as q57host info lists them)";
            changes[sample].add (item);
        }
        return {};
    };
    changes[0];
    for (auto& line : juce::StringArray::fromLines (set))
        if (auto error = addList (0, line); error.isNotEmpty())
            return error;
    for (auto& line : juce::StringArray::fromLines (at))
    {
        double when = 0.0;
        const auto time = line.upToFirstOccurrenceOf (":", false, false);
        if (! line.contains (":") || (time.trim() != "0" && ! parsePositive (time, when)))
            return "--at needs \"S:Name=Text;...\", not \"" + line + "\"";
        const int sample = (int) (when * rate) / block * block;
        if (auto error = addList (sample, line.fromFirstOccurrenceOf (":", false, false)); error.isNotEmpty())
            return error;
    }
    return {};
}

int runRender (const juce::StringArray& args)
{
    juce::StringPairArray options;
    if (const int code = commandOptions (args, options); code != 0)
        return code;

    double seconds = 4.0, rate = 48000.0, block = 512.0, level = 0.0, bits = 24.0;
    const auto signalKind = options.getValue ("signal", "tones");
    if (signalKind != "tones" && signalKind != "pink" && signalKind != "silence")
        return fail ("--signal is tones, pink or silence, not \"" + signalKind + "\"", 2);
    for (auto& key : options.getAllKeys())
    {
        if (key == "signal" || key == "set" || key == "at")
            continue;
        double* target = key == "seconds" ? &seconds : key == "rate" ? &rate
                                                   : key == "block"  ? &block
                                                   : key == "level"  ? &level
                                                   : key == "bits"   ? &bits
                                                                     : nullptr;
        if (target == nullptr)
            return fail ("unknown option --" + key, 2);
        if (! parsePositive (options[key], *target))
            return fail ("--" + key + " needs a positive number, not \"" + options[key] + "\"", 2);
    }

    if (seconds > 600.0 || rate < 8000.0 || rate > 384000.0 || block > 65536.0 || block < 1.0)
        return fail ("--seconds must be at most 600, --rate 8000..384000, --block 1..65536", 2);
    if (bits != 16.0 && bits != 24.0 && bits != 32.0)
        return fail ("--bits must be 16, 24 or 32", 2);

    const auto out = fileFromArgument (args[2]);
    if (out.isDirectory())
        return fail (out.getFullPathName() + " is a folder");

    int code = 0;
    auto host = loadOrSay (args[1], code);
    if (host == nullptr)
        return code;

    const int blockSize = (int) block;
    host->prepare (rate, blockSize);
    host->playHead().setTransport (120.0, 0.0, true, rate);

    // The settings: before the render, then the changes by their start.
    std::map<int, juce::StringArray> changes;
    if (const auto error = readSettings (*host, options.getValue ("set", {}), options.getValue ("at", {}), rate, blockSize, changes);
        error.isNotEmpty())
    {
        host->release();
        return fail (error, 2);
    }

    juce::AudioBuffer<float> input;
    if (signalKind == "pink")
        input = q57host::makePinkNoise (rate, seconds, level > 0.0 ? (float) level : 0.1f);
    else
    {
        q57host::TestSignalOptions signal;
        signal.sampleRate = rate;
        signal.seconds = seconds;
        if (level > 0.0)
            signal.level = (float) level;
        input = q57host::makeTestSignal (signal);
        if (signalKind == "silence")
            input.clear();
    }

    juce::AudioBuffer<float> output (1, input.getNumSamples());
    for (auto it = changes.begin(); it != changes.end(); ++it)
    {
        for (auto& setting : it->second)
            applySetting (*host, setting);
        const int from = juce::jmin (it->first, input.getNumSamples());
        const auto next = std::next (it);
        const int to = next == changes.end() ? input.getNumSamples() : juce::jmin (next->first, input.getNumSamples());
        if (to <= from)
            continue;
        juce::AudioBuffer<float> part (input.getNumChannels(), to - from);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            part.copyFrom (ch, 0, input, ch, from, to - from);
        const auto rendered = host->render (part, blockSize);
        if (output.getNumChannels() != rendered.getNumChannels())
            output.setSize (rendered.getNumChannels(), input.getNumSamples(), true, true);
        for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
            output.copyFrom (ch, from, rendered, ch, 0, to - from);
    }
    host->release();

    if (! out.getParentDirectory().createDirectory())
        return fail ("cannot create the folder " + out.getParentDirectory().getFullPathName());

    auto temp = out.getSiblingFile (out.getFileName() + ".part");
    {
        std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (temp));
        if (! static_cast<juce::FileOutputStream*> (stream.get())->openedOk())
            return fail ("cannot write " + temp.getFullPathName());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) output.getNumChannels(), (int) bits, {}, 0));
        if (writer == nullptr)
        {
            temp.deleteFile();
            return fail ("cannot make a WAV writer");
        }
        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples()))
        {
            writer.reset();
            temp.deleteFile();
            return fail ("cannot write " + temp.getFullPathName());
        }
    }

    if (! temp.moveFileTo (out))
    {
        temp.deleteFile();
        return fail ("cannot move the rendered file to " + out.getFullPathName());
    }

    auto peakDb = [] (const juce::AudioBuffer<float>& b) {
        float peak = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            peak = juce::jmax (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
        return peak > 0.0f ? juce::String (20.0 * std::log10 (peak), 1) + " dBFS" : juce::String ("silent");
    };

    const juce::String what = signalKind == "pink" ? "pink noise" : signalKind == "silence" ? "silence"
                                                                                            : "plucked test tones";
    say ("Rendered " + juce::String (seconds) + " s of " + what + " at " + juce::String (rate)
         + " Hz through " + host->description().name + " (" + host->bundle().getFullPathName() + ")");
    say ("Input peak " + peakDb (input) + ", output peak " + peakDb (output));
    say ("Wrote " + out.getFullPathName());
    return 0;
}

//==============================================================================
// A float's place on the number line in float32 steps (both zeros at 0).
int64_t floatSteps (float f)
{
    int32_t bits = 0;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits >= 0 ? (int64_t) bits : -(int64_t) (bits & 0x7fffffff);
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& out, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples > (1 << 28))
        return false;
    out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    rate = reader->sampleRate;
    return reader->read (&out, 0, out.getNumSamples(), 0, true, true);
}

int runCompare (const juce::StringArray& args)
{
    if (args.size() != 3)
        return usage();
    juce::AudioBuffer<float> a, b;
    double rateA = 0.0, rateB = 0.0;
    for (int k = 0; k < 2; ++k)
        if (! readWav (fileFromArgument (args[1 + k]), k == 0 ? a : b, k == 0 ? rateA : rateB))
            return fail ("cannot read " + args[1 + k]);
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || rateA != rateB)
        return fail ("the files differ in channels, length or rate");

    // Quiet: below 2^-10 of full scale, where a float32 step is far below
    // 1e-9 of full scale.
    constexpr float quiet = 1.0f / 1024.0f;
    int64_t worstSteps = 0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
    {
        int64_t differing = 0, oneStep = 0, steps = 0, quietSteps = 0;
        double largest = 0.0, energy = 0.0;
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (ch, i), y = b.getSample (ch, i);
            energy += (double) x * x;
            const auto d = std::abs (floatSteps (x) - floatSteps (y));
            if (d == 0)
                continue;
            ++differing;
            oneStep += d == 1 ? 1 : 0;
            steps = std::max (steps, d);
            if (std::abs (x) < quiet && std::abs (y) < quiet)
                quietSteps = std::max (quietSteps, d);
            largest = std::max (largest, std::abs ((double) x - (double) y));
        }
        const double rms = std::sqrt (energy / juce::jmax (1, a.getNumSamples()));
        say ("channel " + juce::String (ch) + ": " + juce::String (differing) + " of " + juce::String (a.getNumSamples())
             + " samples differ (" + juce::String (100.0 * (double) differing / juce::jmax (1, a.getNumSamples()), 4) + " %, "
             + juce::String (oneStep) + " by one step); largest " + juce::String (steps) + " float32 steps ("
             + juce::String (quietSteps) + " below 2^-10), " + juce::String (largest, 3, true) + " in value, "
             + juce::String (rms > 0.0 ? largest / rms : 0.0, 3, true) + " of the RMS level " + juce::String (rms, 3, true));
        worstSteps = std::max (worstSteps, steps);
    }
    say ("largest difference: " + juce::String (worstSteps) + " float32 steps");
    return 0;
}

//==============================================================================
int runEditor (const juce::StringArray& args)
{
    juce::StringPairArray options;
    if (const int code = commandOptions (args, options); code != 0)
        return code;

    double settle = 1500.0;
    for (auto& key : options.getAllKeys())
    {
        if (key != "settle" || ! parsePositive (options[key], settle) || settle > 60000.0)
            return fail ("only --settle <milliseconds, at most 60000> is known", 2);
    }

    int code = 0;
    auto host = loadForEditor (args[1], code);
    if (host == nullptr)
        return code;

    juce::String error;
    if (! host->openEditor (error))
        return fail (error);

    const auto out = fileFromArgument (args[2]);
    const bool captured = host->captureEditor (out, error, (int) settle);
    const auto bounds = host->editorBounds();
    host->closeEditor();

    if (! captured)
        return fail (error);

    say ("Editor " + juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight())
         + " captured to " + out.getFullPathName());
    return 0;
}

//==============================================================================
// What the process and each of its threads have used so far.
struct ThreadUse
{
    juce::String name;
    double cpuSeconds = 0.0;
    long long wakeUps = 0; // voluntary context switches: each is one sleep ended
};

struct ProcessUse
{
    double userSeconds = 0.0, systemSeconds = 0.0;
    long long wakeUps = 0;
    double wallSeconds = 0.0;
    std::map<int, ThreadUse> threads;
};

juce::String readProcText (const juce::String& path)
{
    // /proc files report a size of 0: read them as a stream.
    juce::FileInputStream in { juce::File (path) };
    return in.openedOk() ? in.readEntireStreamAsString() : juce::String();
}

ProcessUse sampleUse()
{
    ProcessUse use;
    use.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    rusage self {};
    if (getrusage (RUSAGE_SELF, &self) == 0)
    {
        use.userSeconds = (double) self.ru_utime.tv_sec + (double) self.ru_utime.tv_usec * 1e-6;
        use.systemSeconds = (double) self.ru_stime.tv_sec + (double) self.ru_stime.tv_usec * 1e-6;
        use.wakeUps = self.ru_nvcsw;
    }
    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const int tid = entry.getFileName().getIntValue();
        const auto base = entry.getFullPathName();
        ThreadUse t;
        t.name = readProcText (base + "/comm").trim();
        // The first field of schedstat is the time on a CPU in nanoseconds
        // (the clock-tick counts of stat are too coarse for a few percent).
        t.cpuSeconds = (double) readProcText (base + "/schedstat").upToFirstOccurrenceOf (" ", false, false).getLargeIntValue()
                       * 1e-9;
        for (const auto& line : juce::StringArray::fromLines (readProcText (base + "/status")))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                t.wakeUps = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        use.threads[tid] = t;
    }
    return use;
}

// X errors the process sees, counted by a handler that then hands each error
// on to the one it replaced (JUCE's, of the host or of the module, whichever
// installed itself last). Xlib has one handler per process, whatever the
// connection, so errors of the module's own connection land here too.
struct XErrorCount
{
    std::atomic<int> total { 0 };
    std::atomic<int> byCode[256] {};
    XErrorHandler previous = nullptr;

    static XErrorCount& get()
    {
        static XErrorCount count;
        return count;
    }

    static int handler (Display* display, XErrorEvent* event)
    {
        auto& c = get();
        c.total.fetch_add (1);
        c.byCode[event->error_code & 0xff].fetch_add (1);
        return c.previous != nullptr ? c.previous (display, event) : 0;
    }

    void install() { previous = XSetErrorHandler (&XErrorCount::handler); }

    juce::String describe() const
    {
        static const std::map<int, const char*> names { { BadValue, "BadValue" }, { BadWindow, "BadWindow" }, { BadPixmap, "BadPixmap" }, { BadAtom, "BadAtom" }, { BadMatch, "BadMatch" }, { BadDrawable, "BadDrawable" }, { BadGC, "BadGC" } };
        juce::StringArray parts;
        for (int code = 0; code < 256; ++code)
            if (const int n = byCode[code].load(); n > 0)
            {
                const auto name = names.find (code);
                parts.add (juce::String (n) + " " + (name != names.end() ? juce::String (name->second) : "code " + juce::String (code)));
            }
        return juce::String (total.load()) + (parts.isEmpty() ? juce::String() : " (" + parts.joinIntoString (", ") + ")");
    }
};

int runIdle (const juce::StringArray& args)
{
    if (args.size() < 2)
        return usage();
    juce::StringPairArray options;
    juce::String error;
    if (! readOptions (args, 2, options, error))
        return fail (error, 2);

    double settle = 3000.0, seconds = 10.0, instances = 1.0;
    bool withEditor = true;
    int width = 0, height = 0;
    for (auto& key : options.getAllKeys())
    {
        // --editor no: the module alone, the floor under the editor's cost.
        if (key == "editor" && (options[key] == "yes" || options[key] == "no"))
        {
            withEditor = options[key] == "yes";
            continue;
        }
        // --size WxH: the editor resized as a user would, once open.
        if (key == "size")
        {
            const auto w = options[key].upToFirstOccurrenceOf ("x", false, false);
            const auto h = options[key].fromFirstOccurrenceOf ("x", false, false);
            double wv = 0.0, hv = 0.0;
            if (! parsePositive (w, wv) || ! parsePositive (h, hv) || wv > 8192.0 || hv > 8192.0)
                return fail ("--size needs WIDTHxHEIGHT, not \"" + options[key] + "\"", 2);
            width = (int) wv;
            height = (int) hv;
            continue;
        }
        double* target = key == "settle" ? &settle : key == "seconds" ? &seconds
                                                 : key == "instances" ? &instances
                                                                      : nullptr;
        if (target == nullptr)
            return fail ("unknown option --" + key, 2);
        if (! parsePositive (options[key], *target))
            return fail ("--" + key + " needs a positive number, not \"" + options[key] + "\"", 2);
    }
    if (settle > 60000.0 || seconds > 600.0 || instances > 64.0 || instances != std::floor (instances))
        return fail ("--settle must be at most 60000, --seconds at most 600, --instances a whole number 1..64", 2);

    if (withEditor && ! q57host::haveDisplay())
        return fail ("the editor needs an X display; DISPLAY is unset or names no X server that answers (try xvfb-run -a)");

    // The host's own JUCE installs its non-fatal X error handler with its
    // first window work (a module's JUCE installs none): make that happen
    // first, so that the counting handler comes after it and hands on to it.
    // Counted from here on: the instances' creation, the editor's opening,
    // the idle time and the close.
    if (q57host::haveDisplay())
        q57host::callOnMessageThread ([] {
            juce::Desktop::getInstance().getDisplays();
            XErrorCount::get().install();
        });

    // Every instance from the same bundle, in one process: the module is
    // loaded once and serves them all, as in a DAW's session.
    std::vector<std::unique_ptr<q57host::HostedPlugin>> hosts;
    for (int i = 0; i < (int) instances; ++i)
    {
        int code = 0;
        auto host = loadOrSay (args[1], code);
        if (host == nullptr)
            return code;
        hosts.push_back (std::move (host));
    }

    auto& first = *hosts.front();
    if (withEditor && ! first.openEditor (error))
        return fail (error);
    if (withEditor && width > 0)
        first.resizeEditor (width, height);

    // The pointer goes to the screen's far corner, away from the editor.
    q57host::callOnMessageThread ([] {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
    });
    std::this_thread::sleep_for (std::chrono::milliseconds ((int) settle));

    auto& xErrors = XErrorCount::get();
    const int errorsOpening = xErrors.total.load();
    const auto before = sampleUse();
    std::this_thread::sleep_for (std::chrono::milliseconds ((int) (seconds * 1000.0)));
    const auto after = sampleUse();
    const int errorsIdle = xErrors.total.load() - errorsOpening;
    const auto bounds = first.editorBounds();
    if (withEditor)
    {
        first.closeEditor();
        // Replies to the closing editor's last requests arrive afterwards.
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        q57host::callOnMessageThread ([] {});
    }

    const double wall = after.wallSeconds - before.wallSeconds;
    const double user = after.userSeconds - before.userSeconds, system = after.systemSeconds - before.systemSeconds;
    const double cpu = 100.0 * (user + system) / wall;
    const double wakeUps = (double) (after.wakeUps - before.wakeUps) / wall;
    const juce::String what = (instances > 1.0 ? juce::String ((int) instances) + " instances, " : juce::String())
                              + (withEditor ? "idle editor " + juce::String (bounds.getWidth()) + "x"
                                                  + juce::String (bounds.getHeight())
                                            : juce::String ("no editor"));
    say (what.substring (0, 1).toUpperCase() + what.substring (1) + " over " + juce::String (wall, 2) + " s: "
         + juce::String (cpu, 2) + "% of one core (user " + juce::String (100.0 * user / wall, 2) + "%, system "
         + juce::String (100.0 * system / wall, 2) + "%), " + juce::String (wakeUps, 1) + " wake-ups/s");
    for (const auto& [tid, now] : after.threads)
    {
        const auto then = before.threads.find (tid);
        if (then == before.threads.end())
            continue;
        const double threadCpu = now.cpuSeconds - then->second.cpuSeconds;
        const double wakes = (double) (now.wakeUps - then->second.wakeUps) / wall;
        say ("  thread " + juce::String (tid).paddedRight (' ', 8) + now.name.paddedRight (' ', 18)
             + juce::String (100.0 * threadCpu / wall, 2).paddedLeft (' ', 6) + "% "
             + juce::String (wakes, 1).paddedLeft (' ', 7) + " wake-ups/s");
    }
    if (q57host::haveDisplay())
        say ("X errors from the instances' creation to the editor's close: " + xErrors.describe() + "; "
             + juce::String (errorsOpening) + " before the idle time, " + juce::String (errorsIdle) + " in it, "
             + juce::String (xErrors.total.load() - errorsOpening - errorsIdle) + " after it");
    // One line for scripts.
    say ("idle-result cpu=" + juce::String (cpu, 3) + " wakeups=" + juce::String (wakeUps, 1)
         + " xerrors=" + juce::String (xErrors.total.load()));
    hosts.clear();
    return 0;
}

int runCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return usage();
    if (args[0] == "info")
        return runInfo (args);
    if (args[0] == "render")
        return runRender (args);
    if (args[0] == "compare")
        return runCompare (args);
    if (args[0] == "editor")
        return runEditor (args);
    if (args[0] == "idle")
        return runIdle (args);
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        usage();
        return 0;
    }
    return usage();
}

//==============================================================================
class HostApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "q57host"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        worker = std::thread ([] {
            exitCode = runCommand (commandLine);
            juce::MessageManager::callAsync ([] { juce::JUCEApplicationBase::quit(); });
        });
    }

    void shutdown() override
    {
        if (worker.joinable())
            worker.join();
        setApplicationReturnValue (exitCode.load());
    }

    void systemRequestedQuit() override {}
    void anotherInstanceStarted (const juce::String&) override {}

private:
    std::thread worker;
};

juce::JUCEApplicationBase* createHostApplication() { return new HostApplication(); }
} // namespace

int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        commandLine.add (juce::String::fromUTF8 (argv[i]));

    juce::JUCEApplicationBase::createInstance = &createHostApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}

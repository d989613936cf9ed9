// q57host: loads a built VST3 bundle through the project's host harness.
//
//   q57host info   <bundle>                         class records, buses, parameters
//   q57host render <bundle> <out.wav> [options]     a test signal through the default sound
//       --seconds S   length (default 4)       --rate R   sample rate (default 48000)
//       --block N     block size (default 512)
//   q57host editor <bundle> <out.png> [--settle MS] opens the editor and captures it (needs X)
//   q57host idle   <bundle> [--settle MS] [--seconds S] [--editor yes|no]
//       opens the editor with the pointer outside it and no audio, waits for it
//       to settle, then reports the process's CPU time and its threads'
//       wake-ups over S seconds (default 10): what an idle editor costs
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
#include <map>
#include <sys/resource.h>
#include <thread>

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
                 "  q57host editor <bundle.vst3> <out.png> [--settle 1500]\n"
                 "  q57host idle   <bundle.vst3> [--settle 3000] [--seconds 10] [--editor yes]",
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
        options.set (args[i].substring (2), args[i + 1]);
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
        code = fail ("the editor needs an X display; DISPLAY is unset (try xvfb-run -a)");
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
int runRender (const juce::StringArray& args)
{
    juce::StringPairArray options;
    if (const int code = commandOptions (args, options); code != 0)
        return code;

    double seconds = 4.0, rate = 48000.0, block = 512.0;
    for (auto& key : options.getAllKeys())
    {
        double* target = key == "seconds" ? &seconds : key == "rate" ? &rate
                                                   : key == "block"  ? &block
                                                                     : nullptr;
        if (target == nullptr)
            return fail ("unknown option --" + key, 2);
        if (! parsePositive (options[key], *target))
            return fail ("--" + key + " needs a positive number, not \"" + options[key] + "\"", 2);
    }

    if (seconds > 600.0 || rate < 8000.0 || rate > 384000.0 || block > 65536.0 || block < 1.0)
        return fail ("--seconds must be at most 600, --rate 8000..384000, --block 1..65536", 2);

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

    q57host::TestSignalOptions signal;
    signal.sampleRate = rate;
    signal.seconds = seconds;
    auto input = q57host::makeTestSignal (signal);
    auto output = host->render (input, blockSize);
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
            wav.createWriterFor (stream.get(), rate, (unsigned int) output.getNumChannels(), 24, {}, 0));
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

    say ("Rendered " + juce::String (seconds) + " s of plucked test tones at " + juce::String (rate)
         + " Hz through " + host->description().name + " (" + host->bundle().getFullPathName() + ")");
    say ("Input peak " + peakDb (input) + ", output peak " + peakDb (output));
    say ("Wrote " + out.getFullPathName());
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

int runIdle (const juce::StringArray& args)
{
    if (args.size() < 2)
        return usage();
    juce::StringPairArray options;
    juce::String error;
    if (! readOptions (args, 2, options, error))
        return fail (error, 2);

    double settle = 3000.0, seconds = 10.0;
    bool withEditor = true;
    for (auto& key : options.getAllKeys())
    {
        // --editor no: the module alone, the floor under the editor's cost.
        if (key == "editor" && (options[key] == "yes" || options[key] == "no"))
        {
            withEditor = options[key] == "yes";
            continue;
        }
        double* target = key == "settle" ? &settle : key == "seconds" ? &seconds
                                                                      : nullptr;
        if (target == nullptr)
            return fail ("unknown option --" + key, 2);
        if (! parsePositive (options[key], *target))
            return fail ("--" + key + " needs a positive number, not \"" + options[key] + "\"", 2);
    }
    if (settle > 60000.0 || seconds > 600.0)
        return fail ("--settle must be at most 60000 and --seconds at most 600", 2);
    int code = 0;
    auto host = loadForEditor (args[1], code);
    if (host == nullptr)
        return code;
    if (withEditor && ! host->openEditor (error))
        return fail (error);

    // The pointer goes to the screen's far corner, away from the editor.
    q57host::callOnMessageThread ([] {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
    });
    std::this_thread::sleep_for (std::chrono::milliseconds ((int) settle));

    const auto before = sampleUse();
    std::this_thread::sleep_for (std::chrono::milliseconds ((int) (seconds * 1000.0)));
    const auto after = sampleUse();
    const auto bounds = host->editorBounds();
    if (withEditor)
        host->closeEditor();

    const double wall = after.wallSeconds - before.wallSeconds;
    const double user = after.userSeconds - before.userSeconds, system = after.systemSeconds - before.systemSeconds;
    say ((withEditor ? "Idle editor " + juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight())
                     : juce::String ("No editor"))
         + " over "
         + juce::String (wall, 2) + " s: " + juce::String (100.0 * (user + system) / wall, 2) + "% of one core (user "
         + juce::String (100.0 * user / wall, 2) + "%, system " + juce::String (100.0 * system / wall, 2)
         + "%), " + juce::String ((double) (after.wakeUps - before.wakeUps) / wall, 1) + " wake-ups/s");
    for (const auto& [tid, now] : after.threads)
    {
        const auto then = before.threads.find (tid);
        if (then == before.threads.end())
            continue;
        const double cpu = now.cpuSeconds - then->second.cpuSeconds;
        const double wakes = (double) (now.wakeUps - then->second.wakeUps) / wall;
        say ("  thread " + juce::String (tid).paddedRight (' ', 8) + now.name.paddedRight (' ', 18)
             + juce::String (100.0 * cpu / wall, 2).paddedLeft (' ', 6) + "% "
             + juce::String (wakes, 1).paddedLeft (' ', 7) + " wake-ups/s");
    }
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

#pragma once

// The worker that re-indexes the bank off the message thread: each start
// runs one scan and hands the result to a delivery function, which posts it
// to the message thread. The thread uses only the job it was given before
// its start, never its owner, so an owner may leave while a scan is still
// blocked in a read: the thread is then handed to ScanThreadReaper, which
// keeps it until it ends. A scan thread is never killed.

#include "browser/model/BankIndex.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace q57
{
class BankScanThread final : public juce::Thread
{
public:
    // Called on the scan thread when a scan was not asked to stop: the
    // fingerprint and the new index (0 and null when the root was not a
    // folder) with the job's generation. It must only post.
    using Delivery = std::function<void (juce::int64 fingerprint, std::shared_ptr<const BankIndex>, int generation)>;

    struct Job
    {
        juce::File root;
        std::shared_ptr<const BankIndex> previousIndex;
        int generation = 0;
        int readBudget = kScanReadBudget;
        PresetReader reader; // empty: readPresetFile
        Delivery deliver;
    };

    BankScanThread();
    ~BankScanThread() override;

    // Starts one scan when none runs (the job is written only then). Call
    // from one thread, the message thread.
    bool startScan (Job job);

    void run() override;

private:
    Job job;

    JUCE_DECLARE_NON_COPYABLE (BankScanThread)
};

// Asks the thread to stop and waits up to limitMs for it; a thread still
// running after that (blocked in a read) goes to the reaper, never killed.
void stopScanThread (std::unique_ptr<BankScanThread> thread, int limitMs);

// Owner of scan threads whose owners are gone, until they end. At process
// exit (or module unload) it waits for each without a limit.
namespace ScanThreadReaper
{
void adopt (std::unique_ptr<juce::Thread> thread);
// Adopted threads that are still running.
int runningCount();
// Waits (polling, bounded) until no adopted thread runs; true when none does.
bool waitUntilIdle (int timeoutMs);
} // namespace ScanThreadReaper
} // namespace q57

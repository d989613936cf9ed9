/*
 * Runs one bank scan at a time on a background thread and passes the result to the job's delivery
 * function. startScan stores the job before the thread starts, and run moves it into a local first
 * thing. stopScanThread asks for a stop and waits up to its limit; a thread that outlasts the
 * limit moves to the reaper, a process-wide list behind one mutex that sheds ended threads on each
 * adopt and each count.
 */
#include "browser/model/BankScanThread.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace q57
{
BankScanThread::BankScanThread()
    : juce::Thread ("Q57 preset bank poll")
{}

BankScanThread::~BankScanThread()
{
    // Waits without a limit: by now the owner has waited its limit and
    // handed a blocked thread to the reaper, so this only finds an ended one.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

bool BankScanThread::startScan (Job newJob)
{
    // The check comes before the write because a running scan may still be moving job out in run.
    if (isThreadRunning())
        return false;

    job = std::move (newJob);
    return startThread();
}

void BankScanThread::run()
{
    // Everything the run uses, taken whole; the job is not read again.
    const auto mine = std::move (job);

    auto index = std::make_shared<BankIndex>();
    const bool ok = scanBank (mine.root, this, *index, mine.previousIndex.get(), mine.readBudget, mine.reader);

    if (threadShouldExit() || ! mine.deliver)
        return;

    if (ok)
    {
        // Read before the call: C++ fixes no order for evaluating arguments, so index could
        // already be moved from when its fingerprint was wanted.
        const auto fingerprint = index->fingerprint;
        mine.deliver (fingerprint, std::move (index), mine.generation);
    }
    else
        mine.deliver (0, nullptr, mine.generation);
}

void stopScanThread (std::unique_ptr<BankScanThread> thread, int limitMs)
{
    if (thread == nullptr)
        return;

    thread->signalThreadShouldExit();
    if (! thread->waitForThreadToExit (limitMs))
        ScanThreadReaper::adopt (std::move (thread));
}

namespace ScanThreadReaper
{
namespace
{
struct Reaper
{
    std::mutex lock;
    std::vector<std::unique_ptr<juce::Thread>> threads;

    ~Reaper()
    {
        for (auto& t : threads)
            t->waitForThreadToExit (-1);
    }

    // Called with lock held.
    void dropEnded()
    {
        threads.erase (std::remove_if (threads.begin(), threads.end(),
                                       [] (const std::unique_ptr<juce::Thread>& t) { return ! t->isThreadRunning(); }),
                       threads.end());
    }
};

Reaper& reaper()
{
    static Reaper instance;
    return instance;
}
} // namespace

void adopt (std::unique_ptr<juce::Thread> thread)
{
    auto& r = reaper();
    const std::lock_guard<std::mutex> hold (r.lock);
    // Dropping an ended thread does not stall here, as its destructor finds nothing left to wait
    // for.
    r.dropEnded();
    r.threads.push_back (std::move (thread));
}

int runningCount()
{
    auto& r = reaper();
    const std::lock_guard<std::mutex> hold (r.lock);
    r.dropEnded();
    return (int) r.threads.size();
}

bool waitUntilIdle (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // Each poll takes and frees the lock inside runningCount, so adopt can get in while this
    // waits.
    while (runningCount() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}
} // namespace ScanThreadReaper
} // namespace q57

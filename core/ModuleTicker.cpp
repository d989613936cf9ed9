/*
 * Runs periodic duties from one shared thread, which sleeps until the next beat, calls the checks
 * of the duties that are due and posts one message; its delivery runs the flagged works on the
 * message thread. A duty enrols on construction and leaves on destruction, and the thread lives as
 * long as some duty is enrolled. Other code may carry a duty's beats itself through beatIfDue().
 * Checks run with state.lock held, so they must not start, stop or rest a duty; works run with it
 * released. ManualBeats replaces the clock with one that is advanced by hand.
 */
#include "core/ModuleTicker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <cerrno>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
#include <time.h>

namespace q57
{
namespace
{
using Clock = std::chrono::steady_clock;

// Beats due this close to the one being run are run with it.
constexpr int64_t coalesceUs = 500;
// A carried beat left this late by its carrier is the ticker's again. The
// ticker's thread wakes about this often to see whether a carrier stopped,
// so it is long: each such wake of an idle module is a cost to the host.
constexpr int64_t carrierGraceUs = 1000 * 1000;
// A delivery that has not arrived after this long is posted again (a host's
// modal loop may drop messages), as the framework's own timer thread does.
constexpr int64_t repostAfterUs = 300 * 1000;
// How long a test's manual beat waits for the message thread.
constexpr int manualDeliveryWatchdogMs = 10000;
} // namespace

// Where both mutexes are needed, lifecycle is taken before lock. Keep that order, or enrol() and
// leave() could deadlock.
struct ModuleTicker::State
{
    State() { sem_init (&wakeUp, 0, 0); }

    // Tells the thread to look at the schedule again. Takes no lock (sem_post
    // is an atomic increment and, with the thread asleep, one futex wake),
    // so that a wake from any thread can never wait for the ticker.
    void signal() noexcept { sem_post (&wakeUp); }

    // Guards the duties' schedule, the running work and the manual clock.
    std::mutex lock;
    // A semaphore remembers a post made while the thread is still busy, so a signal sent just
    // before it goes to sleep is not lost.
    sem_t wakeUp;
    // leave() waits on workFinished for a running work to return; ManualBeats::advance() waits on
    // delivered.
    std::condition_variable workFinished, delivered;
    std::vector<Duty*> duties;
    bool quit = false;
    Duty* runningWork = nullptr;
    std::thread::id runningOn;
    int manualUsers = 0;
    int64_t manualNowUs = 0;
    // Time of the latest post, from which run() tells that a pending delivery has gone stale.
    int64_t postedAtUs = 0;

    // Starting and joining the thread, one at a time.
    std::mutex lifecycle;
    std::thread thread;

    // True from the post until deliver() starts, which keeps beats from queueing a message each.
    std::atomic<bool> posted { false };
    std::atomic<int> checks { 0 }, deliveries { 0 };
    // Zero point of all the microsecond times here, and so of the beat grid.
    const Clock::time_point epoch = Clock::now();
};

class ModuleTicker::Delivery final : public juce::MessageManager::MessageBase
{
public:
    explicit Delivery (ModuleTicker& t)
        : ticker (t)
    {
        // Posted again and again and never freed: the queue only borrows it.
        incReferenceCount();
    }

    void messageCallback() override { ticker.deliver(); }

private:
    ModuleTicker& ticker;
};

//==============================================================================
ModuleTicker& ModuleTicker::get()
{
    // Never deleted, so a duty destroyed during static destruction can still call leave().
    static ModuleTicker* const ticker = new ModuleTicker();
    return *ticker;
}

ModuleTicker::ModuleTicker()
    : state (*new State()),
      delivery (new Delivery (*this))
{}

// Call it with state.lock held, since it reads the manual clock's fields.
int64_t ModuleTicker::nowUs() const
{
    // Beats lie on a grid of whole milliseconds; the clock is finer.
    if (state.manualUsers > 0)
        return state.manualNowUs;
    return std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - state.epoch).count();
}

// Gives the first multiple of the period strictly after now, so duties with equal periods beat
// together. With 20 ms, 47300 us gives 60000, and exactly 60000 gives 80000. The period must be
// above zero because it is a divisor.
int64_t ModuleTicker::nextBeatAfter (int64_t now, int periodMs) const noexcept
{
    const int64_t periodUs = (int64_t) periodMs * 1000;
    return (now / periodUs + 1) * periodUs;
}

// lifecycle is held throughout, so a thread cannot be started while leave() is still joining the
// old one.
void ModuleTicker::enrol (Duty& duty)
{
    const std::lock_guard<std::mutex> life (state.lifecycle);
    {
        const std::lock_guard<std::mutex> hold (state.lock);
        state.duties.push_back (&duty);
        // The last leave() may have left this true, and a new thread would then exit on its first
        // pass.
        state.quit = false;
    }
    if (! state.thread.joinable())
        state.thread = std::thread ([this] { run(); });
}

void ModuleTicker::leave (Duty& duty)
{
    {
        std::unique_lock<std::mutex> hold (state.lock);
        // Waits until the duty's work has returned, so the duty is not freed under it. A work that
        // destroys its own duty is let through, as it would otherwise wait for itself. Checks need
        // no wait because they run under this lock.
        state.workFinished.wait (hold, [&] {
            return state.runningWork != &duty || state.runningOn == std::this_thread::get_id();
        });
        state.duties.erase (std::remove (state.duties.begin(), state.duties.end(), &duty), state.duties.end());
    }

    // The last duty takes the thread with it, so that the module can unload.
    const std::lock_guard<std::mutex> life (state.lifecycle);
    // Decided again under lifecycle, since another duty may have enrolled after the first block.
    bool stopThread = false;
    {
        const std::lock_guard<std::mutex> hold (state.lock);
        stopThread = state.duties.empty() && state.thread.joinable();
        if (stopThread)
            state.quit = true;
    }
    if (stopThread)
    {
        state.signal();
        // Joined with state.lock released, because run() needs that lock to see quit.
        state.thread.join();
    }
}

void ModuleTicker::scheduleChanged() { state.signal(); }

// The maximum value means that no beat is scheduled: the duty is stopped, or resting and not
// woken. A carried duty is given a second's grace, so a beat at 60000 us falls to the ticker at
// 1060000.
int64_t ModuleTicker::beatTimeOf (const Duty& duty) noexcept
{
    if (duty.periodMs.load() <= 0 || (duty.resting.load() && ! duty.woken.load()))
        return std::numeric_limits<int64_t>::max();
    return duty.carried ? duty.nextBeatUs + carrierGraceUs : duty.nextBeatUs;
}

// Call it with state.lock held. It runs the checks and flags hasWork, but leaves running the works
// to deliver().
bool ModuleTicker::beat (int64_t now)
{
    bool work = false;
    for (auto* duty : state.duties)
    {
        if (beatTimeOf (*duty) > now + coalesceUs)
            continue;

        // A carrier that let a beat fall this late has stopped.
        duty->carried = false;
        // Counted from now rather than from the missed beat, so lost beats are not made up. With
        // 20 ms, a beat due at 60000 us but reached at 105000 is followed by 120000.
        duty->nextBeatUs = nextBeatAfter (now, duty->periodMs.load());
        // Cleared before the check, so a wake that arrives during it still earns a beat of its
        // own.
        duty->woken.store (false);
        state.checks.fetch_add (1);
        if (duty->check == nullptr || duty->check())
        {
            duty->hasWork = true;
            work = true;
        }
    }
    return work;
}

// Call it with state.lock held and posted already set; when it returns false the caller must clear
// posted again.
bool ModuleTicker::postDelivery()
{
    if (! delivery->post())
        return false;
    state.postedAtUs = nowUs();
    return true;
}

void ModuleTicker::run()
{
    // Linux accepts at most 15 characters here and refuses a longer name.
    pthread_setname_np (pthread_self(), "Q57 Ticker");

    for (;;)
    {
        int64_t next = std::numeric_limits<int64_t>::max();
        {
            const std::lock_guard<std::mutex> hold (state.lock);
            if (state.quit)
                return;

            // While a manual clock is in use this thread schedules nothing and next keeps its
            // maximum, so it sleeps until signalled.
            if (state.manualUsers == 0)
            {
                const int64_t now = nowUs();
                const bool work = beat (now);
                // Work flagged on an earlier pass may still be undelivered, and it keeps the
                // reposting alive even when no new beat found work.
                const bool waiting = std::any_of (state.duties.begin(), state.duties.end(), [] (Duty* d) { return d->hasWork; });
                if (work || waiting)
                {
                    // Read before the exchange below, which sets posted whatever the outcome. A
                    // second message goes out only when the first is overdue.
                    const bool stale = state.posted.load() && now - state.postedAtUs > repostAfterUs;
                    if (! state.posted.exchange (true) || stale)
                        if (! postDelivery())
                            state.posted.store (false);
                }

                for (auto* duty : state.duties)
                    next = std::min (next, beatTimeOf (*duty));
                // Wakes for the repost as well. The extra microsecond is needed because the stale
                // test is strictly greater than.
                if (state.posted.load())
                    next = std::min (next, state.postedAtUs + repostAfterUs + 1);
            }
        }

        // Until the next beat, or until the schedule changes.
        if (next == std::numeric_limits<int64_t>::max())
        {
            while (sem_wait (&state.wakeUp) != 0 && errno == EINTR)
            {
            }
        }
        else
        {
            // steady_clock on Linux reads CLOCK_MONOTONIC, so its time can serve as the absolute
            // deadline: 12.5 s becomes 12 s and 500000000 ns. Being absolute, it does not stretch
            // when a wait is interrupted and retried.
            const auto deadline = state.epoch + std::chrono::microseconds (next);
            const auto sinceBoot = std::chrono::duration_cast<std::chrono::nanoseconds> (deadline.time_since_epoch()).count();
            timespec at {};
            at.tv_sec = (time_t) (sinceBoot / 1000000000);
            at.tv_nsec = (long) (sinceBoot % 1000000000);
            while (sem_clockwait (&state.wakeUp, CLOCK_MONOTONIC, &at) != 0 && errno == EINTR)
            {
            }
        }
        // Every signal that came meanwhile is answered by the one pass above.
        while (sem_trywait (&state.wakeUp) == 0)
        {
        }
    }
}

void ModuleTicker::deliver()
{
    // Cleared before the flags are searched. Otherwise a beat that flags work during this delivery
    // would find posted still set and send no message.
    state.posted.store (false);

    std::unique_lock<std::mutex> hold (state.lock);
    for (;;)
    {
        // From the start each time: the list may change while a work runs.
        auto found = std::find_if (state.duties.begin(), state.duties.end(), [] (Duty* d) { return d->hasWork; });
        if (found == state.duties.end())
            break;
        auto* duty = *found;
        // Cleared before the work runs, so work flagged meanwhile gets another round of this loop.
        duty->hasWork = false;
        // stop() clears hasWork itself, but the destructor zeroes the period before it has the
        // lock, so a flagged duty can still turn up here.
        if (duty->periodMs.load() <= 0 || duty->work == nullptr)
            continue;

        // Set before the lock is released, so that a leave() on another thread sees the work and
        // waits for it.
        state.runningWork = duty;
        state.runningOn = std::this_thread::get_id();
        hold.unlock();
        duty->work();
        hold.lock();
        // The work may have destroyed its duty, so the duty pointer is not used after the call.
        state.runningWork = nullptr;
        state.workFinished.notify_all();
    }
    // Counted under the lock, so advance() cannot miss the change between testing its condition
    // and going to sleep.
    state.deliveries.fetch_add (1);
    hold.unlock();
    state.delivered.notify_all();
}

//==============================================================================
ModuleTicker::Duty::Duty (std::function<bool()> checkFn, std::function<void()> workFn)
    : check (std::move (checkFn)),
      work (std::move (workFn))
{
    ModuleTicker::get().enrol (*this);
}

ModuleTicker::Duty::~Duty()
{
    periodMs.store (0);
    ModuleTicker::get().leave (*this);
}

void ModuleTicker::Duty::start (int newPeriodMs)
{
    auto& ticker = ModuleTicker::get();
    {
        const std::lock_guard<std::mutex> hold (ticker.state.lock);
        // Zero means stopped, so a running duty has a period of at least 1 ms.
        periodMs.store (juce::jmax (1, newPeriodMs));
        // The grid starts at the epoch, not at this call, so the first beat may come well before a
        // full period has passed.
        nextBeatUs = ticker.nextBeatAfter (ticker.nowUs(), periodMs.load());
        hasWork = false;
    }
    ticker.scheduleChanged();
}

// Drops work that is flagged but not begun. A work already running is neither interrupted nor
// waited for.
void ModuleTicker::Duty::stop()
{
    auto& ticker = ModuleTicker::get();
    {
        const std::lock_guard<std::mutex> hold (ticker.state.lock);
        periodMs.store (0);
        hasWork = false;
    }
    ticker.scheduleChanged();
}

void ModuleTicker::Duty::setResting (bool shouldRest)
{
    auto& ticker = ModuleTicker::get();
    {
        const std::lock_guard<std::mutex> hold (ticker.state.lock);
        // While resting, nextBeatUs may have fallen far behind. Moving it to the next grid point
        // keeps the end of the rest from causing an immediate beat.
        if (resting.exchange (shouldRest) && ! shouldRest && periodMs.load() > 0)
            nextBeatUs = ticker.nextBeatAfter (ticker.nowUs(), periodMs.load());
    }
    ticker.scheduleChanged();
}

// The carrier's path: check and work both run on the calling thread, without a message. Returns
// true when the work ran.
bool ModuleTicker::Duty::beatIfDue()
{
    auto& ticker = ModuleTicker::get();
    auto& s = ticker.state;
    std::unique_lock<std::mutex> hold (s.lock);
    // Set on each call, even when no beat is due, so the ticker grants its grace for as long as
    // the carrier keeps calling.
    carried = true;
    const int period = periodMs.load();
    if (period <= 0 || resting.load())
        return false;
    const int64_t now = ticker.nowUs();
    if (nextBeatUs > now + coalesceUs)
        return false;

    nextBeatUs = ticker.nextBeatAfter (now, period);
    woken.store (false);
    s.checks.fetch_add (1);
    if (check != nullptr && ! check())
        return false;
    // The ticker may have flagged the same work already; clearing it keeps a pending delivery from
    // running it a second time.
    hasWork = false;
    s.runningWork = this;
    s.runningOn = std::this_thread::get_id();
    hold.unlock();
    work();
    hold.lock();
    s.runningWork = nullptr;
    s.workFinished.notify_all();
    return true;
}

void ModuleTicker::Duty::wake()
{
    // Lock-free: a wake may come from a thread that must never wait.
    if (woken.exchange (true))
        return;
    ModuleTicker::get().scheduleChanged();
}

//==============================================================================
ModuleTicker::ManualBeats::ManualBeats()
{
    auto& ticker = ModuleTicker::get();
    const std::lock_guard<std::mutex> hold (ticker.state.lock);
    // The manual clock starts at the real time, so beats already scheduled stay in place. nowUs()
    // cannot serve here: manualUsers is already raised, so it would return the old manual time.
    if (ticker.state.manualUsers++ == 0)
        ticker.state.manualNowUs = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - ticker.state.epoch).count();
    checksAtStart = ticker.state.checks.load();
    deliveriesAtStart = ticker.state.deliveries.load();
}

ModuleTicker::ManualBeats::~ManualBeats()
{
    auto& ticker = ModuleTicker::get();
    {
        const std::lock_guard<std::mutex> hold (ticker.state.lock);
        if (--ticker.state.manualUsers == 0)
        {
            // With the last user gone this is real time again, which the manual clock may have
            // outrun. After an advance of 5000 ms in a few real ones, beats would lie seconds
            // ahead and the duties would stall until then.
            const auto now = ticker.nowUs();
            for (auto* duty : ticker.state.duties)
                if (duty->periodMs.load() > 0)
                    duty->nextBeatUs = ticker.nextBeatAfter (now, duty->periodMs.load());
        }
    }
    ticker.scheduleChanged();
}

// Steps the clock from beat to beat and waits for each delivery. Call it from a thread other than
// the message thread, which must be free to deliver. Returns false when a post fails or the
// watchdog expires.
bool ModuleTicker::ManualBeats::advance (int milliseconds)
{
    auto& ticker = ModuleTicker::get();
    auto& s = ticker.state;
    std::unique_lock<std::mutex> hold (s.lock);
    const int64_t target = s.manualNowUs + (int64_t) juce::jmax (0, milliseconds) * 1000;

    for (;;)
    {
        int64_t next = std::numeric_limits<int64_t>::max();
        // An overdue beat runs at the present manual time, so the clock does not go backwards.
        for (auto* duty : s.duties)
            if (const auto at = beatTimeOf (*duty); at != std::numeric_limits<int64_t>::max())
                next = std::min (next, juce::jmax (s.manualNowUs, at));
        // From 100000 us, advance (50) sets the target to 150000: a 20 ms duty beats at 120000 and
        // 140000, then the clock moves on to 150000.
        if (next > target)
        {
            s.manualNowUs = target;
            return true;
        }

        s.manualNowUs = next;
        if (! ticker.beat (next))
            continue;

        // Read under the lock, before posting, so this delivery cannot be counted before the wait
        // compares against it.
        const int before = s.deliveries.load();
        s.posted.store (true);
        if (! ticker.postDelivery())
        {
            s.posted.store (false);
            return false;
        }
        const bool ran = s.delivered.wait_for (hold, std::chrono::milliseconds (manualDeliveryWatchdogMs),
                                               [&] { return s.deliveries.load() != before; });
        if (! ran)
            return false;
    }
}

int ModuleTicker::ManualBeats::checks() const { return ModuleTicker::get().state.checks.load() - checksAtStart; }

int ModuleTicker::ManualBeats::deliveries() const
{
    return ModuleTicker::get().state.deliveries.load() - deliveriesAtStart;
}

int ModuleTicker::ManualBeats::scheduledDuties() const
{
    auto& s = ModuleTicker::get().state;
    const std::lock_guard<std::mutex> hold (s.lock);
    return (int) std::count_if (s.duties.begin(), s.duties.end(),
                                [] (Duty* d) { return beatTimeOf (*d) != std::numeric_limits<int64_t>::max(); });
}

//==============================================================================
TickerTimer::TickerTimer()
    : duty (nullptr, [this] { timerCallback(); })
{}

TickerTimer::~TickerTimer() = default;

//==============================================================================
TickerMultiTimer::~TickerMultiTimer() { stopAllTimers(); }

ModuleTicker::Duty* TickerMultiTimer::find (int timerId) const noexcept
{
    for (const auto& e : entries)
        if (e.id == timerId)
            return e.duty.get();
    return nullptr;
}

// Each duty sits behind a unique_ptr, so its address, which the ticker keeps, survives growth of
// entries. No lock is taken, so a new timerId must not be added while another thread looks one up.
ModuleTicker::Duty& TickerMultiTimer::findOrMake (int timerId)
{
    if (auto* duty = find (timerId))
        return *duty;
    // timerHasWork() serves as the check and so runs under the ticker's lock: it must be brief and
    // must not start or stop timers.
    entries.push_back ({ timerId, std::make_unique<ModuleTicker::Duty> ([this, timerId] { return timerHasWork (timerId); },
                                                                        [this, timerId] { timerCallback (timerId); }) });
    return *entries.back().duty;
}

void TickerMultiTimer::startTimer (int timerId, int intervalMs) { findOrMake (timerId).start (juce::jmax (1, intervalMs)); }

void TickerMultiTimer::stopTimer (int timerId)
{
    if (auto* duty = find (timerId))
        duty->stop();
}

// Stopped duties stay in entries and remain enrolled, ready to be started again.
void TickerMultiTimer::stopAllTimers()
{
    for (auto& e : entries)
        e.duty->stop();
}

bool TickerMultiTimer::isTimerRunning (int timerId) const noexcept
{
    auto* duty = find (timerId);
    return duty != nullptr && duty->isRunning();
}

int TickerMultiTimer::getTimerInterval (int timerId) const noexcept
{
    auto* duty = find (timerId);
    return duty != nullptr ? duty->getPeriod() : 0;
}

// Creates the timer if need be, so resting can be set before the first start. Waking, by contrast,
// ignores an unknown timerId.
void TickerMultiTimer::setTimerResting (int timerId, bool shouldRest) { findOrMake (timerId).setResting (shouldRest); }

void TickerMultiTimer::wakeTimer (int timerId)
{
    if (auto* duty = find (timerId))
        duty->wake();
}

bool TickerMultiTimer::beatTimerIfDue (int timerId)
{
    auto* duty = find (timerId);
    return duty != nullptr && duty->beatIfDue();
}
} // namespace q57

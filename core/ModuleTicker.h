#pragma once

// One ticker for the whole module. Every periodic duty of every instance (the
// processor's queue drain and repair, the panel's tick, the editor's timers)
// is a beat of this one ticker rather than a timer of its own, so the timers
// of one process share their wake-ups:
//
// - one thread of the module sleeps until the soonest beat is due; the beats
//   of each period lie on one grid, so duties of equal (or multiple) periods
//   are due together, however many instances there are;
// - on a beat it asks each due duty, there on the ticker's thread, whether it
//   has work (a check that reads atomics only and returns at once), and only
//   when one has, posts one message; on it the message thread runs the work
//   of every duty that said so;
// - a resting duty is left out of the schedule until it is woken, and with
//   nothing scheduled the thread sleeps until something is: a module whose
//   instances cannot be handed audio and show no editor does not wake at all.
//
// The work runs on the message thread as a timer callback does; a duty's
// period is kept as the timer's was (the beat after a late one stays on the
// grid, missed beats are not made up). The thread runs while duties exist
// and is joined when the last one goes, so the module never unloads under it.

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace q57
{
class ModuleTicker
{
public:
    // The ticker of this module (created on first use, never destroyed).
    static ModuleTicker& get();

    // One periodic duty. Its check runs on the ticker's thread on every beat
    // while the duty runs and does not rest: it must only read atomics and
    // return at once, true when there is work. The work runs on the message
    // thread after a beat whose check said true.
    class Duty
    {
    public:
        Duty (std::function<bool()> check, std::function<void()> work);
        // Stops the duty; waits while its check or its work runs on another
        // thread (never for its own work on this one).
        ~Duty();

        void start (int milliseconds);
        void stop();
        bool isRunning() const noexcept { return periodMs.load() > 0; }
        int getPeriod() const noexcept { return periodMs.load(); }

        // A resting duty has no beats until it is woken or stops resting.
        void setResting (bool shouldRest);
        bool isResting() const noexcept { return resting.load(); }
        // The duty's next beat is checked even while it rests. Any thread:
        // takes no lock and allocates nothing (one atomic exchange, and one
        // semaphore post when no wake is pending yet).
        void wake();

        // Message thread, from a caller that already wakes regularly (a
        // window's refresh, at its display's rate): runs the duty's work now
        // when its beat is due, and from then on the ticker's thread leaves
        // the duty's beats to that caller, so they cost no wake-up of their
        // own. A beat the carrier leaves more than a second late is the
        // ticker's again, and so are all later ones until the carrier calls
        // again (a carrier stops only with its window; the ticker's thread
        // looks for that about once a second, not on every beat). True when
        // the work ran.
        bool beatIfDue();

    private:
        friend class ModuleTicker;
        std::function<bool()> check;
        std::function<void()> work;
        std::atomic<int> periodMs { 0 };
        std::atomic<bool> resting { false };
        std::atomic<bool> woken { false };
        // Guarded by the ticker's lock.
        int64_t nextBeatUs = 0;
        bool hasWork = false;
        bool carried = false;

        JUCE_DECLARE_NON_COPYABLE (Duty)
    };

    // While one exists, the ticker's thread beats no more by itself: a test
    // moves the ticker's clock and each beat that comes due runs at once, its
    // checks on the calling thread and its work on the message thread before
    // advance returns (false when the message thread did not run it within
    // the watchdog). Not for the message thread.
    class ManualBeats
    {
    public:
        ManualBeats();
        ~ManualBeats();
        bool advance (int milliseconds);
        // What the ticker did since this object was made.
        int checks() const;     // checks run
        int deliveries() const; // messages the message thread ran
        // The duties that have a beat scheduled (running and not resting, or woken).
        int scheduledDuties() const;

    private:
        int checksAtStart = 0, deliveriesAtStart = 0;
        JUCE_DECLARE_NON_COPYABLE (ManualBeats)
    };

private:
    ModuleTicker();
    ~ModuleTicker() = delete; // lives as long as the module

    struct State;
    class Delivery;
    State& state;
    Delivery* const delivery;

    void enrol (Duty&);
    void leave (Duty&);
    void scheduleChanged();
    void run();
    // One pass over the duties due at the time given (microseconds of the
    // ticker's clock): their checks; true when one of them has work. Called
    // with the lock held.
    bool beat (int64_t now);
    int64_t nextBeatAfter (int64_t now, int periodMs) const noexcept;
    // When the ticker's thread beats the duty (later for a carried one);
    // the largest value for one with no beats.
    static int64_t beatTimeOf (const Duty&) noexcept;
    bool postDelivery();
    void deliver();
    int64_t nowUs() const;

    JUCE_DECLARE_NON_COPYABLE (ModuleTicker)
};

//==============================================================================
// juce::Timer's calls on a duty of the module ticker: for a class that would
// be a juce::Timer and does the same work on every beat.
class TickerTimer
{
public:
    TickerTimer();
    virtual ~TickerTimer();

    virtual void timerCallback() = 0;

    void startTimer (int intervalMs) { duty.start (juce::jmax (1, intervalMs)); }
    // See ModuleTicker::Duty::beatIfDue.
    bool beatTimerIfDue() { return duty.beatIfDue(); }
    void startTimerHz (int hz) { hz > 0 ? startTimer (1000 / hz) : stopTimer(); }
    void stopTimer() { duty.stop(); }
    bool isTimerRunning() const noexcept { return duty.isRunning(); }
    int getTimerInterval() const noexcept { return duty.getPeriod(); }

private:
    ModuleTicker::Duty duty;
    JUCE_DECLARE_NON_COPYABLE (TickerTimer)
};

// juce::MultiTimer's calls on duties of the module ticker, one per timer ID.
// A class whose timers often have nothing to do says so in timerHasWork,
// which runs on the ticker's thread and may only read atomics; a timer that
// can have no work for a while rests until something wakes it.
class TickerMultiTimer
{
public:
    TickerMultiTimer() = default;
    virtual ~TickerMultiTimer();

    virtual void timerCallback (int timerId) = 0;
    // Ticker's thread: whether the timer's next callback would do anything.
    virtual bool timerHasWork (int /*timerId*/) const { return true; }

    void startTimer (int timerId, int intervalMs);
    void stopTimer (int timerId);
    void stopAllTimers();
    bool isTimerRunning (int timerId) const noexcept;
    int getTimerInterval (int timerId) const noexcept;

    void setTimerResting (int timerId, bool shouldRest);
    void wakeTimer (int timerId);
    // See ModuleTicker::Duty::beatIfDue.
    bool beatTimerIfDue (int timerId);

private:
    struct Entry
    {
        int id;
        std::unique_ptr<ModuleTicker::Duty> duty;
    };
    ModuleTicker::Duty* find (int timerId) const noexcept;
    ModuleTicker::Duty& findOrMake (int timerId);

    // Made on the first use of an ID, kept until destruction; the IDs of one
    // class are few and known, so the list stays short.
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (TickerMultiTimer)
};
} // namespace q57

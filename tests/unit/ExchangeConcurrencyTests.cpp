// The audio-to-message exchange under real concurrency: an audio thread
// queues values while the processor's timer drains them on the message
// thread. Run under ThreadSanitizer in CI.

#include "core/PluginProcessor.h"
#include "support/TestProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (ExchangeConcurrency, AudioThreadWritesWhileTheTimerDrains)
{
    q57test::OnMessageThread<PluginProcessor> made;
    auto& p = *made;
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.getParameterTree().getParameter (q57::ids::recircB));
    ASSERT_NE (param, nullptr);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        for (int i = 0; i < 20000; ++i)
        {
            // The values climb from 0 to 0.999 in steps of 0.001 and start again, twenty times
            // over, so consecutive writes differ.
            p.setParameterOrQueue (param, (float) (i % 1000) / 1000.0f);
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        // The loop ends on 19999 % 1000 = 999, that is 0.999, so losing this last write would
        // leave a visibly different value.
        p.setParameterOrQueue (param, 0.777f);
        done = true;
    });
    // Joining first means that no write can follow 0.777 while the parameter is polled.
    audio.join();

    // The timer drains every 5 ms; the last value written must arrive.
    for (int i = 0; i < 400 && std::abs (param->getValue() - 0.777f) > 1e-6f; ++i)
        juce::Thread::sleep (5);
    // The poll gives up after 400 sleeps of 5 ms, about two seconds, so a lost value fails here
    // instead of hanging the test.
    EXPECT_NEAR (param->getValue(), 0.777f, 1e-6f);
    // The mirror holds the value in the parameter's own range, not the normalised 0 to 1 that was
    // queued.
    EXPECT_NEAR (p.getMirrors().recircB.get(), param->convertFrom0to1 (0.777f), 1e-6f);
}

TEST (ExchangeConcurrency, StateCountersSeenByTheAudioThread)
{
    q57test::OnMessageThread<PluginProcessor> made;
    auto& p = *made;
    p.setRateAndBufferSizeDetails (48000.0, 64);
    p.prepareToPlay (48000.0, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> jumps { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<double> buffer (4, 64);
        juce::MidiBuffer midi;
        while (! stop)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            // The flag is read on the thread that runs processBlock, right after the block, so
            // this read does not race with the engine.
            if (p.engine.params.stateJump)
                ++jumps;
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        q57::PresetSnapshot s;
        // The fifty passes give 1 to 50, a new delay value each time.
        s.values[q57::ids::delayA] = (float) (1 + i % 60);
        q57test::onMessageThread ([&] { p.applySnapshotParameters (s); });
        juce::Thread::sleep (1);
    }
    // This leaves the audio thread time for more blocks after the last snapshot before it is told
    // to stop.
    juce::Thread::sleep (20);
    stop = true;
    audio.join();
    // How many blocks run between two snapshots depends on scheduling, so a lower bound is checked
    // and not an exact count.
    EXPECT_GT (jumps.load(), 0);
    EXPECT_EQ (p.getStateBusyCount(), 0);
}

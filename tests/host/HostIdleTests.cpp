// What an editor's opening, idle time and close ask of the X server, against
// the floor module of the idle benchmark (a pass-through built with the same
// JUCE and wrapper, its editor one flat panel of the same size): a request of
// ours may fail no more often than what any JUCE module's window makes fail.
// Without a window manager JUCE's own visibility reads fail at the server
// (BadAtom) for the floor too; with one, both counts are 0.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::File floorBundle()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("Q57_FLOOR_BUNDLE", {});
    return path.isEmpty() ? juce::File() : juce::File (path);
}

// The X errors q57host counted over one instance's idle editor, or -1 with
// the run's output in why.
int xErrorsOfAnIdleEditor (const juce::File& bundle, juce::String& why)
{
    const auto root = q57test::freshFolder ("idle-" + bundle.getFileNameWithoutExtension().removeCharacters (" "));
    q57host::EnvironmentChanges env;
    env.set.set ("HOME", root.getChildFile ("home").getFullPathName());
    env.set.set ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName());
    env.set.set ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName());
    root.getChildFile ("home").createDirectory();
    const auto run = q57hosttest::runHost ({ "idle", bundle.getFullPathName(), "--editor", "yes", "--size", "1142x372",
                                             "--settle", "1500", "--seconds", "1" },
                                           env);
    why = run.error + run.output;
    const auto result = run.output.fromLastOccurrenceOf ("idle-result ", false, false);
    if (! run.error.isEmpty() || run.exitCode != 0 || ! result.contains ("xerrors="))
        return -1;
    return result.fromFirstOccurrenceOf ("xerrors=", false, false).getIntValue();
}

TEST (HostIdle, AnEditorsOpeningIdleAndCloseFailNoMoreXRequestsThanTheFloors)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    const auto floor = floorBundle();
    if (! floor.isDirectory())
        GTEST_SKIP() << "the floor module is built with the benchmarks (Q57_FLOOR_BUNDLE is unset)";

    juce::String oursOutput, floorOutput;
    const int ours = xErrorsOfAnIdleEditor (q57hosttest::bundle(), oursOutput);
    const int floors = xErrorsOfAnIdleEditor (floor, floorOutput);
    ASSERT_GE (ours, 0) << oursOutput;
    ASSERT_GE (floors, 0) << floorOutput;
    EXPECT_LE (ours, floors) << oursOutput << "\nthe floor's run:\n"
                             << floorOutput;
}
} // namespace
